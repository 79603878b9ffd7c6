#include "TBUIPainter.h"

#include "TBFreetype.h"

TBUIPainter::TBUIPainter() : m_pixelSize(1.0f, 1.0f), m_clip(TBRect::Empty())
{
}

TBUIPainter::~TBUIPainter() = default;

u32 TBUIPainter::MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size)
{
    return TBFreetype::GetInstance().MeasureText(font, text, size);
}

void TBUIPainter::SetColor(TBUIColor const& color)
{
    if (color.GetValue() == m_color.GetValue())
        return;
    m_color = color;
    OnColorChanged();
}

bool TBUIPainter::IsRectVisible(TBRect const& rect) const
{
    TBRect r = m_transform.GetBoundingRect(rect);
    r.Relimit(m_clip);
    return !!r;
}

u32 TBUIPainter::ApplyState()
{
    m_transform = TBTransform2();
    m_clip = GetBounds();
    m_pixelSize = TBVector2(1.0f, 1.0f);
    if (OnTransformChanged() != 0)
        return 1;
    return OnClipChanged() != 0 ? 1 : 0;
}
