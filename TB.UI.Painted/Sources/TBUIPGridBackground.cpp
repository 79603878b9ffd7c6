/*
 * Paints a background over the whole parent and, if the parent has a grid layout, outlines the
 * cells its children occupy. GetPaintBounds widens the painting beyond the widget's own rectangle
 * to the parent's, and Paint shifts the origin to match. The cells are looked up again at each
 * paint, so the widget keeps only its line colour.
 */
#include "TBUIPGridBackground.h"
#include "TBUIPainter.h"
#include "TBWUIContainer.h"
#include "TBWUILayoutGrid.h"
#include "TBXmlDom.h"

namespace
{
constexpr u32 kOpaqueBlack = 0xFF000000u;
constexpr float kLabelSize = 9.0f;
constexpr float kMeasureBox = 10000.0f;
} // namespace

TBUIPGridBackground::TBUIPGridBackground(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_lineColor(kOpaqueBlack)
{
}

TBVector2 TBUIPGridBackground::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

// Without a Color attribute the lines stay opaque black; a colour that does not parse fails Init
// and leaves the old one.
u32 TBUIPGridBackground::Init(TBXmlDom const& element)
{
    int found = 0;
    TBString const& color = element.attributes.Get(u"Color", found);
    if (!found)
        return 0;
    TBUIColor parsed;
    if (parsed.FromString(color))
        return 1;
    SetLineColor(parsed);
    return 0;
}

void TBUIPGridBackground::SetLineColor(TBUIColor const& color)
{
    m_lineColor = color;
    RequestRedraw();
}

TBRect TBUIPGridBackground::GetPaintBounds()
{
    R<TBWUIContainer> const parent = GetParent();
    if (!parent)
        return TBUIPWidget::GetPaintBounds();
    TBRect const& own = GetRect();
    TBRect const& area = parent->GetRect();
    // The parent's area in this widget's coordinates: at 10,20 inside a parent of 200x100 it is
    // -10,-20 to 190,80.
    return TBRect(-own.left, -own.top, area.GetWidth() - own.left, area.GetHeight() - own.top);
}

void TBUIPGridBackground::Paint(TBUIPainter& painter)
{
    R<TBWUIContainer> const parent = GetParent();
    TBUIColor const background = GetStyleColor(StyleKeys::kBackgroundClass, StyleKeys::kColor);
    if (!parent || (background.GetAlpha() == 0 && m_lineColor.GetAlpha() == 0))
        return;
    // From here to the Pop coordinates are the parent's, which is what the cell rectangles use.
    TBRect const& own = GetRect();
    (void)painter.PushTranslation(TBVector2(-own.left, -own.top));
    if (background.GetAlpha() != 0)
    {
        TBRect const& area = parent->GetRect();
        painter.SetColor(background);
        (void)painter.FillRect(TBRect(0.0f, 0.0f, area.GetWidth(), area.GetHeight()));
    }
    R<TBWUILayoutGrid> grid;
    grid.SafeSet(parent->GetLayout());
    if (!!grid && m_lineColor.GetAlpha() != 0)
    {
        painter.SetFont(TBUIFont(u"Arial", kLabelSize, 0));
        TBTList<R<TBWUIWidget>> const& children = parent->GetChildren();
        for (i32 i = 0; i < children.GetCount(); i++)
        {
            // This widget is a child of the same parent and would otherwise outline its own cell.
            if (!children[i] || children[i].Get() == this)
                continue;
            TBUILayoutGrid::Constraint cell;
            (void)grid->GetCell(children[i]->GetName(), cell);
            TBRect const r = grid->GetCellRect(cell.column, cell.row, cell.columnSpan, cell.rowSpan);
            painter.SetColor(m_lineColor);
            (void)painter.DrawRect(r);
            TBString const label = TBString::FromInt(cell.column) + u"/" + TBString::FromInt(cell.row);
            TBVector2 size(kMeasureBox, kMeasureBox);
            // The size goes in as the room allowed and comes back as the label's own. A column/row
            // label such as 2/0 is left out when it is wider or higher than its cell.
            if (painter.MeasureText(label, size) == 0 && size.x <= r.GetWidth() && size.y <= r.GetHeight())
                (void)painter.DrawText(label, r, 0, 0);
        }
    }
    (void)painter.Pop();
}
