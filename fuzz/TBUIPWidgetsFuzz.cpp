// The painted widgets' layout attributes from arbitrary bytes (layouts are outside input in a
// bundle): a painted widget of the list below, made by the widget registry, is initialised from
// fuzzed attributes, measured and painted into a picture of a fuzzed size on the headless
// backend. Input: the widget kind, width and height bytes, then UTF-8 lines "name=value"; a line
// "+Name a=1 b=2 text" adds a child element (its words without "=" are its text) and
// "++Name ..." a child of the last one, for the widgets that draw their children. The bar code
// gets its stripes from the words of "bars", the canvas image a buffer and a source picture sized
// from the width and height bytes. Locations with
// "://" are refused: pictures come only from the application's resources, so nothing reads the
// file system or the network.
#include "TBError.h"
#include "TBEventSource.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBUIPBMEdit.h"
#include "TBUIPBMImage.h"
#include "TBUIPBMToggle.h"
#include "TBUIPBMColorHueSat.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPBMSlider.h"
#include "TBUIPBMButton.h"
#include "TBUIPBMCheckBox.h"
#include "TBUIPBMRadioButton.h"
#include "TBUIPBMProgressBar.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPBarCode.h"
#include "TBUIPButton.h"
#include "TBUIPCanvasImage.h"
#include "TBUIPAddressBar.h"
#include "TBUIPFlatButton.h"
#include "TBUIPButtonNavigator.h"
#include "TBUIPButtonGhost.h"
#include "TBUIPCircleInteractor.h"
#include "TBUIPColorHueSat.h"
#include "TBUIPColorBox.h"
#include "TBUIPTitle.h"
#include "TBUIPToggle.h"
#include "TBUIPCheckBox.h"
#include "TBUIPEdit.h"
#include "TBUIPEffectImage.h"
#include "TBUIPGridBackground.h"
#include "TBUIPGroupBackground.h"
#include "TBUIPHighlightBox.h"
#include "TBUIPHistoryLine.h"
#include "TBUIPHyperlink.h"
#include "TBUIPIcon.h"
#include "TBUIPImage.h"
#include "TBUIPInfoBackground.h"
#include "TBUIPLabel.h"
#include "TBUIPLayeredImage.h"
#include "TBUIPList.h"
#include "TBUIPThumbnail.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPBMCombo.h"
#include "TBUIPCombo.h"
#include "TBUIPComboColor.h"
#include "TBUIPIconCmd.h"
#include "TBUIPBMItemBrowser.h"
#include "TBUIPMessageLog.h"
#include "TBUIPProgressBar.h"
#include "TBUIPRadioButton.h"
#include "TBUIPScriptView.h"
#include "TBUIPContainerRotate.h"
#include "TBUIPContainerScalable.h"
#include "TBUIPContainerScrollable.h"
#include "TBUIPContainerTranslate.h"
#include "TBUIPPageContainer.h"
#include "TBUIPScrollBar.h"
#include "TBUIPSheetContainer.h"
#include "TBUIPScrollBox.h"
#include "TBUIPTabContainer.h"
#include "TBUIPTabs.h"
#include "TBUIPTextEdit.h"
#include "TBUIPTree.h"
#include "TBUIPSlider.h"
#include "TBUIPSliderImage.h"
#include "TBUIPSpacer.h"
#include "TBUIPToolboxBackground.h"
#include "TBUIPTreeView.h"
#include "TBUIPUpDownEdit.h"
#include "TBUIPVectorGraphics.h"
#include "TBUIPVectorImage.h"
#include "TBUIPWaitWidget.h"
#include "TBUIImageData.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUITabFrame.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"

#include "TBFuzzWidgetRegistries.h"
#include "TBUICommandPaintedClasses.h"
// Runs one widget per input through creation, initialisation, sizing, measuring, painting and
// pointer events, and aborts when a step breaks its contract. The entry point turns the text into
// a TBXmlDom and the first byte into a kind; kinds below kWidgetKinds run in its own block, the
// rest in FuzzContainer. Both paths put the widget under a FuzzGroup, set the rectangle before
// painting, and draw into a canvas one unit larger than the widget. The error list and the posted
// events outlive a run, so both paths process the events and then clear the records before
// returning.
TBClassModule const* const TBClassModules[] = {&TBUICommandPaintedClasses, &TBUIPaintedClasses,
                                               &TBFuzzLayoutClasses,       &TBUIGraphicsClasses,
                                               &TBFoundationClasses,       nullptr};

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// The limit counts the three header bytes too, so the text has at most 4093 bytes.
constexpr size_t kMaxInput = 4096;

