#include "TBUIPTextLines.h"
#include "TBFloatToInt.h"
#include "TBFreetype.h"
#include "TBString.h"
#include "TBTextCluster.h"
#include "TBUIPEditCore.h"

#include <algorithm>
#include <climits>
#include <cmath>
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
// The quick layout keeps to steps and glyph extents below 2^12 pixels: a piece of kOpenChunk
// units then stays below 2^22 pixels, where the engine's floats add whole pixels exactly.
constexpr i32 kMaxPixels = 1 << 12;
constexpr u32 kCodePoints = 0x110000;
constexpr u32 kPage = 256;
// The kerning of pairs of the first own-face glyphs met is kept, when it is small.
constexpr i32 kKernedGlyphs = 128;
constexpr i16 kUnknownKerning = INT16_MIN;

// What wrapping needs of a character, asked of the engine once per layout.
struct CharGlyph
{
    enum State : u8
    {
        Unknown = 0,
        Known = 1,
        // Beyond what the quick layout vouches for.
        Beyond = 2,
    };
    State state;
    // Not a record without a face, which takes no room.
    bool drawn;
    // In the font's own face: kerned with its own-face neighbours.
    bool own;
    // Units: 2 for a pair.
    u8 units;
    u32 index;
    // Its row and column among the kept kerning pairs; kKernedGlyphs when it has none.
    i32 kerned;
    // 1/64 pixel.
    i32 advance;
    // The glyph's right edge from its origin, pixels.
    i32 right;
};

// The characters' glyphs by code point, in pages of kPage made when first met; a glyph stays
// where it is while the table lives.
class CharGlyphs
{
public:
    // The face is the font's own when the layout began.
    CharGlyphs(TBUIFont const& font, FT_Face face) : m_font(font), m_face(face), m_moved(false), m_owns(0)
    {
        m_pages.AddSet(i32(kCodePoints / kPage));
    }

    // The character at index i of the units (a pair is one); null when the engine fails, as it
    // does for a unit 0, which ends its texts.
    CharGlyph const* At(char16_t const* units, i32 i, i32 length)
    {
        u32 codePoint = units[i];
        if (codePoint - 0xD800u < 0x400u && i + 1 < length && u32(units[i + 1]) - 0xDC00u < 0x400u)
            codePoint = 0x10000u + ((codePoint - 0xD800u) << 10) + (u32(units[i + 1]) - 0xDC00u);
        TBTList<CharGlyph>& page = m_pages[i32(codePoint / kPage)];
        if (page.GetCount() > 0 && page[i32(codePoint % kPage)].state != CharGlyph::Unknown)
            return &page[i32(codePoint % kPage)];
        return _Ask(codePoint, units + i);
    }

private:
    // The engine's record and metrics of the character laid out alone: its face and glyph do
    // not depend on its neighbours.
    CharGlyph const* _Ask(u32 codePoint, char16_t const* units)
    {
        if (codePoint == 0)
            return nullptr;
        TBTList<CharGlyph>& page = m_pages[i32(codePoint / kPage)];
        if (page.GetCount() == 0)
            page.AddSet(i32(kPage));
        CharGlyph& glyph = page[i32(codePoint % kPage)];
        i32 const taken = codePoint >= 0x10000u ? 2 : 1;
        TBFreetype& engine = TBFreetype::GetInstance();
        TBFreetype::LayoutGlyph records[2];
        int count = 2;
        if (engine.LayoutGlyphs(m_font, TBString(units, taken), records, count) != 0)
            return nullptr;
        // Faces loaded again meanwhile: the glyphs known so far may be another face's.
        FT_Face face;
        if (engine.GetFont(m_font, face) != 0)
            return nullptr;
        m_moved = m_moved || face != m_face;
        glyph.state = CharGlyph::Beyond;
        glyph.units = u8(taken);
        // A character of several code points is shaped whole as the font says, which only the
        // engine knows.
        if (count != taken || m_moved || TBFreetype::JoinsNeighbours(codePoint))
            return &glyph;
        TBFreetype::LayoutGlyph const& record = records[0];
        glyph.drawn = record.face != TBFreetype::kNoFace;
        glyph.own = record.face == TBFreetype::kOwnFace;
        glyph.index = record.glyphIndex;
        glyph.kerned = glyph.own && m_owns < kKernedGlyphs ? m_owns++ : kKernedGlyphs;
        if (!glyph.drawn)
        {
            glyph.state = CharGlyph::Known;
            return &glyph;
        }
        TBFreetype::CharMetrics m;
        if (engine.GetCharMetrics(engine.FontOf(m_font, record), record.glyphIndex, m) != 0)
            return nullptr;
        glyph.advance = m.advanceX;
        glyph.right = m.left + m.width;
        if (m.advanceY == 0 && m.advanceX >= 0 && m.advanceX < kMaxPixels * 64 && glyph.right > -kMaxPixels &&
            glyph.right < kMaxPixels)
            glyph.state = CharGlyph::Known;
        return &glyph;
    }

    TBUIFont m_font;
    FT_Face m_face;
    bool m_moved;
    // The own-face glyphs met.
    i32 m_owns;
    // A page's glyphs are made at once and never move.
    TBTList<TBTList<CharGlyph>> m_pages;
};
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
    i32 at = 0;
    if (_LayOutQuickly(at) != 0 || (at < m_length && _LayOutFrom(at, kOpenChunk, add) != 0))
        _Fallback();
}

