/*
 * Checks a hash dictionary that keeps its entries in one dense list and chains them by index,
 * which makes entry order, table size and chain order predictable. A new key goes to the end of
 * the list, a removal fills the hole with the last entry, and growth relinks the chains without
 * moving entries. Integer keys hash to their own value, so the tests can pick colliding keys by
 * hand, while a long random run is compared with a simple model. Counted elements reveal leaks and
 * double destruction, and the string tests fix the order for text keys.
 */
#include "TBTDictionary.h"
#include "TBConstantString.h"
#include "TBString.h"
#include "TBTHashtable.h"
#include "TBTContainerTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace
{

typedef TBTDictionary<TBInteger, TBInteger> IntDict;
typedef TBTDictionary<TBInteger, TBTList<int>> ListDict;

// Gives the tests with counted elements a suite name of their own, since googletest does not allow
// TEST and TEST_F in one suite. The reset and the leak check come from the base.
class TBTDictionaryCountedTest : public TBTCountedTest
{
};

// Lets a test state its premise about which keys collide. The modulo is taken unsigned, so a
// negative key also gives a valid slot. Key 24 falls in slot 0 of 8, but in slot 8 of 16.
u32 SlotOf(TBInteger key, i32 tableSize)
{
    return TBTHash<TBInteger>::Get(key) % u32(tableSize);
}

} // namespace

