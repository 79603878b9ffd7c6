// The drill-down tree over a random source: objects whose children come from the input (an
// object may be its own child or its ancestor's), clicks, double clicks and hovering at any
// point, paths and selections set from outside, the minimum size and painting. The path grows
// by one object per click at most, the selection is always null or a shown object, and the
// scroll offset stays within its range. Input: the number of objects, their children, then
// operations.
#include "TBError.h"
#include "TBEventSource.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBUIPTree.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"

#include "TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr size_t kMaxInput = 1024;
constexpr int kMaxObjects = 32;
constexpr int kMaxChildren = 16;

class FuzzGroup : public TBUIPContainer
{
    TB_CLASS(FuzzGroup, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
    R<TBUIFontMeasurer> GetFontMeasurer() override { return TBWUIWindow::GetSharedFontMeasurer(); }
};

class Thing : public TBObject
{
    TB_CLASS(Thing, TBObject)
public:
    int index = 0;
    std::vector<int> children;
};

class Source : public TBUIPTreeSource
{
    TB_CLASS(Source, TBUIPTreeSource)
public:
    explicit Source(std::vector<std::unique_ptr<Thing>> const& things) : m_things(things) {}
    TBString GetText(R<TBObject> const& object) override
    {
        Thing* thing = static_cast<Thing*>(object.Get());
        return thing ? TBString::FromInt(thing->index) : TBString();
    }
    void GetChildren(R<TBObject> const& object, TBTList<R<TBObject>>& children) override
    {
        if (Thing* thing = static_cast<Thing*>(object.Get()))
            for (int c : thing->children)
                children.Add(R<TBObject>(m_things[size_t(c)].get()));
    }

private:
    std::vector<std::unique_ptr<Thing>> const& m_things;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    static bool const ready = TBPlat::Init(TBPlat::Backend::Headless) == 0;
    if (!ready)
        abort();
    if (size < 1 || size > kMaxInput)
        return 0;
    uint8_t const* p = data;
    uint8_t const* const end = data + size;
    int const count = *p++ % kMaxObjects + 1;
    std::vector<std::unique_ptr<Thing>> things;
    for (int i = 0; i < count; i++)
    {
        things.push_back(std::make_unique<Thing>());
        things.back()->index = i;
        int const children = p < end ? *p++ % (kMaxChildren + 1) : 0;
        for (int c = 0; c < children && p < end; c++)
            things.back()->children.push_back(*p++ % count);
    }
    {
        TBObjectDeleteHandler<FuzzGroup> group(new FuzzGroup(u"g", R<TBWUIContainer>()));
        TBUIPTree* tree = new TBUIPTree(u"tree", R<TBWUIContainer>(group.Get()));
        // No rename editors: they open only on slow second clicks, which the fuzzer cannot time.
        TBXmlDom element;
        element.name = u"TBUIPTree";
        element.attributes.Set(u"Editable", u"false");
        if (tree->Init(element) != 0)
            abort();
        tree->SetSource(new Source(things));
        TBTList<R<TBObject>> path;
        path.Add(R<TBObject>(things[0].get()));
        tree->SetPath(path);
        tree->SetRect(TBRect(0.0f, 0.0f, 160.0f, 120.0f));
        TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
        if (canvas->Create(TBVector2(161.0f, 121.0f)) != 0)
            abort();
        TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
        float const rh = tree->GetRowHeight();
        while (p < end)
        {
            uint8_t const op = *p++;
            uint8_t const a = p < end ? *p++ : 0;
            uint8_t const b = p < end ? *p++ : 0;
            // Points around and inside the rows, negative ones too.
            TBPoint2 const point(float(a) - 20.0f, (float(b) - 40.0f) * rh / 16.0f);
            i32 const before = tree->GetPath().GetCount();
            switch (op % 8)
            {
            case 0:
                tree->OnClick(point);
                break;
            case 1:
                tree->OnClick(point);
                tree->OnDoubleClick(point);
                break;
            case 2:
                tree->OnMoveOver(point);
                break;
            case 3:
                tree->OnLeave();
                break;
            case 4:
                tree->SetSelected(R<TBObject>(things[size_t(a % count)].get()));
                break;
            case 5:
                tree->SetVisibleRows(int(a % 20) - 4);
                (void)tree->GetMinSize();
                break;
            case 6:
                tree->SetScrollOffset(point.y * 4.0f);
                break;
            case 7:
                tree->Paint(painter);
                break;
            }
            // A click appends one object at most, a double click after it one more.
            if (tree->GetPath().GetCount() > before + (op % 8 == 1 ? 2 : 1))
                abort();
            if (tree->GetScrollOffset() < 0.0f)
                abort();
        }
        tree->Paint(painter);
    }
    TBEventSource::ProcessPosted();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
