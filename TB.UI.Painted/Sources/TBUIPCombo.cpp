/*
 * Shows a text with an arrow and lets the user change it through a popup list or, when editable,
 * an editor placed over the widget. OnClick opens one of the two and m_open holds it; their events
 * come back to OnChanged and OnLosedFocus, which store the result and fire the combo's own events.
 * The content is either plain text or, in value mode, a number from which the text is formatted.
 * SetText and SetValue each switch to their own mode and fire nothing themselves.
 */
#include "TBUIPCombo.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBUIImageCache.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPComboView.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPainter.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEventChoice[] = u"TBUIPCombo::Choice";
constexpr char16_t kEventTextChanged[] = u"TBUIPCombo::TextChanged";
constexpr char16_t kEventTextKillFocus[] = u"TBUIPCombo::TextKillFocus";
const TBEventRegister kRegisterChoice(u"TBUIPCombo", u"Choice", TBEvent(kEventChoice));
const TBEventRegister kRegisterTextChanged(u"TBUIPCombo", u"TextChanged", TBEvent(kEventTextChanged));
const TBEventRegister kRegisterTextKillFocus(u"TBUIPCombo", u"TextKillFocus", TBEvent(kEventTextKillFocus));

using Keys = TBUIPCombo::StyleKeys;
constexpr char16_t const* kStyleName = Keys::kStyleClass;
constexpr char16_t const* kBrowserStyle = TBUIPItemBrowser::StyleKeys::kStyleClass;
constexpr char16_t kLookStrongName[] = u"Strong";
constexpr char16_t kLookLightName[] = u"Light";
constexpr char16_t kTuvo[] = u"Tuvo";
// The style module's default bold font.
constexpr int kBoldFont = 2;
constexpr float kDisabledMix = 0.25f;
constexpr float kDisabledTextMix = 0.5f;
// Room of the arrow when the width follows the text.
constexpr float kArrowAllowance = 24.0f;
constexpr float kPopupRowPadding = 4.0f + 2.0f;
constexpr float kPopupFrame = 2.0f;
constexpr float kPopupMinHeight = 100.0f;
constexpr float kPopupMaxHeight = 300.0f;
constexpr float kPopupWindowExtra = 4.0f;
constexpr float kEntryAllowance = 16.0f;
// Right, top and bottom: the scroll bar stands at the cell's right edge, full height.
constexpr int kScrollAnchors = 14;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

// The window of a container, for the popup to stay above.
R<TBWUIWindow> OwnerWindow(R<TBWUIContainer> const& owner)
{
    // Climbs from the owner itself through its parents until one of them is a window; a null
    // owner, or a chain without a window, gives null.
    R<TBWUIWindow> window;
    for (R<TBWUIContainer> c = owner; !!c && !window; c = c->GetParent())
        window.SafeSet(c);
    return window;
}

// A style picture through the image cache; null when it is missing, which draws nothing.
R<TBUIImage> StyleImage(TBString const& url)
{
    R<TBUIImage> image;
    if (url.IsEmpty())
        return image;
    TBError::ReentryProtection quiet;
    if (TBUIImageCache::GetInstance().GetImage(url, image, false, false) != 0)
        return R<TBUIImage>();
    return image;
}

// A missing "margins" key reads as an empty rectangle: no margins then.
TBRect UsableMargins(TBRect const& margins)
{
    if (margins.right < margins.left || margins.bottom < margins.top)
        return TBRect(0.0f, 0.0f, 0.0f, 0.0f);
    return margins;
}
} // namespace

TBUIPCombo::TBUIPCombo(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_visibleChars(kDefaultVisibleChars), m_look(kLookStrong), m_highlighted(0),
      m_choiceOnly(1), m_format(0, 0), m_value(0.0f), m_valueMode(0)
{
}

TBUIPCombo::~TBUIPCombo()
{
    // An open editor or popup is an object of its own and would outlive the combo that handles its
    // events.
    CloseOpen();
}

TBEvent TBUIPCombo::GetChoiceEvent()
{
    return TBEvent(kEventChoice);
}

TBEvent TBUIPCombo::GetTextChangedEvent()
{
    return TBEvent(kEventTextChanged);
}

TBEvent TBUIPCombo::GetTextKillFocusEvent()
{
    return TBEvent(kEventTextKillFocus);
}

TBString TBUIPCombo::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPCombo::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    int found = 0;
    TBString const& chars = element.attributes.Get(u"VisibleChars", found);
    // An absent attribute keeps the current setting. The same flag is written again by each
    // lookup, so it has to be tested before the next one.
    if (found)
        SetVisibleChars(chars.ToInt());
    TBString const& editable = element.attributes.Get(u"Editable", found);
    if (found)
        SetEditable(editable == u"true");
    TBString const& look = element.attributes.Get(u"Look", found);
    if (found)
    {
        // Any other word leaves the look unchanged.
        if (look == kLookStrongName)
            SetLook(kLookStrong);
        else if (look == kLookLightName)
            SetLook(kLookLight);
    }
    return 0;
}

