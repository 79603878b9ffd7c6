#include "TBStringNLS.h"
#include "TBLocale.h"
#include "TBTDictionary.h"

TBString TBStringNLS(TBString const& module, TBString& key, TBString const& defaultText)
{
    TBString text = TBLocale::GetDictionary(module)->Get(key);
    return text.IsEmpty() ? defaultText : text;
}

TBString TBStringNLS(TBString const& module, TBString& key)
{
    TBString defaultText = key;
    return TBStringNLS(module, key, defaultText);
}
