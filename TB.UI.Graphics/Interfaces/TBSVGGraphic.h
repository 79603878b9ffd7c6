// A small subset of SVG read into a tree of flattened primitives (point lists and texts) and
// painted through the painter interface: outlines filled, polylines one pixel wide, texts in
// a font. Curves become points when read; arcs are refused.
#pragma once

#include "TBObject.h"
#include "TBPoint2.h"
#include "TBRect.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTransform2.h"
#include "TBTypes.h"
#include "TBUIColor.h"
#include "TBUIFont.h"

class TBStream;
class TBUIPainter;

class TBSVGGraphic : public TBObject
{
    TB_CLASS(TBSVGGraphic, TBObject)
public:
    // What a drawing may hold, so that any input parses and paints in bounded time and memory.
    static constexpr int kMaxGroupDepth = 256;
    static constexpr int kMaxCurveSteps = 4096;
    static constexpr int kMaxPoints = 1 << 20;
    // Numbers are clamped to this size before they become floats.
    static constexpr double kMaxCoordinate = 1e7;

    // One node of the tree; a colour counts when its alpha is not 0.
    struct Primitive
    {
        Primitive() = default;
        Primitive(Primitive const& other);
        Primitive& operator=(Primitive const& other);
        ~Primitive();

        TBUIColor fill;
        TBUIColor stroke;
        TBTList<TBPoint2> points;
        TBString text;
        TBUIFont font;
        TBTransform2 transform;
        // Owned.
        TBTList<Primitive*> children;

    private:
        void _FreeChildren();
    };

    // Empty, with the empty bounds.
    TBSVGGraphic();
    TBSVGGraphic(TBSVGGraphic const& other);
    TBSVGGraphic& operator=(TBSVGGraphic const& other);
    ~TBSVGGraphic() override;

    // Replaces the drawing by the one the stream holds. XML that does not parse fails with the
    // parser's record, and so does a drawing beyond the limits above; what was read before the
    // failure stays, with its bounds. An arc raises "ParsePath.UnhandledArc" without failing.
    [[nodiscard]] u32 Parse(TBStream& stream);
    // Always 0.
    u32 Paint(TBUIPainter& painter) const;
    // The bounds of every point under its transforms; empty before anything was read.
    u32 GetBounds(TBRect& bounds) const;

    Primitive const& GetRoot() const { return m_root; }

private:
    class Parser;

    void _ComputeBounds();

    Primitive m_root;
    TBRect m_bounds;
};
