#include "TBUIPTextLines.h"
#include "TBFreetype.h"
#include "TBString.h"
#include "TBUIPEditCore.h"

#include <algorithm>
#include <cstring>

namespace
{
// Left and top, lines wrapped.
constexpr int kAlignLeftTop = 5;
// The pieces a whole text is laid out in: within the glyph engine's own buffer.
constexpr i32 kOpenChunk = TBFreetype::kGlyphBufferSize;
// After an edit the old line starts come back within a line or two.
constexpr i32 kEditChunk = 256;
// Two lines measure the baseline and the line pitch; the box holds them unwrapped.
constexpr char16_t kProbe[] = u"0\n0";
constexpr float kProbeBox = 10000.0f;
} // namespace

TBUIPTextLines::TBUIPTextLines(TBUIPEditCore const& core)
    : m_core(core), m_valid(false), m_fallback(true), m_length(0), m_baseline(0.0f), m_lineHeight(0.0f),
      m_nextCached(0)
{
    m_starts.Add(0);
}

void TBUIPTextLines::Invalidate()
{
    m_valid = false;
}

void TBUIPTextLines::Update(TBUIFont const& font, TBRect const& area)
{
    if (m_valid && font == m_font && area == m_area && m_length == m_core.GetLength())
        return;
    m_font = font;
    m_area = area;
    _Reset();
}

void TBUIPTextLines::_Fallback()
{
    m_fallback = true;
    m_starts.RemoveAll();
    m_starts.Add(0);
}

template <class Take> u32 TBUIPTextLines::_LayOutFrom(i32 from, i32 chunk, Take const& take)
{
    char16_t const* units = m_core.GetUnits();
    i32 const length = m_core.GetLength();
    i32 at = from;
    while (at < length)
    {
        i32 const count = std::min(chunk, length - at);
        bool const whole = at + count == length;
        TBString const piece(units + at, count);
        if (TBFreetype::GetInstance().GetCaretPositions(piece, m_font, m_area, kAlignLeftTop, true,
                                                        m_points) != 0 ||
            m_points.GetCount() != count + 1)
            return 1;
        // Every line start found is final: the layout up to it is the whole text's. Only the
        // piece's last line may end differently, so the next piece begins at its start.
        i32 next = at;
        for (i32 i = 1; i < count; i++)
            if (m_points[i].y > m_points[i - 1].y)
            {
                next = at + i;
                if (!take(next))
                    return 0;
            }
        if (whole)
            return 0;
        if (next == at)
            // One line longer than the piece: a longer piece.
            chunk = chunk > length / 2 ? length : chunk * 2;
        at = next;
    }
    return 0;
}

void TBUIPTextLines::_Reset()
{
    m_valid = true;
    m_length = m_core.GetLength();
    for (CachedLine& line : m_cached)
        line.start = -1;
    if (m_length == 0)
    {
        _Fallback();
        return;
    }
    TBTList<TBPoint2> probe;
    if (TBFreetype::GetInstance().GetCaretPositions(kProbe, m_font, TBRect(0.0f, 0.0f, kProbeBox, kProbeBox),
                                                    kAlignLeftTop, true, probe) != 0 ||
        probe.GetCount() != 4)
    {
        _Fallback();
        return;
    }
    m_baseline = probe[0].y;
    m_lineHeight = probe[2].y - probe[0].y;
    m_fallback = false;
    m_starts.RemoveAll();
    m_starts.Add(0);
    auto const add = [this](i32 start)
    {
        m_starts.Add(start);
        return true;
    };
    if (_LayOutFrom(0, kOpenChunk, add) != 0)
        _Fallback();
}

