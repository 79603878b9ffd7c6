#include "TBXmlParser.h"
#include "TBXmlStreamWriter.h"

#include "TBError.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"

#include "TBStreamTestSupport.h"
#include "TBTestSmallStack.h"
#include "TBTestString.h"
#include "TBXmlTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
u32 ParseText(std::string const& xml, TBXmlDom& root)
{
    TBStreamBufferMemory stream;
    if (!xml.empty())
    {
        EXPECT_EQ(stream.Write(xml.data(), u32(xml.size())), 0u);
    }
    EXPECT_EQ(stream.SetPos64(0), 0u);
    return TBXmlParser::Parse(stream, root);
}

std::string XmlText(TBXmlDom const& root, int layout, bool declaration = false)
{
    TBStreamBufferMemory stream;
    EXPECT_EQ(TBXmlParser::Write(root, stream, layout, declaration), 0u);
    return std::string(reinterpret_cast<char const*>(stream.GetData()), size_t(stream.GetSize64()));
}

TBString ErrorArg(int i)
{
    TBTList<TBError::Error> const& e = TBError::GetCurrent().GetErrors();
    if (e.GetCount() == 0 || e[0].args.GetCount() <= i)
        return TBString();
    return e[0].args[i];
}

using Recorder = TBTestXmlRecorder;

u32 Record(std::string const& xml, Recorder& recorder)
{
    TBStreamBufferMemory stream;
    EXPECT_EQ(stream.Write(xml.data(), u32(xml.size())), 0u);
    EXPECT_EQ(stream.SetPos64(0), 0u);
    R<TBObject> user(&recorder);
    return TBXmlParser::ParseSAX(stream, user, Recorder::Start(), Recorder::Attribute(), Recorder::Text(),
                                 Recorder::End(), nullptr, nullptr);
}

// A stream whose writes fail after `allowed` bytes, and whose reads always fail.
class FailingStream : public TBStream
{
public:
    explicit FailingStream(u32 allowed) : _allowed(allowed) {}
    u32 Write(void const*, u32 count) override
    {
        if (count > _allowed)
        {
            TBError::Set(__FILE__, __LINE__, "Write.DiskFull");
            return 1;
        }
        _allowed -= count;
        return 0;
    }
    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        TBError::Set(__FILE__, __LINE__, "Read.DeviceError");
        return 1;
    }

private:
    u32 _allowed;
};
} // namespace

TEST(TBXmlParser, ElementAttributeChildAndText)
{
    TBXmlDom root;
    ASSERT_EQ(ParseText("<a x='1'><b/>t</a>", root), 0u);
    EXPECT_EQ(root.name, u"a");
    EXPECT_EQ(root.attributes.GetCount(), 1);
    EXPECT_EQ(root.attributes.Get(TBTestString("x")), u"1");
    ASSERT_EQ(root.children.GetCount(), 1);
    EXPECT_EQ(root.children[0].name, u"b");
    EXPECT_EQ(root.children[0].children.GetCount(), 0);
    EXPECT_EQ(root.text, u"t");
    // The text parser knows no positions: every element says line 1, column 1.
    EXPECT_EQ(root.line, 1u);
    EXPECT_EQ(root.column, 1u);
    EXPECT_EQ(root.children[0].line, 1u);
}

TEST(TBXmlParser, TextKeepsWhiteSpaceBetweenChildren)
{
    TBXmlDom root;
    ASSERT_EQ(ParseText("<?xml version='1.0'?>\n<r>\n  <c>1</c>\n  <c>2</c>\n</r>\n", root), 0u);
    EXPECT_EQ(root.text, u"\n  \n  \n");
    ASSERT_EQ(root.children.GetCount(), 2);
    EXPECT_EQ(root.children[1].text, u"2");
}

