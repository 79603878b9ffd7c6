// Documents, iterations and the root keys: identity rules, texts and the binary records.
#include "TBCMDocument.h"
#include "TBCMIteration.h"
#include "TBCMRootKeys.h"
#include "TBCMTestBytes.h"
#include "TBStreamTestSupport.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
TBString Text(TBKey const& key)
{
    TBString text;
    key.ToString(text);
    return text;
}
} // namespace

TEST(TBCMDocument, RootKeysAreFixedAndParsedOnce)
{
    // Addresses are compared, not values: each function has to return a reference to one lasting
    // object, not build a key per call.
    EXPECT_EQ(&GetNamedRootKey(), &GetNamedRootKey());
    EXPECT_EQ(&GetAppRootKey(), &GetAppRootKey());
    EXPECT_EQ(Text(GetNamedRootKey()), u"ea4ceb62-9df7-4f1f-b381-e88f325fa97a");
    EXPECT_EQ(Text(GetAppRootKey()), u"91680c07-727f-49bf-a3c7-909519a6da15");
}

TEST(TBCMDocument, StreamFormWritesTheFlagFirst)
{
    TBStreamBufferMemory out;
    ASSERT_EQ(TBCMDocument(GetAppRootKey(), 1).Stream(out), 0u);
    // The flag word comes first, then the key with its first three groups low byte first: 91680c07
    // becomes 070c6891, 727f becomes 7f72, and the last two groups keep their order.
    EXPECT_EQ(TBTestHex(out), "01000000070c68917f72bf49a3c7909519a6da15");

    TBStreamBufferMemory nullOut;
    ASSERT_EQ(TBCMDocument().Stream(nullOut), 0u);
    // 40 digits are 20 bytes, 4 of flag and 16 of key; a null document is written in full, not
    // left out.
    EXPECT_EQ(TBTestHex(nullOut), std::string(40, '0'));

    // Only 1 is a directory when writing; any non-zero word reads back as a directory.
    TBStreamBufferMemory odd;
    // A flag of 7 goes out as 0, so such a document would read back as a file.
    ASSERT_EQ(TBCMDocument(GetAppRootKey(), 7).Stream(odd), 0u);
    EXPECT_EQ(TBTestHex(odd).substr(0, 8), "00000000");
    TBStreamBufferMemory in;
    TBTestFromHex(in, "07000000 070c68917f72bf49a3c7909519a6da15");
    TBCMDocument read;
    ASSERT_EQ(read.Unstream(in), 0u);
    EXPECT_TRUE(read.IsDirectory());
    // The 7 in the stream is not kept: reading turns any non-zero word into 1.
    EXPECT_EQ(read.GetDirectoryFlag(), 1);
    EXPECT_TRUE(read.GetKey() == GetAppRootKey());

    TBStreamBufferMemory shortIn;
    // The flag word is whole but only 4 of the 16 key bytes follow, so it is the read of the key
    // that fails.
    TBTestFromHex(shortIn, "01000000070c6891");
    TBTestClearErrors();
    EXPECT_EQ(read.Unstream(shortIn), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
}

TEST(TBCMDocument, IdentityIsTheKeyAloneAndMemoryHoldsTheKeyFirst)
{
    TBCMDocument file(GetNamedRootKey(), 0), folder(GetNamedRootKey(), 1), other(GetAppRootKey(), 0);
    // A file and a directory with one key count as the same document; the hash and Compare have to
    // agree with that for lookups in tables to work.
    EXPECT_TRUE(file == folder);
    EXPECT_EQ(file.GetHashCode(), folder.GetHashCode());
    EXPECT_EQ(TBCMDocument::Compare(file, folder), 0);
    EXPECT_TRUE(file != other);
    EXPECT_TRUE(file.IsFile() && folder.IsDirectory() && !TBCMDocument(GetAppRootKey(), 2).IsDirectory());
    EXPECT_TRUE(TBCMDocument().IsNull());
    // The key alone decides here as well: a directory flag on a zero key does not make a document.
    EXPECT_TRUE(TBCMDocument(TBKey(), 1).IsNull());
    // Word 0 decides first, as an unsigned number: 0x91680c07 (app) < 0xea4ceb62 (named).
    EXPECT_EQ(TBCMDocument::Compare(other, file), -1);
    EXPECT_EQ(file.Compare(other), 1);

    // The cross-reference file keeps these bytes as they are: key, then the flag.
    u8 bytes[sizeof(TBCMDocument)];
    // This pins the memory layout, not the stream form, which has the flag first. Moving or adding
    // a field before the flag breaks it.
    memcpy(bytes, static_cast<void const*>(&folder), sizeof bytes);
    EXPECT_EQ(memcmp(bytes, GetNamedRootKey().GetBytes(), 16), 0);
    i32 flag = 0;
    memcpy(&flag, bytes + 16, 4);
    EXPECT_EQ(flag, 1);
}

TEST(TBCMIteration, GoldenRecordAndText)
{
    TBCMIteration iteration(TBTestDigestOfAbc(), GetNamedRootKey());
    TBStreamBufferMemory out;
    ASSERT_EQ(iteration.Stream(out), 0u);
    // The key comes first, then the digest as 32-bit words, low byte first: bd870ef6 in the text
    // below is f60e87bd here.
    EXPECT_EQ(TBTestHex(out), "62eb4ceaf79d1f4fb381e88f325fa97a"
                              "f60e87bdf462a8947b29bb3717d65ac5dd86c3b45f0f83cc7c96d2108986e676");
    TBString const text = iteration.ToString();
    EXPECT_EQ(text, u"ea4ceb62-9df7-4f1f-b381-e88f325fa97a_"
                    u"bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689");

    // The text must carry everything the record does, so the parsed iteration is streamed again
    // and compared byte by byte.
    TBCMIteration parsed;
    ASSERT_EQ(parsed.FromString(text), 0u);
    TBStreamBufferMemory again;
    ASSERT_EQ(parsed.Stream(again), 0u);
    EXPECT_EQ(TBTestHex(again), TBTestHex(out));

    ASSERT_EQ(out.SetPos64(0), 0u);
    TBCMIteration read;
    ASSERT_EQ(read.Unstream(out), 0u);
    EXPECT_TRUE(read.GetKey() == GetNamedRootKey());
    EXPECT_TRUE(read.GetDigest() == TBTestDigestOfAbc());

    // A text without a key part is the digest's 64 digits alone, with no separator and no row of
    // zeros for the key.
    EXPECT_EQ(TBCMIteration::GetNull().ToString(), TBString(std::u16string(64, u'0').c_str()));
    EXPECT_TRUE(TBCMIteration().IsNull());
    // A new version of some content gets a fresh key each time.
    TBCMIteration first(TBTestDigestOfAbc()), second(TBTestDigestOfAbc());
    EXPECT_FALSE(first.GetKey().IsNull());
    EXPECT_TRUE(first.GetKey() != second.GetKey());
    // The digests are the same, but with both keys set the keys decide, so the two are different
    // versions.
    EXPECT_TRUE(first != second);
}

TEST(TBCMIteration, TextsThatParseAndTextsThatDoNot)
{
    std::u16string const key = u"ea4ceb62-9df7-4f1f-b381-e88f325fa97a";
    std::u16string const digest = u"bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689";
    std::u16string upper = digest;
    // Digest digits are accepted in lower case only; this copy serves the cases that must fail for
    // that reason alone.
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'f')
            c = char16_t(c - u'a' + u'A');
    struct Case
    {
        std::u16string text;
        bool parses;
        // Looked at only when the text parses; for the failing rows the value has no effect.
        bool keyed;
    } const cases[] = {
        {key + u"_" + digest, true, true},
        {key + u"#" + digest, true, true}, // the separator is not looked at
        {digest, true, false},
        {upper, false, false},
        {key + u"_" + upper, false, true},
        {u"ea4ceb62x9df7-4f1f-b381-e88f325fa97a_" + digest, false, true},
        {digest.substr(0, 63), false, false},
        {u"", false, false},
    };
    for (Case const& c : cases)
    {
        TBTestClearErrors();
        // Starts with a digest and a key already set, so a bare digest passes only if parsing also
        // clears the old key.
        TBCMIteration iteration(TBTestDigest(1), TBTestKey(1));
        u32 failed = iteration.FromString(TBString(c.text.c_str(), int(c.text.size())));
        EXPECT_EQ(failed, c.parses ? 0u : 1u) << TBTestUTF8(TBString(c.text.c_str(), int(c.text.size())));
        if (c.parses)
        {
            EXPECT_TRUE(iteration.GetDigest() == TBTestDigestOfAbc());
            EXPECT_EQ(iteration.GetKey().IsNull(), !c.keyed);
        }
        else
            EXPECT_EQ(TBTestErrorId(), "FromString");
    }
    TBCMIteration iteration;
    // A null pointer with a length is an error result, not a read through the pointer.
    EXPECT_EQ(iteration.FromString(nullptr, 5), 1u);
    TBTestClearErrors();
}

