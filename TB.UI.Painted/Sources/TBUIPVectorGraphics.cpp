/*
 * Draws a small picture described in XML: a colour applies to the circles, discs, polylines and
 * polygons that follow it, until the next colour. Init or SetXml stores the drawing, and Paint
 * walks through it anew each time, so a changed size needs no preparation. Coordinates are given
 * in a space of ScaleX by ScaleY that is stretched over the widget's rectangle. The widget takes
 * no pointer input.
 */
#include "TBUIPVectorGraphics.h"
#include "TBError.h"
#include "TBTList.h"
#include "TBUIPainter.h"

#include <cmath>

namespace
{
constexpr float kCircleStep = 0.09817477f; // 2 pi / 64

float Number(TBXmlDom const& element, char16_t const* name)
{
    int found = 0;
    return element.attributes.Get(name, found).ToFloat();
}

// Rejects zero, negative values, infinity and NaN, which fails the first comparison.
bool IsUsableScale(float scale)
{
    return scale > 0.0f && std::isfinite(scale);
}

// The "Point" children, scaled.
void CollectPoints(TBXmlDom const& element, float fx, float fy, TBTList<TBPoint2>& points)
{
    for (i32 i = 0; i < element.children.GetCount(); i++)
    {
        TBXmlDom const& point = element.children[i];
        if (point.name == u"Point")
            points.Add(TBPoint2(Number(point, u"X") * fx, Number(point, u"Y") * fy));
    }
}
} // namespace

TBUIPVectorGraphics::TBUIPVectorGraphics(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_scaleX(1.0f), m_scaleY(1.0f)
{
}

TBVector2 TBUIPVectorGraphics::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

// A missing scale attribute keeps the current value. An unusable scale is accepted here; Paint
// then draws nothing.
u32 TBUIPVectorGraphics::Init(TBXmlDom const& element)
{
    int found = 0;
    TBString const& x = element.attributes.Get(u"ScaleX", found);
    if (found)
        m_scaleX = x.ToFloat();
    TBString const& y = element.attributes.Get(u"ScaleY", found);
    if (found)
        m_scaleY = y.ToFloat();
    SetXml(element);
    return 0;
}

void TBUIPVectorGraphics::SetXml(TBXmlDom const& element)
{
    m_drawing = element;
    RequestRedraw();
}

void TBUIPVectorGraphics::SetScale(float x, float y)
{
    m_scaleX = x;
    m_scaleY = y;
    RequestRedraw();
}

bool TBUIPVectorGraphics::HitTest(TBPoint2 const&)
{
    return false;
}

void TBUIPVectorGraphics::Paint(TBUIPainter& painter)
{
    if (!IsUsableScale(m_scaleX) || !IsUsableScale(m_scaleY))
        return;
    TBRect const& rect = GetRect();
    // Units per drawing coordinate: a width of 200 with a scale of 100 gives fx = 2, so X = 30
    // lands at 60. With a tiny scale the quotient can still overflow, hence the second check.
    float const fx = rect.GetWidth() / m_scaleX;
    float const fy = rect.GetHeight() / m_scaleY;
    if (!std::isfinite(fx) || !std::isfinite(fy))
        return;

    TBTList<TBPoint2> points;
    for (i32 i = 0; i < m_drawing.children.GetCount(); i++)
    {
        TBXmlDom const& item = m_drawing.children[i];
        // The list is shared by all items, so the points of the previous one must go first.
        points.RemoveAll();
        if (item.name == u"Color")
        {
            TBString text = item.text;
            text.Trim();
            TBUIColor color;
            // A text that is no colour leaves the colour as it was.
            TBError::ReentryProtection quiet;
            if (color.FromString(text) == 0)
                painter.SetColor(color);
        }
        else if (item.name == u"Circle" || item.name == u"Disc")
        {
            TBPoint2 const centre(Number(item, u"X") * fx, Number(item, u"Y") * fy);
            float const r = Number(item, u"R");
            // kCircleStep is a 64th of a turn, so kCirclePoints has to be 64 for a full ring.
            // Differing fx and fy make an ellipse; the line width W is not scaled.
            for (int k = 0; k < kCirclePoints; k++)
            {
                float const a = float(k) * kCircleStep;
                points.Add(TBPoint2(centre.x + std::cos(a) * r * fx, centre.y + std::sin(a) * r * fy));
            }
            if (item.name == u"Disc")
            {
                (void)painter.FillPolygon(&points[0], points.GetCount());
            }
            else
            {
                // The last point is the first, exactly, so that the painter closes the outline.
                points.Add(points[0]);
                (void)painter.DrawPolyline(&points[0], points.GetCount(), Number(item, u"W"));
            }
        }
        else if (item.name == u"Polyline" || item.name == u"Polygon")
        {
            CollectPoints(item, fx, fy, points);
            // Without a point, &points[0] would refer to no element.
            if (points.GetCount() == 0)
                continue;
            if (item.name == u"Polygon")
                (void)painter.FillPolygon(&points[0], points.GetCount());
            else
                (void)painter.DrawPolyline(&points[0], points.GetCount(), Number(item, u"W"));
        }
    }
}
