/*
 * Looks up a key's text in the module's dictionary and falls back to a default when it is empty.
 * In debug mode the default is ignored: found texts are bracketed, and missing ones return the
 * marked key.
 */
#include "TBStringNLS.h"
#include "TBLocale.h"
#include "TBTDictionary.h"

namespace
{
constexpr char16_t kMissing[] = u"MISSING NLS: ";
constexpr char16_t kDebugOpen[] = u"/[";
constexpr char16_t kDebugClose[] = u"]\\";
} // namespace

TBString TBStringNLS(TBString const& module, TBString& key, TBString const& defaultText)
{
    TBString text = TBLocale::GetDictionary(module)->Get(key);
    if (!TBLocale::IsDebugMode())
        return text.IsEmpty() ? defaultText : text;
    // Debug form: every translated text shows as such, every missing one by its key.
    if (text.IsEmpty())
    {
        // This alters the caller's own key; the prefix test keeps a repeated call from marking it
        // twice.
        if (!key.StartsWith(kMissing))
            key = kMissing + key;
        return key;
    }
    if (!(text.StartsWith(kDebugOpen) && text.EndsWith(kDebugClose)))
        text = kDebugOpen + text + kDebugClose;
    return text;
}

TBString TBStringNLS(TBString const& module, TBString& key)
{
    TBString defaultText = key;
    return TBStringNLS(module, key, defaultText);
}