TEST(TBCMIteration, EqualityAndHash)
{
    TBCryptoSHA256 const d1 = TBTestDigest(1), d2 = TBTestDigest(2);
    TBKey const k1 = TBTestKey(1), k2 = TBTestKey(2), none;
    // Equality does not carry over from one pair to the next: {d1, k1} and {d1, k2} both equal
    // {d1, none}, yet not each other. Code that groups iterations must not assume that it does.
    struct Case
    {
        TBCMIteration a, b;
        bool equal;
    } const cases[] = {
        {{d1, k1}, {d2, k1}, true},                                   // keys decide when both are set
        {{d1, k1}, {d1, k2}, false},    {{d1, none}, {d1, k2}, true}, // one key zero: the digests decide
        {{d1, k1}, {d1, none}, true},   {{d1, none}, {d2, k2}, false},
        {{d1, none}, {d1, none}, true}, {{}, {}, true},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << TBTestUTF8(c.a.ToString()) << " / " << TBTestUTF8(c.b.ToString());
        // Both operators are checked on every row, so that != stays the exact opposite of == when
        // the rule changes.
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    // The key never enters the hash: a key-less iteration finds its content in a table.
    EXPECT_EQ(TBCMIteration(d1, k1).GetHashCode(), TBCMIteration(d1, none).GetHashCode());
    // The hash is the digest's own, so iterations with the same content meet in one bucket and
    // equality then decides by the keys, if both have one.
    EXPECT_EQ(TBCMIteration(d1, k1).GetHashCode(), d1.GetHashCode());
}
