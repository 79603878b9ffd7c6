// The folder tree over a folder graph from arbitrary bytes: an item view answers the listings
// from the input, with cycles, a folder listing itself or its ancestors, repeated URLs, failing
// listings and hidden leaves. Setting the root, double clicks on the nodes and ExpandOnly of any
// URL, with multiple expansion on and off, must each end within a bound of listings and keep the
// nodes one below the other; nothing recurses natively. Input: the number of folders, then per
// folder a flags byte and its children, then operations.
#include "TBError.h"
#include "TBEventSource.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBUIPItemView.h"
#include "TBUIPTreeView.h"
#include "TBWUIWindow.h"

#include "TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr size_t kMaxInput = 1024;
constexpr int kMaxFolders = 24;
constexpr int kMaxChildren = 12;
// Listings one operation may make: a layout lists each shown folder once, each expanded URL
// opens once, and ExpandOnly stops at its own limit.
constexpr long kListingsPerStep = 200000;

struct Folder
{
    std::u16string url;
    bool fails = false;
    bool leafShown = true;
    std::vector<int> children;
};

class GraphView : public TBUIPItemView
{
    TB_CLASS(GraphView, TBUIPItemView)
public:
    GraphView(R<TBUIPWidget> const& widget, std::vector<Folder> const& folders)
        : TBUIPItemView(widget), m_folders(folders)
    {
    }
    bool GetFolders(TBString const& url, TBTList<TBString>& list) override
    {
        if (++listings > kListingsPerStep)
            abort();
        std::u16string const key(url.GetChars(), size_t(url.GetLength()));
        // The first folder of the URL answers; a URL of no folder lists nothing.
        for (Folder const& f : m_folders)
            if (f.url == key)
            {
                if (f.fails)
                    return true;
                for (int c : f.children)
                    list.Add(TBString(m_folders[size_t(c)].url.c_str()));
                return false;
            }
        return false;
    }
    bool IsLeafShown(TBString const& url) override
    {
        std::u16string const key(url.GetChars(), size_t(url.GetLength()));
        for (Folder const& f : m_folders)
            if (f.url == key)
                return f.leafShown;
        return true;
    }
    R<TBUIImage> GetIcon(TBString const&) override { return R<TBUIImage>(); }

    long listings = 0;

private:
    std::vector<Folder> m_folders;
};

// The nodes stand one below the other.
void Check(TBUIPTreeView const& view)
{
    TBTList<TBUIPTreeView::Node> const& nodes = view.GetNodes();
    for (i32 i = 1; i < nodes.GetCount(); i++)
        if (nodes[i].rect.top != nodes[i - 1].rect.bottom)
            abort();
}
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
    int const count = *p++ % kMaxFolders + 1;
    std::vector<Folder> folders(static_cast<size_t>(count));
    // Folder 0 is the root "r"; a folder's URL lies below its first parent's ("r/3/5") or
    // elsewhere ("x5"), or repeats another folder's URL.
    folders[0].url = u"r";
    for (int i = 0; i < count && p < end; i++)
    {
        uint8_t const flags = *p++;
        folders[size_t(i)].fails = (flags & 1) != 0;
        folders[size_t(i)].leafShown = (flags & 2) == 0;
        int const children = p < end ? *p++ % (kMaxChildren + 1) : 0;
        for (int c = 0; c < children && p < end; c++)
            folders[size_t(i)].children.push_back(*p++ % count);
    }
    for (int i = 1; i < count; i++)
    {
        Folder& f = folders[size_t(i)];
        int parent = -1;
        for (int j = 0; j < count && parent < 0; j++)
            for (int c : folders[size_t(j)].children)
                if (c == i && j != i)
                    parent = j;
        std::u16string const number(std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'0' + i / 26));
        if (i % 7 == 3)
            f.url = folders[size_t(i - 1)].url;
        else if (parent >= 0 && !folders[size_t(parent)].url.empty() && parent < i)
            f.url = folders[size_t(parent)].url + u"/" + number;
        else
            f.url = u"x" + number;
    }

    {
        TBObjectDeleteHandler<TBUIPTreeView> view(new TBUIPTreeView(u"tree", R<TBWUIContainer>()));
        GraphView* graph = new GraphView(R<TBUIPWidget>(view.Get()), folders);
        (void)view->SetItemView(graph);
        (void)view->SetRoot(u"r");
        Check(*view);
        while (p < end)
        {
            uint8_t const op = *p++;
            uint8_t const arg = p < end ? *p++ : 0;
            graph->listings = 0;
            TBTList<TBUIPTreeView::Node> const& nodes = view->GetNodes();
            switch (op % 6)
            {
            case 0:
            case 1:
                // A double click in a node, or on the edge below it.
                if (nodes.GetCount() > 0)
                {
                    TBRect const r = nodes[arg % nodes.GetCount()].rect;
                    float const y = op % 6 == 0 ? (r.top + r.bottom) * 0.5f : r.bottom;
                    view->OnDoubleClick(TBPoint2(r.left + 1.0f, y));
                }
                break;
            case 2:
                (void)view->ExpandOnly(TBString(folders[size_t(arg % count)].url.c_str()));
                break;
            case 3:
            {
                // A URL of some depth below the root made of folder names, found or not.
                std::u16string url = u"r";
                for (int k = 0; k < arg % 9; k++)
                    url += u"/" + std::u16string(1, char16_t(u'a' + (arg * (k + 3)) % 26)) + u"0";
                (void)view->ExpandOnly(TBString(url.c_str()));
                break;
            }
            case 4:
                view->SetMultipleExpansion((arg & 1) != 0);
                break;
            case 5:
                (void)view->SetExpanded(TBString(folders[size_t(arg % count)].url.c_str()), (arg & 128) != 0);
                break;
            }
            Check(*view);
            if (nodes.GetCount() > 0)
                view->OnClick(TBPoint2(1.0f, nodes[arg % nodes.GetCount()].rect.top));
        }
    }
    TBEventSource::ProcessPosted();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
