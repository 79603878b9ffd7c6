// The painted widgets' layout attributes from arbitrary bytes (layouts are outside input in a
// bundle): a button, progress bar, label, hyperlink or image, made by the widget registry, is
// initialised from fuzzed attributes, measured and painted into a picture of a fuzzed size on
// the headless backend. Input: the widget kind, width and height bytes, then UTF-8 lines
// "name=value". Locations with "://" are refused: pictures come only from the application's
// resources, so nothing reads the file system or the network.
#include "TBError.h"
#include "TBEventSource.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBUIPButton.h"
#include "TBUIPHyperlink.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"

#define TB_FUZZ_WIDGETS                                                                                      \
    {u"TBUIPButton", TBWUIWidgetRegistry::New<TBUIPButton>},                                                 \
        {u"TBUIPProgressBar", TBWUIWidgetRegistry::New<TBUIPProgressBar>},                                   \
        {u"TBUIPLabel", TBWUIWidgetRegistry::New<TBUIPLabel>},                                               \
        {u"TBUIPHyperlink", TBWUIWidgetRegistry::New<TBUIPHyperlink>},                                       \
        {u"TBUIPImage", TBWUIWidgetRegistry::New<TBUIPImage>},
#include "TBFuzzWidgetRegistries.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
constexpr size_t kMaxInput = 4096;
constexpr int kKinds = 5;

// Measures with the windows' shared measurer, as under a root.
class FuzzGroup : public TBUIPContainer
{
    TB_CLASS(FuzzGroup, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
    R<TBUIFontMeasurer> GetFontMeasurer() override { return TBWUIWindow::GetSharedFontMeasurer(); }
};

constexpr char16_t const* kKindNames[kKinds] = {u"TBUIPButton", u"TBUIPProgressBar", u"TBUIPLabel",
                                                u"TBUIPHyperlink", u"TBUIPImage"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    static bool const ready = TBPlat::Init(TBPlat::Backend::Headless) == 0;
    if (!ready)
        abort();
    if (size < 3 || size > kMaxInput)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 3, size - 3);
    if (text.find("://") != std::string::npos || text.find('\0') != std::string::npos)
        return 0;

    TBXmlDom element;
    TBTList<TBString> lines;
    TBString::FromBytes(text.c_str(), TBString::EncodingUTF8).Split(lines, u'\n');
    for (int i = 0; i < lines.GetCount(); i++)
    {
        int const equals = lines[i].Find(u'=');
        if (equals > 0)
            element.attributes.Set(lines[i].Mid(0, equals), lines[i].Mid(equals + 1, -1));
    }

    int const kind = data[0] % kKinds;
    float const width = float(data[1]);
    float const height = float(data[2]);
    {
        TBObjectDeleteHandler<FuzzGroup> group(new FuzzGroup(u"g", R<TBWUIContainer>()));
        // Made by the widget registry, as a layout makes it.
        TBUIPWidget* widget =
            TBUIPWidget::Cast(TBWUIWidget::Create(kKindNames[kind], u"w", R<TBWUIContainer>(group.Get())));
        if (!widget)
            abort();
        element.name = kKindNames[kind];
        // Either result is fine: a failure must leave a record.
        if (widget->Init(element) != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
        TBError::GetCurrent().GetErrors().RemoveAll();
        widget->SetRect(TBRect(0.0f, 0.0f, width, height));
        (void)widget->GetMinSize();
        (void)widget->GetMinSize(width);
        TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
        if (canvas->Create(TBVector2(width + 1.0f, height + 1.0f)) != 0)
            abort();
        TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
        widget->Paint(painter);
        // The hovered look too.
        widget->OnEnter();
        widget->Paint(painter);
        widget->OnLeave();
    }
    TBEventSource::ProcessPosted();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
