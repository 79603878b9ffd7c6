/*
 * Checks how TBSettings keeps its groups of named values, first in memory through Stream and
 * Unstream, then across whole runs of a program. For the runs, a fixture builds a bundle with a
 * defaults folder and a private user data folder, and starts this same test program inside it with
 * a scenario name in the environment. The disabled child test reads that name, works on the
 * settings, and in most scenarios prints what it holds and saves. The parent compares the printed
 * lines and the files left on disk. Runs share nothing but those folders, so the order of Run
 * calls within a test matters.
 */
#include "TBSettings.h"
#include "TBBuildInfo.h"
#include "TBStreamBufferMemory.h"
#include "TBXmlParser.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "../../TB.System.IO/Tests/TBXmlTestSupport.h"
#include "TBTestBundle.h"
#include "TBTestDataFolder.h"

#include <csignal>
#include <dirent.h>
#include <set>
#include <sys/resource.h>

namespace
{

// Returns the whole document as bytes, so that tests can compare order and layout and not just
// values. A failing Stream is reported without ending the caller.
std::string StreamText(TBSettings const& settings)
{
    TBStreamBufferMemory out;
    EXPECT_EQ(settings.Stream(out), 0u);
    return TBTestBytes(out);
}

// The result is 0 for text that parses. It is marked nodiscard so that a caller cannot go on with
// a half-filled root unnoticed.
[[nodiscard]] u32 ParseText(std::string const& text, TBXmlDom& root)
{
    TBStreamBufferConst in(text.data(), u32(text.size()));
    return TBXmlParser::Parse(in, root);
}

// The sample every round trip uses: one value of each kind.
void FillSample(TBSettings& s)
{
    // The text mixes a letter outside ASCII with characters that XML escapes, so a round trip goes
    // through both the encoding and the escaping.
    s.strings.Set(u"name", u"Zo\u00eb <&> 'quoted'");
    // An empty text is still an entry: its key has to survive the round trip, which is why
    // ExpectSample asks Contains for it.
    s.strings.Set(u"empty", TBString());
    int found;
    // GetCreate hands back the list held in the dictionary, so the two Adds fill the stored entry
    // in place.
    TBTList<TBString>& list = s.stringLists.GetCreate(u"recent", found);
    list.Add(u"first");
    list.Add(u"second");
    s.integers.Set(u"left", -12);
    // The largest 32-bit signed value; together with 0.5, which binary floats hold exactly, it can
    // be compared by plain equality after passing through text.
    s.integers.Set(u"top", 2147483647);
    s.floats.Set(u"zoom", 0.5f);
    TBXmlDom point;
    point.name = u"point";
    point.attributes.Set(u"x", u"1");
    TBXmlDom& child = point.children.Add();
    child.name = u"label";
    child.text = u"here";
    s.xml.Set(u"shape", point);
}

// Counterpart of FillSample: a value added there needs its check here. The ASSERT on the list
// count leaves only this helper, protecting the two index reads behind it, and the calling test
// goes on.
void ExpectSample(TBSettings& s)
{
    EXPECT_EQ(s.strings.Get(u"name"), TBString(u"Zo\u00eb <&> 'quoted'"));
    EXPECT_TRUE(s.strings.Contains(u"empty"));
    TBTList<TBString> const& list = s.stringLists.Get(u"recent");
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0], TBString(u"first"));
    EXPECT_EQ(list[1], TBString(u"second"));
    EXPECT_EQ(s.integers.Get(u"left"), -12);
    EXPECT_EQ(s.integers.Get(u"top"), 2147483647);
    EXPECT_EQ(s.floats.Get(u"zoom"), 0.5f);
    TBXmlDom const& shape = s.xml.Get(u"shape");
    EXPECT_EQ(shape.name, TBString(u"point"));
    EXPECT_EQ(shape.attributes.Get(u"x"), TBString(u"1"));
    EXPECT_EQ(shape.GetChildValue(u"label"), TBString(u"here"));
}
} // namespace

