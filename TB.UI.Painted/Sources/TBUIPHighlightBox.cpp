/*
 * Draws a box that is filled while highlighted and outlined while the pointer is over it. The two
 * states are independent: the fill follows SetHighlighted, the outline follows the hover state of
 * the base control. Both use the same colour, so on a highlighted box the outline does not stand
 * out.
 */
#include "TBUIPHighlightBox.h"
#include "TBUIPainter.h"

namespace
{
constexpr u32 kPaletteBlue = 0xFF000080u;
} // namespace

TBUIPHighlightBox::TBUIPHighlightBox(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_highlighted(0)
{
}

TBUIPHighlightBox::~TBUIPHighlightBox() = default;

TBVector2 TBUIPHighlightBox::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

u32 TBUIPHighlightBox::Init(TBXmlDom const& element)
{
    return TBUIPControl::Init(element) ? 1 : 0;
}

void TBUIPHighlightBox::SetHighlighted(bool highlighted)
{
    // An unchanged state asks for no redraw.
    if (u32(highlighted) == m_highlighted)
        return;
    m_highlighted = highlighted ? 1 : 0;
    RequestRedraw();
}

void TBUIPHighlightBox::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    TBRect const box(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    if (m_highlighted)
    {
        painter.SetColor(TBUIColor(kPaletteBlue));
        (void)painter.FillRect(box);
    }
    if (IsHovered())
    {
        painter.SetColor(TBUIColor(kPaletteBlue));
        // On the edge pixels: the painting is clipped to the widget.
        (void)painter.DrawRect(TBRect(0.0f, 0.0f, box.right - 1.0f, box.bottom - 1.0f));
    }
}
