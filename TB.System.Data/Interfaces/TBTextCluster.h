// Where a text may be broken without parting what a reader sees as one character: the extended
// grapheme clusters of Unicode's text segmentation (a letter and its marks, a flag's two regional
// indicators, the jamo of one Hangul syllable, an emoji and its modifiers and joined emoji ...),
// as utf8proc finds them, in UTF-16 text.
//
// StartsAt, Next and Previous answer at any unit with no knowledge of the text around it; a run
// of regional indicators is then read back to its first at each call, since flags pair up from
// there. Code that moves along a text carries what it knows: a Cursor walks it forward with the
// segmentation's state, Starts answers at any unit from that walk, and NextFromStart and
// PreviousFromStart step from a unit known to begin a character.
#pragma once

#include "TBTList.h"
#include "TBTypes.h"

#include <cstring>

class TBTextCluster
{
public:
    // Whether a new character begins at unit i of a text of count UTF-16 units, where unit(j)
    // gives unit j: not inside a surrogate pair, not inside a grapheme cluster. Unit 0 and the
    // text's end always begin one; a lone surrogate stands for itself.
    template <class Unit> static bool StartsAt(Unit const& unit, int i, int count)
    {
        if (i <= 0 || i >= count)
            return true;
        if (IsLow(u32(unit(i))) && IsHigh(u32(unit(i - 1))))
            return false;
        // The rules that need no text before the pair: a text of many marks or flags is
        // decided without walking back over it at every unit.
        int const before = StartBefore(unit, i);
        u32 const previous = At(unit, before, count);
        u32 const next = At(unit, i, count);
        if (Extends(next) && !Controls(previous))
            return false;
        if (IsRegional(next) && IsRegional(previous))
        {
            // Flags pair up from the start of their run.
            int run = 1;
            for (int at = before; at > 0;)
            {
                at = StartBefore(unit, at);
                if (!IsRegional(At(unit, at, count)))
                    break;
                run++;
            }
            return run % 2 == 0;
        }
        // Back to a character after which the segmentation's state is known whatever came
        // before it; from there forward to unit i.
        int from = i;
        u32 left;
        do
        {
            from = StartBefore(unit, from);
            left = At(unit, from, count);
        } while (from > 0 && !Resumes(left));
        i32 state = 0;
        bool breaks = true;
        for (int at = from + Units(left); at <= i;)
        {
            u32 const right = At(unit, at, count);
            breaks = Breaks(left, right, state);
            left = right;
            at += Units(right);
        }
        return breaks;
    }

    // The next and the previous start of a character from unit i (count and 0 at the ends).
    template <class Unit> static int Next(Unit const& unit, int i, int count)
    {
        if (i >= count)
            return count;
        int at = i < 0 ? 0 : i;
        do
            at++;
        while (at < count && !StartsAt(unit, at, count));
        return at;
    }
    template <class Unit> static int Previous(Unit const& unit, int i, int count)
    {
        if (i > count)
            i = count;
        if (i <= 0)
            return 0;
        int at = i;
        do
            at--;
        while (at > 0 && !StartsAt(unit, at, count));
        return at;
    }

    // The start of the character after the one that begins at unit start; the start of the one
    // before the character that begins at unit end (or before the text's end). They read about
    // one character however long the run of flags around it, as a caret that stands on whole
    // characters steps; from a unit inside a character their result is undefined.
    template <class Unit> static int NextFromStart(Unit const& unit, int start, int count)
    {
        return Cursor<Unit>(unit, count, start < 0 ? 0 : start).Next();
    }
    template <class Unit> static int PreviousFromStart(Unit const& unit, int end, int count)
    {
        if (end > count)
            end = count;
        if (end <= 0)
            return 0;
        int const before = StartBefore(unit, end);
        if (end < count && before > 0 && IsRegional(At(unit, end, count)) &&
            IsRegional(At(unit, before, count)))
        {
            // A flag before the one at end: an even number of indicators come before end in the
            // run, so the two before it are one character, which nothing before them joins.
            int const first = StartBefore(unit, before);
            if (IsRegional(At(unit, first, count)) &&
                (first == 0 || IsRegional(At(unit, StartBefore(unit, first), count))))
                return first;
        }
        return Previous(unit, end, count);
    }

    // Walks a text forward over its characters from a unit known to begin one, carrying the
    // segmentation's state from each character to the next: every code point is read once,
    // however long a run of flags, marks or joined emoji.
    template <class Unit> class Cursor
    {
    public:
        Cursor(Unit const& unit, int count, int start = 0)
            : m_unit(unit), m_count(count), m_start(start < count ? start : count), m_state(0),
              m_first(m_start < count ? At(unit, m_start, count) : 0)
        {
        }
        // Where the current character begins; the text's length past the last.
        int GetStart() const { return m_start; }
        // Moves to the character that begins at unit start.
        void Reset(int start)
        {
            m_start = start < m_count ? start : m_count;
            m_state = 0;
            m_first = m_start < m_count ? At(m_unit, m_start, m_count) : 0;
        }
        // Moves to the next character and returns where it begins.
        int Next()
        {
            if (m_start >= m_count)
                return m_count;
            u32 left = m_first;
            for (int at = m_start + Units(left); at < m_count;)
            {
                u32 const right = At(m_unit, at, m_count);
                bool const breaks = Breaks(left, right, m_state);
                left = right;
                if (breaks)
                {
                    m_first = right;
                    m_start = at;
                    return at;
                }
                at += Units(right);
            }
            m_start = m_count;
            return m_count;
        }

    private:
        Unit m_unit;
        int m_count;
        int m_start;
        // The state after the first code point of the current character, and that code point.
        i32 m_state;
        u32 m_first;
    };