// Pins the exact bytes of the format. The strings are stored as b, a, c; removing b at index 0
// moves c there, so the text lists c and then a.
TEST(TBSettings, StreamWritesEachGroupInDictionaryOrder)
{
    TBSettings s;
    s.strings.Set(u"b", u"2");
    s.strings.Set(u"a", u"1");
    s.strings.Set(u"c", u"3");
    // Removing an entry moves the last one into its place: "c" now comes first.
    s.strings.Remove(u"b");
    s.integers.Set(u"n", -3);
    s.floats.Set(u"f", 0.5f);
    int found;
    s.stringLists.GetCreate(u"l", found).Add(u"x");
    TBXmlDom value;
    value.name = u"v";
    s.xml.Set(u"x", value);
    // Groups come in their fixed order whatever order the values were set in.
    EXPECT_EQ(StreamText(s), std::string(TBTestXmlDeclaration) +
                                 "<Setting><String Name='c'>3</String><String Name='a'>1</String>"
                                 "<StringList Name='l'><String>x</String></StringList>"
                                 "<Integer Name='n'>-3</Integer><Float Name='f'>0.500000</Float>"
                                 "<XML Name='x'><v></v></XML></Setting>");
}

TEST(TBSettings, StreamAndUnstreamRoundTrip)
{
    TBSettings s;
    FillSample(s);
    std::string text = StreamText(s);
    TBXmlDom root;
    ASSERT_EQ(ParseText(text, root), 0u);
    TBSettings back;
    ASSERT_EQ(back.Unstream(root), 0u);
    ExpectSample(back);
    // Writing the loaded settings again catches reordered or additional entries, which the single
    // checks in ExpectSample would not see.
    EXPECT_EQ(StreamText(back), text);
    EXPECT_TRUE(TBSettings().IsEmpty());
    EXPECT_FALSE(back.IsEmpty());
}

// A row is parsed, loaded into fresh settings and flattened to one text per group, so that keys,
// values and order are compared at once.
TEST(TBSettings, UnstreamEntries)
{
    struct Case
    {
        char const* xml;
        u32 result;
        char const* strings; // "key=value;" in order
        char const* lists;   // "key=a,b;"
        char const* numbers; // integers then floats, "key=value;"
        int xmlValues;
        char const* badName; // argument of the record
    } cases[] = {
        // List items count whatever their element is named.
        {"<Setting><StringList Name='l'><Item>a</Item><String>b</String></StringList></Setting>", 0, "",
         "l=a,b;", "", 0, nullptr},
        // An empty integer is 0; decimal texts are read without regard to the locale.
        {"<Setting><Integer Name='i'></Integer><Integer Name='j'>-7</Integer><Float "
         "Name='f'>2.25</Float></Setting>",
         0, "", "", "i=0;j=-7;f=2.250000;", 0, nullptr},
        // An XML entry without an element holds nothing.
        {"<Setting><XML Name='none'>text</XML><XML Name='one'><a/><b/></XML></Setting>", 0, "", "", "", 1,
         nullptr},
        // An unknown entry ends the reading; what came before stays.
        {"<Setting><String Name='a'>1</String><Bogus Name='x'/><String Name='b'>2</String></Setting>", 1,
         "a=1;", "", "", 0, "Bogus"},
        // Another root adds nothing.
        {"<Settings><String Name='a'>1</String></Settings>", 1, "", "", "", 0, "Settings"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.xml);
        TBXmlDom root;
        ASSERT_EQ(ParseText(c.xml, root), 0u);
        // Drops the records of earlier rows, so that the id and argument read below belong to this
        // Unstream.
        TBTestClearErrors();
        TBSettings s;
        EXPECT_EQ(s.Unstream(root), c.result);
        std::string strings, lists, numbers;
        for (i32 i = 0; i < s.strings.GetCount(); i++)
            strings += TBTestUTF8(s.strings.GetKey(i)) + "=" + TBTestUTF8(s.strings.GetValue(i)) + ";";
        for (i32 i = 0; i < s.stringLists.GetCount(); i++)
        {
            lists += TBTestUTF8(s.stringLists.GetKey(i)) + "=";
            for (i32 n = 0; n < s.stringLists.GetValue(i).GetCount(); n++)
                lists += (n ? "," : "") + TBTestUTF8(s.stringLists.GetValue(i)[n]);
            lists += ";";
        }
        for (i32 i = 0; i < s.integers.GetCount(); i++)
            numbers += TBTestUTF8(s.integers.GetKey(i)) + "=" + std::to_string(s.integers.GetValue(i)) + ";";
        // Floats go into the same text behind the integers, with six decimals: 2.25 shows up as
        // "f=2.250000;".
        for (i32 i = 0; i < s.floats.GetCount(); i++)
            numbers += TBTestUTF8(s.floats.GetKey(i)) + "=" +
                       TBTestUTF8(TBString::FromFloat(s.floats.GetValue(i))) + ";";
        EXPECT_EQ(strings, c.strings);
        EXPECT_EQ(lists, c.lists);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(s.xml.GetCount(), c.xmlValues);
        // Of the two elements inside the entry "one", the first is the value that is kept.
        if (c.xmlValues)
        {
            EXPECT_EQ(s.xml.Get(u"one").name, TBString(u"a"));
        }
        // In the failing rows the error record has to name the element that was not accepted, be
        // it an entry or the root.
        if (c.badName)
        {
            EXPECT_EQ(TBTestErrorId(), "Unstream.BadFormat");
            EXPECT_EQ(TBTestErrorArg(0), c.badName);
        }
    }
}