TEST(TBXmlParser, ManyTextRunsJoinInLinearTime)
{
    // 200,000 children, each followed by a run of the root's text: joined one run at a time,
    // the root's text would be rescanned each time (minutes); joined at the end, milliseconds.
    constexpr int children = 200000;
    std::string xml = "<r>";
    for (int i = 0; i < children; i++)
        xml += "<c/>ab";
    xml += "</r>";
    auto start = std::chrono::steady_clock::now();
    TBXmlDom root;
    ASSERT_EQ(ParseText(xml, root), 0u);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(root.children.GetCount(), children);
    ASSERT_EQ(root.text.GetLength(), 2 * children);
    EXPECT_EQ(root.text.Mid(2 * children - 4, 4), u"abab");
    EXPECT_LT(seconds, 20.0);
}

TEST(TBXmlParser, ListsHoldExactlyWhatTheyNeed)
{
    // A growing list keeps room for 32 entries and more; a parsed one has room for its own
    // (and the one spare slot of every list), and an empty one has none. The root's children
    // keep the storage they were gathered in, never twice what they need.
    std::string xml = "<r a='1'>";
    for (int i = 0; i < 40; i++)
        xml += "<e k='" + std::to_string(i) + "' v='x'><c/>t</e>";
    xml += "</r>";
    TBXmlDom root;
    ASSERT_EQ(ParseText(xml, root), 0u) << TBTestFirstErrorId();
    ASSERT_EQ(root.children.GetCount(), 40);
    TBTList<TBXmlDom const*> nodes;
    nodes.Add(&root);
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        nodes.Add(&root.children[i]);
        nodes.Add(&root.children[i].children[0]);
    }
    EXPECT_LT(root.children.GetCapacity(), 2 * 41);
    for (i32 i = 0; i < nodes.GetCount(); i++)
    {
        TBXmlDom const& node = *nodes[i];
        i32 children = node.children.GetCount();
        if (i > 0)
        {
            EXPECT_EQ(node.children.GetCapacity(), children > 0 ? children + 1 : 0) << i;
        }
        i32 attributes = node.attributes.GetCount();
        EXPECT_EQ(node.attributes.GetEntries().GetCapacity(), attributes > 0 ? attributes + 1 : 0) << i;
    }
    EXPECT_EQ(root.children[39].attributes.Get(TBString(u"k")), u"39");
    EXPECT_EQ(root.children[39].text, u"t");
}

TEST(TBXmlParser, PrefixesLeaveStartNamesAndAttributes)
{
    Recorder r;
    ASSERT_EQ(Record("<p:a p:x='v' xmlns:p='urn:p'><q:b/></p:a>", r), 0u);
    EXPECT_EQ(r.log, "start a\nattr a x=v\nattr a p=urn:p\nstart b\nend q:b\nend p:a\n");

    TBXmlDom root;
    ASSERT_EQ(ParseText("<p:a p:x='v'/>", root), 0u);
    EXPECT_EQ(root.name, u"a");
    EXPECT_EQ(root.attributes.Get(TBTestString("x")), u"v");

    // Nothing but a prefix: the name stays whole, so that it is written back as it came.
    ASSERT_EQ(ParseText("<r><: a:='1' :='2'/></r>", root), 0u);
    ASSERT_EQ(root.children.GetCount(), 1);
    EXPECT_EQ(root.children[0].name, u":");
    EXPECT_EQ(root.children[0].attributes.Get(TBTestString("a:")), u"1");
    EXPECT_EQ(root.children[0].attributes.Get(TBTestString(":")), u"2");

    // Names with more than one ":" lose everything through the last one before their end, and
    // only when what follows can begin a name, so that what is written back reads the same.
    struct Case
    {
        char const* xml;
        char16_t const* element;
        char const* attribute;
    };
    for (Case const& c :
         {Case{"<a:b:c x:y:z='1'/>", u"c", "z"}, Case{"<q::::r :::s='1'/>", u"r", "s"},
          Case{"<a::: b::='1'/>", u"a:::", "b::"}, Case{"<a:b: x:y:='1'/>", u"b:", "y:"},
          Case{"<a:1 x:-y='1'/>", u"a:1", "x:-y"}, Case{"<a:\xC3\xA9 b:.:_c='1'/>", u"\u00e9", "_c"}})
    {
        ASSERT_EQ(ParseText(c.xml, root), 0u) << c.xml;
        EXPECT_EQ(root.name, c.element) << c.xml;
        EXPECT_EQ(root.attributes.GetKey(0), TBTestString(c.attribute)) << c.xml;
        TBXmlDom again;
        ASSERT_EQ(ParseText(XmlText(root, TBXmlParser::kLayoutCompact), again), 0u) << c.xml;
        EXPECT_TRUE(TBTestSameTree(root, again)) << c.xml;
    }
}

