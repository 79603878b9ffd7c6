/*
 * Paints a push button out of a background picture, an optional icon, a title and a focus ring,
 * and turns pointer and key input into clicks. The background has two possible sources, with
 * m_ownsImages telling which one is in use: style URLs looked up in the picture cache, or an image
 * set loaded into the button itself. The enabled, hover, highlight and default flags are turned
 * into a picture index by GetStateIndex and into a style selector by _PaintSelector, and Paint
 * needs both. Setters that affect the measured size also invalidate the layout.
 */
#include "TBUIPButton.h"
#include "TBError.h"
#include "TBUIImageCache.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBWUIKeyboard.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
using Keys = TBUIPButton::StyleKeys;
constexpr char16_t const* kStyleName = Keys::kStyleClass;
// Style selector suffixes of the five states, in state order.
constexpr char16_t const* kStateSuffixes[TBUIPButton::StateCount] = {
    u"", Keys::kOverClass, Keys::kDisabledClass, Keys::kDefaultClass, Keys::kDefaultOverClass};
// Picture files of an image set, in state order.
constexpr char16_t const* kSetFiles[TBUIPButton::StateCount] = {u"N.png", u"H.png", u"D.png", u"Def.png",
                                                                u"P.png"};
// The order in which an image set is loaded.
constexpr int kSetLoadOrder[TBUIPButton::StateCount] = {TBUIPButton::StateHover, TBUIPButton::StateNormal,
                                                        TBUIPButton::StateDisabled, TBUIPButton::StateDefault,
                                                        TBUIPButton::StateDefaultHover};
// The room offered to MeasureText, which puts the size of the text in its place.
constexpr float kMeasureBox = 1000.0f;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
// The keyboard focus: a ring inside the edge, in the selection blue.
constexpr u32 kFocusRing = 0xFF1E5AC8u;
constexpr float kFocusInset = 2.0f;
constexpr float kFocusWidth = 2.0f;
// Pressed: the button darkens and its content moves down and right by this much.
constexpr u32 kPressedShade = 0x38000000u;
constexpr float kPressedShift = 1.0f;

// A style rectangle used as four sides: a missing one adds nothing.
TBRect Sides(TBRect const& rect)
{
    return !rect ? TBRect() : rect;
}

// An image object can exist without pixels, as after a failed load in LoadImageSet; Paint then
// leaves out the background.
bool HasPixels(R<TBUIImage> const& image)
{
    if (!image)
        return false;
    TBVector2 const size = image->GetSize();
    return size.x > 0.0f && size.y > 0.0f;
}
} // namespace