// ---- Whole runs: each step is a fresh process of this program inside a bundle ----

namespace
{
// The environment variable that carries the scenario: Run sets it and the child test reads it.
constexpr char kScenario[] = "TB_SETTINGS_SCENARIO";
// Must match the suite and test name of the child below. The DISABLED_ prefix keeps GoogleTest
// from running the child as part of an ordinary run.
constexpr char kChildTest[] = "TBSettingsChild.DISABLED_Run";

// Prints a line such as "Config_Style: MainColor=ff112233", which the fixture's Line looks up by
// its start. The space stands in front of each entry, so an empty pair gives "Config_Style:" with
// nothing behind it.
void PrintStrings(char const* domain, char const* name)
{
    TBSettings* s = TBSettings::Get(TBTestString(domain), TBTestString(name));
    printf("%s_%s:", domain, name);
    for (i32 i = 0; i < s->strings.GetCount(); i++)
        printf(" %s=%s", TBTestUTF8(s->strings.GetKey(i)).c_str(),
               TBTestUTF8(s->strings.GetValue(i)).c_str());
    printf("\n");
}

// Clears the groups one by one; a group left out here would keep its values, and the pair would
// not count as empty.
void EmptyAll(TBSettings& s)
{
    s.strings.RemoveAll();
    s.stringLists.RemoveAll();
    s.integers.RemoveAll();
    s.floats.RemoveAll();
    s.xml.RemoveAll();
}
} // namespace

// What one run of the program does with its settings, as the parent test asks.
TEST(TBSettingsChild, DISABLED_Run)
{
    char const* scenarioText = getenv(kScenario);
    // Started without a scenario, the child stops here, before any settings are fetched.
    ASSERT_NE(scenarioText, nullptr);
    std::string scenario = scenarioText;
    TBSettings* pair = nullptr;
    // The switch comes before the first Get, so that no pair is fetched while reading is still on.
    if (scenario == "noread")
        TBSettings::SetReading(false);
    // "print" neither fetches this pair nor saves at the end; it shows Config_Style as the start
    // of the program left it.
    if (scenario != "print")
        pair = TBSettings::Get(u"Test", u"Pair");
    // "touch" has no branch of its own: it fetches the pair, changes nothing, then prints and
    // saves like the others. That makes it the run that shows when saving leaves a file alone.
    if (scenario == "write")
    {
        // The pointer stays valid while the cache grows.
        for (int i = 0; i < 40; i++)
            TBSettings::Get(u"Many", TBString::FromInt(i));
        FillSample(*pair);
    }
    else if (scenario == "read")
        ExpectSample(*pair);
    else if (scenario == "noread")
    {
        EXPECT_TRUE(pair->IsEmpty());
        EXPECT_TRUE(TBSettings::Get(u"Config", u"Style")->IsEmpty());
    }
    else if (scenario == "nowrite")
    {
        pair->strings.Set(u"name", u"changed");
        // Switched off after the change, so there is something to save that SaveAll has to leave
        // out while still returning 0.
        TBSettings::SetWriting(false);
    }
    else if (scenario == "empty")
    {
        // If the pair were empty already, the missing file that the parent looks for afterwards
        // would prove nothing.
        EXPECT_FALSE(pair->IsEmpty());
        EmptyAll(*pair);
    }
    else if (scenario == "change")
        pair->strings.Set(u"extra", u"1");
    else if (scenario == "full-disk")
    {
        // 20000 units make the file far longer than the 200 bytes allowed below, so the write
        // cannot succeed.
        pair->strings.Set(u"big", TBString(std::u16string(20000, u'x').c_str()));
        // The file-size limit stands for a full disk: writes past it fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        // Passing the limit raises SIGXFSZ, which by default ends the process; with the signal
        // ignored above, the write returns an error that SaveAll can report.
        rlimit limit = {200, 200};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        TBTestClearErrors();
        EXPECT_EQ(TBSettings::SaveAll(), 1u);
        EXPECT_NE(TBTestErrorId(), "(no error)");
        // Leaves before the SaveAll at the end, which expects 0 and would run under the same
        // limit.
        return;
    }
    // Printing comes before saving, so the lines show the values in memory whether or not they
    // reach the disk.
    if (pair)
        PrintStrings("Test", "Pair");
    PrintStrings("Config", "Style");
    if (scenario != "print")
    {
        EXPECT_EQ(TBSettings::SaveAll(), 0u);
    }
}