TEST(TBXmlParser, OneTextCallbackPerRun)
{
    Recorder r;
    ASSERT_EQ(Record("<a>x&amp;y<![CDATA[<z>]]>&#65;&lt;<b/>tail</a>", r), 0u);
    EXPECT_EQ(r.log, "start a\ntext [x&y<z>A<]\nstart b\nend b\ntext [tail]\nend a\n");
}

TEST(TBXmlParser, EscapedTwoDigitReferenceIsDecodedAgain)
{
    TBXmlDom root;
    ASSERT_EQ(ParseText("<a v='&amp;#66;&amp;'>&amp;#65;&amp;#6;x&amp;#</a>", root), 0u);
    // Five units exactly: "&#6;x" is left alone.
    EXPECT_EQ(root.text, TBTestString("A&#6;x&#"));
    // libxml2 hands an escaped ampersand in an attribute over as "&#38;": the same step makes
    // it "&" again, and the value goes no further.
    EXPECT_EQ(root.attributes.Get(TBTestString("v")), TBTestString("&#66;&"));
}

// Texts that mix long ASCII runs, two-, three- and four-byte sequences and escaped two-digit
// references, with the reference's units next to and inside the sequences.
TEST(TBXmlParser, TextDecodingAcrossRunsSequencesAndReferences)
{
    struct Case
    {
        char const* xml;  // the element's content
        char const* text; // the text it gives, as UTF-8
    } const cases[] = {
        {"plain ASCII text longer than a word", "plain ASCII text longer than a word"},
        {"caf\xC3\xA9 &amp;#65; and more", "caf\xC3\xA9 A and more"},
        {"\xC3\xA9&amp;#66;", "\xC3\xA9"
                              "B"},
        // A sequence inside the five units still counts as one unit (no digit: 0).
        {"&amp;#6\xC3\xA9;x", "<x"},
        {"x&amp;#\xE2\x82\xAC;", "x&#\xE2\x82\xAC;"},
        {"\xF0\x9F\x98\x80&amp;#69;", "\xF0\x9F\x98\x80"
                                      "E"},
        {"abcdefgh&amp;#66", "abcdefgh&#66"},
        {"abcdefghijklmnop\xC3\xA9qrstuvwxyz\xE2\x82\xAC&amp;#67;0123456789",
         "abcdefghijklmnop\xC3\xA9qrstuvwxyz\xE2\x82\xAC"
         "C0123456789"},
        {"&amp;&amp;#68;&amp;", "&D&"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.xml);
        TBXmlDom root;
        ASSERT_EQ(ParseText(std::string("<a v='") + c.xml + "'>" + c.xml + "</a>", root), 0u);
        EXPECT_EQ(root.text, TBTestString(c.text));
        Recorder r;
        ASSERT_EQ(Record(std::string("<a>") + c.xml + "</a>", r), 0u);
        EXPECT_EQ(r.log, "start a\ntext [" + std::string(c.text) + "]\nend a\n");
    }
}