TBUIPButton::TBUIPButton(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_default(0), m_highlighted(0), m_focusable(0), m_fontSize(-1),
      m_ownsImages(0)
{
    m_title = GetNLSText(u"Title", TBString());
    LoadStyleImages(TBString());
}

TBUIPButton::~TBUIPButton()
{
}

TBString TBUIPButton::GetStyleName()
{
    return kStyleName;
}

// Image is handled before class, so with both present the class wins: LoadStyleImages switches
// back to the style pictures and deletes the set just loaded. An absent attribute leaves the value
// it had.
u32 TBUIPButton::Init(TBXmlDom const& element)
{
    // The control's part must not take "class" as the style class: it names a suffix here.
    TBXmlDom copy = element;
    copy.attributes.Remove(u"class");
    if (TBUIPControl::Init(copy))
        return 1;
    // Read from the untouched element, since the copy has lost its class.
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    TBString const& image = attributes.Get(u"Image", found);
    if (found)
        LoadImageSet(image);
    TBString const& isDefault = attributes.Get(u"Default", found);
    if (found)
        SetDefault(isDefault == u"true");
    TBString const& focusable = attributes.Get(u"Focusable", found);
    if (found)
        SetFocusable(focusable == u"true");
    TBString const& label = attributes.Get(u"Label", found);
    if (found)
    {
        TBString title = label;
        // The attribute writes a line break as a backslash followed by n; the title gets a real
        // newline instead.
        title.Replace(TBString(u"\\n"), TBString(u"\n"));
        SetTitle(title);
    }
    TBString const& styleClass = attributes.Get(u"class", found);
    if (found)
    {
        m_classSuffix = styleClass;
        LoadStyleImages(m_classSuffix);
    }
    TBString const& icon = attributes.Get(u"IconURL", found);
    if (found)
        m_iconURL = icon;
    TBString const& iconHover = attributes.Get(u"IconHoverURL", found);
    if (found)
        m_iconHoverURL = iconHover;
    return 0;
}

void TBUIPButton::SetTitle(TBString const& title)
{
    if (title == m_title)
        return;
    m_title = title;
    RequestRedraw();
    InvalidateLayout();
}

// No new layout is needed: GetMinSize measures the normal state's picture and style, whatever this
// flag says.
void TBUIPButton::SetDefault(bool isDefault)
{
    u32 const value = isDefault ? 1 : 0;
    if (value == m_default)
        return;
    m_default = value;
    RequestRedraw();
}

void TBUIPButton::SetHighlighted(bool highlighted)
{
    u32 const value = highlighted ? 1 : 0;
    if (value == m_highlighted)
        return;
    m_highlighted = value;
    RequestRedraw();
}

// A size of -1 means no override: Paint and GetMinSize then keep the size of the style's font.
void TBUIPButton::SetFontSize(i32 size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    RequestRedraw();
    InvalidateLayout();
}

// Resolves only the URLs; GetStateImage fetches the picture from the cache when it is painted.
// This also ends the use of an image set and deletes its pictures.
void TBUIPButton::LoadStyleImages(TBString const& suffix)
{
    TBString const base = GetStyleClass() + suffix;
    for (int i = 0; i < StateCount; i++)
        m_imageURLs[i] = GetStyleURL(base + kStateSuffixes[i], Keys::kImage);
    m_ownsImages = 0;
    for (int i = 0; i < StateCount; i++)
        m_images[i].Delete();
}

// The base is a prefix of the file names: "Ok" loads OkH.png, OkN.png, OkD.png, OkDef.png and
// OkP.png, in that order.
void TBUIPButton::LoadImageSet(TBString const& base)
{
    // A picture that does not load leaves an empty image and no record: the state then draws
    // no background.
    TBError::ReentryProtection quiet;
    u32 defaultFailed = 0;
    for (int i = 0; i < StateCount; i++)
    {
        int const state = kSetLoadOrder[i];
        m_images[state].SetObject(new TBUIImage);
        u32 const failed = m_images[state]->LoadResource(base + kSetFiles[state]);
        if (state == StateDefault)
            defaultFailed = failed;
    }
    // A set without a default picture shows the normal one in that state. The other states have no
    // such fallback and stay empty.
    if (defaultFailed)
    {
        m_images[StateDefault].SetObject(new TBUIImage);
        (void)m_images[StateDefault]->LoadResource(base + kSetFiles[StateNormal]); // empty when missing too
    }
    // From here on GetStateImage and GetMinSize read m_images instead of the style URLs.
    m_ownsImages = 1;
    for (int i = 0; i < StateCount; i++)
        m_imageURLs[i] = TBString();
    InvalidateLayout();
    RequestRedraw();
}

// Disabled comes first, so a disabled default button shows the plain disabled picture. Highlighted
// counts as hovered: together with the default flag it gives StateDefaultHover. Being pressed has
// no index of its own; Paint shades the picture instead.
int TBUIPButton::GetStateIndex()
{
    if (!IsEnabled())
        return StateDisabled;
    if (IsHovered() || m_highlighted)
        return m_default ? StateDefaultHover : StateHover;
    return m_default ? StateDefault : StateNormal;
}

// An index outside the states gives an empty reference, which HasPixels turns down in Paint.
R<TBUIImage> TBUIPButton::GetStateImage(int index)
{
    if (index < 0 || index >= StateCount)
        return R<TBUIImage>();
    if (m_ownsImages)
        return R<TBUIImage>(m_images[index].Get());
    return TBUIPImage::GetCachedImage(m_imageURLs[index]);
}

// The order of the parts is fixed: class, suffix, default, then disabled or over. Unlike
// GetStateIndex this keeps the default part on a disabled button, so its text style can differ
// from that of a plain disabled one.
TBString TBUIPButton::_PaintSelector()
{
    TBString selector = GetStyleClass();
    if (!m_classSuffix.IsEmpty())
        selector += m_classSuffix;
    if (m_default)
        selector += Keys::kDefaultClass;
    if (!IsEnabled())
        selector += Keys::kDisabledClass;
    else if (IsHovered() || m_highlighted)
        selector += Keys::kOverClass;
    return selector;
}

void TBUIPButton::Paint(TBUIPainter& painter)
{
    painter.SetMode(1);
    R<TBUIImage> const image = GetStateImage(GetStateIndex());
    TBString const selector = _PaintSelector();
    TBUIFont font = GetStyleFont(selector, Keys::kFont);
    if (m_fontSize != -1)
        font.SetSize(float(m_fontSize));
    painter.SetFont(font);
    TBUIColor const color = GetStyleColor(selector, Keys::kColor);
    TBRect const margins = GetStyleRect(selector, Keys::kMargins);
    TBRect const& rect = GetRect();
    float const width = rect.GetWidth();
    float const height = rect.GetHeight();
    TBRect const whole(0.0f, 0.0f, width, height);
    bool const pressed = IsPressed();
    if (HasPixels(image))
    {
        TBVector2 const size = image->GetSize();
        // Without margins the whole picture is stretched over the button. With left and right
        // margins of 8, a picture 30 wide is cut into columns of 8, 14 and 8, and only the 14
        // takes up extra width. The max keeps the middle from going negative when the margins
        // exceed the picture.
        if (!!margins)
        {
            // Nine slices: fixed corners and edges, the middle stretched.
            TBUIPainter::Stretch const columns[3] = {
                {margins.left, 0.0f},
                {std::max(0.0f, size.x - margins.left - margins.right), 1.0f},
                {margins.right, 0.0f}};
            TBUIPainter::Stretch const rows[3] = {
                {margins.top, 0.0f},
                {std::max(0.0f, size.y - margins.top - margins.bottom), 1.0f},
                {margins.bottom, 0.0f}};
            painter.DrawImageStretched(image, whole, columns, 3, rows, 3);
        }
        else
            painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), whole, 1, TBUIColor(kOpaqueWhite));
    }
    // Drawn between background and content, so the icon and title are not darkened. The outermost
    // pixel on each side keeps its colour.
    if (pressed)
    {
        painter.SetColor(TBUIColor(kPressedShade));
        painter.FillRect(TBRect(1.0f, 1.0f, width - 1.0f, height - 1.0f));
    }

    TBRect const insets = Sides(GetStyleRect(selector, Keys::kInsets));
    // Only the right side is used, as the space between icon and title.
    TBRect const gap = Sides(GetStyleRect(selector, Keys::kMargins));
    R<TBUIImage> icon;
    // The plain icon stands in when no hover icon is set or when the hover icon gives no picture.
    if (!m_iconHoverURL.IsEmpty() && IsHovered())
        icon = TBUIPImage::GetCachedImage(m_iconHoverURL);
    if (!icon && !m_iconURL.IsEmpty())
        icon = TBUIPImage::GetCachedImage(m_iconURL);
    float const shift = pressed ? kPressedShift : 0.0f;
    TBRect text(shift, shift, width + shift, height + shift);
    // With a left inset of 6, an icon 16 wide and a gap of 4, the title's box starts at 26. An
    // icon 16 high in a button 24 high starts at 4. Pressing adds 1 to each of these.
    if (!!icon)
    {
        TBVector2 const iconSize = icon->GetSize();
        painter.DrawImage(icon, TBPoint2(insets.left + shift, (height - iconSize.y) * 0.5f + shift));
        text = TBRect(insets.left + iconSize.x + gap.right + shift, shift, width - insets.right + shift,
                      height + shift);
    }
    // A font that does not load draws no text; the rest of the button stands.
    if (GetStyleValue(GetStyleClass(), Keys::kShadow) == u"true")
        (void)painter.DrawTextShadowed(m_title, text, color, GetShadowColor(), 0);
    else
    {
        painter.SetColor(color);
        (void)painter.DrawText(m_title, text, 0, 0);
    }
    // The side strips run between the top and bottom ones, so the corners are filled once. A
    // button of 100 by 30 gets a ring from 2 to 98 across and from 2 to 28 down.
    if (ShowsFocus())
    {
        float const l = kFocusInset;
        float const t = kFocusInset;
        float const r = width - kFocusInset;
        float const b = height - kFocusInset;
        painter.SetColor(TBUIColor(kFocusRing));
        painter.FillRect(TBRect(l, t, r, t + kFocusWidth));
        painter.FillRect(TBRect(l, b - kFocusWidth, r, b));
        painter.FillRect(TBRect(l, t + kFocusWidth, l + kFocusWidth, b - kFocusWidth));
        painter.FillRect(TBRect(r - kFocusWidth, t + kFocusWidth, r, b - kFocusWidth));
    }
}