// Gives a test its own temporary folder, holding a bundle with a defaults folder inside and a user
// data folder beside it. A Run is a new process over the same folders, so the files one run leaves
// are what the next one starts from.
class TBSettingsRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(m_bundle.Make(message)) << message;
        // Follows the XDG_DATA_HOME that Run passes, m_dir plus "/data"; both places have to name
        // the same root. The folder is not made here, so a first run starts without it.
        m_user = m_dir.Path() + "/data/" + TBTestProductDataFolder() + "/Settings";
        m_defaults = m_bundle.ResourcesFolder() + "/Settings";
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + m_defaults + "'"), 0);
    }

    // Runs the scenario; its output, or a failure with the child's output.
    std::string Run(std::string const& scenario)
    {
        std::string output;
        int code = m_bundle.RunTest(
            kChildTest, {std::string(kScenario) + "=" + scenario, "XDG_DATA_HOME=" + m_dir.Path() + "/data"},
            output);
        // A failed check in the child makes its exit code nonzero, which becomes a failure of the
        // parent test with the child's output as its message.
        EXPECT_EQ(code, 0) << scenario << ":\n" << output;
        return output;
    }

    // The line the scenario printed for a pair.
    static std::string Line(std::string const& output, std::string const& pair)
    {
        // The newline in front makes the name match only at the start of a line. The result runs
        // from behind that newline up to the next one; a pair that is missing gives a text that no
        // test expects.
        size_t at = output.find("\n" + pair + ":");
        if (at == std::string::npos)
            return "(not printed)";
        at++;
        return output.substr(at, output.find('\n', at) - at);
    }

    std::string User(std::string const& name) const { return m_user + "/" + name; }
    bool Exists(std::string const& path) const { return access(path.c_str(), F_OK) == 0; }
    // The text that the Version file should hold: the build's version with the bundle's name
    // directly behind it, in the form "0.9Other.app".
    std::string Version(std::string const& bundle) const
    {
        return TBTestUTF8(TBBuildInfo::GetValue(u"Version")) + bundle;
    }
    // Names in the user folder, without those that start with a dot, which leaves out "." and
    // "..". A folder that does not exist gives an empty set, and the set makes the order of
    // readdir irrelevant.
    std::set<std::string> UserFiles() const
    {
        std::set<std::string> names;
        if (DIR* d = opendir(m_user.c_str()))
        {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    TBTestTempDir m_dir;
    // Built from the path of m_dir, so m_dir has to stay declared before it: members are
    // initialised in the order of their declaration.
    TBTestBundle m_bundle{m_dir.Path() + "/Demo.app"};
    std::string m_user;
    std::string m_defaults;
};

namespace
{
// A complete settings file with one string. The shipped default and the user's copy are both made
// from it, so the printed colour tells which of the two was read.
std::string StyleFile(char const* color)
{
    return std::string(TBTestXmlDeclaration) + "<Setting><String Name='MainColor'>" + color +
           "</String></Setting>";
}

// Identifies the file behind a path, to tell one left alone from one replaced by a new file. A
// path that cannot be examined gives 0.
ino_t Inode(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

TEST_F(TBSettingsRun, WrittenValuesReadBackInTheNextRun)
{
    Run("write");
    std::string written = TBTestReadFile(User("Test_Pair.xml"));
    // A backward search from position 0 can match only there, so this asks that the file begins
    // with the declaration.
    EXPECT_EQ(written.rfind(TBTestXmlDeclaration, 0), 0u) << written;
    EXPECT_NE(written.find("<String Name='name'>Zo\xc3\xab &lt;&amp;&gt; &apos;quoted&apos;</String>"),
              std::string::npos)
        << written;
    // Pairs that stayed empty leave no file.
    EXPECT_FALSE(Exists(User("Many_0.xml")));
    // The reading run saves at its end too; with nothing changed, the file has to hold the same
    // bytes afterwards.
    Run("read");
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")), written);
}

TEST_F(TBSettingsRun, DefaultsReplaceTheUserCopiesWhenTheVersionTextChanges)
{
    TBTestWriteFile(m_defaults + "/Config_Style.xml", StyleFile("ff112233"));
    // On this first start the user folder has no Version file, so the default is copied and the
    // version recorded.
    EXPECT_EQ(Line(Run("print"), "Config_Style"), "Config_Style: MainColor=ff112233");
    EXPECT_EQ(TBTestReadFile(User("Version")), Version("Demo.app"));

    // The user's own value survives runs of the same version.
    TBTestWriteFile(User("Config_Style.xml"), StyleFile("ff445566"));
    EXPECT_EQ(Line(Run("print"), "Config_Style"), "Config_Style: MainColor=ff445566");

    // Another bundle name is another version text.
    ASSERT_TRUE(m_bundle.MoveTo(m_dir.Path() + "/Other.app"));
    EXPECT_EQ(Line(Run("print"), "Config_Style"), "Config_Style: MainColor=ff112233");
    EXPECT_EQ(TBTestReadFile(User("Version")), Version("Other.app"));

    // So is an older version recorded by the user folder.
    TBTestWriteFile(User("Config_Style.xml"), StyleFile("ff445566"));
    TBTestWriteFile(User("Version"), "0.9Other.app");
    EXPECT_EQ(Line(Run("print"), "Config_Style"), "Config_Style: MainColor=ff112233");

    // A deleted user file comes back only with the next change of version.
    ASSERT_EQ(unlink(User("Config_Style.xml").c_str()), 0);
    EXPECT_EQ(Line(Run("print"), "Config_Style"), "Config_Style:");
}

TEST_F(TBSettingsRun, FailedCopyOfADefaultIsRetriedAtTheNextStart)
{
    TBTestWriteFile(m_defaults + "/Config_Style.xml", StyleFile("ff112233"));
    TBTestWriteFile(m_defaults + "/Network_HTTP.xml",
                    std::string(TBTestXmlDeclaration) + "<Setting></Setting>");
    // A folder in the way makes the copy of one default fail.
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + User("Network_HTTP.xml") + "'"), 0);
    Run("print");
    // One failed copy does not hold back the others. Leaving Version unwritten is what makes the
    // next start try again.
    EXPECT_TRUE(Exists(User("Config_Style.xml")));
    EXPECT_FALSE(Exists(User("Version")));

    ASSERT_EQ(rmdir(User("Network_HTTP.xml").c_str()), 0);
    Run("print");
    EXPECT_EQ(TBTestReadFile(User("Network_HTTP.xml")),
              std::string(TBTestXmlDeclaration) + "<Setting></Setting>");
    EXPECT_EQ(TBTestReadFile(User("Version")), Version("Demo.app"));
}

TEST_F(TBSettingsRun, SwitchesKeepReadingAndWritingOff)
{
    TBTestWriteFile(m_defaults + "/Config_Style.xml", StyleFile("ff112233"));
    // No run has made the user folder yet, so it has to exist before a file can be put into it.
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + m_user + "'"), 0);
    std::string mine =
        std::string(TBTestXmlDeclaration) + "<Setting><String Name='name'>mine</String></Setting>";
    TBTestWriteFile(User("Test_Pair.xml"), mine);

    // Not read: empty pairs, no defaults copied, no version recorded, and the files it
    // never looked at are not deleted at the end.
    EXPECT_EQ(Line(Run("noread"), "Test_Pair"), "Test_Pair:");
    EXPECT_EQ(UserFiles(), std::set<std::string>({"Test_Pair.xml"}));
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")), mine);

    // Not written: the change stays in memory.
    EXPECT_EQ(Line(Run("nowrite"), "Test_Pair"), "Test_Pair: name=changed");
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")), mine);
}