// The second step may decode a unit 0, which ends the run's text there; a run that gives no
// unit at all, the first of a document or after others, adds nothing and breaks nothing.
TEST(TBXmlParser, ARunThatDecodesToAZeroUnitAddsOnlyWhatComesBeforeIt)
{
    struct Case
    {
        char const* xml;
        char const* text;  // the root's text
        char const* child; // the text of its child b, when it has one
    } const cases[] = {
        {"<a>&amp;#00;</a>", "", nullptr},
        {"<a>&amp;#00;<b>x</b></a>", "", "x"},
        {"<a><b>&amp;#00;</b>&amp;#00;</a>", "", ""},
        {"<a>&amp;#00;tail<b>&amp;#00;</b>y</a>", "y", ""},
        {"<a>x&amp;#00;z<b>b&amp;#00;</b></a>", "x", "b"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.xml);
        TBXmlDom root;
        ASSERT_EQ(ParseText(c.xml, root), 0u);
        EXPECT_EQ(root.name, TBTestString("a"));
        EXPECT_EQ(root.text, TBTestString(c.text));
        ASSERT_EQ(root.children.GetCount(), c.child != nullptr ? 1 : 0);
        if (c.child != nullptr)
        {
            EXPECT_EQ(root.children[0].text, TBTestString(c.child));
        }
    }
}

TEST(TBXmlParser, AttributesKeepDocumentOrder)
{
    TBXmlDom root;
    ASSERT_EQ(ParseText("<a z='1' b='2' m='3' a='4' y='5' c='6' x='7' d='8' w='9'/>", root), 0u);
    char const* names[] = {"z", "b", "m", "a", "y", "c", "x", "d", "w"};
    ASSERT_EQ(root.attributes.GetCount(), 9);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(root.attributes.GetKey(i), TBTestString(names[i])) << i;
}

TEST(TBXmlParser, NamesAreSharedAndCut)
{
    TBXmlDom root;
    std::string longName(1500, 'n');
    ASSERT_EQ(ParseText("<r><item k='1'/><item k='2'/><" + longName + "/></r>", root), 0u);
    ASSERT_EQ(root.children.GetCount(), 3);
    // Equal names share one string block.
    EXPECT_EQ(root.children[0].name.GetChars(), root.children[1].name.GetChars());
    EXPECT_EQ(root.children[0].attributes.GetKey(0).GetChars(),
              root.children[1].attributes.GetKey(0).GetChars());
    EXPECT_EQ(root.children[2].name.GetLength(), TBXmlParser::kMaxNameLength);
}

// Names come back many times in a document, among many other names: each start, attribute and
// end reports them the same way every time, also an element's name while hundreds of new
// attribute names are met, and names just below, at and above the length kept converted.
TEST(TBXmlParser, NamesMetAgainReportTheSameUnits)
{
    struct Name
    {
        std::string xml;
        std::string reported; // at starts and in attributes; ends report xml (both cut to the limit)
    };
    std::vector<Name> names;
    for (int i = 0; i < 120; i++)
    {
        std::string const base = (i % 3 == 2 ? "\xC3\xA9" : "n") + std::to_string(i);
        names.push_back(i % 2 == 0 ? Name{base, base} : Name{"p" + std::to_string(i) + ":" + base, base});
    }
    for (size_t length : {46, 47, 48, 49, 50})
        names.push_back(
            Name{std::string(length, char('a' + length % 26)), std::string(length, char('a' + length % 26))});
    std::string const longName(1100, 'L');
    names.push_back(Name{longName, longName.substr(0, size_t(TBXmlParser::kMaxNameLength))});

    std::string xml = "<r>";
    std::string expected = "start r\n";
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < names.size(); i++)
        {
            Name const& n = names[i];
            Name const& other = names[(i * 7 + 3) % names.size()];
            bool const same = other.reported == n.reported;
            xml += "<" + n.xml + " " + n.xml + "='1'" + (same ? "" : " " + other.xml + "='2'") + ">t</" +
                   n.xml + ">";
            expected += "start " + n.reported + "\nattr " + n.reported + " " + n.reported + "=1\n";
            if (!same)
                expected += "attr " + n.reported + " " + other.reported + "=2\n";
            expected += "text [t]\nend " + n.xml.substr(0, size_t(TBXmlParser::kMaxNameLength)) + "\n";
        }
    // One element, then its attributes: all names not met before.
    xml += "<" + names[0].xml;
    expected += "start " + names[0].reported + "\n";
    for (int i = 0; i < 300; i++)
    {
        xml += " x" + std::to_string(i) + "='" + std::to_string(i) + "'";
        expected += "attr " + names[0].reported + " x" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    xml += "/></r>";
    expected += "end " + names[0].xml + "\nend r\n";

    Recorder r;
    ASSERT_EQ(Record(xml, r), 0u);
    EXPECT_EQ(r.log, expected);
}