TBVector2 TBUIPCombo::GetMinSize()
{
    TBString const styleClass = GetStyleClass();
    TBUIFont const font = GetStyleFont(styleClass, Keys::kFont);
    TBRect const margins = UsableMargins(GetStyleRect(styleClass, Keys::kMargins));
    float const across = margins.left + margins.right;
    float const down = margins.top + margins.bottom;
    if (m_visibleChars < 1)
    {
        TBVector2 const text = MeasureTextOrGlyphs(font, m_text.IsEmpty() ? TBString(u"XXXX") : m_text);
        return TBVector2(across + kArrowAllowance + text.x, down + text.y);
    }
    // Otherwise the width is counted in zeros, whatever the text: 10 characters of 7 pixels and
    // margins of 8 give 78.
    TBVector2 const zero = MeasureTextOrGlyphs(font, u"0");
    return TBVector2(across + float(m_visibleChars) * zero.x, down + zero.y);
}

void TBUIPCombo::SetVisibleChars(i32 count)
{
    if (count == m_visibleChars)
        return;
    m_visibleChars = count;
    InvalidateLayout();
}

void TBUIPCombo::SetEditable(bool editable)
{
    // The flag is stored the other way round: 1 means that the text can only be chosen, not typed.
    u32 const choiceOnly = editable ? 0 : 1;
    if (choiceOnly == m_choiceOnly)
        return;
    m_choiceOnly = choiceOnly;
    RequestRedraw();
}

void TBUIPCombo::SetLook(i32 look)
{
    if (look == m_look)
        return;
    m_look = look;
    RequestRedraw();
}

u32 TBUIPCombo::SetText(TBString const& text)
{
    // In value mode an equal text must still go through, because the call also has to end that
    // mode.
    if (text == m_text && !m_valueMode)
        return 0;
    m_text = text;
    m_valueMode = 0;
    // Only a width that follows the text depends on its content; a fixed count of characters needs
    // no new layout.
    if (m_visibleChars < 1)
        InvalidateLayout();
    RequestRedraw();
    return 0;
}

u32 TBUIPCombo::SetValue(float value)
{
    // An equal number is skipped only if value mode is already on; otherwise m_text may hold
    // something unrelated to it.
    if (m_valueMode && value == m_value)
        return 0;
    m_valueMode = 1;
    m_value = value;
    // The text is derived from the number here, so both must change together.
    m_format.Format(m_text, double(value), 1);
    if (m_visibleChars < 1)
        InvalidateLayout();
    RequestRedraw();
    return 0;
}

TBWUIWindow* TBUIPCombo::GetPopup() const
{
    R<TBWUIWindow> window;
    // m_open can hold the editor as well as the popup; the typed assignment gives null for
    // anything that is not a window.
    window.SafeSet(m_open);
    return window.Get();
}

void TBUIPCombo::SetHighlighted(bool highlighted)
{
    u32 const flag = highlighted ? 1 : 0;
    if (flag == m_highlighted)
        return;
    m_highlighted = flag;
    RequestRedraw();
}

void TBUIPCombo::CloseOpen()
{
    // Deletes the object itself, not just the reference to it, then clears the reference so that
    // IsIdleLight no longer counts it as open.
    m_open.Delete();
    m_open = R<TBObject>();
}

bool TBUIPCombo::IsIdleLight() const
{
    // An open editor or popup keeps the light look in its full form even after the pointer has
    // left.
    return m_look == kLookLight && !IsHovered() && !m_open;
}

// ---- Pointer

