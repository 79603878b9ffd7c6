// Typed settings grouped by a domain and a name (e.g. "Network", "HTTP").
#pragma once

#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBXmlDom.h"

// A plain value of five dictionaries. The typed reads and writes are the
// dictionaries' own: Get of an absent key gives the empty value.
class TBSettings
{
public:
    bool IsEmpty() const;

    // The process-wide settings of a pair, made empty on first request. The
    // pointer lies in the cache's storage, which moves when the cache grows:
    // use it at once. Under the global lock.
    static TBSettings* Get(TBString const& domain, TBString const& name);

    TBTDictionary<TBString, TBString> strings;
    TBTDictionary<TBString, TBTList<TBString>> stringLists;
    TBTDictionary<TBString, TBInteger> integers;
    TBTDictionary<TBString, TBFloat> floats;
    TBTDictionary<TBString, TBXmlDom> xml;
};

TB_RELOCATABLE(TBSettings);
