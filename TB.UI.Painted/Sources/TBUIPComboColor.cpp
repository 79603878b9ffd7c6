/*
 * Shows a current colour in a box and, on a click, opens a popup list to choose another. The
 * colours pass through the popup as text: OnClick turns each into an item string, View turns that
 * string into a small swatch picture, and _OnChoice parses the selected string back and hands it
 * to SetColor, which stores it, asks for a redraw and fires ColorChanged. The popup is a separate
 * window that m_open refers to, so that a further click or the destructor can delete it.
 */
#include "TBUIPComboColor.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBUIPCombo.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPainter.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEventColorChanged[] = u"TBUIPComboColor::ColorChanged";
const TBEventRegister kRegisterColorChanged(u"TBUIPComboColor", u"ColorChanged", TBEvent(kEventColorChanged));

constexpr char16_t kColorElement[] = u"Color";
constexpr float kMinWidth = 100.0f;
constexpr float kFrame = 2.0f;
constexpr float kDisabledMix = 0.25f;
constexpr float kOutlineMix = 0.25f;
constexpr u32 kHoverOutline = 0xFF000080u;
constexpr u32 kSwatchFrame = 0xFF404040u;
constexpr int kSwatchWidth = 24;
constexpr int kSwatchHeight = 12;
// The popup rows: the swatch's height and a gap.
constexpr float kPopupRowPitch = float(kSwatchHeight) + 6.0f;

// Loaded on the first paint of any colour combo, kept for the process.
R<TBUIImage> Arrow(bool highlighted)
{
    // The image is returned even when loading failed, so the caller gets an object without a
    // picture; Paint tells the two apart by the size.
    auto load = [](char16_t const* name)
    {
        TBUIImage* image = new TBUIImage;
        // Without the picture the combo shows no arrow.
        TBError::ReentryProtection quiet;
        (void)image->LoadResource(name);
        return image;
    };
    // Both statics are initialised on the first call, whichever picture is asked for, and a failed
    // load is not tried again.
    static TBUIImage* const normal = load(TBUIPComboColor::kArrowImage);
    static TBUIImage* const over = load(TBUIPComboColor::kArrowHighlightedImage);
    return R<TBUIImage>(highlighted ? over : normal);
}
} // namespace

// ---- View

TBUIPComboColor::View::View(R<TBUIPWidget> const& widget) : TBUIPItemView(widget)
{
}

TBUIPComboColor::View::~View()
{
    // The view owns the swatches through this list. m_images holds handles to the same objects, so
    // they must be deleted from one of the two only.
    for (i32 i = 0; i < m_swatches.GetCount(); i++)
        delete m_swatches[i];
}

TBString TBUIPComboColor::View::GetName(TBString const& item) const
{
    return item;
}

// Makes one swatch per item text and keeps it, so equal colours share a picture and repeated
// paints create nothing new. The caller gets a handle, not ownership. Text that is no colour, or a
// failed creation, gives an empty handle and is not remembered, so the next call tries again.
R<TBUIImage> TBUIPComboColor::View::GetIcon(TBString const& item)
{
    int found = 0;
    R<TBUIImage> const& known = m_images.Get(item, found);
    if (found)
        return known;
    TBUIColor color(0u);
    {
        TBError::ReentryProtection quiet;
        if (color.FromString(item))
            return R<TBUIImage>();
    }
    TBUIImage* swatch = new TBUIImage;
    // Non-zero means failure. The image is not in m_swatches yet, so nothing else would delete it.
    if (swatch->Create(TBVector2(float(kSwatchWidth), float(kSwatchHeight))) != 0)
    {
        delete swatch;
        return R<TBUIImage>();
    }
    // Pixels lie row by row: x = 3, y = 2 is index 2 * 24 + 3 = 51. The outermost ring takes the
    // frame colour, which leaves 22 by 10 pixels for the item's colour.
    TBUIColor* pixels = swatch->GetData().GetPixels();
    for (int y = 0; y < kSwatchHeight; y++)
        for (int x = 0; x < kSwatchWidth; x++)
        {
            bool const edge = x == 0 || y == 0 || x == kSwatchWidth - 1 || y == kSwatchHeight - 1;
            pixels[y * kSwatchWidth + x] = edge ? TBUIColor(kSwatchFrame) : color;
        }
    m_swatches.Add(swatch);
    m_images.Set(item, R<TBUIImage>(swatch));
    return R<TBUIImage>(swatch);
}