void TBUIPCombo::OnEnter()
{
    TBUIPControl::OnEnter();
    if (IsEnabled())
        SetCursor(CursorPointingHand);
}

void TBUIPCombo::OnLeave()
{
    // Reset without asking IsEnabled, since the combo may have been disabled while the pointer was
    // over it.
    SetCursor(CursorArrow);
    TBUIPControl::OnLeave();
    SetHighlighted(false);
    // In this look the box and the arrow depend on the hover state, and SetHighlighted redraws
    // only if its flag changed.
    if (m_look == kLookLight)
        RequestRedraw();
}

void TBUIPCombo::OnMoveOver(TBPoint2 const& point)
{
    if (!IsEnabled())
    {
        m_highlighted = 0;
        return;
    }
    // Without typing the whole widget acts as the arrow button.
    if (m_choiceOnly)
    {
        SetHighlighted(true);
        return;
    }
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    // The arrow button is the square at the right end: in a 120 x 20 combo it covers x from 100 to
    // 120. Paint centres the arrow in the same square, and OnClick relies on this flag to choose
    // between list and editor, so the three must agree.
    SetHighlighted(point.x >= w - h && point.x <= w && point.y >= 0.0f && point.y <= h);
}

void TBUIPCombo::OnClick(TBPoint2 const&)
{
    if (!IsEnabled())
        return;
    // Never two: whatever is open goes before the next one opens.
    CloseOpen();
    if (!m_highlighted && !m_choiceOnly)
        OpenEditor();
    else
        OpenPopup();
}

// ---- Editor

void TBUIPCombo::OpenEditor()
{
    TBString const styleClass = GetStyleClass();
    TBUIPFloatingEditor* editor =
        new TBUIPFloatingEditor(GetRect(), 1, TBUIStyle::GetDefaultFont(kBoldFont),
                                GetStyleColor(styleClass + Keys::kBackgroundClass, Keys::kColor),
                                GetStyleColor(styleClass + Keys::kTextClass, Keys::kColor), GetParent(),
                                R<TBWUIWidget>(this), 1, false, 0);
    m_open = editor;
    // Set before the events are connected, so filling in the initial text does not come back as a
    // change by the user.
    editor->SetText(m_text);
    R<TBObject> const self(this);
    editor->Connect(self, TBUIPFloatingEditor::EventLosedFocus(), &TBUIPCombo::OnLosedFocus, R<TBObject>());
    editor->Connect(self, TBUIPFloatingEditor::EventTextChanged(), &TBUIPCombo::OnChanged, R<TBObject>());
}

// Serves both the editor and the list; the type of the source tells them apart. Typing fires
// TextChanged only, while a pick from the list goes on to ChooseFrom and fires Choice first.
void TBUIPCombo::OnChanged(R<TBObject> const& source, TBEvent const&, R<TBObject> const&)
{
    R<TBUIPFloatingEditor> editor;
    editor.SafeSet(source);
    if (!!editor)
    {
        // The editor's content is read in the current mode, so typing a number does not turn a
        // value combo into a text combo.
        if (m_valueMode)
            (void)SetValue(editor->GetValue());
        else
            (void)SetText(editor->GetText());
        Fire(GetTextChangedEvent(), R<TBObject>());
        return;
    }
    R<TBUIPItemBrowser> browser;
    browser.SafeSet(source);
    if (!!browser)
        ChooseFrom(browser.Get());
}

void TBUIPCombo::ChooseFrom(TBUIPItemBrowser* chooser)
{
    R<TBUIPItemBrowser> const browser(chooser);
    // Copied before any event is fired, as a handler may close the popup.
    TBString const chosen = browser->GetSelectedItem();
    if (m_valueMode)
    {
        // Label and item with the same index belong together: with labels "Low", "High" and items
        // "0.5", "2", choosing "High" sets 2. The shorter list limits the search and the first of
        // two equal labels wins. Without a match the number stays, yet the events below still
        // fire.
        for (i32 i = 0; i < m_labels.GetCount() && i < m_items.GetCount(); i++)
            if (m_labels[i] == chosen)
            {
                (void)SetValue(m_items[i].ToFloat());
                break;
            }
    }
    else
        (void)SetText(chosen);
    // A handler of the first event may delete this combo, so the second is fired only if it still
    // exists. From there on only the local browser reference is used and no member.
    R<TBUIPCombo> const self(this);
    Fire(GetChoiceEvent(), R<TBObject>());
    if (!!self)
        Fire(GetTextChangedEvent(), R<TBObject>());
    // The popup window is the browser's parent's parent; the browser goes with it.
    if (!browser || !browser->GetParent())
        return;
    // Goes from browser to root to window, the nesting that BuildPopupList sets up; another layer
    // in between would delete the wrong object.
    R<TBWUIContainer> const window = browser->GetParent()->GetParent();
    window.Delete();
}

