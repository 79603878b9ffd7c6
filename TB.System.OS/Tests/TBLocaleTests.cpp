/*
 * Checks how the current language is chosen and how texts are looked up in it, from the parsing of
 * key=value lines to the fallbacks for missing keys, modules and languages. The tests change
 * process-wide state: environment variables and the language given to SetLanguage. Tests that set
 * a language first point XDG_DATA_HOME at a temporary folder, because SetLanguage also stores the
 * choice in the user's settings. Where a fresh process is needed, the check runs inside
 * EXPECT_EXIT and reports its result through the exit code.
 */
#include "TBLocale.h"
#include "TBError.h"
#include "TBSettings.h"
#include "TBStreamBufferConst.h"
#include "TBStringNLS.h"
#include "TBTDictionary.h"
#include "TBTestString.h"
#include "TBTestDataFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The order matters: Set, Restore and the case tables pair values with these names by index. It
// also runs from the variable that wins to the one asked last.
constexpr char const* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four language variables (null = unset) and puts the old values back on exit.
class LanguageEnvironment
{
public:
    // Takes the snapshot, so an instance must exist before the first Set.
    LanguageEnvironment()
    {
        for (int i = 0; i < 4; i++)
        {
            char const* value = getenv(kVariables[i]);
            // Unset and empty are kept apart, since Restore has to unset the one and set the other
            // to "".
            m_set[i] = value != nullptr;
            // Copied into a string, because a later setenv or unsetenv may invalidate the pointer
            // from getenv.
            m_old[i] = value ? value : "";
        }
    }
    ~LanguageEnvironment() { Restore(); }
    // Replaces all four at once, so nothing of the previous case leaks into the next one.
    void Set(char const* const values[4])
    {
        for (int i = 0; i < 4; i++)
        {
            if (values[i])
                setenv(kVariables[i], values[i], 1);
            else
                unsetenv(kVariables[i]);
        }
    }
    void Restore()
    {
        for (int i = 0; i < 4; i++)
        {
            if (m_set[i])
                setenv(kVariables[i], m_old[i].c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }

private:
    bool m_set[4];
    std::string m_old[4];
};

// A fresh folder for user settings and translation files of one test.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/TBLocaleTest.XXXXXX";
        char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        // An empty path stands for "no folder" and turns Remove into a no-op.
        m_path = made ? made : "";
    }
    ~TempFolder() { Remove(); }
    // A fresh process that ends with exit() runs no destructor: it removes its folders itself.
    void Remove()
    {
        if (!m_path.empty())
        {
            EXPECT_EQ(system(("rm -rf '" + m_path + "'").c_str()), 0);
        }
        // Lets Remove be called by hand first and again by the destructor without a second rm.
        m_path.clear();
    }
    std::string const& Path() const { return m_path; }
    // The name may contain subfolders, as in "NLS/German/Demo.txt"; they are created first. Binary
    // mode keeps the bytes as given, and the temporary stream closes the file before Write
    // returns.
    void Write(std::string const& name, std::string const& text) const
    {
        std::string path = m_path + "/" + name;
        EXPECT_EQ(system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    std::string m_path;
};

// Writes the entries in index order, for example "[a]=[1][b]=[2]", so a comparison checks order
// and count as well as contents.
std::string DictionaryText(TBTDictionary<TBString, TBString> const& d)
{
    std::string out;
    for (i32 i = 0; i < d.GetCount(); i++)
        out += "[" + TBTestUTF8(d.GetKey(i)) + "]=[" + TBTestUTF8(d.GetValue(i)) + "]";
    return out;
}

// Fetches the dictionary anew on each call, so the result follows the latest SetLanguage.
std::string Text(TBString const& module, char16_t const* key)
{
    return TBTestUTF8(TBLocale::GetDictionary(module)->Get(key));
}
} // namespace

// Covers the parts of a locale name: the region after "_" or "-", the encoding after "." and the
// modifier after "@". The language part goes before the region: "it_CH" is Italian, while "ca_FR"
// gets French only through FR.
TEST(TBLocale, SystemLanguageTexts)
{
    struct Case
    {
        char const* text;
        char16_t const* language;
    } cases[] = {
        {"pt_BR.UTF-8", u"Portuguese"},
        {"nb_NO", u"Norwegian"},
        {"nn_NO.UTF-8", u"Norwegian"},
        {"C", u"English"},
        {"C.UTF-8", u"English"},
        {"POSIX", u"English"},
        {"en_US.UTF-8", u"English"},
        {"zh-Hans", u"Chinese"},
        {"zh_TW.Big5", u"Chinese"},
        {"de_DE@euro", u"German"},
        {"fr_CA.UTF-8@x", u"French"},
        {"es", u"Spanish"},
        {"it_CH", u"Italian"},
        {"nl_BE", u"Dutch"},
        {"ru_RU.KOI8-R", u"Russian"},
        {"ja_JP.eucJP", u"Japanese"},
        {"da_DK", u"Danish"},
        {"sv_FI", u"Swedish"},
        {"cs_CZ", u"Czech"},
        {"fi_FI", u"Finnish"},
        {"sk_SK", u"Slovak"},
        // The region decides when the language itself is not in the table.
        {"ca_FR", u"French"},
        {"", u"English"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TBLocale::_MapSystemLanguage(TBString::FromBytes(c.text, TBString::kEncodingUTF8)),
                  TBString(c.language));
    }
}

// LANGUAGE is a list whose first non-empty entry wins: "fr:de" gives French and ":sv:de" Swedish.
// An empty variable counts as unset, so "" in LANGUAGE passes the choice on to LC_ALL. "C" is a
// real answer, though: LC_ALL=C gives English even with LANG=fr_FR.
TEST(TBLocale, SystemLanguageFollowsTheEnvironmentInOrder)
{
    struct Case
    {
        char const* values[4]; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        char16_t const* language;
    } cases[] = {
        {{"fr:de", "de_DE", "it_IT", "es_ES"}, u"French"},
        {{":sv:de", nullptr, nullptr, "de_DE"}, u"Swedish"},
        {{"", "ja_JP.UTF-8", "it_IT", "es_ES"}, u"Japanese"},
        {{nullptr, "", "it_IT", "es_ES"}, u"Italian"},
        {{nullptr, nullptr, nullptr, "pt_BR.UTF-8"}, u"Portuguese"},
        {{nullptr, "C", nullptr, "fr_FR"}, u"English"},
        {{nullptr, nullptr, nullptr, "C.UTF-8"}, u"English"},
        {{nullptr, nullptr, nullptr, nullptr}, u"English"},
    };
    LanguageEnvironment environment;
    for (Case const& c : cases)
    {
        // A null shows as "-", which tells it from an empty value and keeps a null pointer out of
        // the string.
        SCOPED_TRACE(std::string(c.values[0] ? c.values[0] : "-") + "|" + (c.values[1] ? c.values[1] : "-") +
                     "|" + (c.values[2] ? c.values[2] : "-") + "|" + (c.values[3] ? c.values[3] : "-"));
        environment.Set(c.values);
        EXPECT_EQ(TBLocale::_GetSystemLanguage(), TBString(c.language));
    }
}

TEST(TBLocale, ReadNLSFileLines)
{
    // The line without "=" is dropped, the carriage return is cut off, and the last line counts
    // without a line end. In the file the "lines" value reads one\ntwo\\n: a backslash followed by
    // n becomes a line feed and the backslash before it stays, so a doubled backslash is no
    // escape.
    std::string text = "\xEF\xBB\xBF"
                       "first=1\r\n"
                       "no equals sign\n"
                       "=empty key\n"
                       "lines=one\\ntwo\\\\n\n"
                       "pairs= a = b \n"
                       "same=old\n"
                       "same=new\n"
                       "accent=\xC3\xA9t\xC3\xA9";
    TBStreamBufferConst stream(text.data(), u32(text.size()));
    TBTDictionary<TBString, TBString> d;
    EXPECT_EQ(TBLocale::ReadNLSFile(stream, d, TBString::kEncodingUTF8), 0u);
    // A byte-order mark is not part of the first key; nothing is trimmed; a later line wins.
    EXPECT_EQ(DictionaryText(d), "[first]=[1][]=[empty key][lines]=[one\ntwo\\\n][pairs]=[ a = b ]"
                                 "[same]=[new][accent]=[\xC3\xA9t\xC3\xA9]");
}

TEST(TBLocale, TranslationsFollowTheLanguage)
{
    TempFolder folder;
    // Must come before SetLanguage, which writes the choice to the settings below this folder.
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    // TBLang goes before the stored choice (see LanguageChoiceInOrder), so a value inherited from
    // the shell would disturb this test.
    unsetenv("TBLang");
    char16_t const key[] = u"Error.Unstream.BadFormat";

    ASSERT_EQ(TBLocale::SetLanguage(u"French"), 0u);
    TBTDictionary<TBString, TBString>* french = TBLocale::GetDictionary(u"TBSettings");
    // rfind with position 0 can only match at the start, so this is a prefix test and the rest of
    // the translation may change freely.
    EXPECT_EQ(Text(u"TBSettings", key).rfind("Le fichier", 0), 0u) << Text(u"TBSettings", key);
    // The resource names do not depend on case.
    EXPECT_EQ(Text(u"tbsettings", key), Text(u"TBSettings", key));
    // The same language again keeps what is loaded; the choice is in the user's settings.
    ASSERT_EQ(TBLocale::SetLanguage(u"French"), 0u);
    // The same pointer shows that the dictionary was not replaced.
    EXPECT_EQ(TBLocale::GetDictionary(u"TBSettings"), french);
    EXPECT_EQ(TBSettings::Get(u"Locale", u"Locale")->strings.Get(u"Lang"), TBString(u"French"));

    // An error's message comes in the current language.
    TBXmlDom root;
    // This root name is not a settings entry, so Unstream fails and the name appears inside the
    // French message.
    root.name = u"Settings";
    TBSettings settings;
    EXPECT_EQ(settings.Unstream(root), 1u);
    EXPECT_EQ(TBTestUTF8(TBError::GetCurrent().GetMessage()),
              "Le fichier de r\xC3\xA9glages contient l'\xC3\xA9l\xC3\xA9ment \xC2\xAB Settings \xC2\xBB, "
              "qui n'est "
              "pas une entr\xC3\xA9"
              "e de r\xC3\xA9glage.");

    // A language without its own files falls back to the English ones.
    ASSERT_EQ(TBLocale::SetLanguage(u"Klingon"), 0u);
    // An unknown language is accepted and reported under its own name; only its texts come from
    // the English files.
    TBString language;
    ASSERT_EQ(TBLocale::GetLanguage(language), 0u);
    EXPECT_EQ(language, TBString(u"Klingon"));
    EXPECT_EQ(Text(u"TBSettings", key).rfind("The settings file holds", 0), 0u) << Text(u"TBSettings", key);
}

TEST(TBLocale, ModulesWithAFolderAndMissingModules)
{
    TempFolder folder;
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    // English texts lie directly in the module's folder, those of another language in a subfolder
    // with that language's name.
    folder.Write("NLS/Demo.txt", "greeting=Hello\nonly=english\n");
    folder.Write("NLS/German/Demo.txt", "greeting=Hallo\n");
    ASSERT_EQ(TBLocale::SetLanguage(u"German"), 0u);
    // A module may be given as a path without ".txt"; the language folder is then looked for
    // beside the file.
    TBString module = TBString::FromBytes((folder.Path() + "/NLS/Demo").c_str(), TBString::kEncodingUTF8);
    // The language's file replaces the English one as a whole.
    EXPECT_EQ(DictionaryText(*TBLocale::GetDictionary(module)), "[greeting]=[Hallo]");
    // There is no Danish folder here, so the English file is used, with both its keys.
    ASSERT_EQ(TBLocale::SetLanguage(u"Danish"), 0u);
    EXPECT_EQ(DictionaryText(*TBLocale::GetDictionary(module)), "[greeting]=[Hello][only]=[english]");

    // A module without files has no texts, and looking raises no error over the caller's.
    TBError::Set(__FILE__, __LINE__, "Caller.Failed");
    // Both forms of a module name are tried, the plain one and the one with a path. Each gives an
    // empty dictionary, not null.
    EXPECT_EQ(TBLocale::GetDictionary(u"NoSuchModule")->GetCount(), 0);
    EXPECT_EQ(TBLocale::GetDictionary(module + u"Missing")->GetCount(), 0);
    // Still exactly the caller's error: the failed lookups neither added one nor cleared it.
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "Caller.Failed");
}