    // Whether a character begins at unit i, asked along a text from a known start, forward and
    // a little back, as a line breaks: a Cursor finds each answer once and the answers from a few
    // thousand units behind the last question on are kept, so that asking all along a text costs
    // its length. Far ahead of the walk, it starts again at the character there; units behind
    // the answers kept are asked as StartsAt does. A late question in a long text does not walk
    // all of it, and what is kept stays small.
    template <class Unit> class Starts
    {
    public:
        Starts(Unit const& unit, int count, int from = 0)
            : m_cursor(unit, count, from), m_from(from), m_base(from), m_unit(unit), m_count(count)
        {
        }
        bool operator()(int i)
        {
            if (i <= 0 || i >= m_count)
                return true;
            if (i < m_from)
                return StartsAt(m_unit, i, m_count);
            if (i - m_cursor.GetStart() > kKept)
            {
                m_from = m_base = Previous(m_unit, i + 1, m_count);
                m_cursor.Reset(m_from);
                m_begins.RemoveAll();
            }
            while (m_cursor.GetStart() < i)
            {
                int const start = m_cursor.GetStart();
                int const next = m_cursor.Next();
                m_begins.Add(1);
                for (int at = start + 1; at < next; at++)
                    m_begins.Add(0);
            }
            bool const begins = m_cursor.GetStart() == i || m_begins[i - m_base] != 0;
            if (i - m_from > 2 * kKept)
            {
                m_from = i - kKept;
                // The answers behind go once they are half of what is kept.
                i32 const dropped = m_from - m_base;
                if (2 * dropped > m_begins.GetCount())
                {
                    i32 const rest = m_begins.GetCount() - dropped;
                    memmove(&m_begins[0], &m_begins[dropped], size_t(rest));
                    while (m_begins.GetCount() > rest)
                        m_begins.RemoveLast();
                    m_base = m_from;
                }
            }
            return begins;
        }

    private:
        // The answers kept behind the last question, in units.
        static constexpr int kKept = 4096;

        Cursor<Unit> m_cursor;
        // The first unit answered from m_begins, and the unit of its first entry.
        int m_from;
        int m_base;
        Unit m_unit;
        int m_count;
        // Per unit from m_base up to the cursor's start: 1 where a character begins.
        TBTList<u8> m_begins;
    };

    // The code points read since the thread began, so that a test can see what a walk costs.
    static u64 ReadsForTesting() { return s_reads; }

    // Unit pointers for the above.
    static bool StartsAt(char16_t const* units, int i, int count)
    {
        return StartsAt([units](int j) { return units[j]; }, i, count);
    }
    static int Next(char16_t const* units, int i, int count)
    {
        return Next([units](int j) { return units[j]; }, i, count);
    }
    static int Previous(char16_t const* units, int i, int count)
    {
        return Previous([units](int j) { return units[j]; }, i, count);
    }
    static int NextFromStart(char16_t const* units, int start, int count)
    {
        return NextFromStart([units](int j) { return units[j]; }, start, count);
    }
    static int PreviousFromStart(char16_t const* units, int end, int count)
    {
        return PreviousFromStart([units](int j) { return units[j]; }, end, count);
    }

private:
    static bool IsHigh(u32 unit) { return unit - 0xD800u < 0x400u; }
    static bool IsLow(u32 unit) { return unit - 0xDC00u < 0x400u; }
    static int Units(u32 codePoint) { return codePoint >= 0x10000u ? 2 : 1; }
    // The code point at unit i, which begins one.
    template <class Unit> static u32 At(Unit const& unit, int i, int count)
    {
        s_reads++;
        u32 const first = u32(unit(i));
        if (IsHigh(first) && i + 1 < count && IsLow(u32(unit(i + 1))))
            return 0x10000u + ((first - 0xD800u) << 10) + (u32(unit(i + 1)) - 0xDC00u);
        return first;
    }
    // Where the code point that ends before unit i begins.
    template <class Unit> static int StartBefore(Unit const& unit, int i)
    {
        if (i >= 2 && IsLow(u32(unit(i - 1))) && IsHigh(u32(unit(i - 2))))
            return i - 2;
        return i - 1;
    }
    // Whether the segmentation's state after the code point is the same whatever came before
    // it: not after a regional indicator (which pairs up), an extending character or a joiner
    // (which may continue an emoji sequence).
    static bool Resumes(u32 codePoint);
    // Whether no character ever begins at the code point unless after a control (an extending
    // character, a joiner or a spacing mark), and whether the code point is such a control
    // (a carriage return, a line feed or another control).
    static bool Extends(u32 codePoint);
    static bool Controls(u32 codePoint);
    static bool IsRegional(u32 codePoint) { return codePoint - 0x1F1E6u < 26u; }
    // Whether a character boundary lies between the two code points, with the state of the
    // text before them (0 at its start), which the call advances.
    static bool Breaks(u32 before, u32 after, i32& state);

    static inline thread_local u64 s_reads = 0;
};