// ---- Control

TBUIPComboColor::TBUIPComboColor(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_lineHeight(kDefaultLineHeight), m_color(0u)
{
}

TBUIPComboColor::~TBUIPComboColor()
{
    m_open.Delete();
}

TBEvent TBUIPComboColor::EventColorChanged()
{
    return TBEvent(kEventColorChanged);
}

TBVector2 TBUIPComboColor::GetMinSize()
{
    return TBVector2(kMinWidth, m_lineHeight + kFrame);
}

// Colours are gathered in a local list and set at the end, so an unreadable Color element fails
// the call with m_colors unchanged, though the line height has been applied by then. Without a
// Color element the present list stays.
u32 TBUIPComboColor::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    int found = 0;
    TBString const& height = element.attributes.Get(u"LineHeight", found);
    if (found)
        SetLineHeight(height.ToFloat());
    TBTList<TBUIColor> colors;
    for (i32 i = 0; i < element.children.GetCount(); i++)
    {
        TBXmlDom const& child = element.children[i];
        if (child.name != kColorElement)
            continue;
        TBUIColor color(0u);
        if (color.FromString(child.text))
            return 1;
        colors.Add(color);
    }
    if (colors.GetCount() > 0)
        SetColors(colors);
    return 0;
}

void TBUIPComboColor::SetLineHeight(float height)
{
    if (height == m_lineHeight)
        return;
    m_lineHeight = height;
    InvalidateLayout();
}

// The current colour is not touched, even when the new list lacks it. A popup already open keeps
// the entries it was built with.
void TBUIPComboColor::SetColors(TBTList<TBUIColor> const& colors)
{
    m_colors = colors;
    RequestRedraw();
}

// Firing comes last because a handler may delete this object: no member may be touched after it.
// Setting the present colour again raises no event.
void TBUIPComboColor::SetColor(TBUIColor const& color)
{
    if (color == m_color)
        return;
    m_color = color;
    RequestRedraw();
    Fire(EventColorChanged(), R<TBObject>());
}

TBWUIWindow* TBUIPComboColor::GetPopup() const
{
    R<TBWUIWindow> window;
    window.SafeSet(m_open);
    return window.Get();
}

void TBUIPComboColor::OnClick(TBPoint2 const&)
{
    if (!IsEnabled())
        return;
    // Never two popups.
    m_open.Delete();
    TBWUIWindow* window = TBUIPCombo::NewPopupWindow(GetParent());
    m_open = window;
    // The popup takes the combo box's list colours.
    TBUIPItemBrowser* browser = TBUIPCombo::BuildPopupList(
        window, this, TBString(TBUIPCombo::StyleKeys::kStyleClass) + TBUIPCombo::StyleKeys::kBrowserPrefix,
        false);
    (void)browser->SetItemView(R<TBUIPItemView>(new View(R<TBUIPWidget>(browser))));
    // Entries and the text given to Select come from the same ToString, so the current colour
    // matches its own entry if the list holds it.
    TBTList<TBString> entries;
    for (i32 i = 0; i < m_colors.GetCount(); i++)
        entries.Add(m_colors[i].ToString());
    (void)browser->SetItems(entries);
    float const width = GetRect().GetWidth();
    (void)browser->SetColumnWidth(TBString(), width);
    (void)browser->Select(m_color.ToString());
    // A row is at least 18 high; a text height of 14 raises it to 14 + 6 = 20.
    float const pitch =
        std::max(kPopupRowPitch, MeasureTextOrGlyphs(GetStyleFont(TBUIPItemBrowser::StyleKeys::kStyleClass,
                                                                  TBUIPItemBrowser::StyleKeys::kFont),
                                                     u"X")
                                         .y +
                                     6.0f);
    float const height = TBUIPCombo::GetPopupListHeight(pitch, m_colors.GetCount()) + 4.0f;
    TBRect const screen = TBUIPCombo::PlacePopup(R<TBWUIWidget>(this), width, height, GetRect().GetHeight());
    R<TBObject> const self(this);
    window->Connect(self, TBWUIWindow::EventLosedFocus(), &TBUIPComboColor::_OnPopupLosedFocus,
                    R<TBObject>());
    // Connected after Select, so that an event fired while the current colour is being preselected
    // does not arrive as a choice and close the popup.
    browser->Connect(self, TBUIPItemBrowser::EventSelection(), &TBUIPComboColor::_OnChoice, R<TBObject>());
    // Place first, visibility last: the window appears with its rows, handlers and bounds already
    // set.
    window->SetBounds(screen);
    window->SetVisible(true);
}

