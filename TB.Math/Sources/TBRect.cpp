/*
 * Works on four float sides that are kept as given and not swapped, so crossed sides can stand for
 * an empty rectangle. Relimit may leave that state, and operator+= starts afresh from it when left
 * is greater than right. FitSize and FillSize scale a size to the rectangle, while Align places
 * one in it by side flags, which AlignmentFromString reads from text.
 */
#include "TBRect.h"

#include "TBString.h"

bool TBRect::Contains(TBPoint2 const& p) const
{
    return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}

void TBRect::Relimit(TBRect const& o)
{
    // A comparison with a NaN side of o is false, so this side then stays.
    if (o.left > left)
        left = o.left;
    if (o.top > top)
        top = o.top;
    if (o.right < right)
        right = o.right;
    if (o.bottom < bottom)
        bottom = o.bottom;
}

TBRect& TBRect::operator+=(TBPoint2 const& p)
{
    // Only the horizontal sides tell an empty start here.
    if (left > right)
    {
        left = right = p.x;
        top = bottom = p.y;
        return *this;
    }
    if (p.x < left)
        left = p.x;
    if (p.x > right)
        right = p.x;
    if (p.y < top)
        top = p.y;
    if (p.y > bottom)
        bottom = p.y;
    return *this;
}

TBVector2 TBRect::FitSize(TBVector2 const& size) const
{
    float const W = GetWidth();
    float const H = GetHeight();
    // Returns before H / W would divide by zero.
    if (W == 0.0f)
        return TBVector2(0.0f, 0.0f);
    // Takes the smaller ratio: 200 x 100 in 100 x 100 compares 0.5 with 1, scales by 100 / 200 and
    // gives 100 x 50.
    float const scale = size.y / size.x > H / W ? H / size.y : W / size.x;
    return TBVector2(size.x * scale, size.y * scale);
}

TBVector2 TBRect::FillSize(TBVector2 const& size) const
{
    float const W = GetWidth();
    float const H = GetHeight();
    if (W == 0.0f)
        return TBVector2(0.0f, 0.0f);
    // Takes the larger ratio: the same 200 x 100 now scales by 100 / 100 and covers the square.
    float const scale = H / W > size.y / size.x ? H / size.y : W / size.x;
    return TBVector2(size.x * scale, size.y * scale);
}

TBRect TBRect::Align(TBVector2 const& size, int flags) const
{
    TBRect r = Empty();
    switch (flags & (TBAlignLeft | TBAlignRight))
    {
    case TBAlignLeft | TBAlignRight:
        r.left = left;
        r.right = right;
        break;
    case TBAlignLeft:
        r.left = left;
        r.right = r.left + size.x;
        break;
    case TBAlignRight:
        r.right = right;
        r.left = r.right - size.x;
        break;
    default:
        // Centred: sides 10 and 110 with a width of 40 give left 40 and right 80.
        r.left = (left + right - size.x) * 0.5f;
        r.right = r.left + size.x;
        break;
    }
    switch (flags & (TBAlignTop | TBAlignBottom))
    {
    case TBAlignTop | TBAlignBottom:
        r.top = top;
        r.bottom = bottom;
        break;
    case TBAlignTop:
        r.top = top;
        r.bottom = r.top + size.y;
        break;
    case TBAlignBottom:
        r.bottom = bottom;
        r.top = r.bottom - size.y;
        break;
    default:
        r.top = (top + bottom - size.y) * 0.5f;
        r.bottom = r.top + size.y;
        break;
    }
    return r;
}

int TBRect::AlignmentFromString(TBString const& text)
{
    // Empty text stretches across the top, unlike text without any of the four letters, which
    // centres.
    if (text.IsEmpty())
        return TBAlignLeft | TBAlignRight | TBAlignTop;
    int flags = TBAlignCenter;
    if (text.Find(u'L') >= 0)
        flags |= TBAlignLeft;
    if (text.Find(u'R') >= 0)
        flags |= TBAlignRight;
    if (text.Find(u'T') >= 0)
        flags |= TBAlignTop;
    if (text.Find(u'B') >= 0)
        flags |= TBAlignBottom;
    return flags;
}
