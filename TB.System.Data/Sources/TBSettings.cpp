#include "TBSettings.h"

bool TBSettings::IsEmpty() const
{
    return strings.GetCount() == 0 && stringLists.GetCount() == 0 && integers.GetCount() == 0 &&
           floats.GetCount() == 0 && xml.GetCount() == 0;
}

TBSettings* TBSettings::Get(TBString const& domain, TBString const& name)
{
    static TBTDictionary<TBString, TBSettings>& cache = *new TBTDictionary<TBString, TBSettings>;
    int found = 0;
    return &cache.GetCreate(domain + u"_" + name, found);
}