TEST(TBStringNLS, FoundMissingAndDefaultTexts)
{
    TempFolder folder;
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    ASSERT_EQ(TBLocale::SetLanguage(u"English"), 0u);
    TBString key = u"Error.Unstream.BadFormat";
    EXPECT_EQ(TBTestUTF8(TBStringNLS(u"TBSettings", key, u"default")).rfind("The settings file holds", 0),
              0u);
    TBString missing = u"No.Such.Key";
    // A missing key gives the default text, or the key itself when there is no default.
    EXPECT_EQ(TBStringNLS(u"TBSettings", missing, u"default"), TBString(u"default"));
    EXPECT_EQ(TBStringNLS(u"TBSettings", missing), TBString(u"No.Such.Key"));
    // Outside debug mode the caller's key stays as it was; DebugModeMarksEveryText shows the other
    // case.
    EXPECT_EQ(missing, TBString(u"No.Such.Key"));
}

// The debug switch is read once per process: each case runs in a fresh one.
TEST(TBStringNLS, DebugModeMarksEveryText)
{
    TempFolder folder;
    folder.Write(
        TBTestProductDataFolder() + "/Settings/Dev_Tools.xml",
        "<?xml version='1.0' encoding='UTF-8'?>\n<Setting><Integer Name='NlsDebug'>1</Integer></Setting>");
    // Runs in the child process, where a failed EXPECT would not count for the parent. All
    // conditions are therefore folded into one exit code.
    auto check = [&]()
    {
        setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
        // Fixes the language, since the expected text is the English one.
        setenv("TBLang", "English", 1);
        TBString key = u"Error.Unstream.BadFormat";
        TBString found = TBStringNLS(u"TBSettings", key, u"default");
        TBString again = TBStringNLS(u"TBSettings", key, u"default");
        TBString missing = u"No.Such.Key";
        TBString first = TBStringNLS(u"TBSettings", missing, u"default");
        TBString second = TBStringNLS(u"TBSettings", missing);
        // A found text is wrapped as "/[text]\", and asking again does not wrap it twice. A
        // missing one is replaced by the marker even though a default was given. The key variable
        // holds the marker at the end too, and the second lookup adds no second prefix.
        bool ok = TBTestUTF8(found).rfind("/[The settings file holds", 0) == 0 && found.EndsWith(u"]\\") &&
                  again == found && first == u"MISSING NLS: No.Such.Key" && second == first &&
                  missing == first && TBLocale::IsDebugMode();
        fprintf(stderr, "found=%s missing=%s\n", TBTestUTF8(found).c_str(), TBTestUTF8(first).c_str());
        folder.Remove();
        exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// The order is TBLang, then the stored setting, then the system language. Each case takes away the
// source that won before: Elvish from TBLang, German from the settings file, French from LANG.
TEST(TBLocale, LanguageChoiceInOrder)
{
    TempFolder folder;
    folder.Write(
        TBTestProductDataFolder() + "/Settings/Locale_Locale.xml",
        "<?xml version='1.0' encoding='UTF-8'?>\n<Setting><String Name='Lang'>German</String></Setting>");
    // Stays empty, so that a case can run without a stored choice.
    TempFolder none;
    struct Case
    {
        char const* tbLang;
        // Points at the path inside a TempFolder, which Remove empties; it has to be read before
        // that.
        std::string const* data;
        char const* lang;
        char const* expected;
    } cases[] = {
        {"Elvish", &folder.Path(), "fr_FR.UTF-8", "Elvish"},
        {nullptr, &folder.Path(), "fr_FR.UTF-8", "German"},
        {nullptr, &none.Path(), "fr_FR.UTF-8", "French"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.expected);
        auto check = [&]()
        {
            if (c.tbLang)
                setenv("TBLang", c.tbLang, 1);
            else
                unsetenv("TBLang");
            setenv("XDG_DATA_HOME", c.data->c_str(), 1);
            // These three go before LANG and would hide the value under test.
            unsetenv("LANGUAGE");
            unsetenv("LC_ALL");
            unsetenv("LC_MESSAGES");
            setenv("LANG", c.lang, 1);
            TBString language;
            u32 result = TBLocale::GetLanguage(language);
            fprintf(stderr, "language=%s\n", TBTestUTF8(language).c_str());
            folder.Remove();
            none.Remove();
            exit(result == 0 && TBTestUTF8(language) == c.expected ? 0 : 1);
        };
        EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
    }
}
