// Where a text may be broken without parting what a reader sees as one character: the extended
// grapheme clusters of Unicode's text segmentation (a letter and its marks, a flag's two regional
// indicators, the jamo of one Hangul syllable, an emoji and its modifiers and joined emoji ...),
// as utf8proc finds them, in UTF-16 text.
#pragma once

#include "TBTypes.h"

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

private:
    static bool IsHigh(u32 unit) { return unit - 0xD800u < 0x400u; }
    static bool IsLow(u32 unit) { return unit - 0xDC00u < 0x400u; }
    static int Units(u32 codePoint) { return codePoint >= 0x10000u ? 2 : 1; }
    // The code point at unit i, which begins one.
    template <class Unit> static u32 At(Unit const& unit, int i, int count)
    {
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
};
