// A rectangle {left, top, right, bottom} of floats. It is empty when left > right or
// top > bottom; a rectangle whose left equals its right is not empty.
#pragma once

#include "TBPoint2.h"
#include "TBVector2.h"

class TBString;

// Alignment flags: in each direction both flags fill the extent, neither centres.
enum : int
{
    TBAlignCenter = 0,
    TBAlignLeft = 1,
    TBAlignRight = 2,
    TBAlignTop = 4,
    TBAlignBottom = 8,
};

class TBRect
{
public:
    TBRect() : left(0.0f), top(0.0f), right(0.0f), bottom(0.0f) {}
    TBRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    // The empty value that growing and bounding start from: (1, 1, -1, -1).
    static TBRect Empty() { return TBRect(1.0f, 1.0f, -1.0f, -1.0f); }

    float GetWidth() const { return right - left; }
    float GetHeight() const { return bottom - top; }

    // True when the rectangle is empty.
    bool operator!() const { return left > right || top > bottom; }
    bool operator==(TBRect const& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(TBRect const& o) const { return !(*this == o); }

    // Edges included.
    bool Contains(TBPoint2 const& p) const;
    // Intersects in place; not normalised, so disjoint rectangles leave an empty one.
    void Relimit(TBRect const& other);
    // Grows to contain the point; a rectangle whose left > right first becomes the point.
    TBRect& operator+=(TBPoint2 const& p);

    // The size scaled, aspect kept, to the largest size inside / smallest size covering
    // this rectangle; (0, 0) when the width is exactly 0.
    TBVector2 FitSize(TBVector2 const& size) const;
    TBVector2 FillSize(TBVector2 const& size) const;
    // A rectangle of the size placed by the alignment flags; it may stick out.
    TBRect Align(TBVector2 const& size, int flags) const;

    // Flags from upper-case 'L', 'R', 'T', 'B' anywhere in the text; the empty text gives
    // left, right and top (full width, at the top).
    static int AlignmentFromString(TBString const& text);

    float left;
    float top;
    float right;
    float bottom;
};
