/*
 * Checks the key hashes and TBTHashtable, a set that grows, chains and removes in the same way as
 * TBTDictionary but stores keys alone. Inserting a present key adds nothing, and the locating
 * methods return a reference to the stored key, so a caller can swap its own equal key for it.
 * Pointers and object references count as equal when they lead to the same address or object.
 */
#include "TBTHashtable.h"
#include "TBTContainerTesting.h"
#include "TBObject.h"
#include "TBObjectDeleteHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class TBTHashtableCountedTest : public TBTCountedTest
{
};

} // namespace

TEST(TBTHash, KeyHashes)
{
    // Integers keep their bits, so -1 gives 0xFFFFFFFF. A pointer is shifted right by 3 and
    // multiplied by 23: 0x18 becomes 3, then 69.
    struct Case
    {
        u32 hash, expected;
    } cases[] = {
        {TBTHash<TBInteger>::Get(0), 0u},
        {TBTHash<TBInteger>::Get(-1), 0xFFFFFFFFu},
        {TBTHash<TBInteger>::Get(123456), 123456u},
        {TBTHash<TBUInteger>::Get(0x80000000u), 0x80000000u},
        {TBTHash<TBPointer>::Get(nullptr), 0u},
        {TBTHash<TBPointer>::Get(reinterpret_cast<TBPointer>(0x1000)), 0x200u * 23u},
        // (address >> 3) × 23 keeps 32 bits: 0x2468ACF135 × 23 = 0x3456789ABC3.
        {TBTHash<TBPointer>::Get(reinterpret_cast<TBPointer>(uintptr_t(0x123456789A8))), 0x6789ABC3u},
        {TBTHash<int const*>::Get(reinterpret_cast<int const*>(0x18)), 69u},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.hash, c.expected);
}

TEST(TBTHashtable, InsertContainsAndDuplicates)
{
    TBTHashtable<TBInteger> set;
    // Without a table there is no slot to search, so the answer is -1 at once and nothing is
    // allocated.
    EXPECT_EQ(set.GetBucketIndex(3), -1);
    EXPECT_FALSE(set.Contains(3));
    EXPECT_EQ(set.GetTableSize(), 0);
    set.Insert(3);
    set.Insert(11); // same slot of 8 as 3
    ASSERT_EQ(TBTHash<TBInteger>::Get(3) % 8, TBTHash<TBInteger>::Get(11) % 8);
    set.Insert(3);
    EXPECT_EQ(TBTKeyOrder(set), (std::vector<int>{3, 11}));
    EXPECT_EQ(set.GetCollisions(), 1);
    // The result is a position in the key list, not a slot: 11 hashes to slot 3 but was the second
    // key inserted.
    EXPECT_EQ(set.GetBucketIndex(11), 1);
    EXPECT_TRUE(set.Contains(3));
    // 19 also falls in slot 3, so the search has to walk the whole chain and compare keys before
    // it can say no.
    EXPECT_FALSE(set.Contains(19));
}

TEST(TBTHashtable, GrowsLikeTheDictionary)
{
    struct Case
    {
        int keys;
        i32 tableSize;
    } cases[] = {{1, 8}, {7, 8}, {8, 16}, {16, 32}};
    for (Case const& c : cases)
    {
        TBTHashtable<TBInteger> set;
        for (int k = 0; k < c.keys; k++)
            set.Insert(k);
        ASSERT_EQ(set.GetCollisions(), 0);
        EXPECT_EQ(set.GetTableSize(), c.tableSize) << c.keys;
    }
    // Re-inserting a present key still runs the load check first.
    TBTHashtable<TBInteger> set;
    for (int k = 0; k < 7; k++)
        set.Insert(k);
    // 7 + 0 + 1 reaches 8, so the slots double, although key 0 is found and the count stays at 7.
    set.Insert(0);
    EXPECT_EQ(set.GetTableSize(), 16);
    EXPECT_EQ(set.GetCount(), 7);
}

