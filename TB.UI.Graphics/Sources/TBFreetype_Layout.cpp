// Text layout: the glyph records of a text on one line (the font's own face, fallback faces,
// kerning, characters of several code points shaped whole), broken into aligned lines, measured,
// and the caret points of every index.
#include "TBFreetype.h"

#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBTextCluster.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
inline bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800u && unit < 0xDC00u;
}

inline bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00u && unit < 0xE000u;
}

// The code points whose glyph indices each face keeps at hand, and the glyph indices whose
// pairs' kerning each font keeps (the Latin letters and digits of common faces).
constexpr int kFirstCodePoints = 256;
constexpr u32 kUnknown = 0xFFFFFFFFu;
constexpr int kKerningSide = 128;
constexpr i32 kUnknownKerning = INT32_MIN;
constexpr i32 kUncachedKerning = INT32_MIN + 1;
// Below it no code point joins its neighbours into one character (a carriage return and a line
// feed, which do, are not drawn).
constexpr char16_t kFirstJoining = 0x300;

// 26.6 pixel units as floats.
inline float Pixels(long v64)
{
    return float(v64) / 64.0f;
}

} // namespace

TBFreetype::LayoutGlyph* TBFreetype::_Buffer(int length, TBTList<LayoutGlyph>& temporary)
{
    if (length <= kGlyphBufferSize)
        return m_glyphs;
    for (int i = 0; i < length; i++)
        temporary.Add(LayoutGlyph{0.0f, 0.0f, TBRect::Empty(), 0, 0, 0, kNoFace});
    return &temporary[0];
}

