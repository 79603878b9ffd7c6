/*
 * Shows one text with a shadow in the style's title font and reports that text's measured size as
 * the control's minimum; measuring and painting both take the font from GetTitleFont, so they
 * cannot drift apart.
 */
#include "TBUIPTitle.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"

namespace
{
constexpr float kMeasureBox = 1000.0f;
// The style's default title font.
constexpr int kTitleFont = 2;
} // namespace

TBUIPTitle::TBUIPTitle(TBString const& name, R<TBWUIContainer> const& parent) : TBUIPControl(name, parent)
{
    SetTitle(GetNLSText(u"Title", name));
}

TBUIPTitle::~TBUIPTitle()
{
}

TBUIFont TBUIPTitle::GetTitleFont()
{
    return TBUIStyle::GetDefaultFont(kTitleFont);
}

void TBUIPTitle::SetTitle(TBString const& title)
{
    if (title == m_title)
        return;
    m_title = title;
    RequestRedraw();
}

TBVector2 TBUIPTitle::GetMinSize()
{
    TBVector2 size(kMeasureBox, kMeasureBox);
    // The box goes in as the room to measure in and comes back as the text's size.
    MeasureText(GetTitleFont(), m_title, size);
    return size;
}

void TBUIPTitle::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    (void)painter.SetMode(1);
    painter.SetFont(GetTitleFont());
    (void)painter.DrawTextShadowed(m_title, TBRect(0.0f, 0.0f, bounds.GetWidth(), bounds.GetHeight()),
                                   GetTextColor(), GetShadowColor(), 0);
}

TBString TBUIPTitle::GetDumpText()
{
    return m_title;
}