void TBUIPCombo::OnLosedFocus(R<TBObject> const& source, TBEvent const&, R<TBObject> const&)
{
    R<TBUIPFloatingEditor> editor;
    editor.SafeSet(source);
    if (!!editor)
    {
        // Leaving the editor keeps what was typed; there is no way back to the old text here.
        if (m_valueMode)
            (void)SetValue(editor->GetValue());
        else
            (void)SetText(editor->GetText());
        // The editor goes before the event is fired, so a handler finds the combo with its final
        // text and no editor over it.
        editor.Delete();
        Fire(GetTextKillFocusEvent(), R<TBObject>());
        return;
    }
    // A source that is not an editor is the popup window losing the focus: it closes without a
    // choice, and neither text nor events change.
    source.Delete();
}

// ---- Popup

TBWUIWindow* TBUIPCombo::NewPopupWindow(R<TBWUIContainer> const& owner)
{
    return new TBWUIWindow(u"Popup", TBWUIWindow::TypeFloating, R<TBWUIContainer>(), OwnerWindow(owner));
}

float TBUIPCombo::GetPopupListHeight(float pitch, i32 count)
{
    // With a pitch of 20, 3 entries need 62 and get the minimum of 100, while 10 entries get 202.
    // 20 entries would need 402 and are cut to 15 whole rows, 302 with the frame, so no row is
    // shown in part. The pitch must be above 0.
    float height = std::max(float(count) * pitch + kPopupFrame, kPopupMinHeight);
    if (height > kPopupMaxHeight)
        height = std::floor(kPopupMaxHeight / pitch) * pitch + kPopupFrame;
    return height;
}

TBRect TBUIPCombo::PlacePopup(R<TBWUIWidget> const& anchor, float width, float height, float top)
{
    // Drops below the anchor if the lower edge fits on the desktop, else it stands on the anchor's
    // top edge. An anchor from 1000 to 1020 with a popup of 106 would reach 1126; on a desktop
    // ending at 1080 it covers 894 to 1000 instead. Only the lower edge is tested.
    TBRect const below = ToScreen(anchor, TBRect(0.0f, top, width, top + height));
    if (below.bottom <= GetDesktopRect().bottom)
        return below;
    return ToScreen(anchor, TBRect(0.0f, -height, width, 0.0f));
}

TBRect TBUIPCombo::GetPopupScreenRect(float width, float height, float top)
{
    return PlacePopup(R<TBWUIWidget>(this), width, height, top);
}