void TBUIPTextLines::Edit(TBUIFont const& font, TBRect const& area, i32 start, i32 removed, i32 inserted)
{
    if (!m_valid)
        return;
    if (!(font == m_font) || !(area == m_area) || m_fallback ||
        m_length - removed + inserted != m_core.GetLength())
    {
        // Laid out afresh: the next Update would anyway.
        m_font = font;
        m_area = area;
        _Reset();
        return;
    }
    m_length = m_core.GetLength();
    if (m_length == 0)
    {
        _Fallback();
        return;
    }
    for (CachedLine& line : m_cached)
        line.start = -1;
    // From the start of the line before the change: a word made shorter may move up to it.
    i32 const count = m_starts.GetCount();
    i32 const first = std::max(0, GetLineOf(start) - 1);
    i32 const delta = inserted - removed;
    i32 old = first + 1;
    i32 resync = -1;
    TBTList<i32> fresh;
    auto const take = [&](i32 lineStart)
    {
        // An old line start past the change that comes back: the lines from it are the old ones.
        if (lineStart >= start + inserted)
        {
            i32 const was = lineStart - delta;
            while (old < count && m_starts[old] < was)
                old++;
            if (old < count && m_starts[old] == was && was >= start + removed)
            {
                resync = old;
                return false;
            }
        }
        fresh.Add(lineStart);
        return true;
    };
    if (_LayOutFrom(m_starts[first], kEditChunk, take) != 0)
    {
        _Fallback();
        return;
    }
    i32 const keep = first + 1;
    i32 const tail = resync >= 0 ? count - resync : 0;
    i32 const total = keep + fresh.GetCount() + tail;
    if (total > count)
        m_starts.AddSet(total - count);
    if (tail > 0)
        memmove(&m_starts[keep + fresh.GetCount()], &m_starts[resync], size_t(tail) * sizeof(i32));
    for (i32 i = 0; i < fresh.GetCount(); i++)
        m_starts[keep + i] = fresh[i];
    for (i32 i = total - tail; i < total; i++)
        m_starts[i] += delta;
    while (m_starts.GetCount() > total)
        m_starts.RemoveLast();
}

i32 TBUIPTextLines::GetLineEnd(i32 line) const
{
    return line + 1 < m_starts.GetCount() ? m_starts[line + 1] : m_core.GetLength() + 1;
}

i32 TBUIPTextLines::GetLineOf(i32 index) const
{
    // The last line that starts at or before the index.
    i32 low = 0;
    i32 high = m_starts.GetCount() - 1;
    while (low < high)
    {
        i32 const middle = low + (high - low + 1) / 2;
        if (m_starts[middle] <= index)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

i32 TBUIPTextLines::GetLastLineAbove(float y) const
{
    i32 low = 0;
    i32 high = m_starts.GetCount();
    while (low < high)
    {
        i32 const middle = low + (high - low) / 2;
        if (GetLineY(middle) <= y)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

float TBUIPTextLines::GetLineY(i32 line) const
{
    if (m_fallback)
        return m_area.top;
    // As the glyph engine sums it: the baseline, then the line's offset from the area's top.
    return m_baseline + (m_area.top + float(line) * m_lineHeight);
}

TBTList<float> const& TBUIPTextLines::GetXs(i32 line)
{
    i32 const start = m_starts[line];
    for (CachedLine& cached : m_cached)
        if (cached.start == start)
            return cached.xs;
    CachedLine& slot = m_cached[m_nextCached];
    m_nextCached = (m_nextCached + 1) % kCachedLines;
    slot.start = start;
    slot.xs.RemoveAll();
    i32 const length = m_core.GetLength();
    bool const last = line + 1 >= m_starts.GetCount();
    i32 const units = std::min(GetLineEnd(line), length) - start;
    if (!m_fallback && units > 0)
    {
        TBString const piece(m_core.GetUnits() + start, units);
        if (TBFreetype::GetInstance().GetCaretPositions(piece, m_font, m_area, kAlignLeftTop, true,
                                                        m_points) == 0 &&
            m_points.GetCount() == units + 1)
        {
            // The caret after the last unit is the next line's first unless this is the last line.
            for (i32 i = 0; i < units + (last ? 1 : 0); i++)
                slot.xs.Add(m_points[i].x);
            return slot.xs;
        }
    }
    for (i32 i = 0; i < units + (last ? 1 : 0); i++)
        slot.xs.Add(m_area.left);
    return slot.xs;
}

float TBUIPTextLines::GetX(i32 line, i32 index)
{
    if (m_fallback)
        return m_area.left;
    TBTList<float> const& xs = GetXs(line);
    i32 const i = std::max(0, std::min(index - m_starts[line], xs.GetCount() - 1));
    return xs.GetCount() > 0 ? xs[i] : m_area.left;
}

TBPoint2 TBUIPTextLines::GetPoint(i32 index)
{
    index = std::max(0, std::min(index, m_core.GetLength()));
    i32 const line = GetLineOf(index);
    return TBPoint2(GetX(line, index), GetLineY(line));
}
