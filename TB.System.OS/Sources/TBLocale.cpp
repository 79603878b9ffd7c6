#include "TBLocale.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBSettings.h"
#include "TBStreamBufferRsc.h"
#include "TBStreamFile.h"
#include "TBStreamReader.h"
#include "TBTDictionary.h"

#include <cstdlib>

namespace
{
typedef TBTDictionary<TBString, TBString> Texts;

// The user's choice is kept in one settings pair under one key.
constexpr char16_t kSettingsDomain[] = u"Locale";
constexpr char16_t kSettingsName[] = u"Locale";
constexpr char16_t kSettingsKey[] = u"Lang";
constexpr char16_t kEnglish[] = u"English";
constexpr char16_t kDefaultFolder[] = u"#NLS";
constexpr char16_t kByteOrderMark = 0xFEFF;

struct LanguageCode
{
    char16_t const* code;
    char16_t const* name;
};

// Tested in this order; a text that matches none is English.
constexpr LanguageCode kLanguages[] = {
    {u"FR", u"French"},   {u"DE", u"German"},     {u"ES", u"Spanish"},   {u"IT", u"Italian"},
    {u"NL", u"Dutch"},    {u"PT", u"Portuguese"}, {u"ZH", u"Chinese"},   {u"RU", u"Russian"},
    {u"JA", u"Japanese"}, {u"DA", u"Danish"},     {u"NO", u"Norwegian"}, {u"SV", u"Swedish"},
    {u"CS", u"Czech"},    {u"FI", u"Finnish"},    {u"SK", u"Slovak"},
};

// The environment variables that name the user's language, strongest first.
constexpr char const* kLanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

TBString& CurrentLanguage()
{
    static TBString& language = *new TBString();
    return language;
}

// Module name to its texts; never destroyed (texts may be looked up while the process exits).
TBTDictionary<TBString, Texts*>& LoadedModules()
{
    static TBTDictionary<TBString, Texts*>& modules = *new TBTDictionary<TBString, Texts*>();
    return modules;
}

void DropModules()
{
    TBTDictionary<TBString, Texts*>& modules = LoadedModules();
    for (i32 i = 0; i < modules.GetCount(); i++)
        delete modules.GetValue(i);
    modules.RemoveAll();
}

// "#" names an application resource, anything else a file. Not through the stream
// factories: every program shows error texts, also one without a class registration unit.
[[nodiscard]] u32 OpenText(TBString const& url, TBStreamBufferRsc& resource, TBStreamFile& file,
                           TBStream*& out)
{
    if (url.StartsWith(u"#"))
    {
        if (resource.Open(url.Mid(1, -1)))
            return 1;
        out = &resource;
        return 0;
    }
    if (file.OpenRead(url))
        return 1;
    out = &file;
    return 0;
}

i32& DebugSwitch()
{
    static i32 debug = -1;
    return debug;
}
} // namespace

u32 TBLocale::GetLanguage(TBString& language)
{
    TBString& current = CurrentLanguage();
    if (current.IsEmpty())
    {
        TBString chosen = TBSettings::Get(kSettingsDomain, kSettingsName)->strings.Get(kSettingsKey);
        char const* forced = getenv("TBLang");
        if (forced != nullptr && forced[0] != 0)
            current = TBString::FromBytes(forced, TBString::kEncodingUTF8);
        else if (!chosen.IsEmpty())
            current = chosen;
        else
            current = _GetSystemLanguage();
    }
    language = current;
    return 0;
}

u32 TBLocale::SetLanguage(TBString const& language)
{
    TBString& current = CurrentLanguage();
    if (language == current)
        return 0;
    current = language;
    TBSettings::Get(kSettingsDomain, kSettingsName)->strings.Set(kSettingsKey, language);
    // Texts load again, in the new language.
    DropModules();
    return 0;
}

TBTDictionary<TBString, TBString>* TBLocale::GetDictionary(TBString const& module)
{
    int found = 0;
    Texts* texts = LoadedModules().Get(module, found);
    if (found)
        return texts;
    // Kept even when no file is found: the files are not searched again.
    texts = new Texts();
    LoadedModules().Set(module, texts);

    TBFilePath path(module);
    TBString folder = path.GetParent();
    if (folder.IsEmpty())
        folder = kDefaultFolder;
    TBString file = path.GetName() + u".txt";
    TBString language;
    (void)GetLanguage(language); // cannot fail
    // A missing translation is no error: the caller's error list stays as it is.
    TBError::ReentryProtection quiet;
    TBStreamBufferRsc resource;
    TBStreamFile local;
    TBStream* stream = nullptr;
    if (OpenText(folder + u"/" + language + u"/" + file, resource, local, stream) &&
        OpenText(folder + u"/" + file, resource, local, stream))
        return texts;
    (void)ReadNLSFile(*stream, *texts, TBString::kEncodingUTF8); // cannot fail
    (void)local.Close();                                         // read only: nothing to lose
    return texts;
}

u32 TBLocale::ReadNLSFile(TBStream& stream, TBTDictionary<TBString, TBString>& dictionary, int encoding)
{
    TBStreamReader reader(encoding);
    reader.SetStream(R<TBStream>(&stream));
    TBString line;
    bool first = true;
    while (reader.ReadLine(line) == 0)
    {
        // Editors may start a UTF-8 file with a byte-order mark; it is no part of the first key.
        if (first && line.GetLength() > 0 && line.GetChars()[0] == kByteOrderMark)
            line = line.Mid(1, -1);
        first = false;
        int equal = line.Find(u'=');
        if (equal < 0)
            continue;
        TBString value = line.Mid(equal + 1, -1);
        value.Replace(TBString(u"\\n"), TBString(u"\n"));
        dictionary.Set(line.Mid(0, equal), value);
    }
    return 0;
}

bool TBLocale::IsDebugMode()
{
    i32& debug = DebugSwitch();
    if (debug == -1)
        debug = TBSettings::Get(u"Dev", u"Tools")->integers.Get(u"NlsDebug");
    return debug != 0;
}

TBString TBLocale::_GetSystemLanguage()
{
    for (char const* variable : kLanguageVariables)
    {
        char const* value = getenv(variable);
        if (value == nullptr || value[0] == 0)
            continue;
        TBString text = TBString::FromBytes(value, TBString::kEncodingUTF8);
        // LANGUAGE is a list of preferences: the first one counts.
        TBTList<TBString> entries;
        text.Split(entries, u':');
        for (i32 i = 0; i < entries.GetCount(); i++)
            if (!entries[i].IsEmpty())
                return _MapSystemLanguage(entries[i]);
    }
    return kEnglish;
}

TBString TBLocale::_MapSystemLanguage(TBString const& text)
{
    // "pt_BR.UTF-8@euro" -> "PT-BR": the encoding and the modifier do not name a language.
    int end = text.GetLength();
    int dot = text.Find(u'.');
    int at = text.Find(u'@');
    if (dot >= 0 && dot < end)
        end = dot;
    if (at >= 0 && at < end)
        end = at;
    TBString tag = text.Mid(0, end);
    tag.Replace(u'_', u'-');
    tag.MakeUpper();
    for (LanguageCode const& language : kLanguages)
    {
        TBString code(language.code);
        if (tag.StartsWith(code) || tag.EndsWith(u"-" + code))
            return language.name;
    }
    return kEnglish;
}
