/*
 * Pins down the binary XML format byte by byte, in both directions. Helpers compose files by hand
 * from byte lists; these, and files written by StreamBin, are read by UnstreamBin into a tree or
 * by UnstreamBinSAX into callbacks. After the header a node is its name, its text, a line number
 * if the flags ask for it, the counted attributes and the counted children, which have the same
 * form. Strings enter a table at first use and are numbered from 1, so the bytes of a node depend
 * on the nodes before it.
 */
#include "TBXmlParser.h"

#include "TBError.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBXmlDom.h"

#include "TBStreamTestSupport.h"
#include "TBTestSmallStack.h"
#include "TBTestString.h"
#include "TBXmlTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace
{
// Takes ints so that values such as 0xFF can stand in braces without a narrowing error where char
// is signed; each is cut to one byte.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

std::string const kMagic = Bytes({0x13, 0x17, 0x19, 0x23});
// Constants in one file are initialized in order of definition, so kMagic has to stay above those
// built from it.
std::string const kVersion1 = kMagic + Bytes({1, 0, 0, 0});
// Version 2 adds a 32-bit flags field, here 1, which makes the header 12 bytes instead of 8.
std::string const kVersion2 = kMagic + Bytes({2, 0, 0, 0, 1, 0, 0, 0});
// A 32-bit zero, used for a count of no attributes or no children and for flags of 0.
std::string const kNoCount = Bytes({0, 0, 0, 0});

// Lowest byte first: 0x259 gives 59 02 00 00.
std::string Le32(u32 v)
{
    return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

std::string StreamBin(TBXmlDom const& root, unsigned int flags)
{
    TBStreamBufferMemory stream;
    EXPECT_EQ(TBXmlParser::StreamBin(root, stream, flags), 0u) << TBTestErrorId();
    return TBTestBytes(stream);
}

u32 UnstreamBin(std::string const& bytes, TBXmlDom& root)
{
    TBStreamBufferConst stream(reinterpret_cast<u8 const*>(bytes.data()), u32(bytes.size()));
    return TBXmlParser::UnstreamBin(stream, root);
}

TBXmlDom Node(char16_t const* name, char16_t const* text = u"")
{
    TBXmlDom node;
    node.name = name;
    node.text = text;
    return node;
}

// A tree with shared and empty strings, both string forms, attributes and nesting.
TBXmlDom SampleTree()
{
    TBXmlDom root = Node(u"doc", u"  lead ");
    root.line = 3;
    root.attributes.Set(u"id", u"r1");
    root.attributes.Set(u"empty", u"");
    TBXmlDom& item = root.children.Add();
    // The assignment replaces the whole node, so line, attributes and children are set after it.
    item = Node(u"item", u"caf\u00e9 \u20ac \u65e5\u672c");
    item.line = 4;
    // "doc", "id" and "item" each come up twice, partly in other roles, which makes the writer
    // refer to its string table across names, texts and attributes.
    item.attributes.Set(u"id", u"doc");
    item.children.Add() = Node(u"item", u"id");
    item.children[0].line = 5;
    root.children.Add() = Node(u"tail");
    root.children[1].line = 9;
    return root;
}

// Reads a file through UnstreamBinSAX with itself as the user object, whose inherited callbacks
// write the log.
class BinaryRecorder : public TBTestXmlRecorder
{
public:
    u32 Read(TBStream& stream)
    {
        R<TBObject> user(this);
        return TBXmlParser::UnstreamBinSAX(stream, user, Start(), Attribute(), Text(), End(), nullptr,
                                           Position());
    }
    u32 Read(std::string const& bytes)
    {
        TBStreamBufferConst stream(reinterpret_cast<u8 const*>(bytes.data()), u32(bytes.size()));
        return Read(stream);
    }
};

// Counts the SAX callbacks, for files of millions of elements where a log of them would cost
// far more than the reading.
class XmlBinCounter : public TBObject
{
public:
    void OnStart(TBXmlString const&) { starts++; }
    void OnAttribute(TBXmlString const&, TBXmlString const&, TBXmlString const&) { attributes++; }
    void OnText(TBXmlString const&) { texts++; }
    void OnEnd(TBXmlString const&) { ends++; }
    void OnPosition(u32, u32) { positions++; }

    u32 Read(std::string const& bytes)
    {
        TBStreamBufferConst stream(reinterpret_cast<u8 const*>(bytes.data()), u32(bytes.size()));
        R<TBObject> user(this);
        // The casts turn members of this class into members of TBObject; they may be called only
        // on an object that really is an XmlBinCounter, which holds because user refers to this.
        return TBXmlParser::UnstreamBinSAX(
            stream, user, static_cast<TBXmlParser::StartElementCallback>(&XmlBinCounter::OnStart),
            static_cast<TBXmlParser::AttributeCallback>(&XmlBinCounter::OnAttribute),
            static_cast<TBXmlParser::TextCallback>(&XmlBinCounter::OnText),
            static_cast<TBXmlParser::EndElementCallback>(&XmlBinCounter::OnEnd), nullptr,
            static_cast<TBXmlParser::PositionCallback>(&XmlBinCounter::OnPosition));
    }

    size_t starts = 0;
    size_t attributes = 0;
    size_t texts = 0;
    size_t ends = 0;
    size_t positions = 0;
};

// A chain of depth elements named "d", the innermost with the text "x", written by hand so
// that the test does not depend on the writer.
std::string DeepFile(int depth)
{
    std::string out = kVersion1;
    // The root enters "d" in the table as 1 and the empty string as 2, and the later elements
    // refer to them by these numbers. Its child count is fixed at 1, so depth has to be at least
    // 2.
    out += Bytes({0, 3, 'd', 0, 0}) + kNoCount + Le32(1);
    for (int i = 1; i < depth; i++)
    {
        bool last = i == depth - 1;
        out += Bytes({1});
        // The innermost text is a new string: marker 0, then 1 * 2 + 1 = 3 for one unit stored in
        // one byte.
        out += last ? Bytes({0, 3, 'x'}) : Bytes({2});
        out += kNoCount + Le32(last ? 0 : 1);
    }
    return out;
}
} // namespace

TEST(TBXmlParserBinary, BytesOfTheSmallestFile)
{
    // The empty text is the second new string; no line field in version 1.
    std::string expected = kVersion1 + Bytes({0, 3, 'a', 0, 0}) + kNoCount + kNoCount;
    // 8 header bytes, 3 for "a", 2 for the empty text and 4 for each of the two counts.
    ASSERT_EQ(expected.size(), 21u);
    EXPECT_EQ(StreamBin(Node(u"a"), 0), expected);

    // A repeated string is its table number: one byte.
    TBXmlDom twice = Node(u"a");
    // The child is ten bytes: 1 and 2 for its strings, then two zero counts.
    twice.children.Add() = Node(u"a");
    EXPECT_EQ(StreamBin(twice, 0), kVersion1 + Bytes({0, 3, 'a', 0, 0}) + kNoCount + Le32(1) + Bytes({1, 2}) +
                                       kNoCount + kNoCount);

    // Version 2 carries the flags and each node's line.
    TBXmlDom lined = Node(u"a");
    lined.line = 7;
    EXPECT_EQ(StreamBin(lined, 1), kVersion2 + Bytes({0, 3, 'a', 0, 0}) + Le32(7) + kNoCount + kNoCount);
    // Flags are stored as given: a set top bit alone also makes a version 2 file.
    EXPECT_EQ(StreamBin(lined, 0x80000000u).substr(4, 8), Bytes({2, 0, 0, 0, 0, 0, 0, 0x80}));
}

// A new string is the marker 0, a length field and the units. The field holds twice the unit
// count, plus 1 if each unit takes one byte: three narrow units give 7, two wide ones 4. Values up
// to 254 take one byte; above that comes 0xFF and the value in three bytes, so 300 narrow units
// give 601 = 0x259, written FF 59 02 00.
TEST(TBXmlParserBinary, StringForms)
{
    auto repeat = [](int n, char16_t unit, char16_t first)
    {
        std::u16string units(size_t(n), unit);
        // n must be at least 1. Replacing just the first unit is enough to make the whole string
        // wide.
        units[0] = first;
        return TBString(units.c_str());
    };
    struct Case
    {
        char const* what;
        TBString text;
        bool narrow;
        std::string length;
    };
    Case const cases[] = {
        {"latin-1 units take one byte each", u"\u00e9t\u00e9", true, Bytes({7})},
        {"a unit above 255 makes every unit two bytes", u"\u0100x", false, Bytes({4})},
        {"253 is a one-byte length", repeat(126, u'q', u'q'), true, Bytes({253})},
        {"254 is a one-byte length", repeat(127, u'q', u'\u0100'), false, Bytes({254})},
        {"255 takes the long form", repeat(127, u'q', u'q'), true, Bytes({0xFF, 0xFF, 0x00, 0x00})},
        {"256", repeat(128, u'q', u'\u0100'), false, Bytes({0xFF, 0x00, 0x01, 0x00})},
        {"300 one-byte units", repeat(300, u'z', u'z'), true, Bytes({0xFF, 0x59, 0x02, 0x00})},
        {"300 units, one above 255", repeat(300, u'z', u'\uFF01'), false, Bytes({0xFF, 0x58, 0x02, 0x00})},
    };
    for (Case const& c : cases)
    {
        std::string expected = Bytes({0}) + c.length;
        for (int i = 0; i < c.text.GetLength(); i++)
        {
            char16_t unit = c.text.GetChars()[i];
            expected += c.narrow ? Bytes({unit}) : Bytes({unit & 0xFF, unit >> 8});
        }
        TBXmlDom root = Node(u"r");
        root.text = c.text;
        std::string bytes = StreamBin(root, 0);
        // The name "r" comes first in the node, so the text under test starts right after these
        // bytes.
        std::string head = kVersion1 + Bytes({0, 3, 'r'});
        ASSERT_EQ(bytes.substr(0, head.size()), head) << c.what;
        EXPECT_EQ(bytes.substr(head.size(), expected.size()), expected) << c.what;
        TBXmlDom back;
        ASSERT_EQ(UnstreamBin(bytes, back), 0u) << c.what << " " << TBTestErrorId();
        EXPECT_EQ(back.text, c.text) << c.what;
    }
}

TEST(TBXmlParserBinary, RoundTripsBothVersions)
{
    TBXmlDom source = SampleTree();
    for (unsigned int flags : {0u, 1u})
    {
        TBXmlDom back;
        ASSERT_EQ(UnstreamBin(StreamBin(source, flags), back), 0u) << TBTestErrorId();
        // The last argument is true only with flags 1, the case in which lines are stored.
        EXPECT_TRUE(TBTestSameTree(source, back, flags != 0)) << flags;
        // Attribute order is kept; version 1 has no lines.
        EXPECT_EQ(back.attributes.GetKey(1), u"empty");
        EXPECT_EQ(back.children[0].children[0].line, flags ? 5u : 0u);
        EXPECT_EQ(back.column, 0u);
    }
}

TEST(TBXmlParserBinary, ListsHoldExactlyWhatTheyNeed)
{
    TBXmlDom root = Node(u"r");
    for (int i = 0; i < 40; i++)
    {
        TBXmlDom& child = root.children.Add();
        child = Node(u"e", u"t");
        child.attributes.Set(u"k", TBString::FromInt(i));
        child.children.Add() = Node(u"c");
    }
    TBXmlDom back;
    ASSERT_EQ(UnstreamBin(StreamBin(root, 0), back), 0u) << TBTestErrorId();
    ASSERT_TRUE(TBTestSameTree(root, back));
    // The root's children keep the storage they were gathered in, never twice what they need.
    EXPECT_LT(back.children.GetCapacity(), 2 * 41);
    EXPECT_EQ(back.attributes.GetEntries().GetCapacity(), 0);
    for (i32 i = 0; i < back.children.GetCount(); i++)
    {
        // A single child or attribute gives a capacity of 2, while a list without entries holds no
        // storage.
        EXPECT_EQ(back.children[i].children.GetCapacity(), 2);
        EXPECT_EQ(back.children[i].attributes.GetEntries().GetCapacity(), 2);
        EXPECT_EQ(back.children[i].children[0].children.GetCapacity(), 0);
    }
}

TEST(TBXmlParserBinary, HeaderChecks)
{
    TBXmlDom root;
    std::string body = Bytes({0, 3, 'a', 0, 0}) + kNoCount + kNoCount;

    // Read lowest byte first, the changed number is 0x24191713 = 605624083; the record names it
    // before the expected 0x23191713 = 588846867.
    EXPECT_EQ(UnstreamBin(Bytes({0x13, 0x17, 0x19, 0x24}) + Le32(1) + body, root), 1u);
    EXPECT_EQ(TBTestErrorId(), "UnstreamBin.BadMagic");
    EXPECT_EQ(TBTestErrorArg(0), "605624083");
    EXPECT_EQ(TBTestErrorArg(1), "588846867");

    // The record gives the version found and then the highest one that is read.
    EXPECT_EQ(UnstreamBin(kMagic + Le32(3) + Le32(1) + body, root), 1u);
    EXPECT_EQ(TBTestErrorId(), "UnstreamBin.UnsupportedVersion");
    EXPECT_EQ(TBTestErrorArg(0), "3");
    EXPECT_EQ(TBTestErrorArg(1), "2");

    // Versions below 2, negative ones too, are version 1: no flags, no lines.
    for (u32 version : {0u, 1u, 0xFFFFFFFFu})
    {
        TBXmlDom one;
        // 0xFFFFFFFF counts as -1, hence below 2.
        ASSERT_EQ(UnstreamBin(kMagic + Le32(version) + body, one), 0u) << version << " " << TBTestErrorId();
        EXPECT_EQ(one.name, u"a");
    }
    // Version 2 with flags 0 has no line fields either.
    TBXmlDom two;
    ASSERT_EQ(UnstreamBin(kMagic + Le32(2) + kNoCount + body, two), 0u) << TBTestErrorId();
    EXPECT_EQ(two.name, u"a");

    // Nothing at all, part of the magic, a missing version, and flags cut after two of their four
    // bytes.
    for (std::string const& shortHeader :
         {std::string(), kMagic.substr(0, 3), kMagic, kVersion2.substr(0, 10)})
    {
        EXPECT_EQ(UnstreamBin(shortHeader, root), 1u);
        EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
    }
}

TEST(TBXmlParserBinary, EveryTruncationFailsCleanly)
{
    for (unsigned int flags : {0u, 1u})
    {
        std::string bytes = StreamBin(SampleTree(), flags);
        // n stops one short of the full size, so each proper prefix is tried, the empty one
        // included; none may pass as a smaller tree.
        for (size_t n = 0; n < bytes.size(); n++)
        {
            TBXmlDom root;
            ASSERT_EQ(UnstreamBin(bytes.substr(0, n), root), 1u) << n;
            ASSERT_EQ(TBTestErrorId(), "Read.OutOfBound") << n;
        }
    }
    // What was read before the end stays in the tree.
    std::string bytes = StreamBin(SampleTree(), 0);
    TBXmlDom root;
    // The last four bytes are the child count of "tail". Three of them are missing, so "tail"
    // itself is already in the tree when the read fails.
    ASSERT_EQ(UnstreamBin(bytes.substr(0, bytes.size() - 3), root), 1u);
    EXPECT_EQ(root.name, u"doc");
    EXPECT_EQ(root.attributes.GetValue(0), u"r1");
    ASSERT_EQ(root.children.GetCount(), 2);
    EXPECT_EQ(root.children[0].children[0].text, u"id");
}

TEST(TBXmlParserBinary, HostileCountsAndIndexesFail)
{
    struct Case
    {
        char const* what;
        std::string bytes;
        char const* id;
    };
    // After head the table holds "a" as 1 and the empty string as 2, so 3 is the first bad index.
    std::string head = kVersion1 + Bytes({0, 3, 'a', 0, 0});
    // A count is believed only as far as the data goes: the file announcing 0xFFFFFFFF attributes
    // has two, then ends, and has to fail on the missing bytes. In the long forms, FF 00 00 01 is
    // index 65536, and FF 01 40 00 is 0x4001, twice 8192 units plus 1, with 5000 of them present.
    Case const cases[] = {
        {"index before any string", kVersion1 + Bytes({1}), "UnstreamBin.BadStringIndex"},
        {"index one past the table", head + kNoCount + Le32(1) + Bytes({3}), "UnstreamBin.BadStringIndex"},
        {"index in the long form", head + Le32(1) + Bytes({1, 0xFF, 0x00, 0x00, 0x01}),
         "UnstreamBin.BadStringIndex"},
        {"four billion attributes", head + Le32(0xFFFFFFFF) + Bytes({1, 2, 1, 1}), "Read.OutOfBound"},
        {"four billion children", head + kNoCount + Le32(0xFFFFFFFF) + Bytes({1, 2}) + kNoCount + kNoCount,
         "Read.OutOfBound"},
        {"the longest one-byte string, three units present",
         kVersion1 + Bytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}), "Read.OutOfBound"},
        {"the longest two-byte string, one unit present",
         kVersion1 + Bytes({0, 0xFF, 0xFE, 0xFF, 0xFF, 'a', 0}), "Read.OutOfBound"},
        {"a long string cut after its first piece",
         kVersion1 + Bytes({0, 0xFF, 0x01, 0x40, 0x00}) + std::string(5000, 'w'), "Read.OutOfBound"},
    };
    for (Case const& c : cases)
    {
        TBXmlDom root;
        // The tree reader and the SAX reader get the same bytes and must agree on the error.
        EXPECT_EQ(UnstreamBin(c.bytes, root), 1u) << c.what;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.what;
        BinaryRecorder recorder;
        EXPECT_EQ(recorder.Read(c.bytes), 1u) << c.what;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.what;
    }
    TBXmlDom root;
    ASSERT_EQ(UnstreamBin(head + kNoCount + Le32(1) + Bytes({3}), root), 1u);
    EXPECT_EQ(TBTestErrorArg(0), "3");
    EXPECT_EQ(TBTestErrorArg(1), "2");
}