u32 TBFreetype::LayoutGlyphs(TBUIFont const& font, TBString const& text, LayoutGlyph* buffer, int& count)
{
    FT_Face face;
    if (GetFont(font, face) != 0)
        return 1;
    int const length = text.GetLength();
    if (count < length)
    {
        TBError::Set(__FILE__, __LINE__, "LayoutGlyphs.BufferOverflow") << text << count;
        return 1;
    }
    count = 0;
    char16_t const* units = text.GetChars();
    if (length == 0 || units[0] == 0)
        return 0;
    int const style = font.GetFlags() & kStyleMask;
    float const scaled = font.GetSize() * 1.08f * 76.0f;
    // A face without a height (a damaged file) puts the baseline at 0.
    float const height = float(face->height);
    long x64 = 0;
    long y64 =
        face->height != 0 ? long(TBTruncToInt(float(face->height + face->descender) * scaled / height)) : 0;

    struct Glyph
    {
        int face;
        u32 index;
        int units;
        // Where the character ends when it is shaped whole (then index is its first glyph); 0
        // when it is not.
        int shapedEnd;
    };
    // Kept between calls: the faces behind the font stay until a reload, which clears them.
    int found;
    TBTList<u32>& firstGlyphs = m_charGlyphs.GetCreate(_Key(font), found);
    if (firstGlyphs.GetCount() == 0)
    {
        u32* const glyphs = &firstGlyphs.AddSet(kFirstCodePoints);
        std::fill(glyphs, glyphs + kFirstCodePoints, kUnknown);
    }
    TBTList<i32>& kerningPairs = m_kerningPairs.GetCreate(font, found);
    if (kerningPairs.GetCount() == 0)
    {
        i32* const pairs = &kerningPairs.AddSet(kKerningSide * kKerningSide);
        std::fill(pairs, pairs + kKerningSide * kKerningSide, kUnknownKerning);
    }

    // The character at unit i (a surrogate pair is one) and the face that draws it: the font's
    // own, a fallback of the system, or the own face's missing-glyph box when none has it.
    auto resolve = [&](int i) -> Glyph
    {
        u32 codePoint = units[i];
        int taken = 1;
        if (IsHighSurrogate(units[i]) && i + 1 < length && IsLowSurrogate(units[i + 1]))
        {
            codePoint = 0x10000u + ((codePoint - 0xD800u) << 10) + (u32(units[i + 1]) - 0xDC00u);
            taken = 2;
        }
        FT_UInt own;
        if (codePoint < u32(kFirstCodePoints))
        {
            u32& cached = firstGlyphs[codePoint];
            if (cached == kUnknown)
                cached = u32(FT_Get_Char_Index(face, codePoint));
            own = FT_UInt(cached);
        }
        else
            own = FT_Get_Char_Index(face, codePoint);
        if (own != 0)
            return Glyph{kOwnFace, u32(own), taken, 0};
        if (IsInvisible(codePoint))
            return Glyph{kNoFace, 0, taken, 0};
        FallbackGlyph const fallback = _Fallback(codePoint, style);
        if (fallback.face != 0)
            return Glyph{fallback.face, fallback.glyphIndex, taken, 0};
        return Glyph{kOwnFace, 0, taken, 0};
    };

    // The own font's metrics, found once: only a glyph met for the first time (which may add
    // tables and move this one) looks it up again.
    TBTDictionary<TBUInteger, CharMetrics>* ownMetrics = &m_metrics.GetCreate(font, found);
    auto metricsOf = [&](LayoutGlyph const& g, CharMetrics& m) -> u32
    {
        if (g.face == kOwnFace)
        {
            CharMetrics const& cached = ownMetrics->Get(g.glyphIndex, found);
            if (found)
            {
                m = cached;
                return 0;
            }
        }
        u32 const result = GetCharMetrics(FontOf(font, g), g.glyphIndex, m);
        ownMetrics = &m_metrics.GetCreate(font, found);
        return result;
    };

    auto const unitOf = [units](int j) { return units[j]; };
    // The end of the last character read, and where the face that failed to shape it lacks a
    // code point: a record inside that character shaped again over the same face before that
    // code point would fail again, after reading the rest of the character again.
    int knownEnd = 0;
    int failedFace = kNoFace;
    int lacking = -1;
    // A character of several code points drawn by a face is shaped whole; it begins with the
    // glyph HarfBuzz gives it, which is kerned with what comes before.
    auto shape = [&](int i, Glyph& glyph) -> u32
    {
        // Before a unit below kFirstJoining a character ends, unless it begins with a prepended
        // sign (of the basic plane: the others precede their scripts' letters).
        if (glyph.face == kNoFace || glyph.index == 0 || i + glyph.units >= length ||
            ((units[i] < kFirstJoining || glyph.units == 2) && units[i + glyph.units] < kFirstJoining))
            return 0;
        // Where the character ends, read forward from its start (or known from a record before
        // it): asked afresh, a run of flags would be read back to its first at every flag, and a
        // walk along the whole text would read all of a text with a few such characters.
        if (i >= knownEnd)
        {
            knownEnd = TBTextCluster::Cursor<decltype(unitOf)>(unitOf, length, i).Next();
            failedFace = kNoFace;
        }
        else if (glyph.face == failedFace && i < lacking)
            return 0;
        int end = knownEnd;
        u32 first = 0;
        int missing = -1;
        if (_ShapeCluster(font, units, i, length, glyph.face, end, first, missing) != 0)
            return 1;
        if (missing >= 0)
        {
            failedFace = glyph.face;
            lacking = missing;
        }
        ownMetrics = &m_metrics.GetCreate(font, found);
        if (end > i)
        {
            glyph.shapedEnd = end;
            glyph.index = first;
        }
        return 0;
    };

    m_extraGlyphs.RemoveAll();
    m_endsShaped = false;
    Glyph glyph = resolve(0);
    if (shape(0, glyph) != 0)
        return 1;
    for (int i = 0;;)
    {
        if (glyph.shapedEnd > i)
        {
            // The glyph kerned with what follows is the character's last spacing one.
            if (_PlaceCluster(font, units, i, glyph.shapedEnd, x64, y64, buffer, glyph.index) != 0)
                return 1;
            ownMetrics = &m_metrics.GetCreate(font, found);
            count = glyph.shapedEnd;
            i = glyph.shapedEnd;
            if (i >= length || units[i] == 0)
            {
                m_endsShaped = true;
                return 0;
            }
        }
        else
        {
            LayoutGlyph& g = buffer[count];
            g.glyphIndex = glyph.index;
            g.face = glyph.face;
            g.ch = u16(units[i]);
            g.x = Pixels(x64);
            g.y = Pixels(y64);
            g.line = 0;
            if (glyph.face != kNoFace)
            {
                CharMetrics m;
                if (metricsOf(g, m) != 0)
                    return 1;
                g.box = TBRect(g.x + float(m.left), g.y - float(m.top), g.x + float(m.left + m.width),
                               g.y - float(m.top) + float(m.height));
                x64 += m.advanceX;
                y64 += m.advanceY;
            }
            else
                g.box = TBRect(g.x, g.y, g.x, g.y);
            count++;
            if (glyph.units == 2)
            {
                // The second unit of a pair sits where its character ends.
                float const x = Pixels(x64);
                float const y = Pixels(y64);
                buffer[count] = LayoutGlyph{x, y, TBRect(x, y, x, y), u16(units[i + 1]), 0, 0, kNoFace};
                count++;
            }
            i += glyph.units;
            if (i >= length || units[i] == 0)
                return 0;
        }
        Glyph next = resolve(i);
        if (shape(i, next) != 0)
            return 1;
        if (glyph.face == kOwnFace && next.face == kOwnFace)
        {
            bool const small = glyph.index < u32(kKerningSide) && next.index < u32(kKerningSide);
            i32* pair = small ? &kerningPairs[i32(glyph.index) * kKerningSide + i32(next.index)] : nullptr;
            if (pair && *pair != kUnknownKerning && *pair != kUncachedKerning)
                x64 += *pair;
            else
            {
                FT_Vector kerning = {0, 0};
                if (FT_Get_Kerning(face, glyph.index, next.index, FT_KERNING_DEFAULT, &kerning) == 0)
                {
                    x64 += kerning.x;
                    y64 += kerning.y;
                }
                // Only plain horizontal kerning is kept.
                if (pair)
                    *pair = kerning.y == 0 && kerning.x > kUncachedKerning && kerning.x < 0x40000000
                                ? i32(kerning.x)
                                : kUncachedKerning;
            }
        }
        long const rest = x64 % 64;
        x64 = (x64 / 64) * 64 + (rest >= 32 ? 64 : 0);
        glyph = next;
    }
}