// Closes the popup after any selection, including the colour already set and text that does not
// parse; only a parsed colour reaches SetColor.
void TBUIPComboColor::_OnChoice(R<TBObject> const& source, TBEvent const&, R<TBObject> const&)
{
    R<TBUIPItemBrowser> browser;
    browser.SafeSet(source);
    if (!browser)
        return;
    TBUIColor chosen(0u);
    bool parsed = false;
    {
        TBError::ReentryProtection quiet;
        parsed = chosen.FromString(browser->GetSelectedItem()) == 0;
    }
    // A ColorChanged handler may delete the combo, and the popup with it.
    if (parsed)
        SetColor(chosen);
    if (!browser || !browser->GetParent())
        return;
    // The browser sits in a container inside the window, so the window is two parents up.
    R<TBWUIContainer> const window = browser->GetParent()->GetParent();
    window.Delete();
}

void TBUIPComboColor::_OnPopupLosedFocus(R<TBObject> const& source, TBEvent const&, R<TBObject> const&)
{
    // The source is the popup window itself, as that is what OnClick connected.
    source.Delete();
}

void TBUIPComboColor::Paint(TBUIPainter& painter)
{
    TBRect const& own = GetRect();
    float const w = own.GetWidth();
    float const h = own.GetHeight();
    TBRect const rect(0.0f, 0.0f, w, h);
    TBUIColor const background = GetBackgroundColor();
    TBUIColor const text = GetTextColor();
    painter.SetColor(IsEnabled() ? background : background.Interpolate(text, kDisabledMix));
    (void)painter.FillRect(rect);
    painter.SetColor(IsHovered() ? TBUIColor(kHoverOutline) : text.Interpolate(background, kOutlineMix));
    // On the edge pixels: the painting is clipped to the widget.
    (void)painter.DrawRect(TBRect(0.0f, 0.0f, w - 1.0f, h - 1.0f));
    // The square of side h at the right end is kept for the arrow: a box of 100 by 22 has its
    // swatch end at x = 78.
    painter.SetColor(m_color);
    (void)painter.FillRect(TBRect(kSwatchInset, kSwatchInset, w - h, h - kSwatchInset + 1.0f));
    R<TBUIImage> const arrow = Arrow(IsHovered());
    TBVector2 const size = arrow->GetSize();
    // An arrow whose picture did not load has no size, and centring or drawing it would be
    // pointless.
    if (size.x <= 0.0f || size.y <= 0.0f)
        return;
    // A 9 by 5 picture centred in the square from 78 to 100 starts at 84.5, 8.5 and is drawn at
    // 84, 8.
    TBRect const place = TBRect(w - h, 0.0f, w, h).Align(size, TBAlignCenter);
    // On whole pixels: half a pixel off would blur the small picture.
    (void)painter.DrawImage(arrow, TBPoint2(std::floor(place.left), std::floor(place.top)));
}
