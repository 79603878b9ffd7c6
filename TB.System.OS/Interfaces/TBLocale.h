// The current language and the loaded translations of each module.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBStream;
template <class K, class V> class TBTDictionary;

// Translation files are "key=value" lines, UTF-8, one per module:
// "#NLS/<Language>/<Module>.txt", else "#NLS/<Module>.txt" (English).
class TBLocale
{
public:
    // The current language as an English name ("French"), decided on first use: the
    // environment variable "TBLang", else the user's settings, else the system's language.
    static u32 GetLanguage(TBString& language);
    // Stores the language in the user's settings and drops every loaded translation.
    static u32 SetLanguage(TBString const& language);

    // The module's translations, key to text; loaded on first use and kept, never null. A
    // module with a folder ("Folder/Module") is read from that folder instead of "#NLS".
    static TBTDictionary<TBString, TBString>* GetDictionary(TBString const& module);

    // Adds the "key=value" lines of the stream (text encoding of TBString::FromBytes) to the
    // dictionary; "\n" in a value is a line feed. Lines without "=" are skipped.
    static u32 ReadNLSFile(TBStream& stream, TBTDictionary<TBString, TBString>& dictionary, int encoding);

    // The translation debug switch, read once from the settings "Dev"/"Tools" ("NlsDebug").
    static bool IsDebugMode();

    // The language the environment names: the first of LANGUAGE (its first entry), LC_ALL,
    // LC_MESSAGES and LANG that is set, mapped to a name of the table; "English" otherwise.
    static TBString _GetSystemLanguage();
    // The table's language for a system language text such as "pt_BR.UTF-8".
    static TBString _MapSystemLanguage(TBString const& text);
};