TEST(TBXmlParserBinary, LongStringsArriveInPieces)
{
    // Long enough for the growing read, delivered a few bytes per read.
    TBString text;
    char16_t* at = text.GetBuffer(20000);
    for (int i = 0; i < 20000; i++)
        at[i] = char16_t(u'\u0400' + i % 200);
    TBXmlDom root = Node(u"r");
    root.text = text;
    root.attributes.Set(u"v", TBString(std::u16string(9000, u'v').c_str()));
    // Seven bytes per read is odd, so two-byte units are split between reads; the text is wide
    // because its units lie between U+0400 and U+04C7.
    TBTestPieceStream stream(StreamBin(root, 0), 7);
    TBXmlDom back;
    ASSERT_EQ(TBXmlParser::UnstreamBin(stream, back), 0u) << TBTestErrorId();
    EXPECT_TRUE(TBTestSameTree(root, back));
}

TEST(TBXmlParserBinary, LengthLimitOfTheWriter)
{
    // 2^23 - 1 one-byte units is the longest string the format holds; one more does not fit.
    int const longest = (1 << 23) - 1;
    TBXmlDom root = Node(u"r");
    char16_t* at = root.text.GetBuffer(longest);
    for (int i = 0; i < longest; i++)
        at[i] = u'k';
    std::string bytes = StreamBin(root, 0);
    // Skips the three bytes of the name, then expects the marker 0 and the long form. Its 24-bit
    // field is full: 2 * 8388607 + 1 = 16777215 = 0xFFFFFF.
    EXPECT_EQ(bytes.substr(kVersion1.size() + 3, 5), Bytes({0, 0xFF, 0xFF, 0xFF, 0xFF}));
    TBXmlDom back;
    ASSERT_EQ(UnstreamBin(bytes, back), 0u) << TBTestErrorId();
    EXPECT_EQ(back.text.GetLength(), longest);
    EXPECT_TRUE(back.text == root.text);

    // One unit more gives 16777217 narrow or 16777216 wide, both above the limit named in the
    // record.
    for (char16_t unit : {u'k', u'\u0100'})
    {
        TBXmlDom big = Node(u"r");
        char16_t* units = big.text.GetBuffer(longest + 1);
        for (int i = 0; i <= longest; i++)
            units[i] = unit;
        TBStreamBufferMemory stream;
        EXPECT_EQ(TBXmlParser::StreamBin(big, stream, 0), 1u);
        EXPECT_EQ(TBTestErrorId(), "StreamBin.TooLarge");
        EXPECT_EQ(TBTestErrorArg(1), "16777215");
    }
}