// The larger of content and background, taken for each axis. A title 60 wide with insets of 8 and
// 8, an icon of 16 and a right margin of 4 needs 96; a normal picture 120 wide raises that to 120.
TBVector2 TBUIPButton::GetMinSize()
{
    TBVector2 size(kMeasureBox, kMeasureBox);
    TBUIFont font = GetStyleFont(kStyleName, Keys::kFont);
    if (m_fontSize != -1)
        font.SetSize(float(m_fontSize));
    MeasureText(font, m_title, size);
    TBString selector = kStyleName;
    if (!m_classSuffix.IsEmpty())
        selector += m_classSuffix;
    TBRect const insets = Sides(GetStyleRect(selector, Keys::kInsets));
    TBRect const margins = Sides(GetStyleRect(selector, Keys::kMargins));
    size.x += insets.left + insets.right;
    size.y += insets.top + insets.bottom;
    if (!m_iconURL.IsEmpty())
    {
        TBVector2 const icon = TBUIPImage::GetCachedImageSize(m_iconURL);
        size.x += icon.x + margins.right;
        // The icon stands beside the title, so its height competes with the text's and is not
        // added to it.
        size.y = std::max(size.y, icon.y);
    }
    TBVector2 background;
    if (m_ownsImages)
    {
        if (!!m_images[StateNormal])
            background = m_images[StateNormal]->GetSize();
    }
    else
        background = TBUIPImage::GetCachedImageSize(m_imageURLs[StateNormal]);
    size.x = std::max(size.x, background.x);
    size.y = std::max(size.y, background.y);
    return size;
}