// Nests the parts as window, root and browser, with the scroll bar beside the browser in the root.
// Colours come from the style source under the given prefix, so the caller decides which style
// classes apply. Filling, selecting and connecting are left to the caller.
TBUIPItemBrowser* TBUIPCombo::BuildPopupList(TBWUIWindow* window, TBWUIWidget* styleSource,
                                             TBString const& colorPrefix, bool skinnedBar)
{
    R<TBWUIContainer> const frame(window);
    TBWUIPRoot* root = new TBWUIPRoot(u"Root", frame);
    // The popup paints with the style sheet of the widget it drops from.
    (void)root->SetStyle(styleSource->GetStyle());
    (void)TBWUILayoutGrid::SetSingle(frame, R<TBWUIWidget>(root));

    R<TBWUIContainer> const inside(root);
    TBUIPItemBrowser* browser = new TBUIPItemBrowser(u"Browser", inside);
    (void)TBWUILayoutGrid::SetSingle(inside, R<TBWUIWidget>(browser));
    browser->SetHeaderVisible(false);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    // Entries stay in their given order.
    (void)browser->SetSortable(false);
    browser->SetHighlightColor(
        styleSource->GetStyleColor(colorPrefix + Keys::kBrowserHighlightClass, Keys::kColor));
    browser->SetPrehighlightColor(
        styleSource->GetStyleColor(colorPrefix + Keys::kBrowserPrehighlightClass, Keys::kColor));
    browser->SetThumbnailBackgroundColor(
        styleSource->GetStyleColor(colorPrefix + Keys::kBrowserThumbnailBackgroundClass, Keys::kColor));
    browser->SetViewColor(styleSource->GetStyleColor(colorPrefix + Keys::kBrowserViewClass, Keys::kColor));
    browser->SetViewTextColor(
        styleSource->GetStyleColor(colorPrefix + Keys::kBrowserViewTextClass, Keys::kColor));
    browser->SetViewTextPrehighlightColor(
        styleSource->GetStyleColor(colorPrefix + Keys::kBrowserViewTextPrehighlightClass, Keys::kColor));
    browser->SetViewTextHighlightColor(
        styleSource->GetStyleColor(colorPrefix + Keys::kBrowserViewTextHighlightClass, Keys::kColor));

    TBUIPScrollBar* bar =
        skinnedBar ? new TBUIPBMScrollBar(u"Scroll", inside) : new TBUIPScrollBar(u"Scroll", inside);
    bar->SetVertical(true);
    (void)browser->SetScrollBar(R<TBUIPScrollBar>(bar));
    R<TBWUILayoutGrid> grid;
    // The assignment leaves grid null when the root's layout is of another kind; the bar then gets
    // no cell.
    grid.SafeSet(root->GetLayout());
    if (!!grid)
        (void)grid->SetCell(u"Scroll", kScrollAnchors, 0, 0, 1, 1, TBWUILayoutGrid::Margins());
    return browser;
}

void TBUIPCombo::OpenPopup()
{
    TBWUIWindow* window = NewPopupWindow(GetParent());
    // Kept at once, before the popup is filled, so CloseOpen can reach it and the light look
    // counts as open.
    m_open = window;

    TBVector2 const x = MeasureTextOrGlyphs(GetStyleFont(kBrowserStyle, Keys::kFont), u"X");
    // The padding is part of the pitch, so it stays above 0 as GetPopupListHeight needs: a text 14
    // high gives rows of 20.
    float const pitch = x.y + kPopupRowPadding;
    TBTList<TBString> const& entries = GetEntries();
    // The items count in value mode too.
    float const height = GetPopupListHeight(pitch, m_items.GetCount());
    float width = GetRect().GetWidth();
    // A combo that follows its current text may be narrower than other entries, so the list grows
    // to the widest: with a combo 80 wide and an entry of 100 it becomes 116. It never gets
    // narrower than the combo.
    if (m_visibleChars < 1)
    {
        TBUIFont const bold = TBUIStyle::GetDefaultFont(kBoldFont);
        for (i32 i = 0; i < entries.GetCount(); i++)
            width = std::max(width, MeasureTextOrGlyphs(bold, entries[i]).x + kEntryAllowance);
    }
    // The combo's own height is the offset at which the popup starts when it opens downward.
    TBRect const screen = GetPopupScreenRect(width, height + kPopupWindowExtra, GetRect().GetHeight());

    TBString const styleClass = GetStyleClass();
    TBUIPItemBrowser* browser =
        BuildPopupList(window, this, styleClass + Keys::kBrowserPrefix,
                       GetStyleValue(styleClass + Keys::kBrowserClass, Keys::kScrollbar) == kTuvo);
    (void)browser->SetItemView(R<TBUIPItemView>(new TBUIPComboView(R<TBObject>(browser))));
    (void)browser->SetItems(entries);
    (void)browser->SetColumnWidth(TBString(), width);
    (void)browser->Select(m_text);

    // Connected only after the current text has been selected. Otherwise that selection could
    // arrive in OnChanged as a choice and close the popup while it opens.
    R<TBObject> const self(this);
    window->Connect(self, TBWUIWindow::EventLosedFocus(), &TBUIPCombo::OnLosedFocus, R<TBObject>());
    browser->Connect(self, TBUIPItemBrowser::EventSelection(), &TBUIPCombo::OnChanged, R<TBObject>());
    window->SetBounds(screen);
    // Shown and given the keyboard: losing it is what closes the popup.
    window->SetVisible(true);
}

// ---- Painting