TEST(TBXmlParserBinary, WriteReportsAFailingStream)
{
    // Three writes of the gathered bytes: any of them may fail.
    TBXmlDom root = SampleTree();
    root.children[1].text = TBString(std::u16string(20000, u'w').c_str());
    // Each position has to give the stream's own error, so no write result may be dropped.
    for (int failAt : {1, 2, 3})
    {
        TBTestFailingWriter stream(failAt);
        EXPECT_EQ(TBXmlParser::StreamBin(root, stream, 1), 1u);
        EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
    }
}

TEST(TBXmlParserBinary, DeepNestingNeedsNoCallStack)
{
    // The deepest file the form allows reads, writes back and is released on a small stack
    // (a level of recursion per element would not fit); one level more fails with a record,
    // in the reader (tree and SAX alike) and in the writer.
    int const depth = int(TBXmlParser::kMaxBinDepth);
    std::string bytes = DeepFile(depth);
    bool ran = TBTestRunOnSmallStack(
        [&]
        {
            TBXmlDom root;
            ASSERT_EQ(UnstreamBin(bytes, root), 0u) << TBTestErrorId();
            TBXmlDom const* node = &root;
            int levels = 1;
            while (node->children.GetCount() == 1)
            {
                node = &node->children[0];
                levels++;
            }
            EXPECT_EQ(levels, depth);
            EXPECT_EQ(node->text, u"x");
            // The bytes can be equal because DeepFile numbers its strings in the order the writer
            // does.
            EXPECT_EQ(StreamBin(root, 0), bytes);

            BinaryRecorder recorder;
            ASSERT_EQ(recorder.Read(bytes), 0u) << TBTestErrorId();
            // Per element the log has "start d" and "end d" with their line ends, 8 + 6
            // characters; the single "text [x]" line adds 9.
            EXPECT_EQ(recorder.log.size(), size_t(depth) * (8 + 6) + 9);

            // A level more: the innermost element gets a child.
            const_cast<TBXmlDom*>(node)->children.Add().name = u"d";
            TBStreamBufferMemory written;
            EXPECT_EQ(TBXmlParser::StreamBin(root, written, 0), 1u);
            EXPECT_EQ(TBTestErrorId(), "StreamBin.TooDeep");
            EXPECT_EQ(TBTestErrorArg(0), std::to_string(depth));
            // The tree is released here, on the small stack too.
        },
        64 * 1024);
    EXPECT_TRUE(ran);

    // One level past the limit and a depth far beyond it must give the same record, with the limit
    // as its argument.
    for (int tooDeep : {depth + 1, 100000})
    {
        std::string deeper = DeepFile(tooDeep);
        TBXmlDom root;
        EXPECT_EQ(UnstreamBin(deeper, root), 1u);
        EXPECT_EQ(TBTestErrorId(), "UnstreamBin.TooDeep");
        EXPECT_EQ(TBTestErrorArg(0), std::to_string(depth));
        BinaryRecorder recorder;
        EXPECT_EQ(recorder.Read(deeper), 1u);
        EXPECT_EQ(TBTestErrorId(), "UnstreamBin.TooDeep");
    }
}