TEST_F(TBSettingsRun, FilesAreRewrittenOnlyWhenTheirBytesDiffer)
{
    Run("write");
    std::string written = TBTestReadFile(User("Test_Pair.xml"));
    ino_t before = Inode(User("Test_Pair.xml"));
    // Inode gives 0 for a missing file, and two missing files would compare equal below.
    ASSERT_NE(before, 0u);
    // Same bytes: the file is left alone (a rewrite would be a new file).
    Run("touch");
    EXPECT_EQ(Inode(User("Test_Pair.xml")), before);

    // Same values in another layout: rewritten in the system's own.
    std::string indented = std::string(TBTestXmlDeclaration) +
                           "<Setting>\n  <String Name='name'>Zo\xc3\xab &lt;&amp;&gt; 'quoted'</String>\n"
                           "  <String Name='empty'/>\n  <StringList Name='recent'><String>first</String>"
                           "<String>second</String></StringList>\n  <Integer Name='left'>-12</Integer>"
                           "<Integer Name='top'>2147483647</Integer><Float Name='zoom'>0.5</Float>"
                           "<XML Name='shape'><point x='1'><label>here</label></point></XML>\n</Setting>\n";
    // The text differs from the written form in line breaks, plain apostrophes, a self-closed
    // element and 0.5 for 0.500000, yet holds the same sample.
    TBTestWriteFile(User("Test_Pair.xml"), indented);
    Run("touch");
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")), written);

    // Emptied during the run: the file goes.
    Run("empty");
    EXPECT_FALSE(Exists(User("Test_Pair.xml")));
}

