// Translated texts: a key looked up in a module's translations.
#pragma once

#include "TBString.h"

// The text of key in the module's translations, or defaultText when there is none.
TBString TBStringNLS(TBString const& module, TBString& key, TBString const& defaultText);
// The key itself serves as the default.
TBString TBStringNLS(TBString const& module, TBString& key);