TEST(TBXmlParserBinary, ElementAndAttributeCountsAreBounded)
{
    // Each element costs a file 10 bytes and each attribute 2, far less than they take in a
    // tree: the counts are bounded so that a small file cannot take the memory of a huge one.
    u32 const elements = TBXmlParser::kMaxBinElements;
    u32 const attributes = TBXmlParser::kMaxBinAttributes;
    auto flat = [](u32 children)
    {
        // Refers to "r" as name and to the empty string as text: 2 + 4 + 4 = 10 bytes.
        std::string const child = Bytes({1, 2}) + kNoCount + kNoCount;
        return kVersion1 + Bytes({0, 3, 'r', 0, 0}) + kNoCount + Le32(children) +
               TBTestRepeated(child, children);
    };
    auto attributed = [](u32 count) {
        // Each pair is key 1 and value 2, so all these attributes are named "r".
        return kVersion1 + Bytes({0, 3, 'r', 0, 0}) + Le32(count) + TBTestRepeated("\x01\x02", count) +
               kNoCount;
    };
    struct Case
    {
        char const* what;
        std::string bytes;
        char const* id;
        u32 limit;
    };
    // The root counts as an element too: flat(elements) holds elements + 1 in all, and
    // flat(elements - 1) below is exactly at the limit.
    Case const cases[] = {
        {"elements", flat(elements), "UnstreamBin.TooManyElements", elements},
        {"attributes", attributed(attributes + 1), "UnstreamBin.TooManyAttributes", attributes},
    };
    for (Case const& c : cases)
    {
        TBXmlDom root;
        EXPECT_EQ(UnstreamBin(c.bytes, root), 1u) << c.what;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.what;
        EXPECT_EQ(TBTestErrorArg(0), std::to_string(c.limit)) << c.what;
        XmlBinCounter counter;
        EXPECT_EQ(counter.Read(c.bytes), 1u) << c.what;
        EXPECT_EQ(TBTestErrorId(), c.id) << c.what;
    }
    // At the limits the files read (through SAX: the tree of the larger one costs 150 MB).
    XmlBinCounter atElements;
    EXPECT_EQ(atElements.Read(flat(elements - 1)), 0u) << TBTestErrorId();
    EXPECT_EQ(atElements.starts, size_t(elements));
    EXPECT_EQ(atElements.ends, size_t(elements));
    EXPECT_EQ(atElements.attributes + atElements.texts + atElements.positions, 0u);
    XmlBinCounter atAttributes;
    EXPECT_EQ(atAttributes.Read(attributed(attributes)), 0u) << TBTestErrorId();
    EXPECT_EQ(atAttributes.attributes, size_t(attributes));
    EXPECT_EQ(atAttributes.starts, 1u);
    TBXmlDom root;
    ASSERT_EQ(UnstreamBin(attributed(attributes), root), 0u) << TBTestErrorId();
    // The repeated key "r" sets the same attribute again, so the tree keeps one, while the bound
    // counts attributes as they are read.
    EXPECT_EQ(root.attributes.GetCount(), 1);
}