u32 TBFreetype::LayoutLines(TBUIFont const& font, LayoutGlyph* glyphs, int count, TBRect const& rect,
                            int flags, bool wrap, int& lines, TBTList<TBPoint2>& starts,
                            TBTList<TBPoint2>& ends)
{
    lines = 0;
    if (count <= 0)
        return 0;
    float const width = rect.right - rect.left;
    int line = 0;
    int start = 0;
    int lastSpace = -1;
    int restore = 0;
    bool newLine = false;
    // The last record known to be of the line's first character, which stays on the line however
    // wide; -1 while no drawn record stands on it.
    int alone = -1;
    auto shift = [](LayoutGlyph& g, float dx)
    {
        g.x += dx;
        g.box.left += dx;
        g.box.right += dx;
    };
    auto const unitAt = [glyphs](int j) { return glyphs[j].ch; };
    // A line may begin at a drawn record that begins a character: never with a combining mark, a
    // variation selector or what a joiner binds to the character before it. The starts are
    // walked once, however often a long word or a run of flags breaks.
    TBTextCluster::Starts characters(unitAt, count);
    auto const canStartLine = [&](int j) { return glyphs[j].face != kNoFace && characters(j); };
    for (int i = 0; i < count;)
    {
        LayoutGlyph& g = glyphs[i];
        g.line = line;
        if (g.ch == 10)
        {
            shift(g, -float(start));
            newLine = true;
            i++;
            continue;
        }
        if (g.face == kNoFace)
        {
            // Moves with its line, so that the caret before it sits on the line too.
            shift(g, -float(start));
            i++;
            continue;
        }
        if (newLine)
        {
            line++;
            g.line = line;
            start = TBTruncToInt(g.x);
            lastSpace = -1;
            alone = -1;
        }
        bool stays = true;
        int breakAt = i;
        if (g.ch == 32)
        {
            restore = start;
            lastSpace = i;
        }
        else if (!(g.box.right - float(start) <= width) && wrap && alone >= 0 && lastSpace < 0)
        {
            // A word wider than the line breaks before the character that does not fit, so that
            // all of it can be read; a character wider than the line stands alone on one.
            while (breakAt > alone && !canStartLine(breakAt))
                breakAt--;
            stays = breakAt <= alone;
            if (stays)
                alone = i;
        }
        else
            stays = g.box.right - float(start) <= width || alone < 0 || !wrap;
        if (stays)
        {
            shift(g, -float(start));
            newLine = false;
            if (alone < 0)
                alone = i;
            i++;
            continue;
        }
        if (lastSpace < 0)
        {
            for (int j = breakAt; j < i; j++)
                shift(glyphs[j], float(start));
            newLine = true;
            i = breakAt;
            continue;
        }
        // Back to the word after the last space, which starts the next line.
        newLine = true;
        for (int j = lastSpace + 1; j < i; j++)
            shift(glyphs[j], float(restore));
        i = lastSpace + 1;
    }
    lines = line + 1;

    float const lineHeight = float(TBTruncToInt(font.GetSize() * 1.08f * 76.0f * 0.015625f));
    float const free = (rect.bottom - rect.top) - float(lines) * lineHeight;
    // Each line's last character, found along the text as the lines come.
    TBTextCluster::Starts lastStarts(unitAt, count);
    for (int first = 0; first < count;)
    {
        int const l = glyphs[first].line;
        int last = first;
        while (last + 1 < count && glyphs[last + 1].line == l)
            last++;
        float w = glyphs[last].box.right;
        // A line that ends in a character of several code points (a letter with the marks placed
        // on it) is as wide as that character: its glyphs lie anywhere over it, its records after
        // the first stand where it ends. A surrogate pair alone is one code point.
        if (glyphs[last].ch >= 0x300u)
        {
            int begin = last;
            while (begin > first && !lastStarts(begin))
                begin--;
            if (last - begin > 1 || (last - begin == 1 &&
                                     !(IsHighSurrogate(glyphs[begin].ch) && IsLowSurrogate(glyphs[last].ch))))
                for (int j = begin; j <= last; j++)
                    w = std::max(w, j > begin ? std::max(glyphs[j].box.right, glyphs[j].x)
                                              : glyphs[j].box.right);
        }
        float dx = rect.left;
        if ((flags & 3) == 2)
            dx += width - w;
        else if ((flags & 3) == 0)
            dx += (width - w) * 0.5f;
        float dy = rect.top + float(l) * lineHeight;
        if ((flags & 12) == 8)
            dy += free;
        else if ((flags & 12) == 0)
            dy += free * 0.5f;
        starts.Add(TBPoint2(dx, dy));
        ends.Add(TBPoint2(dx + w, dy));
        for (int j = first; j <= last; j++)
        {
            LayoutGlyph& g = glyphs[j];
            g.x += dx;
            g.box.left += dx;
            g.box.right += dx;
            g.y += dy;
            g.box.top += dy;
            g.box.bottom += dy;
        }
        first = last + 1;
    }
    return 0;
}