// Measures with the windows' shared measurer, as under a root.
class FuzzGroup : public TBUIPContainer
{
    TB_CLASS(FuzzGroup, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
    // The group is created with an empty parent, so it has no window above it to supply a measurer
    // and answers with the shared one itself.
    R<TBUIFontMeasurer> GetFontMeasurer() override { return TBWUIWindow::GetSharedFontMeasurer(); }
};

// The position in this table is the widget's kind, chosen by the first input byte. Inserting,
// removing or reordering names makes stored inputs exercise other widgets. Each name must also be
// known to the widget registry as a TBUIPWidget, or the run aborts when it is picked.
constexpr char16_t const* kKindNames[] = {u"TBUIPScrollBar",
                                          u"TBUIPScrollBox",
                                          u"TBUIPButton",
                                          u"TBUIPProgressBar",
                                          u"TBUIPLabel",
                                          u"TBUIPHyperlink",
                                          u"TBUIPImage",
                                          u"TBUIPVectorGraphics",
                                          u"TBUIPVectorImage",
                                          u"TBUIPBMImage",
                                          u"TBUIPGroupBackground",
                                          u"TBUIPLayeredImage",
                                          u"TBUIPEffectImage",
                                          u"TBUIPInfoBackground",
                                          u"TBUIPGridBackground",
                                          u"TBUIPIcon",
                                          u"TBUIPHistoryLine",
                                          u"TBUIPWaitWidget",
                                          u"TBUIPTabs",
                                          u"TBUIPTabContainer",
                                          u"TBWUITabFrame",
                                          u"TBUIPCheckBox",
                                          u"TBUIPRadioButton",
                                          u"TBUIPEdit",
                                          u"TBUIPBMEdit",
                                          u"TBUIPMessageLog",
                                          u"TBUIPScriptView",
                                          u"TBUIPList",
                                          u"TBUIPTree",
                                          u"TBUIPSlider",
                                          u"TBUIPSliderImage",
                                          u"TBUIPSpacer",
                                          u"TBUIPBarCode",
                                          u"TBUIPHighlightBox",
                                          u"TBUIPToolboxBackground",
                                          u"TBUIPTextEdit",
                                          u"TBUIPBMTextEdit",
                                          u"TBUIPTreeView",
                                          u"TBUIPBMButton",
                                          u"TBUIPBMCheckBox",
                                          u"TBUIPBMRadioButton",
                                          u"TBUIPBMProgressBar",
                                          u"TBUIPBMSlider",
                                          u"TBUIPBMScrollBar",
                                          u"TBUIPThumbnail",
                                          u"TBUIPItemBrowser",
                                          u"TBUIPBMItemBrowser",
                                          u"TBUIPToggle",
                                          u"TBUIPTitle",
                                          u"TBUIPColorBox",
                                          u"TBUIPColorHueSat",
                                          u"TBUIPCircleInteractor",
                                          u"TBUIPBMToggle",
                                          u"TBUIPBMColorHueSat",
                                          u"TBUIPButtonGhost",
                                          u"TBUIPButtonNavigator",
                                          u"TBUIPFlatButton",
                                          u"TBUIPAddressBar",
                                          u"TBUIPUpDownEdit",
                                          u"TBUIPCanvasImage",
                                          u"TBUIPCombo",
                                          u"TBUIPComboColor",
                                          u"TBUIPIconCmd",
                                          u"TBUIPBMCombo"};
// Taken from the table, so it follows added names; it is 64 now, and kinds from 64 up mean
// containers.
constexpr int kWidgetKinds = int(sizeof kKindNames / sizeof kKindNames[0]);

// The painted containers: made, initialised, laid out, painted and picked with a child.
constexpr char16_t const* kContainerNames[] = {u"TBUIPContainerScrollable", u"TBUIPContainerRotate",
                                               u"TBUIPContainerScalable",   u"TBUIPContainerTranslate",
                                               u"TBUIPPageContainer",       u"TBUIPSheetContainer"};
// 64 widgets and 6 containers give 70 kinds. The kind comes from one byte, so above 256 the last
// names could not be reached.
constexpr int kKinds = kWidgetKinds + int(sizeof kContainerNames / sizeof kContainerNames[0]);

// The caller must have checked that data holds at least three bytes, since data[1] and data[2] are
// read again here for offsets and indexes. The name must be that of a registered TBUIPContainer.
// The element is changed: its name is overwritten.
void FuzzContainer(char16_t const* name, TBXmlDom& element, float width, float height, uint8_t const* data)
{
    // Declared first, so it is destroyed last, after the painter and the canvas.
    TBObjectDeleteHandler<FuzzGroup> group(new FuzzGroup(u"g", R<TBWUIContainer>()));
    TBUIPContainer* container =
        TBUIPContainer::Cast(TBWUIWidget::Create(name, u"c", R<TBWUIContainer>(group.Get())));
    if (!container)
        abort();
    // The input lines fill only attributes, text and children, so the root element has no name
    // until it gets the class name here.
    element.name = name;
    // Gives the container a child whatever the input says, so that layout, painting and picking
    // have something to work on. It is attached through its parent argument and not deleted here.
    TBUIPLabel* label = new TBUIPLabel(u"a", R<TBWUIContainer>(container));
    (void)label->SetText(u"Label"); // always 0
    // A failed Init is accepted if it left an error record, and the run then goes on: layout,
    // painting and picking must also cope with a container whose initialisation stopped halfway.
    if (container->Init(element) != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();
    // Records left here would make a later silent failure look like a reported one.
    TBError::GetCurrent().GetErrors().RemoveAll();
    // The static_cast is valid only after the IsKindOf test; for other containers the pointer is
    // null and the block is skipped.
    if (TBUIPContainerScrollable* scroll =
            container->GetType()->IsKindOf(TBUIPContainerScrollable::GetClassType())
                ? static_cast<TBUIPContainerScrollable*>(container)
                : nullptr)
    {
        // The bar and the box are children of the group, beside the container and not inside it,
        // so they do not become part of its scrolled content.
        scroll->SetVerticalBar(R<TBUIPScrollBar>(new TBUIPScrollBar(u"v", R<TBWUIContainer>(group.Get()))));
        scroll->SetScrollBox(R<TBUIPScrollBox>(new TBUIPScrollBox(u"b", R<TBWUIContainer>(group.Get()))));
        (void)scroll->SetScrollOffset(TBVector2(float(data[1]), float(data[2]))); // always 0
    }
    // Width and height range from 0 to 255, so empty rectangles occur as well. The rectangle has
    // to be set before UpdateLayout, which arranges the label in it.
    container->SetRect(TBRect(0.0f, 0.0f, width, height));
    (void)container->GetMinSize();
    (void)container->GetMinSize(width);
    container->UpdateLayout();
    // The index is 0, 1 or 2 whatever the number of pages, and it changes after the layout pass,
    // so the paint below meets a page chosen late.
    if (TBUIPPageContainer* pages = container->GetType()->IsKindOf(TBUIPPageContainer::GetClassType())
                                        ? static_cast<TBUIPPageContainer*>(container)
                                        : nullptr)
        pages->SetCurrentPage(data[1] % 3);
    // Uses the other size byte, so a sheet index does not depend on the width.
    if (TBUIPSheetContainer* sheet = container->GetType()->IsKindOf(TBUIPSheetContainer::GetClassType())
                                         ? static_cast<TBUIPSheetContainer*>(container)
                                         : nullptr)
        sheet->SetSheetIndex(data[2] % 3);
    // The added 1 keeps the picture from being empty: a container of 0 x 0 is painted into 1 x 1.
    // Creation is therefore expected to succeed, and a failure aborts.
    TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
    if (canvas->Create(TBVector2(width + 1.0f, height + 1.0f)) != 0)
        abort();
    TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
    container->Paint(painter);
    // Picks at the centre, for example (50, 25) in a container of 100 x 50. Neither the result nor
    // the local point is checked; the call just has to return.
    TBPoint2 local;
    (void)container->PickAt(TBPoint2(width * 0.5f, height * 0.5f), local, 1);
    container->OnWheel(TBPoint2(0.0f, 0.0f), -10.0f);
    TBRect r(0.0f, 0.0f, width, height);
    container->ToParent(r);
}

// "Name a=1 b=2 words": the element's name, attributes and text.
TBXmlDom ChildElement(TBString const& line)
{
    // For "Box a=1 =x hi yo" the name is "Box", the attribute a is "1" and the text is "=xhiyo":
    // words are joined without the spaces that parted them.
    TBXmlDom child;
    TBTList<TBString> words;
    line.Split(words, u' ');
    for (int i = 0; i < words.GetCount(); i++)
    {
        // The first "=" splits the word, so "a=b=c" gives a the value "b=c". A word starting with
        // "=" has no attribute name and counts as text. The first word is the name even if it
        // contains "=".
        int const equals = words[i].Find(u'=');
        if (i == 0)
            child.name = words[i];
        else if (equals > 0)
            child.attributes.Set(words[i].Mid(0, equals), words[i].Mid(equals + 1, -1));
        else
            child.text += words[i];
    }
    return child;
}
} // namespace

// Returns 0 for refused inputs as well; a broken contract shows only as an abort. The bytes
// data[1] and data[2] serve as the size and again as positions, offsets and indexes, so these
// values are tied to each other within one input.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Created on the first call and deliberately not destroyed, so the lock stays held across runs
    // and through process exit.
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    // The static makes the platform start once per process, and its result is kept. Without a
    // backend no input could be tested, hence the abort.
    static bool const ready = TBPlat::Init(TBPlat::Backend::Headless) == 0;
    if (!ready)
        abort();
    // The lower bound protects the header reads and the subtraction size - 3, which would wrap
    // around for shorter input.
    if (size < 3 || size > kMaxInput)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 3, size - 3);
    // The text is passed on as a C string, so a zero byte would silently cut it there; such inputs
    // are refused instead.
    if (text.find("://") != std::string::npos || text.find('\0') != std::string::npos)
        return 0;

    TBXmlDom element;
    TBTList<TBString> lines;
    TBString::FromBytes(text.c_str(), TBString::kEncodingUTF8).Split(lines, u'\n');
    for (int i = 0; i < lines.GetCount(); i++)
    {
        // The order of the tests matters: "++" also starts with "+", and both kinds of line
        // usually contain "=". Plain lines without a name before "=", such as "=x" or "abc", are
        // ignored.
        int const equals = lines[i].Find(u'=');
        if (lines[i].StartsWith(u"++"))
        {
            // A "++" line before the first "+" line has no parent and is dropped. Nesting ends at
            // this level.
            if (element.children.GetCount() > 0)
                element.children[element.children.GetCount() - 1].children.Add(
                    ChildElement(lines[i].Mid(2, -1)));
        }
        else if (lines[i].StartsWith(u"+"))
            element.children.Add(ChildElement(lines[i].Mid(1, -1)));
        else if (equals > 0)
            element.attributes.Set(lines[i].Mid(0, equals), lines[i].Mid(equals + 1, -1));
    }

    // With 70 kinds, byte 200 gives 60, the TBUIPCombo, and byte 65 gives 65, the container at
    // index 1, TBUIPContainerRotate. Bytes 0 to 255 do not divide evenly: kinds 0 to 45 have four
    // byte values each, the others three.
    int const kind = data[0] % kKinds;
    float const width = float(data[1]);
    float const height = float(data[2]);
    if (kind >= kWidgetKinds)
    {
        FuzzContainer(kContainerNames[kind - kWidgetKinds], element, width, height, data);
        // FuzzContainer has returned, so events it caused to be posted are handled after its
        // locals have gone out of scope.
        TBEventSource::ProcessPosted();
        TBError::GetCurrent().GetErrors().RemoveAll();
        return 0;
    }
    {
        // The canvas image's pixels and source, which outlive it.
        TBUIImageData buffer;
        // Both images stand before the group because locals are destroyed in reverse order, and
        // the widget is handed the address of source.
        TBUIImageData source;
        TBObjectDeleteHandler<FuzzGroup> group(new FuzzGroup(u"g", R<TBWUIContainer>()));
        // Made by the widget registry, as a layout makes it.
        TBUIPWidget* widget =
            TBUIPWidget::Cast(TBWUIWidget::Create(kKindNames[kind], u"w", R<TBWUIContainer>(group.Get())));
        // A null widget means that the name table and the registries disagree, which is a broken
        // setup and not a property of the input.
        if (!widget)
            abort();
        element.name = kKindNames[kind];
        // The tab frame's items, from the fuzzed text.
        if (widget->GetType()->IsKindOf(TBWUITabFrame::GetClassType()))
        {
            TBWUITabFrame* frame = static_cast<TBWUITabFrame*>(widget);
            frame->AddTaskButton(element.attributes.Get(u"task"), u"", nullptr);
            // The group itself serves as the tab's object. SetCurrent below names the same object,
            // so the tab must be added first.
            frame->AddTab(R<TBObject>(group.Get()), element.attributes.Get(u"tab"));
            frame->AddRightButton(nullptr, u"", R<TBEventSource>(group.Get()));
            frame->SetCurrent(R<TBObject>(group.Get()));
        }
        // The tab container's pages: the group's children, itself and a label.
        if (widget->GetType()->IsKindOf(TBUIPTabContainer::GetClassType()))
        {
            static_cast<TBUIPTabContainer*>(widget)->SetTarget(R<TBWUIContainer>(group.Get()));
            // Added after SetTarget, so the target gains a child once the tab container already
            // knows it.
            new TBUIPLabel(u"page", R<TBWUIContainer>(group.Get()));
        }
        // Either result is fine: a failure must leave a record.
        if (widget->Init(element) != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
        TBError::GetCurrent().GetErrors().RemoveAll();
        widget->SetRect(TBRect(0.0f, 0.0f, width, height));
        // A bar with more content than it shows, at a position from the fuzzed size.
        if (TBUIPScrollBar* bar = widget->GetType()->IsKindOf(TBUIPScrollBar::GetClassType())
                                      ? static_cast<TBUIPScrollBar*>(widget)
                                      : nullptr)
        {
            // Bytes 100 and 40 give SetRange(110, 20) and position 40; bytes 0 and 255 give
            // SetRange(10, 127.5) and position 255, beyond both numbers. The range is set first,
            // so the position meets the new one.
            bar->SetRange(float(data[1]) + 10.0f, float(data[2]) * 0.5f);
            bar->SetPosition(float(data[2]));
        }
        // The bar code's stripes from the words of "bars", negative and huge widths included.
        if (TBUIPBarCode* code = widget->GetType()->IsKindOf(TBUIPBarCode::GetClassType())
                                     ? static_cast<TBUIPBarCode*>(widget)
                                     : nullptr)
        {
            TBTList<TBString> words;
            element.attributes.Get(u"bars").Split(words, u' ');
            TBTList<i32> bars;
            // Nothing is filtered: words that are not numbers go through ToInt as well, and the
            // result is narrowed to 32 bits.
            for (int i = 0; i < words.GetCount(); i++)
                bars.Add(i32(words[i].ToInt()));
            code->SetBars(bars);
        }
        // The canvas's buffer and source of sizes and offsets from the fuzzed bytes: either may be
        // the larger one.
        if (TBUIPCanvasImage* canvasImage = widget->GetType()->IsKindOf(TBUIPCanvasImage::GetClassType())
                                                ? static_cast<TBUIPCanvasImage*>(widget)
                                                : nullptr)
        {
            // The bytes are swapped and the divisors differ, so the two pictures vary in shape:
            // bytes 100 and 50 make a buffer of 3 x 50 and a source of 50 x 100. A remainder of 0
            // gives an empty side, which Create must accept.
            if (buffer.Create(data[1] % 97, data[2] % 89) != 0 ||
                source.Create(data[2] % 83, data[1] % 101) != 0)
                abort();
            // The index is converted to unsigned before the product, so it wraps instead of
            // overflowing. The OR fixes the top byte at 0xFF; pixel 0 is 0xFF000000.
            for (int i = 0; i < buffer.GetWidth() * buffer.GetHeight(); i++)
                buffer.GetPixels()[i] = TBUIColor(0xFF000000u | u32(i * 2654435761u));
            if (canvasImage->SetPixels(buffer, R<TBUIImageData>(&source)) != 0)
                abort();
            // The offsets run from -20 to 58 across and from -10 to 58 down, so both signs occur.
            canvasImage->SetOffsets(float(data[1] % 7) * 13.0f - 20.0f, float(data[2] % 5) * 17.0f - 10.0f);
        }
        (void)widget->GetMinSize();
        (void)widget->GetMinSize(width);
        TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
        if (canvas->Create(TBVector2(width + 1.0f, height + 1.0f)) != 0)
            abort();
        TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
        // Painted once before any pointer event, so the resting look is covered. Later paints go
        // over the same canvas without clearing it.
        widget->Paint(painter);
        // The hovered look too.
        widget->OnEnter();
        widget->Paint(painter);
        // The tab widgets under the pointer and clicked (others' clicks may open locations).
        if (widget->GetType()->IsKindOf(TBUIPTabs::GetClassType()) ||
            widget->GetType()->IsKindOf(TBUIPTabContainer::GetClassType()) ||
            widget->GetType()->IsKindOf(TBWUITabFrame::GetClassType()))
        {
            // The pointer is moved to the centre before the click, so the click falls on a widget
            // that already knows where the pointer is.
            widget->OnMoveOver(TBPoint2(width * 0.5f, height * 0.5f));
            widget->OnClick(TBPoint2(width * 0.5f, height * 0.5f));
            widget->Paint(painter);
        }
        // The combos: entries and labels from the fuzzed words, a value, then their popup opened
        // over the fuzzed size and painted; it goes with the widget.
        if (TBUIPCombo* combo = widget->GetType()->IsKindOf(TBUIPCombo::GetClassType())
                                    ? static_cast<TBUIPCombo*>(widget)
                                    : nullptr)
        {
            // The two lists are split independently, so there may be fewer labels than items, or
            // more.
            TBTList<TBString> items;
            TBTList<TBString> labels;
            element.attributes.Get(u"items").Split(items, u' ');
            element.attributes.Get(u"labels").Split(labels, u' ');
            combo->SetItems(items);
            combo->SetLabels(labels);
            // An odd width byte sets a value from -100 to 155, an even one leaves the combo
            // without it. Bytes 101 and 30 set -70. The value need not match an entry.
            if (data[1] & 1)
                (void)combo->SetValue(float(data[2]) - 100.0f); // always 0
            combo->OnMoveOver(TBPoint2(width * 0.5f, height * 0.5f));
            combo->OnClick(TBPoint2(width * 0.5f, height * 0.5f));
            // A click need not have produced a popup, so null is accepted. The combo is then
            // painted again in its clicked state.
            if (TBWUIWindow* popup = combo->GetPopup())
                popup->UpdateLayout();
            combo->Paint(painter);
        }
        if (widget->GetType()->IsKindOf(TBUIPComboColor::GetClassType()))
        {
            widget->OnClick(TBPoint2(width * 0.5f, height * 0.5f));
            widget->Paint(painter);
        }
        // The scrolling widgets pressed, dragged and wheeled at fuzzed points.
        if (widget->GetType()->IsKindOf(TBUIPScrollBar::GetClassType()) ||
            widget->GetType()->IsKindOf(TBUIPScrollBox::GetClassType()))
        {
            // The remainders 0 to 16 and 0 to 12 spread the point from edge to edge, both edges
            // included. For a size of 100 x 50, 50 % 17 is 16 and gives x = 100, the right edge;
            // 100 % 13 is 9 and gives y = 37.5.
            TBPoint2 const at(float(data[2] % 17) * width / 16.0f, float(data[1] % 13) * height / 12.0f);
            widget->OnMoveOver(at);
            widget->OnPressed(at);
            widget->OnClick(at);
            widget->OnReleased(at);
            // The drag starts after the release, so it arrives without a held press. Its distance
            // is the whole width and height with opposite signs, which usually leads outside the
            // widget.
            widget->OnDragStart(at);
            widget->OnDrag(at, TBVector2(width, -height));
            widget->OnDragEnd(at, TBVector2(width, -height));
            // The wheel turns the opposite way from the one in FuzzContainer.
            widget->OnWheel(at, 10.0f);
            widget->Paint(painter);
        }
        // Ends the hover begun by OnEnter while the widget still exists; the block's end then
        // destroys the painter and canvas before the group.
        widget->OnLeave();
    }
    // Runs after the block has closed, so posted events are handled when the widget's group is
    // gone. The records are cleared afterwards because handling may add some.
    TBEventSource::ProcessPosted();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