TEST(TBXmlParserBinary, SaxReportsInFileOrder)
{
    BinaryRecorder v2;
    ASSERT_EQ(v2.Read(StreamBin(SampleTree(), 1)), 0u) << TBTestErrorId();
    // For each element the order is start, text, position, attributes, children, end. An empty
    // attribute value is reported although an empty text is not, and the column is 0 because the
    // format stores only lines.
    EXPECT_EQ(v2.log, "start doc\n"
                      "text [  lead ]\n"
                      "at 3,0\n"
                      "attr doc id=r1\n"
                      "attr doc empty=\n"
                      "start item\n"
                      "text [caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC]\n"
                      "at 4,0\n"
                      "attr item id=doc\n"
                      "start item\n"
                      "text [id]\n"
                      "at 5,0\n"
                      "end item\n"
                      "end item\n"
                      "start tail\n"
                      "at 9,0\n"
                      "end tail\n"
                      "end doc\n");
    // Version 1: no positions; empty texts are not reported.
    BinaryRecorder v1;
    ASSERT_EQ(v1.Read(StreamBin(Node(u"a"), 0)), 0u);
    EXPECT_EQ(v1.log, "start a\nend a\n");

    // The same header checks.
    BinaryRecorder bad;
    // The file ends after the version, so the version has to be checked before more is read.
    EXPECT_EQ(bad.Read(kMagic + Le32(5)), 1u);
    EXPECT_EQ(TBTestErrorId(), "UnstreamBin.UnsupportedVersion");
    EXPECT_EQ(bad.log, "");
}

