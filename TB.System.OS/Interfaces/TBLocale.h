// The current language and the loaded translations of each module.
#pragma once

#include "TBString.h"

template <class K, class V> class TBTDictionary;

class TBLocale
{
public:
    // The module's translations, key to text; made on first use and kept, never null.
    static TBTDictionary<TBString, TBString>* GetDictionary(TBString const& module);
};
