// The visual lines of the multi-line edit's text, wrapped into its text area the way TBFreetype
// lays text out (left and top, wrapping on): the index where each line starts, and for the lines
// asked about lately the caret x of their indexes. A layout that begins at a line start does not
// depend on the text before it, so an edit lays out again only from the line before the change
// until the old line starts come back, and a line's caret xs come from laying out that line
// alone. The caret y of a line is the same for every index on it and grows by the line height
// per line. The empty text, or a font that does not load, is one line with every index at the
// area's top-left.
#pragma once

#include "TBPoint2.h"
#include "TBRect.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBUIFont.h"

class TBUIPEditCore;

class TBUIPTextLines
{
public:
    // The lines of the core's text; the core outlives them.
    explicit TBUIPTextLines(TBUIPEditCore const& core);

    // Lays the whole text out when nothing was laid out since Invalidate or the font or the area
    // differs from the last layout's.
    void Update(TBUIFont const& font, TBRect const& area);
    // The core's text changed: removed units from start on were replaced by inserted ones. Lines
    // of another font or area, or none, wait for the next Update.
    void Edit(TBUIFont const& font, TBRect const& area, i32 start, i32 removed, i32 inserted);
    void Invalidate();

    i32 GetLineCount() const { return m_starts.GetCount(); }
    i32 GetLineStart(i32 line) const { return m_starts[line]; }
    // One past the line's last index: the next line's start, on the last line the length + 1.
    i32 GetLineEnd(i32 line) const;
    // The line of an index in 0..length.
    i32 GetLineOf(i32 index) const;
    // The caret y of every index of the line (its baseline).
    float GetLineY(i32 line) const;
    // The caret x of an index of the line.
    float GetX(i32 line, i32 index);
    // The caret x of the line's indexes from its start to GetLineEnd - 1; valid until the lines
    // change or another line's are asked for.
    TBTList<float> const& GetXs(i32 line);
    // The last line whose caret y is at most y; -1 when none.
    i32 GetLastLineAbove(float y) const;
    // The caret point of an index in 0..length.
    TBPoint2 GetPoint(i32 index);

private:
    static constexpr i32 kCachedLines = 64;
    // The caret xs of a line from its start on (start -1: a free slot).
    struct CachedLine
    {
        i32 start = -1;
        TBTList<float> xs;
    };

    // Lays the text out from the line start from on and hands every later line start to take,
    // in order, until take returns false or the text ends; 1 when the font does not serve.
    template <class Take> u32 _LayOutFrom(i32 from, i32 chunk, Take const& take);
    // The whole text's line starts as _LayOutFrom finds them, from each character's glyph and
    // metrics asked of the engine once: one pass over the units, nothing built per piece. Where
    // it cannot vouch for the engine's result (a line of a piece's length, steps too wide for the
    // engine's floats to add exactly, vertical advances or kerning, faces loaded again), it stops
    // with at the line start the engine goes on from; at is the length when it laid out
    // everything. 1 when the font does not serve.
    u32 _LayOutQuickly(i32& at);
    void _Reset();
    // The whole text as one line at the area's top-left.
    void _Fallback();

    TBUIPEditCore const& m_core;
    bool m_valid;
    bool m_fallback;
    TBUIFont m_font;
    TBRect m_area;
    // The text's length at the last layout or edit: a text changed behind Edit's back is laid out
    // again.
    i32 m_length;
    // The caret y of line 0 less the area's top, and the line pitch.
    float m_baseline;
    float m_lineHeight;
    TBTList<i32> m_starts;
    // A screenful and more, so that a paint with a selection lays out each line once.
    CachedLine m_cached[kCachedLines];
    i32 m_nextCached;
    // The caret points of the last piece laid out, kept for their storage.
    TBTList<TBPoint2> m_points;
};