u32 TBUIPTextLines::_LayOutQuickly(i32& at)
{
    char16_t const* units = m_core.GetUnits();
    i32 const length = m_core.GetLength();
    at = 0;
    if (!(m_lineHeight > 0.0f))
        return 0;
    TBFreetype& engine = TBFreetype::GetInstance();
    FT_Face face;
    if (engine.GetFont(m_font, face) != 0)
        return 1;
    bool const kerned = FT_HAS_KERNING(face);
    TBTList<i16> kerning;
    if (kerned)
    {
        i16* const first = &kerning.AddSet(kKernedGlyphs * kKernedGlyphs);
        std::fill(first, first + kKernedGlyphs * kKernedGlyphs, kUnknownKerning);
    }
    CharGlyphs glyphs(m_font, face);
    // A glyph's right edge x stays on the line when float(x) <= the width, that is, x whole and
    // exact in a float, when x <= floor(width); never for a width that is not a number.
    float const width = m_area.right - m_area.left;
    i64 const widest = !(width == width) ? INT32_MIN : i64(TBTruncToInt(std::floor(width)));
    auto const unitAt = [units](i32 j) { return units[j]; };
    TBTextCluster::Starts starts(unitAt, length);
    // As the engine breaks a word: before a drawn character that a mark, a variation selector or
    // a joiner does not bind to the one before it. The characters behind a line's end were met
    // on the way there, so their glyphs are known.
    auto const canStartLine = [&](i32 j)
    {
        if (!starts(j))
            return false;
        CharGlyph const* const at = glyphs.At(units, j, length);
        return at != nullptr && at->drawn;
    };
    for (i32 line = 0;;)
    {
        // As the engine wraps, from a line start at x 0.
        i32 next = length;
        i32 lastSpace = -1;
        bool newLine = false;
        // The last index known to be of the line's first character, which stays on the line
        // however wide; -1 while no drawn character stands on it.
        i32 alone = -1;
        i64 x = 0;
        CharGlyph const* glyph = glyphs.At(units, line, length);
        if (glyph == nullptr)
            return 1;
        for (i32 i = line; i < length;)
        {
            // A line of a piece's length: the engine's next piece would be longer.
            if (glyph->state != CharGlyph::Known || i - line >= kOpenChunk)
            {
                at = line;
                return 0;
            }
            char16_t const unit = units[i];
            if (unit == u'\n')
                newLine = true;
            else if (glyph->drawn)
            {
                if (newLine)
                {
                    next = i;
                    break;
                }
                if (unit == u' ')
                    lastSpace = i;
                else if (lastSpace < 0 && alone >= 0 && x / 64 + glyph->right > widest)
                {
                    // A word wider than the line: the next line starts with the drawn character
                    // that this one belongs to, unless that is the line's first.
                    i32 k = i;
                    while (k > alone && !canStartLine(k))
                        k--;
                    if (k > alone)
                    {
                        next = k;
                        break;
                    }
                    alone = i;
                }
                else if (lastSpace >= 0 && x / 64 + glyph->right > widest)
                {
                    // The line ends at the last space; the next starts at the first drawn
                    // character after it.
                    for (next = lastSpace + 1;; next += glyph->units)
                    {
                        glyph = glyphs.At(units, next, length);
                        if (glyph == nullptr)
                            return 1;
                        if (glyph->state != CharGlyph::Known)
                        {
                            at = line;
                            return 0;
                        }
                        if (units[next] != u'\n' && glyph->drawn)
                            break;
                    }
                    break;
                }
                if (alone < 0)
                    alone = i;
            }
            i32 const after = i + glyph->units;
            if (after >= length)
                break;
            CharGlyph const* const following = glyphs.At(units, after, length);
            if (following == nullptr)
                return 1;
            if (following->state != CharGlyph::Known)
            {
                at = line;
                return 0;
            }
            i64 step = glyph->drawn ? glyph->advance : 0;
            if (kerned && glyph->own && following->own)
            {
                bool const kept = glyph->kerned < kKernedGlyphs && following->kerned < kKernedGlyphs;
                i16* const pair =
                    kept ? &kerning[glyph->kerned * kKernedGlyphs + following->kerned] : nullptr;
                if (pair != nullptr && *pair != kUnknownKerning)
                    step += *pair;
                else
                {
                    FT_Vector k = {0, 0};
                    if (FT_Get_Kerning(face, glyph->index, following->index, FT_KERNING_DEFAULT, &k) != 0)
                        k = {0, 0};
                    if (k.y != 0)
                    {
                        at = line;
                        return 0;
                    }
                    if (pair != nullptr && k.x > kUnknownKerning && k.x <= INT16_MAX)
                        *pair = i16(k.x);
                    step += k.x;
                }
            }
            if (step < 0 || step >= kMaxPixels * 64)
            {
                at = line;
                return 0;
            }
            // Whole pixels after every character, as the engine rounds them.
            i64 const moved = x + step;
            x = moved / 64 * 64 + (moved % 64 >= 32 ? 64 : 0);
            i = after;
            glyph = following;
        }
        if (next >= length)
        {
            at = length;
            return 0;
        }
        m_starts.Add(next);
        line = next;
    }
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
