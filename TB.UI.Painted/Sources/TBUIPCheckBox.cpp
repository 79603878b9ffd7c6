#include "TBUIPCheckBox.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr char16_t kStyleName[] = u"checkbox";
// Every state's selector suffix, for the colour that goes to all of them.
constexpr char16_t const* kStateSuffixes[] = {
    u"-checked",   u"-checked-over",   u"-disabled-checked",   u"-disabled-checked-over",
    u"-unchecked", u"-unchecked-over", u"-disabled-unchecked", u"-disabled-unchecked-over",
};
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
    if (value == (m_checked == 1 ? 1 : 0))
        return;
    m_checked = value;
    RequestRedraw();
}

void TBUIPCheckBox::SetTextColor(TBUIColor const& color)
{
    TBUIPControl::SetTextColor(color);
    TBString const base = GetStyleClass();
    TBString const text = color.ToString();
    for (char16_t const* suffix : kStateSuffixes)
        (void)SetStyleValue(base + suffix, u"color", text);
}

TBString TBUIPCheckBox::GetStateSelector()
{
    TBString selector = GetStyleClass();
    if (!IsEnabled())
        selector += u"-disabled";
    selector += m_checked == 1 ? u"-checked" : u"-unchecked";
    if (IsHovered())
        selector += u"-over";
    return selector;
}

void TBUIPCheckBox::Paint(TBUIPainter& painter)
{
    TBString const selector = GetStateSelector();
    TBUIColor const color = GetStyleColor(selector, u"color");
    painter.SetColor(color);
    painter.SetFont(GetStyleFont(selector, u"font"));
    TBRect const& rect = GetRect();
    TBRect text(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    R<TBUIImage> const image = TBUIPImage::GetCachedImage(GetStyleURL(selector, u"image"));
    if (!!image)
    {
        TBVector2 const size = image->GetSize();
        TBRect const at = text.Align(size, kAlignLeft);
        (void)painter.DrawImage(image, TBPoint2(at.left, at.top));
        text.left += size.x + kGap;
    }
    // A font that does not load draws no text; the picture stands.
    if (GetStyleValue(selector, u"shadow") == u"true")
        (void)painter.DrawTextShadowed(m_title, text, color, GetShadowColor(), kAlignLeft);
    else
        (void)painter.DrawText(m_title, text, kAlignLeft, 0);
}

TBVector2 TBUIPCheckBox::GetMinSize()
{
    TBString const checked = GetStyleClass() + u"-checked";
    TBVector2 text(kMeasureBox, kMeasureBox);
    MeasureText(GetStyleFont(checked, u"font"), m_title, text);
    TBVector2 const image = TBUIPImage::GetCachedImageSize(GetStyleURL(checked, u"image"));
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
    m_checked = checked;
    TBWUIBeginWaitCursor();
    RequestRedraw();
    // A handler may delete the control: nothing of it is touched after the event.
    Fire(EventClick(), R<TBObject>());
    TBWUIEndWaitCursor();
}

TBString TBUIPCheckBox::GetDumpText()
{
    return m_title;
}
