/*
 * Draws a check box as a state picture with a title to its right. GetStateSelector joins the
 * enabled, checked and hover flags into one style selector, from which Paint takes colour, font,
 * picture and shadow. A click goes through _Changed, which stores the new value and fires the
 * click event, while SetChecked changes the value without firing.
 */
#include "TBUIPCheckBox.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr char16_t kStyleName[] = u"checkbox";
using Keys = TBUIPCheckBox::StyleKeys;
constexpr float kMeasureBox = 1000.0f;
// Between the picture and the title.
constexpr float kGap = 4.0f;
constexpr int kAlignLeft = 1;
} // namespace

TBUIPCheckBox::TBUIPCheckBox(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_checked(0)
{
    m_title = GetNLSText(u"Title", TBString());
}

TBUIPCheckBox::~TBUIPCheckBox()
{
}

TBString TBUIPCheckBox::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPCheckBox::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    int found = 0;
    TBString const& label = element.attributes.Get(u"Label", found);
    if (found)
        (void)SetTitle(label);
    return 0;
}

u32 TBUIPCheckBox::SetTitle(TBString const& title)
{
    if (title == m_title)
        return 0;
    m_title = title;
    RequestRedraw();
    InvalidateLayout();
    return 0;
}

void TBUIPCheckBox::SetChecked(bool checked)
{
    i32 const value = checked ? 1 : 0;
    // Only exactly 1 counts as checked, here as in GetStateSelector and OnClick.
    if (value == (m_checked == 1 ? 1 : 0))
        return;
    m_checked = value;
    RequestRedraw();
}

// Paint reads its colour from the state's selector, so the new colour is written to all 2 x 2 x 2
// = 8 of them. The parts have to be joined in the order GetStateSelector uses, or Paint would not
// find the values.
void TBUIPCheckBox::SetTextColor(TBUIColor const& color)
{
    TBUIPControl::SetTextColor(color);
    TBString const base = GetStyleClass();
    TBString const text = color.ToString();
    // Every state's selector, for the colour that goes to all of them.
    for (char16_t const* disabled : {u"", Keys::kDisabledClass})
        for (char16_t const* checked : {Keys::kCheckedClass, Keys::kUncheckedClass})
            for (char16_t const* over : {u"", Keys::kOverClass})
                (void)SetStyleValue(base + disabled + checked + over, Keys::kColor, text);
}

// A disabled, unchecked box under the pointer gives the class, then the disabled, unchecked and
// over parts, in that order.
TBString TBUIPCheckBox::GetStateSelector()
{
    TBString selector = GetStyleClass();
    if (!IsEnabled())
        selector += Keys::kDisabledClass;
    selector += m_checked == 1 ? Keys::kCheckedClass : Keys::kUncheckedClass;
    if (IsHovered())
        selector += Keys::kOverClass;
    return selector;
}

void TBUIPCheckBox::Paint(TBUIPainter& painter)
{
    TBString const selector = GetStateSelector();
    TBUIColor const color = GetStyleColor(selector, Keys::kColor);
    painter.SetColor(color);
    painter.SetFont(GetStyleFont(selector, Keys::kFont));
    TBRect const& rect = GetRect();
    TBRect text(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    R<TBUIImage> const image = TBUIPImage::GetCachedImage(GetStyleURL(selector, Keys::kImage));
    if (!!image)
    {
        TBVector2 const size = image->GetSize();
        TBRect const at = text.Align(size, kAlignLeft);
        (void)painter.DrawImage(image, TBPoint2(at.left, at.top));
        // The title starts after the picture: 16 wide plus the gap of 4 puts it at 20. Without a
        // picture it starts at 0.
        text.left += size.x + kGap;
    }
    // A font that does not load draws no text; the picture stands.
    if (GetStyleValue(selector, Keys::kShadow) == u"true")
        (void)painter.DrawTextShadowed(m_title, text, color, GetShadowColor(), kAlignLeft);
    else
        (void)painter.DrawText(m_title, text, kAlignLeft, 0);
}

// Measured in the checked, enabled state alone, so toggling the box does not change its size. A
// title of 80 by 14 and a picture of 16 by 16 need 100 by 16.
TBVector2 TBUIPCheckBox::GetMinSize()
{
    TBString const checked = GetStyleClass() + Keys::kCheckedClass;
    TBVector2 text(kMeasureBox, kMeasureBox);
    MeasureText(GetStyleFont(checked, Keys::kFont), m_title, text);
    TBVector2 const image = TBUIPImage::GetCachedImageSize(GetStyleURL(checked, Keys::kImage));
    return TBVector2(text.x + image.x + kGap, std::max(image.y, text.y));
}

void TBUIPCheckBox::OnClick(TBPoint2 const&)
{
    if (!IsEnabled())
        return;
    _Changed(m_checked == 1 ? 0 : 1);
}

void TBUIPCheckBox::_Changed(i32 checked)
{
    // Stored before the event, so that a handler asking for the state gets the new one.
    m_checked = checked;
    TBWUIBeginWaitCursor();
    RequestRedraw();
    // A handler may delete the control: nothing of it is touched after the event.
    Fire(EventClick(), R<TBObject>());
    // Needs nothing from the control, so it can still end the wait cursor after a handler has
    // deleted the box.
    TBWUIEndWaitCursor();
}

TBString TBUIPCheckBox::GetDumpText()
{
    return m_title;
}
