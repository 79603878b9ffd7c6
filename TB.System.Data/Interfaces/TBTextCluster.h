// Where a text may be broken without parting a character from what joins it: a letter from its
// combining marks and variation selectors, or the characters a zero-width joiner binds together.
#pragma once

#include "TBTypes.h"

class TBTextCluster
{
public:
    static constexpr u32 kJoiner = 0x200D;

    // Whether the code point belongs to the character before it: a combining mark (general
    // categories Mn, Mc and Me, the variation selectors among them) or the zero-width joiner.
    static bool JoinsPrevious(u32 codePoint);

    // Whether a new character begins at unit i of a text of count UTF-16 units, where unit(j)
    // gives unit j: not inside a surrogate pair, not before a character that joins the one before
    // it, not after a joiner. Unit 0 always begins one.
    template <class Unit> static bool StartsAt(Unit const& unit, int i, int count)
    {
        if (i <= 0)
            return true;
        if (i >= count)
            return true;
        u32 const at = u32(unit(i));
        u32 const before = u32(unit(i - 1));
        if (IsLow(at) && IsHigh(before))
            return false;
        u32 codePoint = at;
        if (IsHigh(at) && i + 1 < count && IsLow(u32(unit(i + 1))))
            codePoint = Pair(at, u32(unit(i + 1)));
        return !JoinsPrevious(codePoint) && before != kJoiner;
    }

private:
    static bool IsHigh(u32 unit) { return unit - 0xD800u < 0x400u; }
    static bool IsLow(u32 unit) { return unit - 0xDC00u < 0x400u; }
    static u32 Pair(u32 high, u32 low) { return 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u); }
};