TEST(TBXmlParser, EncodingsBecomeUnits)
{
    TBXmlDom root;
    // UTF-8 with two-, three- and four-byte characters; the last is a surrogate pair.
    ASSERT_EQ(ParseText("<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>", root), 0u);
    char16_t const expected[] = {0x00E9, 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(root.text, expected);

    ASSERT_EQ(ParseText("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", root), 0u);
    EXPECT_EQ(root.text, TBTestString("\xC3\xA9"));

    std::string utf16le("\xFF\xFE<\0a\0/\0>\0", 10);
    ASSERT_EQ(ParseText(utf16le, root), 0u);
    EXPECT_EQ(root.name, u"a");
}

struct MalformedCase
{
    char const* what;
    std::string xml;
    int line; // 0: not checked
};

TEST(TBXmlParser, MalformedDocumentsFailWithARecord)
{
    std::string deep;
    for (int i = 0; i < 100000; i++)
        deep += "<d>";
    for (int i = 0; i < 100000; i++)
        deep += "</d>";
    MalformedCase const cases[] = {
        {"empty", "", 1},
        {"blank", "  \n ", 0},
        {"unclosed tag", "<a>\n<b>\n</a>", 3},
        {"truncated", "<a><b>text", 0},
        {"truncated in a tag", "<a><b att='1", 0},
        {"undeclared entity", "<a>&nbsp;</a>", 1},
        {"bad character reference", "<a>&#xZZ;</a>", 1},
        {"bare ampersand", "<a>fish & chips</a>", 1},
        {"not UTF-8 as declared", "<?xml version='1.0' encoding='UTF-8'?>\n<a>caf\xE9</a>", 2},
        {"unknown encoding", "<?xml version='1.0' encoding='no-such-set'?><a/>", 0},
        {"second root", "<a/><b/>", 1},
        {"duplicate attribute", "<a x='1' x='2'/>", 1},
        {"text before the root", "junk<a/>", 1},
        {"control character", std::string("<a>\x01</a>"), 1},
        {"100,000 levels deep", deep, 0},
    };
    for (MalformedCase const& c : cases)
    {
        TBXmlDom root;
        root.name = u"stale";
        EXPECT_EQ(ParseText(c.xml, root), 1u) << c.what;
        EXPECT_EQ(TBTestFirstErrorId(), "ParseSAX.Malformed") << c.what;
        EXPECT_FALSE(ErrorArg(0).IsEmpty()) << c.what;
        if (c.line != 0)
        {
            EXPECT_EQ(ErrorArg(1).ToInt(), c.line) << c.what << ": " << TBTestUTF8(ErrorArg(0));
        }
        // Never a partial tree.
        EXPECT_TRUE(root.name.IsEmpty()) << c.what;
        EXPECT_EQ(root.children.GetCount(), 0) << c.what;
    }
}

TEST(TBXmlParser, ErrorCarriesPosition)
{
    TBXmlDom root;
    ASSERT_EQ(ParseText("<a>\n  <b></c>\n</a>", root), 1u);
    EXPECT_EQ(ErrorArg(1), u"2");
    EXPECT_GT(ErrorArg(2).ToInt(), 1);
    EXPECT_NE(TBTestUTF8(ErrorArg(0)).find("mismatch"), std::string::npos) << TBTestUTF8(ErrorArg(0));
}

TEST(TBXmlParser, EntityExpansionIsBounded)
{
    std::string laughs = "<?xml version='1.0'?>\n<!DOCTYPE lolz [\n<!ENTITY lol 'lol'>\n";
    laughs += "<!ENTITY lol1 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>\n";
    for (int i = 2; i <= 9; i++)
    {
        std::string prev = "&lol" + std::to_string(i - 1) + ";";
        laughs += "<!ENTITY lol" + std::to_string(i) + " '";
        for (int j = 0; j < 10; j++)
            laughs += prev;
        laughs += "'>\n";
    }
    laughs += "]>\n<lolz>&lol9;</lolz>";
    TBXmlDom root;
    EXPECT_EQ(ParseText(laughs, root), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "ParseSAX.Malformed");
    EXPECT_TRUE(root.text.IsEmpty());

    // Attribute values too.
    std::string inAttribute = laughs.substr(0, laughs.rfind("<lolz>")) + "<lolz a='&lol9;'/>";
    EXPECT_EQ(ParseText(inAttribute, root), 1u);
}

TEST(TBXmlParser, ExternalEntitiesAreNeverFetched)
{
    TBXmlDom root;
    EXPECT_EQ(ParseText("<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/hostname'>]><a>&x;</a>", root), 1u);
    EXPECT_TRUE(root.text.IsEmpty());
    // A DTD that is not read: its entities are unknown, and that is a failure, not a silent gap.
    EXPECT_EQ(ParseText("<!DOCTYPE a SYSTEM 'file:///etc/nothing.dtd'><a>x&y;</a>", root), 1u);
}

TEST(TBXmlParser, ModeratelyDeepDocumentParses)
{
    std::string xml;
    for (int i = 0; i < 200; i++)
        xml += "<d>";
    xml += "x";
    for (int i = 0; i < 200; i++)
        xml += "</d>";
    TBXmlDom root;
    ASSERT_EQ(ParseText(xml, root), 0u);
    TBXmlDom const* node = &root;
    int depth = 1;
    while (node->children.GetCount() == 1)
    {
        node = &node->children[0];
        depth++;
    }
    EXPECT_EQ(depth, 200);
    EXPECT_EQ(node->text, u"x");
}

TEST(TBXmlParser, VeryDeepDocumentFailsCleanly)
{
    // libxml2 stops at its nesting limit: a failure with a record, never a deep recursion.
    constexpr int depth = 100000;
    std::string xml;
    for (int i = 0; i < depth; i++)
        xml += "<d>";
    for (int i = 0; i < depth; i++)
        xml += "</d>";
    bool ran = TBTestRunOnSmallStack(
        [&]
        {
            TBXmlDom root;
            EXPECT_EQ(ParseText(xml, root), 1u);
            EXPECT_EQ(TBTestFirstErrorId(), "ParseSAX.Malformed");
            EXPECT_TRUE(root.name.IsEmpty());
            EXPECT_EQ(root.children.GetCount(), 0);
        });
    EXPECT_TRUE(ran);
}

TEST(TBXmlParser, UnreadableStreamFails)
{
    FailingStream stream(0);
    TBXmlDom root;
    root.name = u"stale";
    EXPECT_EQ(TBXmlParser::Parse(stream, root), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Read.DeviceError");
    EXPECT_TRUE(root.name.IsEmpty());
}

TEST(TBXmlParser, OversizedFileFailsBeforeItIsRead)
{
    // A sparse file past the 2 GiB that libxml2 takes: refused from its size, nothing read.
    TBTestTempDir dir;
    std::string path = dir.File("big.xml");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    int truncated = ftruncate(fileno(f), off_t(3) << 30);
    fclose(f);
    ASSERT_EQ(truncated, 0);
    TBStreamFile file;
    ASSERT_EQ(file.OpenRead(TBTestString(path.c_str())), 0u) << TBTestFirstErrorId();
    TBXmlDom root;
    EXPECT_EQ(TBXmlParser::Parse(file, root), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "ParseSAX.TooLarge");
    EXPECT_EQ(ErrorArg(0), TBTestString("3072 MiB"));
    u64 at = 1;
    EXPECT_EQ(file.GetPos64(at), 0u);
    EXPECT_EQ(at, 0u);
}

TEST(TBXmlParser, MemoryStreamIsReadFromItsPositionToItsEnd)
{
    TBStreamBufferMemory stream;
    ASSERT_EQ(stream.Write("xyz<a>t</a>", 11), 0u);
    ASSERT_EQ(stream.SetPos64(3), 0u);
    TBXmlDom root;
    ASSERT_EQ(TBXmlParser::Parse(stream, root), 0u) << TBTestFirstErrorId();
    EXPECT_EQ(root.name, u"a");
    EXPECT_EQ(root.text, u"t");
    u64 at = 0;
    EXPECT_EQ(stream.GetPos64(at), 0u);
    EXPECT_EQ(at, 11u);
    // At its end there is nothing left to read.
    EXPECT_EQ(TBXmlParser::Parse(stream, root), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "ParseSAX.Malformed");
    EXPECT_EQ(stream.GetSize64(), 11u);
}

TEST(TBXmlParser, NullUserReceivesNothing)
{
    TBStreamBufferMemory stream;
    ASSERT_EQ(stream.Write("<a/>", 4), 0u);
    ASSERT_EQ(stream.SetPos64(0), 0u);
    R<TBObject> nobody;
    EXPECT_EQ(TBXmlParser::ParseSAX(stream, nobody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0u);
}

TEST(TBXmlParser, WriteLayouts)
{
    TBXmlDom r;
    r.name = u"r";
    r.text = u" v ";
    r.children.Add().name = u"c1";
    r.children.Add().name = u"c2";
    EXPECT_EQ(XmlText(r, TBXmlParser::kLayoutIndented), "<r> v \n  <c1></c1>\n  <c2></c2>\n</r>");
    EXPECT_EQ(XmlText(r, TBXmlParser::kLayoutCompact), "<r> v <c1></c1><c2></c2></r>");
    EXPECT_EQ(XmlText(r, TBXmlParser::kLayoutIndentedTrimmed), "<r>v\n  <c1></c1>\n  <c2></c2>\n</r>");
    EXPECT_EQ(XmlText(r, TBXmlParser::kLayoutCompact, true),
              "<?xml version='1.0' encoding='UTF-8'?>\n<r> v <c1></c1><c2></c2></r>");

    TBXmlDom nested;
    nested.name = u"a";
    nested.children.Add().children.Add().name = u"c";
    nested.children[0].name = u"b";
    EXPECT_EQ(XmlText(nested, TBXmlParser::kLayoutIndented), "<a>\n  <b>\n    <c></c>\n  </b>\n</a>");
}

TEST(TBXmlParser, WriteEscapes)
{
    TBXmlDom e;
    e.name = u"e";
    e.attributes.Set(TBString(u"na<me"), TBTestString("it's \"<&>\""));
    e.text = TBTestString("a<b>&c'\"\xC3\xA9");
    EXPECT_EQ(XmlText(e, 0),
              "<e na<me='it&apos;s &quot;&lt;&amp;&gt;&quot;'>a&lt;b&gt;&amp;c&apos;&quot;\xC3\xA9</e>");
}

TEST(TBXmlParser, ControlCharactersWriteBackReadable)
{
    // Every unit below 32 in a text and an attribute value: tab, line feed and carriage return
    // are XML characters; the others take the escaped two-digit form, never a byte that makes
    // the document unreadable.
    TBString all;
    for (char16_t u = 1; u < 32; u++)
        all += u;
    TBXmlDom e;
    e.name = u"e";
    e.attributes.Set(TBString(u"v"), TBString(u"a\x01"
                                              u"b"));
    e.text = TBString(u"x") + all + u"y";
    std::string written = XmlText(e, TBXmlParser::kLayoutCompact);
    EXPECT_NE(written.find("a&#38;#01;b"), std::string::npos) << written;
    EXPECT_NE(written.find("x&#38;#01;&#38;#02;"), std::string::npos) << written;
    EXPECT_NE(written.find("&#38;#08;\t\n&#38;#11;&#38;#12;\r&#38;#14;"), std::string::npos) << written;
    TBXmlDom back;
    ASSERT_EQ(ParseText(written, back), 0u) << written;
    // In attribute values the parser hands the ampersand on as "&#38;", so the character reads
    // back in its written form, which then stays as it is.
    EXPECT_EQ(back.attributes.Get(TBString(u"v")), TBString(u"a&#01;b"));
    // The parser reads a carriage return as a line end, as XML asks.
    TBString expected = e.text;
    expected.Replace(u'\r', u'\n');
    EXPECT_EQ(back.text, expected);

    // With dropping asked for, every unit below 32 goes.
    TBStreamBufferMemory out;
    TBXmlStreamWriter writer(out);
    writer.Encode(TBString(u"a") + all + u"b", 1);
    ASSERT_EQ(writer.Flush(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(out.GetData()), size_t(out.GetSize64())), "ab");
}

TEST(TBXmlParser, WriteReportsAFailingStream)
{
    TBXmlDom root;
    root.name = u"r";
    for (int i = 0; i < 2000; i++)
        root.children.Add().name = u"child";
    FailingStream full(100);
    EXPECT_EQ(TBXmlParser::Write(root, full, 1, true), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Write.DiskFull");
    FailingStream roomy(1u << 30);
    EXPECT_EQ(TBXmlParser::Write(root, roomy, 1, true), 0u);
}

TEST(TBXmlParser, RoundTrip)
{
    std::string const documents[] = {
        "<a x='1' y='&lt;&amp;&gt;&apos;&quot;'><b>text</b>tail<c/><d e='f'>\xC3\xA9\xE2\x82\xAC</d></a>",
        "<?xml version='1.0'?>\n<settings>\n  <String Name='a'>one &amp; two</String>\n"
        "  <Integer Name='b'>3</Integer>\n</settings>",
        "<r>\xF0\x9F\x98\x80<![CDATA[ <not> a tag ]]></r>",
    };
    for (std::string const& xml : documents)
    {
        TBXmlDom first, second;
        ASSERT_EQ(ParseText(xml, first), 0u) << xml;
        std::string written = XmlText(first, TBXmlParser::kLayoutCompact);
        ASSERT_EQ(ParseText(written, second), 0u) << written;
        EXPECT_TRUE(TBTestSameTree(first, second)) << written;
        EXPECT_EQ(XmlText(second, TBXmlParser::kLayoutCompact), written);
    }
}

TEST(TBXmlParser, WriteDeepTreeWithoutRecursion)
{
    constexpr int depth = 30000;
    ASSERT_TRUE(TBTestRunOnSmallStack(
        [&]
        {
            TBXmlDom root;
            TBXmlDom* node = &root;
            node->name = u"d";
            for (int i = 1; i < depth; i++)
            {
                node = &node->children.Add();
                node->name = u"d";
            }
            std::string written = XmlText(root, TBXmlParser::kLayoutCompact);
            EXPECT_EQ(written.size(), size_t(depth) * 7);
            EXPECT_EQ(written.substr(0, 6), "<d><d>");
            EXPECT_EQ(written.substr(written.size() - 8), "</d></d>");
        }));
}
