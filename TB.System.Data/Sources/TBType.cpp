#include "TBType.h"

TBType::TBType(char16_t const* name, TBType const* parent) : m_parent(parent), m_name(name)
{
}

TBType::TBType(SentinelTag) : m_parent(this), m_name(u"")
{
}

TBType const* TBType::GetSentinel()
{
    static TBType const& sentinel = *new TBType(SentinelTag());
    return &sentinel;
}

bool TBType::IsKindOf(TBType const* base) const
{
    TBType const* sentinel = GetSentinel();
    for (TBType const* t = this; t != sentinel; t = t->m_parent)
        if (t == base)
            return true;
    return false;
}
