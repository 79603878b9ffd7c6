// The vocabulary of access lists: access rights, identities and lists of access-identity pairs.
#pragma once

#include "TBString.h"
#include "TBTList.h"

class TBStream;

class TBSecACL
{
public:
    // In the stream the second string comes first.
    struct AccessIdentityPair
    {
        TBString first;
        TBString second;
    };

    static TBString const& FullControl();
    static TBString const& NoAccess();
    static TBString const& Everybody();
    static TBString const& Anonymous();
    static TBString const& Administrators();

    // A u32 count (below 1: none), then per pair the second and the first string. 1 when a read
    // fails; the pairs read before it stay in the list.
    [[nodiscard]] static u32 ReadAccessIdentityPairs(TBTList<AccessIdentityPair>& list, TBStream& stream);
};
TB_RELOCATABLE(TBSecACL::AccessIdentityPair);