TEST(TBTDictionary, NewDictionaryAnswersNull)
{
    IntDict d;
    // Starts at a value other than 0 and 1, so the check below proves that Get wrote to it.
    int found = 7;
    EXPECT_EQ(d.Get(5, found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(&d.Get(5), &IntDict::_Null());
    EXPECT_FALSE(d.Contains(5));
    EXPECT_EQ(d.GetTableSize(), 0);
    // With a table size of 0 no slot can be computed, as that would be a modulo by zero, so both
    // calls have to cope with the missing table and must not create one.
    d.Remove(5);
    d.RemoveAll();
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_EQ(d.GetTableSize(), 0);

    // One null per instantiation, shared by every dictionary of that type.
    IntDict other;
    // This dictionary now has a table, so its miss ends a real slot search, yet it returns the
    // same null as the dictionary without one.
    other.Set(1, 1);
    EXPECT_EQ(&other.Get(2), &d.Get(3));
    EXPECT_EQ(&ListDict::_Null(), &ListDict::_Null());
}

TEST(TBTDictionary, TableGrowsWhenCountPlusCollisionsReachesItsSize)
{
    // Keys 0..n-1 never collide while n <= table size: the growth follows the count alone.
    struct Case
    {
        int keys;
        i32 tableSize;
    } cases[] = {{1, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 64}};
    // The cases bracket each step. The seventh key sees 6 + 0 + 1 = 7, below 8, and the table
    // stays; the eighth sees 7 + 0 + 1 = 8 and doubles it to 16.
    for (Case const& c : cases)
    {
        IntDict d;
        for (int k = 0; k < c.keys; k++)
            d.Set(k, k * 10);
        ASSERT_EQ(d.GetCollisions(), 0) << "premise: distinct slots";
        EXPECT_EQ(d.GetTableSize(), c.tableSize) << c.keys << " keys";
        EXPECT_EQ(d.GetCount(), c.keys);
    }
}

TEST(TBTDictionary, SettingAnExistingKeyReplacesItAndMayRebuild)
{
    IntDict d;
    for (int k = 0; k < 7; k++)
        d.Set(k, k);
    ASSERT_EQ(d.GetTableSize(), 8);
    // The load check runs before the search: 7 + 0 + 1 >= 8 grows the table even for a replacement.
    d.Set(3, 33);
    EXPECT_EQ(d.GetTableSize(), 16);
    EXPECT_EQ(d.GetCount(), 7);
    EXPECT_EQ(d.Get(3), 33);
    // The rebuild relinks chains only, so the entries keep their places, and so does the replaced
    // key.
    EXPECT_EQ(TBTKeyOrder(d), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(TBTDictionary, CollisionsCountAndRebuiltChainsRunNewestFirst)
{
    const int keys[] = {0, 8, 16, 24, 32};
    for (int k : keys)
        ASSERT_EQ(SlotOf(k, 8), 0u) << "premise: all collide in 8 slots";
    // At 16 slots the one chain splits in two: 0, 16 and 32 share slot 0, while 8 and 24 share
    // slot 8.
    ASSERT_EQ(SlotOf(0, 16), SlotOf(16, 16));
    ASSERT_EQ(SlotOf(8, 16), SlotOf(24, 16));
    ASSERT_NE(SlotOf(0, 16), SlotOf(8, 16));

    IntDict d;
    for (int i = 0; i < 4; i++)
        d.Set(keys[i], i);
    // The fourth key was checked with 3 + 2 + 1 = 6, still below 8, so the table has not grown
    // yet.
    EXPECT_EQ(d.GetTableSize(), 8);
    EXPECT_EQ(d.GetCollisions(), 3);
    // Takes and returns entry indexes, not keys; -1 ends a chain. It fetches the entries anew on
    // each call, so it stays valid after the rebuild.
    auto next = [&](int e) { return d.GetEntries()[e].next; };
    // New keys join the end of their chain: 0 -> 8 -> 16 -> 24.
    EXPECT_EQ(next(0), 1);
    EXPECT_EQ(next(1), 2);
    EXPECT_EQ(next(2), 3);
    EXPECT_EQ(next(3), -1);

    // 4 + 3 + 1 >= 8: the fifth key rebuilds at 16 slots. Rebuilt chains run newest to oldest
    // (16 -> 0, 24 -> 8: two collisions), then 32 joins the end of the first chain.
    d.Set(32, 4);
    EXPECT_EQ(d.GetTableSize(), 16);
    EXPECT_EQ(d.GetCollisions(), 3);
    // Entries 2, 0 and 4 hold the keys 16, 0 and 32, in that chain order; entries 3 and 1 hold 24
    // and 8.
    EXPECT_EQ(next(2), 0);
    EXPECT_EQ(next(0), 4);
    EXPECT_EQ(next(4), -1);
    EXPECT_EQ(next(3), 1);
    EXPECT_EQ(next(1), -1);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(d.Get(keys[i]), i);
    EXPECT_EQ(TBTKeyOrder(d), (std::vector<int>{0, 8, 16, 24, 32}));
}

TEST(TBTDictionary, RemoveMovesTheLastEntryIntoTheHole)
{
    IntDict d;
    for (int k = 10; k < 15; k++)
        d.Set(k, k * 2);
    d.Remove(14); // the newest: simply dropped
    EXPECT_EQ(TBTKeyOrder(d), (std::vector<int>{10, 11, 12, 13}));
    // 11 lies at index 1, so the last entry, 13, moves there from index 3 and 12 keeps its place.
    d.Remove(11);
    EXPECT_EQ(TBTKeyOrder(d), (std::vector<int>{10, 13, 12}));
    d.Remove(99);
    EXPECT_EQ(TBTKeyOrder(d), (std::vector<int>{10, 13, 12}));
    // Whatever led to 13 at index 3, a slot or another entry's next, must now lead to index 1, or
    // this lookup would miss it.
    for (int k : {10, 12, 13})
        EXPECT_EQ(d.Get(k), k * 2);
    EXPECT_FALSE(d.Contains(11));
    EXPECT_FALSE(d.Contains(14));
    d.Set(20, 40); // appended after the moved entries
    EXPECT_EQ(TBTKeyOrder(d), (std::vector<int>{10, 13, 12, 20}));
}

TEST(TBTDictionary, RandomOperationsMatchAModelOfOrderAndContents)
{
    // Few slots' worth of keys that collide a lot (multiples of 8 share chains), so removals
    // relink entries in the middle of chains.
    std::mt19937 rng(2024);
    // The map models the contents and the vector the entry order. The seed is fixed, so a failing
    // step comes back when the same build runs again.
    IntDict d;
    std::map<int, int> values;
    std::vector<int> order;
    i32 mostCollisions = 0;
    for (int step = 0; step < 20000; step++)
    {
        // Gives 64 × 3 = 192 possible keys from 0 to 506, all with remainder 0, 1 or 2 modulo 8.
        int key = int(rng() % 64) * 8 + int(rng() % 3);
        if (rng() % 3 != 0)
        {
            int value = int(rng());
            // Only a new key is appended to the model; setting a present one must leave its
            // position alone.
            if (values.find(key) == values.end())
                order.push_back(key);
            values[key] = value;
            d.Set(key, value);
        }
        else
        {
            // Models Remove: the last key overwrites the hole and the list gets one shorter. If
            // the key is itself the last, it is copied onto itself and dropped; if it is absent,
            // nothing changes.
            for (size_t i = 0; i < order.size(); i++)
                if (order[i] == key)
                {
                    order[i] = order.back();
                    order.pop_back();
                    break;
                }
            values.erase(key);
            d.Remove(key);
        }
        mostCollisions = std::max(mostCollisions, d.GetCollisions());
        // A full comparison at each step would be slow, so it runs at every 97th step and at each
        // of the last 99.
        if (step % 97 == 0 || step > 19900)
        {
            ASSERT_EQ(TBTKeyOrder(d), order) << "step " << step;
            for (auto const& kv : values)
            {
                int found = 0;
                ASSERT_EQ(d.Get(kv.first, found), kv.second);
                ASSERT_EQ(found, 1);
            }
        }
    }
    // Without long chains the run would say little about relinking, so the premise is checked as
    // well.
    EXPECT_GT(mostCollisions, 10) << "premise: the keys collided";
}

TEST(TBTDictionary, RemoveAllKeepsTheTable)
{
    IntDict d;
    for (int k = 0; k < 20; k++)
        d.Set(k * 8, k);
    ASSERT_GT(d.GetCollisions(), 0);
    i32 tableSize = d.GetTableSize();
    d.RemoveAll();
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_EQ(d.GetTableSize(), tableSize);
    EXPECT_EQ(d.GetCollisions(), 0);
    // Key 0 was stored before. A slot that still pointed to its old entry would find it here, so
    // clearing the entry list is not enough.
    EXPECT_FALSE(d.Contains(0));
    EXPECT_GE(d.GetEntries().GetCapacity(), 20);
    d.Set(5, 6);
    EXPECT_EQ(d.Get(5), 6);
    EXPECT_EQ(d.GetTableSize(), tableSize);
}

TEST(TBTDictionary, GetCreateInsertsTheDefault)
{
    ListDict d;
    int found = 1;
    TBTList<int>& created = d.GetCreate(4, found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(created.GetCount(), 0);
    // The reference leads to the value inside the entry, not to a copy, so the Add below changes
    // the dictionary itself.
    EXPECT_EQ(&created, &d.GetValue(0));
    created.Add(9);
    // The key is present and the load is low, so nothing moves and the first reference is still
    // valid.
    TBTList<int>& again = d.GetCreate(4, found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(&again, &created);
    EXPECT_EQ(d.Get(4)[0], 9);
    EXPECT_EQ(d.GetCount(), 1);
    // The shared null must stay empty: an Add that had gone to it would show up in later misses of
    // this type.
    EXPECT_EQ(ListDict::_Null().GetCount(), 0);
}

TEST(TBTDictionary, PointerKeys)
{
    int cells[40];
    TBTDictionary<TBPointer, TBInteger> d;
    // Neighbouring ints are 4 bytes apart and the pointer hash drops the lowest 3 address bits, so
    // pairs of cells share a hash and only comparing the keys tells them apart.
    for (int i = 0; i < 40; i++)
        d.Set(&cells[i], i);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(d.Get(&cells[i]), i);
    EXPECT_FALSE(d.Contains(nullptr));
    d.Remove(&cells[0]);
    EXPECT_EQ(d.GetKey(0), static_cast<TBPointer>(&cells[39]));
}

TEST_F(TBTDictionaryCountedTest, CopyAndAssignKeepOrderTableAndValues)
{
    TBTDictionary<TBTCounted, TBTCounted> a;
    for (int k = 0; k < 30; k++)
        a.Set(TBTCounted(k * 8), TBTCounted(k));
    // Moves the last entry to the front, so the dictionary to be copied no longer has its keys in
    // the order they were set.
    a.Remove(TBTCounted(0));
    TBTDictionary<TBTCounted, TBTCounted> b(a);
    ASSERT_EQ(b.GetCount(), a.GetCount());
    EXPECT_EQ(b.GetTableSize(), a.GetTableSize());
    EXPECT_EQ(b.GetCollisions(), a.GetCollisions());
    for (i32 i = 0; i < a.GetCount(); i++)
    {
        EXPECT_EQ(b.GetKey(i).Get(), a.GetKey(i).Get());
        // Equal links show that the chains were taken over as they are; inserting the keys afresh
        // could link them in another order.
        EXPECT_EQ(b.GetEntries()[i].next, a.GetEntries()[i].next);
        EXPECT_EQ(b.Get(a.GetKey(i)).Get(), a.GetValue(i).Get());
    }
    // Key 8 was set to 1. If the copy shared storage with its source, this write would change a as
    // well.
    b.Set(TBTCounted(8), TBTCounted(-1));
    EXPECT_EQ(a.Get(TBTCounted(8)).Get(), 1);

    TBTDictionary<TBTCounted, TBTCounted> c;
    c.Set(TBTCounted(1), TBTCounted(1));
    c = a;
    EXPECT_EQ(c.GetCount(), a.GetCount());
    EXPECT_FALSE(c.Contains(TBTCounted(1)));
    TBTDictionary<TBTCounted, TBTCounted>& self = c;
    // An assignment that emptied its target before reading the source would lose every entry here.
    c = self;
    EXPECT_EQ(c.GetCount(), a.GetCount());
    EXPECT_EQ(c.Get(TBTCounted(16)).Get(), 2);

    TBTDictionary<TBTCounted, TBTCounted> empty, emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetTableSize(), 0);
    c = empty;
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_FALSE(c.Contains(TBTCounted(16)));
}

TEST_F(TBTDictionaryCountedTest, ArgumentsMayLiveInTheDictionary)
{
    TBTDictionary<TBTCounted, TBTCounted> d;
    for (int k = 0; k < 31; k++)
        d.Set(TBTCounted(k), TBTCounted(100 + k));
    ASSERT_EQ(d.GetEntries().GetCapacity(), 32);
    // The 32nd entry reallocates the entry list while the value is read from it.
    d.Set(TBTCounted(500), d.GetValue(3));
    EXPECT_EQ(d.Get(TBTCounted(500)).Get(), 103);
    // Removing by an entry's own key, first and last.
    d.Remove(d.GetKey(0));
    EXPECT_FALSE(d.Contains(TBTCounted(0)));
    EXPECT_EQ(d.GetKey(0).Get(), 500);
    ASSERT_EQ(d.GetKey(d.GetCount() - 1).Get(), 30);
    d.Remove(d.GetKey(d.GetCount() - 1));
    EXPECT_EQ(d.GetCount(), 30);
    EXPECT_FALSE(d.Contains(TBTCounted(30)));
    for (int k = 1; k < 30; k++)
        EXPECT_EQ(d.Get(TBTCounted(k)).Get(), 100 + k) << k;
}

// ---- String keys: the settings files are written in this entry order.

namespace
{

// Copies the keys out in entry order, so a single comparison covers both the texts and their
// sequence.
std::vector<std::u16string> Texts(TBTDictionary<TBString, TBString> const& d)
{
    std::vector<std::u16string> out;
    for (i32 i = 0; i < d.GetCount(); i++)
        out.push_back(d.GetKey(i).GetChars());
    return out;
}

} // namespace

TEST(TBTDictionaryStringKeys, HashIsTheStringsOwn)
{
    EXPECT_EQ(TBTHash<TBString>::Get(TBString(u"abc")), 96354u);
    EXPECT_EQ(TBTHash<TBString>::Get(TBString()), 0u);
    // The value is above 2147483647, so the hash must stay unsigned: held as a negative int, it
    // would give a negative slot.
    EXPECT_EQ(TBTHash<TBConstantString>::Get(TBConstantString(u"TBObject")), 4255171133u);
}

TEST(TBTDictionaryStringKeys, EntryOrderThroughGrowthAndRemoval)
{
    // Names chosen so that two pairs share a slot in the first 8-slot table.
    TBString names[] = {u"Width",   u"Height", u"Title", u"Left",  u"Top",
                        u"Visible", u"Font",   u"Color", u"Border"};
    auto slot8 = [](TBString const& s) { return TBTHash<TBString>::Get(s) % 8; };
    int sharing = 0;
    for (int i = 0; i < 9; i++)
        for (int j = i + 1; j < 9; j++)
            sharing += slot8(names[i]) == slot8(names[j]);
    ASSERT_GT(sharing, 0) << "premise: some names collide in 8 slots";

    TBTDictionary<TBString, TBString> d;
    EXPECT_TRUE(d.Get(u"Width").IsEmpty());
    for (TBString const& name : names)
        d.Set(name, name + u"=v");
    // The eighth new name brings count + 1 to 8 at the latest, and collisions make the table grow
    // sooner.
    EXPECT_GE(d.GetTableSize(), 16);
    EXPECT_EQ(Texts(d), (std::vector<std::u16string>{u"Width", u"Height", u"Title", u"Left", u"Top",
                                                     u"Visible", u"Font", u"Color", u"Border"}));
    // Removing Height moves Border to index 1, then removing Width moves Color to index 0. Setting
    // Title keeps its place, and Margin goes to the end.
    d.Remove(u"Height");
    d.Remove(u"Width");
    d.Set(u"Title", u"changed");
    d.Set(u"Margin", u"4");
    EXPECT_EQ(Texts(d), (std::vector<std::u16string>{u"Color", u"Border", u"Title", u"Left", u"Top",
                                                     u"Visible", u"Font", u"Margin"}));
    // Equal texts in other blocks find the entries.
    for (i32 i = 0; i < d.GetCount(); i++)
    {
        TBString probe(d.GetKey(i).GetChars());
        int found = 0;
        EXPECT_EQ(&d.Get(probe, found), &d.GetValue(i));
        EXPECT_EQ(found, 1);
    }
    EXPECT_EQ(d.Get(u"Title"), TBString(u"changed"));
    int found = 1;
    EXPECT_TRUE(d.Get(u"Height", found).IsEmpty());
    EXPECT_EQ(found, 0);
}

TEST(TBTDictionaryStringKeys, InterningSharesTheStoredString)
{
    TBTHashtable<TBString> names;
    TBString first(u"TBObject"), second(u"TBObject");
    ASSERT_NE(first.GetChars(), second.GetChars());
    TBString const& a = names.LocateInsert(first);
    TBString const& b = names.LocateInsert(second);
    EXPECT_EQ(&a, &b);
    // The stored string uses the same character block as first, so no text was copied. The second
    // string, equal but in another block, is answered with the stored one.
    EXPECT_EQ(a.GetChars(), first.GetChars());
    EXPECT_EQ(names.GetCount(), 1);
    EXPECT_TRUE(names.Locate(u"Other").IsEmpty());
}