TEST_F(TBSettingsRun, FailedWriteKeepsTheOldFile)
{
    Run("write");
    std::string written = TBTestReadFile(User("Test_Pair.xml"));
    // Listed before the failing run, so that a file added or lost by it shows.
    std::set<std::string> files = UserFiles();
    Run("full-disk");
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")), written);
    // No half-written temporary file is left behind either.
    EXPECT_EQ(UserFiles(), files);
}

TEST_F(TBSettingsRun, DamagedFilesAreKeptUntilTheirSettingsChange)
{
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + m_user + "'"), 0);
    std::string broken = std::string(TBTestXmlDeclaration) + "<Setting><String Name='a'>1</String><Stri";
    TBTestWriteFile(User("Test_Pair.xml"), broken);
    // The text ends in the middle of a tag and does not parse, so not even the entry in front of
    // the damage is loaded.
    EXPECT_EQ(Line(Run("touch"), "Test_Pair"), "Test_Pair:");
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")), broken);

    std::string unknown = std::string(TBTestXmlDeclaration) +
                          "<Setting><String Name='a'>1</String><Bogus/><String Name='b'>2</String></Setting>";
    TBTestWriteFile(User("Test_Pair.xml"), unknown);
    // This text parses, so Unstream runs: it stores "a", stops at Bogus and does not reach "b".
    EXPECT_EQ(Line(Run("touch"), "Test_Pair"), "Test_Pair: a=1");
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")), unknown);

    // A change made during the run is what the user wants kept.
    EXPECT_EQ(Line(Run("change"), "Test_Pair"), "Test_Pair: a=1 extra=1");
    // The save writes what is in memory, so Bogus and "b" are gone from the file now.
    EXPECT_EQ(TBTestReadFile(User("Test_Pair.xml")),
              std::string(TBTestXmlDeclaration) +
                  "<Setting><String Name='a'>1</String><String Name='extra'>1</String></Setting>");
}
