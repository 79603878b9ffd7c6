#include "TBUIPInfoBackground.h"
#include "TBError.h"
#include "TBUIPainter.h"

TBUIPInfoBackground::TBUIPInfoBackground(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent)
{
    // A missing resource leaves an empty picture: the panel shows nothing, and the layout that
    // names it is not at fault.
    TBError::ReentryProtection quiet;
    (void)m_picture.LoadResource(kPictureName);
}

TBVector2 TBUIPInfoBackground::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

bool TBUIPInfoBackground::HitTest(TBPoint2 const&)
{
    return true;
}

bool TBUIPInfoBackground::MayHitOutside()
{
    return true;
}

void TBUIPInfoBackground::Paint(TBUIPainter& painter)
{
    TBVector2 const size = m_picture.GetSize();
    if (!(size.x > 0.0f && size.y > 0.0f))
        return;
    // A picture smaller than the fixed parts gives negative segments; the painter takes them as 0.
    TBUIPainter::Stretch const columns[] = {{kFixedLeft, 0.0f}, {size.x - kFixedLeft, 1.0f}};
    TBUIPainter::Stretch const rows[] = {{size.y - kFixedBottom, 1.0f}, {kFixedBottom, 0.0f}};
    TBRect const& rect = GetRect();
    (void)painter.DrawImageStretched(
        R<TBUIImage>(&m_picture), TBRect(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight()), columns, 2, rows, 2);
}