void TBUIPCombo::Paint(TBUIPainter& painter)
{
    TBString const styleClass = GetStyleClass();
    TBUIColor const textColor = GetStyleColor(styleClass + Keys::kTextClass, Keys::kColor);
    TBUIColor const background = GetStyleColor(styleClass + Keys::kBackgroundClass, Keys::kColor);
    TBUIColor const border = GetStyleColor(styleClass + Keys::kBorderClass, Keys::kColor);
    TBRect const margins = UsableMargins(GetStyleRect(styleClass, Keys::kMargins));
    painter.SetFont(GetStyleFont(styleClass, Keys::kFont));
    TBRect const& own = GetRect();
    float const w = own.GetWidth();
    float const h = own.GetHeight();
    TBRect const rect(0.0f, 0.0f, w, h);
    // Taken once so that the frame and the text below agree on the same state.
    bool const idleLight = IsIdleLight();

    if (!idleLight)
    {
        TBString const shape = GetStyleURL(styleClass, Keys::kShape);
        // Without a shape picture the style colours draw a plain box; with one the picture
        // replaces both background and border.
        if (shape.IsEmpty())
        {
            // When disabled, background and text colour are mixed with each other here and again
            // for the text, which lowers the contrast.
            painter.SetColor(IsEnabled() ? background : background.Interpolate(textColor, kDisabledMix));
            (void)painter.FillRect(rect);
            painter.SetColor(m_highlighted ? GetStyleColor(styleClass + Keys::kHighlightClass, Keys::kColor)
                                           : border);
            // On the edge pixels: the painting is clipped to the widget.
            (void)painter.DrawRect(TBRect(0.0f, 0.0f, w - 1.0f, h - 1.0f));
        }
        else
        {
            TBString const url = m_highlighted ? GetStyleURL(styleClass, Keys::kShapeHighlight) : shape;
            R<TBUIImage> const image = StyleImage(url);
            if (!!image)
            {
                TBVector2 const size = image->GetSize();
                TBRect const m = GetStyleRect(styleClass + Keys::kMarginsClass, Keys::kMargins);
                if (m.right < m.left || m.bottom < m.top)
                    (void)painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), rect, 1,
                                            TBUIColor(kOpaqueWhite));
                else
                {
                    // Each axis is cut into three spans: the outer two, as wide as the margins,
                    // have factor 0 and the middle one 1. A picture 30 wide with side margins of 8
                    // is cut into 8, 14 and 8.
                    TBUIPainter::Stretch const across[] = {
                        {m.left, 0.0f}, {size.x - m.left - m.right, 1.0f}, {m.right, 0.0f}};
                    TBUIPainter::Stretch const down[] = {
                        {m.top, 0.0f}, {size.y - m.top - m.bottom, 1.0f}, {m.bottom, 0.0f}};
                    (void)painter.DrawImageStretched(image, rect, across, 3, down, 3);
                }
            }
        }
    }

    TBRect const textRect(margins.left, margins.top, w - margins.right, h - margins.bottom);
    if (idleLight)
    {
        // The idle light look is inverted: the text colour fills the area inside the margins and
        // the text takes a contrasting colour.
        painter.SetColor(textColor);
        (void)painter.FillRect(textRect);
        painter.SetColor(textColor.GetContrastColor());
    }
    else
        painter.SetColor(IsEnabled() ? textColor : textColor.Interpolate(background, kDisabledTextMix));
    (void)painter.DrawText(m_text, textRect, TBAlignLeft, 0);

    // Unlike IsIdleLight this does not ask for m_open, so a light combo with an open popup shows
    // its frame but no arrow once the pointer has left.
    if (m_look == kLookLight && !IsHovered())
        return;
    TBString const arrow = m_highlighted ? GetStyleURL(styleClass + Keys::kHighlightClass, Keys::kImage)
                                         : GetStyleURL(styleClass, Keys::kImage);
    R<TBUIImage> const image = StyleImage(arrow);
    if (!image)
        return;
    // In a 200 x 20 combo the square starts at 180; a picture 9 wide is centred at 185.5 and drawn
    // at 185.
    TBRect const place = TBRect(w - h, 0.0f, w, h).Align(image->GetSize(), TBAlignCenter);
    // On whole pixels: half a pixel off would blur the small picture.
    (void)painter.DrawImage(image, TBPoint2(std::floor(place.left), std::floor(place.top)));
}
