// A painter whose drawing slots do nothing: the base for test painters that watch the base
// class's own work (state stack, text, stretching).
#pragma once

#include "TBUIPainter.h"

class TBTestPainter : public TBUIPainter
{
public:
    u32 FillRect(TBRect const&) override { return 0; }
    u32 DrawRect(TBRect const&) override { return 0; }
    u32 DrawImage(R<TBUIImage> const&, TBRect const&, TBRect const&, int, TBUIColor const&) override
    {
        return 0;
    }
    using TBUIPainter::DrawImage;
    u32 DrawLine(TBPoint2 const&, TBPoint2 const&, float) override { return 0; }
    u32 DrawPolyline(TBPoint2 const*, int, float) override { return 0; }
    u32 FillPolygon(TBPoint2 const*, int) override { return 0; }
    u32 FillTriangles(TBPoint2 const*, int, int const*, int) override { return 0; }
    u32 FillGradientVertical(TBRect const&, TBUIColor const&, TBUIColor const&) override { return 0; }
    u32 FillGradientHorizontal(TBRect const&, TBUIColor const&, TBUIColor const&) override { return 0; }
    u32 SetMode(int) override { return 0; }
    u32 Clear(TBUIColor const&) override { return 0; }
};