TEST(TBTHashtable, RemoveMovesTheLastKeyIntoTheHole)
{
    TBTHashtable<TBInteger> set;
    // The fifth key sees 4 + 3 + 1 = 8 and grows the table to 16 slots. There 0 and 16 share one
    // slot and 8 and 24 another, so the removals below take keys out of real chains.
    for (int k : {0, 8, 16, 24, 1, 9})
        set.Insert(k);
    set.Remove(8);
    EXPECT_EQ(TBTKeyOrder(set), (std::vector<int>{0, 9, 16, 24, 1}));
    set.Remove(1);
    EXPECT_EQ(TBTKeyOrder(set), (std::vector<int>{0, 9, 16, 24}));
    set.Remove(0);
    EXPECT_EQ(TBTKeyOrder(set), (std::vector<int>{24, 9, 16}));
    // Going from key to index and back shows that the links followed the keys that were moved into
    // holes.
    for (int k : {9, 16, 24})
        EXPECT_EQ(set.GetKey(set.GetBucketIndex(k)), k);
    for (int k : {0, 1, 8})
        EXPECT_EQ(set.GetBucketIndex(k), -1);
    i32 tableSize = set.GetTableSize();
    set.RemoveAll();
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.GetTableSize(), tableSize);
    EXPECT_FALSE(set.Contains(9));
}

TEST_F(TBTHashtableCountedTest, LocateAndLocateInsertReturnTheStoredKey)
{
    TBTHashtable<TBTCounted> set;
    int found = 1;
    TBTCounted const& none = set.Locate(TBTCounted(5), found);
    EXPECT_EQ(found, 0);
    // A miss returns a reference to an element with the default value, 0, so only found tells it
    // from a stored 0.
    EXPECT_EQ(none.Get(), 0);

    TBTCounted probe(5);
    TBTCounted const& stored = set.LocateInsert(probe, found);
    EXPECT_EQ(found, 0);
    EXPECT_NE(&stored, &probe);
    EXPECT_EQ(&stored, &set.GetKey(0));
    // The temporary dies at the end of this statement; the reference stays usable because it leads
    // to the key in the set.
    TBTCounted const& again = set.LocateInsert(TBTCounted(5), found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(&again, &stored);
    EXPECT_EQ(&set.Locate(TBTCounted(5)), &stored);
    EXPECT_EQ(set.GetCount(), 1);

    TBTHashtable<TBTCounted> copy(set);
    EXPECT_TRUE(copy.Contains(TBTCounted(5)));
    // The copy holds elements of its own, so a reference into one set says nothing about the
    // other.
    EXPECT_NE(&copy.Locate(TBTCounted(5)), &stored);
    copy.Insert(TBTCounted(6));
    EXPECT_FALSE(set.Contains(TBTCounted(6)));
    set = copy;
    EXPECT_EQ(set.GetCount(), 2);
}

TEST(TBTHashtable, PointerSet)
{
    int cells[3];
    TBTHashtable<TBPointer> set;
    set.Insert(&cells[0]);
    set.Insert(&cells[2]);
    set.Insert(&cells[0]);
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(set.Contains(&cells[2]));
    EXPECT_FALSE(set.Contains(&cells[1]));
}

TEST(TBTHashtable, ObjectReferenceKeys)
{
    TBObjectDeleteHandler<TBObject> a(new TBObject), b(new TBObject);
    R<TBObject> ra(a), rb(b);
    // The hash comes from the block behind the reference, not from the reference variable, so two
    // references to one object hash alike.
    EXPECT_EQ(TBTHash<R<TBObject>>::Get(ra), TBTHashAddress(ra.GetBlock()));
    TBTHashtable<R<TBObject>> set;
    set.Insert(ra);
    set.Insert(rb);
    set.Insert(R<TBObject>(a)); // another reference to the same object is the same key
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(set.Contains(R<TBObject>(b)));
    set.Remove(ra);
    EXPECT_EQ(set.GetCount(), 1);
    // Removing the first key moves the second one into index 0.
    EXPECT_EQ(set.GetKey(0).Get(), b.Get());
    EXPECT_FALSE(set.Contains(R<TBObject>()));
}
