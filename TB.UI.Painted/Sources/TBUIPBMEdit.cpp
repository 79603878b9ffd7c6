/*
 * Implements a text edit whose plate is either a nine-sliced picture or colours handed to the base
 * class through style values. Paint chooses between them from the background mode and from whether
 * the edit is focused or hovered, then lets the base class draw on top. GetMinSize depends on the
 * text and the mode, so the methods that change either ask for a new layout. Those that call the
 * base class first check that the edit still exists afterwards.
 */
#include "TBUIPBMEdit.h"
#include "TBSettings.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr float kMeasureBox = 1000.0f;
constexpr char16_t kClear[] = u"00ffffff";
constexpr char16_t kWhite[] = u"ffffffff";

// Draws the skin image nine-sliced over the rectangle: fixed borders, the middle stretched.
void DrawSkin(TBUIPainter& painter, TBString const& name, TBRect const& rect, float border)
{
    R<TBUIImage> const image = TBUIPImage::GetCachedImage(name);
    if (!image)
        return;
    TBVector2 const size = image->GetSize();
    // The middle piece needs at least one pixel to stretch: with a border of 6 a picture smaller
    // than 13 by 13 is not drawn.
    if (size.x < 2.0f * border + 1.0f || size.y < 2.0f * border + 1.0f)
        return;
    TBUIPainter::Stretch const columns[3] = {{border, 0.0f}, {size.x - 2.0f * border, 1.0f}, {border, 0.0f}};
    TBUIPainter::Stretch const rows[3] = {{border, 0.0f}, {size.y - 2.0f * border, 1.0f}, {border, 0.0f}};
    painter.DrawImageStretched(image, rect, columns, 3, rows, 3);
}
} // namespace

constexpr char16_t TBUIPBMEdit::kFieldImage[];
constexpr char16_t TBUIPBMEdit::kRoundedImage[];

TBUIPBMEdit::TBUIPBMEdit(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPEdit(name, parent), m_mainColor(u"ff000000"), m_textColor(u"ff666666"), m_margins(u"8;8;7;7"),
      m_labelLevel(u"30"), m_backgroundMode(BackgroundField)
{
    int found = 0;
    m_mainColor = TBSettings::Get(u"Config", u"Style")->strings.Get(u"MainColor", found);
    // A missing setting leaves the colour empty, so the black from the initialiser list does not
    // survive the constructor.
    if (!found)
        m_mainColor = TBString();
    SetFont(GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_labelLevel, TBUIPLabel::StyleKeys::kFont));
    SetStyleValue(GetStyleClass(), StyleKeys::kMargins, m_margins);
}

TBUIPBMEdit::~TBUIPBMEdit()
{
}

u32 TBUIPBMEdit::Init(TBXmlDom const& element)
{
    return SetAttributes(element.attributes);
}

void TBUIPBMEdit::SetBackgroundMode(i32 mode)
{
    if (mode == m_backgroundMode)
        return;
    m_backgroundMode = mode;
    RequestRedraw();
    InvalidateLayout();
}

TBVector2 TBUIPBMEdit::GetMinSize()
{
    TBUIFont const font = GetFont();
    TBString const text = GetText();
    // The size goes into the measuring call as bounds and comes back as the text's own size, which
    // is why each later measurement starts from fresh bounds.
    TBVector2 size(kMeasureBox, kMeasureBox);
    // In hover mode a text longer than the visible count sets the width alone. Otherwise the count
    // is a minimum: 10 zeros of 7 pixels give 70, and a text 85 wide raises that to 85.
    if (m_backgroundMode == BackgroundOnHover && text.GetLength() > GetVisibleChars())
        MeasureText(font, text, size);
    else
    {
        MeasureText(font, u"0", size);
        size.x *= float(GetVisibleChars());
        if (!text.IsEmpty())
        {
            TBVector2 measured(kMeasureBox, kMeasureBox);
            MeasureText(font, text, measured);
            size.x = std::max(size.x, measured.x);
        }
    }
    TBRect const margins = GetMargins();
    size.x += margins.left + margins.right;
    size.y += margins.top + margins.bottom;
    return size;
}

void TBUIPBMEdit::Paint(TBUIPainter& painter)
{
    TBString const styleClass = GetStyleClass();
    TBRect const& r = GetRect();
    TBRect const whole(0.0f, 0.0f, r.GetWidth(), r.GetHeight());
    bool const rounded = m_backgroundMode == BackgroundRounded;
    TBString const image = rounded ? kRoundedImage : kFieldImage;
    float const border = rounded ? 6.0f : 3.0f;
    // At rest the picture serves as the plate, except in hover mode, which shows none. The
    // background colour is made transparent so that the base class does not cover the picture.
    if (!IsFocused() && !IsHovered())
    {
        if (m_backgroundMode != BackgroundOnHover)
            DrawSkin(painter, image, whole, border);
        SetStyleValue(styleClass, StyleKeys::kBackgroundColor, kClear);
    }
    else if (m_backgroundMode == BackgroundOnHover)
    {
        DrawSkin(painter, kFieldImage, whole, 3.0f);
        SetStyleValue(styleClass, StyleKeys::kBackgroundColor, kClear);
        SetStyleValue(styleClass, StyleKeys::kBorderHighlightColor, kClear);
    }
    else
    {
        // Focused or hovered, the other modes use no picture: the base class fills the plate white
        // and takes the main colour for the highlighted border.
        SetStyleValue(styleClass, StyleKeys::kBackgroundColor, kWhite);
        SetStyleValue(styleClass, StyleKeys::kBorderHighlightColor, m_mainColor);
    }
    SetStyleValue(styleClass, StyleKeys::kBorderColor, kClear);
    SetStyleValue(styleClass, StyleKeys::kColor, u"ff333333");
    SetStyleValue(styleClass, StyleKeys::kHighlightColor, u"ffdfdfdf");
    SetStyleValue(styleClass, StyleKeys::kTextColor, m_textColor);
    // The base class paints last because it draws from the style values set above and must come
    // over the picture.
    TBUIPEdit::Paint(painter);
}

u32 TBUIPBMEdit::SetText(TBString const& text)
{
    // The base call can run handlers that delete this edit, so the handle is tested before any
    // member is used again.
    R<TBUIPBMEdit> const alive(this);
    u32 const result = TBUIPEdit::SetText(text);
    if (!!alive)
        InvalidateLayout();
    return result;
}

void TBUIPBMEdit::SetFocus(bool focused)
{
    // Losing focus is the likely case for this check: the combo that opens such an edit deletes it
    // in its handler for that event.
    R<TBUIPBMEdit> const alive(this);
    TBUIPEdit::SetFocus(focused);
    if (!!alive)
        InvalidateLayout();
}

u32 TBUIPBMEdit::ChangeText(TBString const& text)
{
    R<TBUIPBMEdit> const alive(this);
    u32 const result = TBUIPEdit::ChangeText(text);
    if (!!alive)
        InvalidateLayout();
    return result;
}