u32 TBFreetype::MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size)
{
    if (size.x == 0.0f && size.y == 0.0f)
        size.x = 1000000.0f;
    TBTList<LayoutGlyph> temporary;
    int count = text.GetLength();
    LayoutGlyph* glyphs = _Buffer(count, temporary);
    if (LayoutGlyphs(font, text, glyphs, count) != 0)
        return 1;
    int lines = 0;
    TBTList<TBPoint2> starts, ends;
    LayoutLines(font, glyphs, count, TBRect(0.0f, 0.0f, size.x, size.y), TBAlignLeft | TBAlignTop, true,
                lines, starts, ends);
    float width = 0.0f;
    for (int i = 0; i < count; i++)
    {
        LayoutGlyph const& g = glyphs[i];
        if (g.face == kNoFace)
            continue;
        CharMetrics m;
        float advance = 0.0f;
        {
            TBError::ReentryProtection quiet;
            if (GetCharMetrics(FontOf(font, g), g.glyphIndex, m) == 0)
                advance = Pixels(m.advanceX);
        }
        width = std::max(width, std::max(g.box.right, g.box.left + advance));
    }
    float const height = font.GetSize() * 0.08f * 76.0f * 0.015625f +
                         float(lines) * float(TBTruncToInt(font.GetSize() * 1.08f * 76.0f * 0.015625f));
    size.x = std::min(size.x, std::ceil(width));
    size.y = std::min(size.y, std::ceil(height));
    return 0;
}

u32 TBFreetype::GetCaretPositions(TBString const& text, TBUIFont const& font, TBRect const& rect, int flags,
                                  bool wrap, TBTList<TBPoint2>& positions)
{
    positions.RemoveAll();
    int const length = text.GetLength();
    TBRect const placed = rect.Align(TBVector2(0.0f, 0.0f), flags);
    TBPoint2 const empty(placed.left, placed.top);
    if (length == 0)
    {
        positions.Add(empty);
        return 0;
    }
    FT_Face face;
    if (GetFont(font, face) != 0)
        return 1;
    TBTList<LayoutGlyph> temporary;
    int count = length;
    LayoutGlyph* glyphs = _Buffer(count, temporary);
    if (LayoutGlyphs(font, text, glyphs, count) != 0)
        return 1;
    int lines = 0;
    TBTList<TBPoint2> starts, ends;
    LayoutLines(font, glyphs, count, rect, flags, wrap, lines, starts, ends);
    TBPoint2 end = empty;
    if (count > 0)
    {
        LayoutGlyph const& g = glyphs[count - 1];
        CharMetrics m = {0, 0, 0, 0, 0, 0};
        // The last record of a shaped character stands at its end, whatever glyph it holds.
        if (g.face != kNoFace && !m_endsShaped && GetCharMetrics(FontOf(font, g), g.glyphIndex, m) != 0)
            return 1;
        end = TBPoint2(std::floor(g.x + Pixels(m.advanceX) + 0.5f), g.y);
    }
    for (int i = 0; i <= length; i++)
    {
        if (i < count)
            positions.Add(TBPoint2(std::floor(glyphs[i].x + 0.5f), glyphs[i].y));
        else
            positions.Add(end);
    }
    return 0;
}

u32 TBFreetype::GetCaretPosition(TBString const& text, TBUIFont const& font, TBRect const& rect, int flags,
                                 bool wrap, int index, TBPoint2& position, TBVector2& size)
{
    size = TBVector2(0.0f, font.GetSize() * 78.0f * 0.015625f);
    TBTList<TBPoint2> positions;
    if (GetCaretPositions(text, font, rect, flags, wrap, positions) != 0)
        return 1;
    position = positions[std::max(0, std::min(index, positions.GetCount() - 1))];
    return 0;
}