TEST(TBXmlParserBinary, SaxWithoutUserReadsNothing)
{
    std::string bytes = StreamBin(SampleTree(), 0);
    TBStreamBufferConst stream(reinterpret_cast<u8 const*>(bytes.data()), u32(bytes.size()));
    R<TBObject> nobody;
    // An empty user reference makes the call succeed at once, without moving the stream.
    EXPECT_EQ(
        TBXmlParser::UnstreamBinSAX(stream, nobody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        0u);
    // Starts at 1 so that the check shows a position of 0 was really reported.
    u64 position = 1;
    ASSERT_EQ(stream.GetPos64(position), 0u);
    EXPECT_EQ(position, 0u);

    // Null callbacks are skipped; a damaged file still fails.
    BinaryRecorder recorder;
    R<TBObject> user(&recorder);
    // Reads the file from its beginning, since the call without a user left the position at 0.
    EXPECT_EQ(TBXmlParser::UnstreamBinSAX(stream, user, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0u);
    std::string cut = bytes.substr(0, bytes.size() - 1);
    TBStreamBufferConst damaged(reinterpret_cast<u8 const*>(cut.data()), u32(cut.size()));
    EXPECT_EQ(
        TBXmlParser::UnstreamBinSAX(damaged, user, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
    EXPECT_EQ(recorder.log, "");
}
