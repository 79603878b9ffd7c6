// Class record: a class's name and its parent class's record.
#pragma once

#include "TBTypes.h"

class TBString;
class TBConstantString;
template <class K, class V> class TBTDictionary;

// One record per class, built on first use by the class's GetClassType() and never
// destroyed. Records are compared by identity; the name is for display and lookup.
// Every parent chain ends at the sentinel record (its own parent, empty name).
class TBType
{
public:
    // Stores the record and registers it by name (a later record of the same name
    // replaces the earlier one in the registry). Runs under the global lock.
    TBType(char16_t const* name, TBType const* parent);
    TBType(TBType const&) = delete;
    TBType& operator=(TBType const&) = delete;

    TBType const* GetParent() const { return m_parent; }
    char16_t const* GetNameChars() const { return m_name; }
    // The name as an interned string: equal names share one stored string.
    TBString GetName() const;

    // True when this record is base or derives from it (walks the parent chain).
    bool IsKindOf(TBType const* base) const;

    static TBType const* GetSentinel();
    // Records by name (the last record built under a name wins). Nothing in the
    // framework reads it; it is there for tests and debugging. Never destroyed.
    static TBTDictionary<TBConstantString, TBType const*>& GetRegistry();

private:
    struct SentinelTag
    {
    };
    explicit TBType(SentinelTag);

    TBType const* m_parent;
    char16_t const* m_name;
};
