/*
 * Links each type to its parent and records it by name on construction, so that kinds can be
 * tested by walking up the parents to one sentinel.
 */
#include "TBType.h"

#include "TBConstantString.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"

namespace
{

// Interned names: one stored string per distinct name, valid until exit.
TBTHashtable<TBString>& GetNames()
{
    static TBTHashtable<TBString>& names = *new TBTHashtable<TBString>;
    return names;
}

} // namespace

TBTDictionary<TBConstantString, TBType const*>& TBType::GetRegistry()
{
    // Never deleted, so static objects can still reach it during exit.
    static TBTDictionary<TBConstantString, TBType const*>& registry =
        *new TBTDictionary<TBConstantString, TBType const*>;
    return registry;
}

TBType::TBType(char16_t const* name, TBType const* parent) : m_parent(parent), m_name(name)
{
    GetRegistry().Set(TBConstantString(name), this);
}

// Its own parent, and left out of the registry.
TBType::TBType(SentinelTag) : m_parent(this), m_name(u"")
{
}

TBType const* TBType::GetSentinel()
{
    static TBType const& sentinel = *new TBType(SentinelTag());
    return &sentinel;
}

TBString TBType::GetName() const
{
    return GetNames().LocateInsert(TBString(m_name));
}

bool TBType::IsKindOf(TBType const* base) const
{
    TBType const* sentinel = GetSentinel();
    // The walk stops before comparing the sentinel, so nothing is a kind of it, not even itself.
    for (TBType const* t = this; t != sentinel; t = t->m_parent)
        if (t == base)
            return true;
    return false;
}
