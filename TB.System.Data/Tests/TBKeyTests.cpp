/*
 * Checks a 16-byte key: its text form, its order and hash, and its use in a dictionary. Texts go
 * in through FromString, which returns 0 on success and 1 on failure, and come out through
 * ToString, so a round trip tests both. FromText and FromBytes build sample keys and report a
 * failed conversion in the running test. Failures leave records in TBError::GetCurrent, which
 * outlive the call, so tests that count them empty the list first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TBError.h"
#include "TBKey.h"
#include "TBString.h"
#include "TBTDictionary.h"

#include "TBTestString.h"

namespace
{

std::string KeyText(TBKey const& key)
{
    TBString text;
    key.ToString(text);
    return TBTestUTF8(text);
}

TBKey FromText(char16_t const* text)
{
    TBKey key;
    EXPECT_EQ(key.FromString(TBString(text)), 0u);
    return key;
}

// The list gives the bytes in memory order and may hold at most 16; those left out stay 0. {1, 0}
// becomes 00000001-0000-0000-0000-000000000000, because b[0] is printed last in its group.
TBKey FromBytes(std::initializer_list<u8> bytes)
{
    // The text form of the bytes, built here independently of ToString.
    u8 b[16] = {};
    int i = 0;
    for (u8 byte : bytes)
        b[i++] = byte;
    char text[40];
    snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3],
             b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    TBKey key;
    EXPECT_EQ(key.FromString(TBString::FromBytes(text, TBString::kEncodingUTF8)), 0u);
    EXPECT_EQ(memcmp(key.GetBytes(), b, 16), 0) << text;
    return key;
}

} // namespace

TEST(TBKeyTests, NullKey)
{
    TBKey key;
    EXPECT_TRUE(key.IsNull());
    EXPECT_TRUE(TBKey::GetNull().IsNull());
    EXPECT_EQ(KeyText(key), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(key.GetHashCode(), 0u);
    EXPECT_TRUE(key == TBKey::GetNull());
}

// The first three groups are little-endian integers: not the byte order of uuid_unparse.
TEST(TBKeyTests, TextFormFollowsTheGuidLayout)
{
    // Each byte equals its own index, so a misplaced one shows at once: 03020100 is stored as 00
    // 01 02 03, while the last two groups are stored in the order written.
    TBKey key = FromText(u"03020100-0504-0706-0809-0a0b0c0d0e0f");
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(key.GetBytes()[i], i);
    EXPECT_EQ(KeyText(key), "03020100-0504-0706-0809-0a0b0c0d0e0f");
    EXPECT_EQ(key.GetHashCode(), 971087624u);
    EXPECT_FALSE(key.IsNull());
}

TEST(TBKeyTests, FromStringIsLenientAboutDigits)
{
    // A character that is no hex digit counts as 0 in its place, so 0g0z0100 reads as 00000100.
    // The same holds for characters beyond 8 bits, which must not be cut down to their low byte
    // first.
    struct Case
    {
        char16_t const* text;
        char const* expected;
    } const cases[] = {
        {u"ABCDEF01-2345-6789-ABCD-EF0123456789", "abcdef01-2345-6789-abcd-ef0123456789"},
        {u"0g0z0100-0504-0706-0809-0a0b0c0d0e0f", "00000100-0504-0706-0809-0a0b0c0d0e0f"},
        {u"\u4e2d\u0100000100-0504-0706-0809-0a0b0c0d0e0f", "00000100-0504-0706-0809-0a0b0c0d0e0f"},
        {u"ffffffff-ffff-ffff-ffff-fffffffffff\uffff", "ffffffff-ffff-ffff-ffff-fffffffffff0"},
    };
    for (Case const& c : cases)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBKey key;
        EXPECT_EQ(key.FromString(TBString(c.text)), 0u);
        EXPECT_EQ(KeyText(key), c.expected);
        EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    }
}

TEST(TBKeyTests, BadShapeFailsAndLeavesTheKeyUnchanged)
{
    // Two wrong lengths and the empty text, then each of the four dashes replaced in turn, and
    // last a text with the right 36 characters whose first dash sits one place late.
    char16_t const* const texts[] = {
        u"03020100-0504-0706-0809-0a0b0c0d0e0",   // 35
        u"03020100-0504-0706-0809-0a0b0c0d0e0f0", // 37
        u"",
        u"03020100x0504-0706-0809-0a0b0c0d0e0f",
        u"03020100-0504x0706-0809-0a0b0c0d0e0f",
        u"03020100-0504-0706x0809-0a0b0c0d0e0f",
        u"03020100-0504-0706-0809x0a0b0c0d0e0f",
        u"030201000-504-0706-0809-0a0b0c0d0e0f",
    };
    // Not null, so a key that was cleared or half written on failure would differ from it.
    TBKey const before = FromText(u"ffeeddcc-bbaa-9988-7766-554433221100");
    for (char16_t const* text : texts)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBKey key = before;
        EXPECT_EQ(key.FromString(TBString(text)), 1u);
        EXPECT_TRUE(key == before);
        TBTList<TBErrorRecord> const& errors = TBError::GetCurrent().GetErrors();
        ASSERT_EQ(errors.GetCount(), 1);
        EXPECT_STREQ(errors[0].id, "FromString");
        ASSERT_EQ(errors[0].args.GetCount(), 1);
        EXPECT_TRUE(errors[0].args[0] == TBString(text));
    }
    TBKey key = before;
    // The form with pointer and length must refuse a null pointer even with the right length, and
    // a negative length even with a good text.
    EXPECT_EQ(key.FromString(nullptr, 36), 1u);
    EXPECT_EQ(key.FromString(u"03020100-0504-0706-0809-0a0b0c0d0e0f", -1), 1u);
    EXPECT_TRUE(key == before);
    TBError::GetCurrent().GetErrors().RemoveAll();
}

// Four little-endian words compared as unsigned numbers, first difference decides.
TEST(TBKeyTests, CompareByUnsignedWords)
{
    // In the second case the first words are 0x80000000 and 0x7fffffff, which signed numbers would
    // order the other way. In the third, 9 against 0 decides before 1 against 2 is reached. In the
    // fourth the last words are 0x01000000 and 0xff.
    struct Case
    {
        TBKey a;
        TBKey b;
        int expected;
    } const cases[] = {
        // memcmp would order these the other way round.
        {FromBytes({1, 0}), FromBytes({0, 1}), -1},
        {FromBytes({0, 0, 0, 0x80}), FromBytes({0xff, 0xff, 0xff, 0x7f}), 1},
        {FromBytes({9, 0, 0, 0, 1}), FromBytes({0, 0, 0, 0, 2}), 1},
        {FromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
         FromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0, 0, 0}), 1},
        {FromBytes({5, 6, 7}), FromBytes({5, 6, 7}), 0},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.a.Compare(c.b), c.expected) << KeyText(c.a) << " " << KeyText(c.b);
        EXPECT_EQ(c.b.Compare(c.a), -c.expected);
        EXPECT_EQ(TBKey::Compare(c.a, c.b), c.expected);
        EXPECT_EQ(c.a == c.b, c.expected == 0);
        EXPECT_EQ(c.a != c.b, c.expected != 0);
    }
}

TEST(TBKeyTests, GeneratedKeysAreNewAndSurviveTheirText)
{
    TBKey a, b;
    a.Generate();
    b.Generate();
    EXPECT_FALSE(a.IsNull());
    EXPECT_TRUE(a != b);
    TBString text;
    a.ToString(text);
    EXPECT_EQ(text.GetLength(), TBKey::kTextLength);
    TBKey back;
    EXPECT_EQ(back.FromString(text), 0u);
    EXPECT_TRUE(back == a);

    TBTDictionary<TBKey, int> byKey;
    byKey.Set(a, 1);
    byKey.Set(b, 2);
    // back is a separate key with the same bytes, so this lookup works only if hash and equality
    // go by content. A key that was never set yields 0.
    EXPECT_EQ(byKey.Get(back), 1);
    EXPECT_EQ(byKey.Get(b), 2);
    EXPECT_EQ(byKey.Get(TBKey::GetNull()), 0);
}