// Gives 1 when this is not the default button. A disabled default button is not clicked but still
// gives 0, the same answer as an enabled one.
u32 TBUIPButton::OnReturnKey()
{
    if (!m_default)
        return 1;
    if (IsEnabled())
        OnClick(TBPoint2());
    return 0;
}

bool TBUIPButton::AcceptsFocus()
{
    return m_focusable && IsEnabled() && IsVisible();
}

// IsFocusShown is not tied to one widget, so the holder of the focus has to be compared as well.
bool TBUIPButton::ShowsFocus()
{
    return TBWUIKeyboard::IsFocusShown() && GetFocus().Get() == this;
}

// The base class runs first; the redraw is needed because the ring drawn by Paint depends on who
// holds the focus.
void TBUIPButton::OnFocus()
{
    TBUIPControl::OnFocus();
    RequestRedraw();
}

void TBUIPButton::OnUnfocus()
{
    TBUIPControl::OnUnfocus();
    RequestRedraw();
}

// Tab in either direction repaints the button, so that Paint asks ShowsFocus again.
void TBUIPButton::OnKeyDown(TBString const& key)
{
    TBUIPControl::OnKeyDown(key);
    if (key == TBWUIKeyboard::kKeyTab || key == u"Shift+Tab")
        RequestRedraw();
}

// Space clicks only while this button has the focus, and the base class then does not see the key.
// An empty point will do, since OnClick ignores its argument.
void TBUIPButton::OnKeyPress(TBString const& key)
{
    if (key == TBWUIKeyboard::kKeySpace && GetFocus().Get() == this)
    {
        OnClick(TBPoint2());
        return;
    }
    TBUIPControl::OnKeyPress(key);
}

void TBUIPButton::OnEnter()
{
    OnPressablePointer(Pointer::Enter, kPressHand);
}

void TBUIPButton::OnLeave()
{
    OnPressablePointer(Pointer::Leave, kPressHand);
}

void TBUIPButton::OnClick(TBPoint2 const&)
{
    OnPressablePointer(Pointer::Click, kPressHand);
}

TBString TBUIPButton::GetDumpText()
{
    return m_title;
}
