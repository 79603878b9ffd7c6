/*
 * Checks TBTList, a growable array that shifts, reallocates and sorts its elements by moving their
 * bytes, which is why the static_asserts pin down which types may be elements. Counted elements
 * show how many copies and destructions an operation costs, and several tests pass an element of
 * the list back into it while it grows or shifts. QuickSort is compared with a plain reference
 * version, including its order among equal keys. The last test measures from inside the comparator
 * how deep the sort's stack goes.
 */
#include "TBTList.h"
#include "TBTContainerTesting.h"
#include "TBObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

static_assert(!TBTRelocatable<std::string>::value, "std::string points into itself and must be rejected");
static_assert(!TBTRelocatable<std::vector<int>>::value, "only allow-listed classes may be elements");
static_assert(TBTRelocatable<int>::value && TBTRelocatable<void*>::value && TBTRelocatable<double>::value,
              "plain values are relocatable");
static_assert(TBTRelocatable<TBTList<TBTCounted>>::value, "lists nest in lists and dictionaries");

namespace
{

class TBTListCountedTest : public TBTCountedTest
{
};

// Returns plain ints, so taking a snapshot changes neither the copy count nor the number of living
// elements.
std::vector<int> Values(TBTList<TBTCounted> const& list)
{
    std::vector<int> out;
    for (i32 i = 0; i < list.GetCount(); i++)
        out.push_back(list[i].Get());
    return out;
}

void Fill(TBTList<TBTCounted>& list, int n)
{
    for (int i = 0; i < n; i++)
        list.Add(TBTCounted(i));
}

} // namespace

TEST(TBTList, CapacityGrowsAtTheDocumentedBoundaries)
{
    // Capacity starts at 32 and doubles. The 31st Add still leaves one of the 32 slots free; the
    // 32nd would fill the last one, so it moves on to 64.
    struct Case
    {
        int adds;
        i32 capacity;
    } cases[] = {{0, 0},    {1, 32},    {31, 32},   {32, 64},    {63, 64},
                 {64, 128}, {127, 128}, {128, 256}, {1000, 1024}};
    for (Case const& c : cases)
    {
        TBTList<int> list;
        for (int i = 0; i < c.adds; i++)
            list.Add(i);
        EXPECT_EQ(list.GetCount(), c.adds);
        EXPECT_EQ(list.GetCapacity(), c.capacity) << c.adds << " adds";
        if (c.adds > 0)
        {
            EXPECT_GT(list.GetCapacity(), list.GetCount()) << "Add must leave a free slot";
        }
    }
}

TEST(TBTList, FirstResizeTakesMoreThanTheMinimumWhenAsked)
{
    TBTList<int> list;
    // 40 elements and the free slot need 41, more than the usual first 32, so exactly 41 are
    // taken.
    list.AddSet(40);
    EXPECT_EQ(list.GetCapacity(), 41);
    // Asking for 41 again doubles the capacity instead of adding a single slot.
    list._Resize(41);
    EXPECT_EQ(list.GetCapacity(), 82);
}

TEST(TBTList, RemoveLastAndRemoveAllKeepStorage)
{
    TBTList<int> list;
    // Must do nothing on an empty list; otherwise the count would drop to -1.
    list.RemoveLast();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
    for (int i = 0; i < 40; i++)
        list.Add(i);
    list.RemoveLast();
    EXPECT_EQ(list.GetCount(), 39);
    EXPECT_EQ(list[38], 38);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 64);
    // Now storage exists but no elements do, so the guard has to look at the count and not at the
    // storage.
    list.RemoveLast();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(TBTList, DefaultAddsAreZeroed)
{
    TBTList<u64> list;
    list.Add(7);
    EXPECT_EQ(list.Add(), 0u);
    // Returns the first of the 50 new elements, index 2, and so must form the reference after the
    // list has grown. The count becomes 2 + 50 = 52.
    u64& first = list.AddSet(50);
    EXPECT_EQ(&first, &list[2]);
    EXPECT_EQ(list.GetCount(), 52);
    for (i32 i = 1; i < list.GetCount(); i++)
        EXPECT_EQ(list[i], 0u) << i;
}

TEST_F(TBTListCountedTest, AddOfOwnElementCopiesTheRightValue)
{
    // At 31 elements the 32nd Add reallocates: the source must be copied before that.
    for (int source : {0, 15, 30})
    {
        TBTList<TBTCounted> list;
        Fill(list, 31);
        ASSERT_EQ(list.GetCapacity(), 32);
        list.Add(list[source]);
        EXPECT_EQ(list.GetCapacity(), 64);
        EXPECT_EQ(list[31].Get(), source);
        // Adding from an element must not empty the element it read from, even though both were in
        // a list that moved.
        EXPECT_EQ(list[source].Get(), source);
    }
}

TEST_F(TBTListCountedTest, InsertOfOwnElementCopiesItFirst)
{
    struct Case
    {
        int count, index, source;
    } cases[] = {
        {31, 0, 30},  // the insert reallocates
        {31, 0, 0},   // reallocates, source at the insert point
        {10, 5, 9},   // the shift moves the source one slot up
        {10, 3, 3},   // source at the insert point
        {10, 10, 2},  // insert at the end
        {32, 20, 31}, // a full list of 32 grows inside Insert
    };
    for (Case const& c : cases)
    {
        TBTList<TBTCounted> list;
        Fill(list, c.count);
        std::vector<int> expected = Values(list);
        // Fill makes each value equal to its index, so c.source is also the value to expect.
        expected.insert(expected.begin() + c.index, c.source);
        i64 copiesBefore = TBTCounted::copied;
        // The argument is a reference into the list. With {10, 5, 9} the elements 5 to 9 move up
        // to 6 to 10, after which the slot it refers to holds 8; reading it that late would insert
        // the wrong value.
        list.Insert(c.index, list[c.source]);
        EXPECT_EQ(Values(list), expected) << c.count << "/" << c.index << "/" << c.source;
        EXPECT_EQ(TBTCounted::copied - copiesBefore, 1) << "one copy of x, the rest moves bitwise";
        EXPECT_GT(list.GetCapacity(), list.GetCount());
    }
}

TEST_F(TBTListCountedTest, InsertAndRemoveShiftTheOthers)
{
    TBTList<TBTCounted> list;
    list.Insert(0, TBTCounted(1));
    list.Insert(0, TBTCounted(0));
    // An index equal to the count is allowed and appends. The next insert at the same index then
    // pushes the 3 up by one.
    list.Insert(2, TBTCounted(3));
    list.Insert(2, TBTCounted(2));
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(list.GetCapacity(), 32);

    i64 destroyedBefore = TBTCounted::destroyed;
    list.Remove(1);
    // Only the removed element is destroyed; the ones behind it slide down as bytes, without a
    // constructor or destructor.
    EXPECT_EQ(TBTCounted::destroyed - destroyedBefore, 1);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 2, 3}));
    list.Remove(2);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 2}));
    list.Remove(0);
    EXPECT_EQ(Values(list), (std::vector<int>{2}));
    EXPECT_EQ(TBTCounted::Alive(), 1);
}

TEST_F(TBTListCountedTest, CopyAndAssignAreDeep)
{
    TBTList<TBTCounted> a;
    Fill(a, 40);
    TBTList<TBTCounted> b(a);
    EXPECT_EQ(Values(b), Values(a));
    EXPECT_EQ(b.GetCapacity(), 41); // room for index 40
    *b[0].value = 99;
    // Each element owns a heap block, so a bytewise copy would share it: the write would show
    // here, and the block would later be freed twice.
    EXPECT_EQ(a[0].Get(), 0);

    TBTList<TBTCounted> c;
    Fill(c, 3);
    c = a;
    EXPECT_EQ(Values(c), Values(a));
    // Three lists of 40 elements. Had the assignment not destroyed the three old elements of c,
    // this would be 123.
    EXPECT_EQ(TBTCounted::Alive(), 120);

    TBTList<TBTCounted>& self = c;
    c = self;
    EXPECT_EQ(Values(c), Values(a));

    TBTList<TBTCounted> empty;
    TBTList<TBTCounted> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetCount(), 0);
    c = empty;
    EXPECT_EQ(c.GetCount(), 0);
    // Needing 41 slots had doubled the 32 of c to 64, and assigning an empty list keeps that
    // storage.
    EXPECT_EQ(c.GetCapacity(), 64);
}

TEST_F(TBTListCountedTest, ContainsUsesEquality)
{
    TBTList<TBTCounted> list;
    EXPECT_FALSE(list.Contains(TBTCounted(0)));
    Fill(list, 5);
    // The temporary has a heap block of its own, so comparing bytes would never match; the
    // element's operator== has to be used.
    EXPECT_TRUE(list.Contains(TBTCounted(4)));
    EXPECT_TRUE(list.Contains(TBTCounted(0)));
    EXPECT_FALSE(list.Contains(TBTCounted(5)));
}

// ---- QuickSort

namespace
{

struct Item
{
    int key;
    int id; // tells equal keys apart, so that the order among them is checked too
};

// The third parameter is the context given to QuickSort, here a counter of calls. The keys are
// compared rather than subtracted, so no pair can overflow.
int ByKey(Item const& a, Item const& b, int* const& calls)
{
    (*calls)++;
    return a.key > b.key ? 1 : a.key < b.key ? -1 : 0;
}

// The partition exactly as documented, with its plain recursion: the reference the bounded
// version must match element for element.
void ReferenceSort(std::vector<Item>& v, int lo, int hi)
{
    if (lo >= hi)
        return;
    // The last key is the pivot, and i and j close in on it from both ends. It sits at j while i
    // climbs and at i while j descends, changing sides with each swap. Keys 3 1 2 become 2 1 3,
    // then 1 2 3, and both indexes meet at the pivot's final place, index 1.
    int i = lo, j = hi;
    auto cmp = [](Item const& a, Item const& b) { return a.key > b.key ? 1 : a.key < b.key ? -1 : 0; };
    while (true)
    {
        while (i < j && cmp(v[i], v[j]) <= 0)
            i++;
        if (i == j)
            break;
        // Swaps across the range can reverse equal keys: as key/id, 2/0 2/1 1/2 ends as 1/2 2/1
        // 2/0. This order is part of what the list must reproduce.
        std::swap(v[i], v[j]);
        while (j > i && cmp(v[i], v[j]) <= 0)
            j--;
        if (i == j)
            break;
        std::swap(v[i], v[j]);
    }
    ReferenceSort(v, lo, i - 1);
    // The right part begins with the pivot itself. If i is still lo, this is the same range again,
    // as when 2 1 has become 1 2, but its smallest key now stands first, so the next partition
    // steps past it and the range shrinks.
    if (i < hi)
        ReferenceSort(v, i, hi);
}

std::vector<Item> Sorted(std::vector<Item> v)
{
    TBTList<Item> list;
    for (Item const& it : v)
        list.Add(it);
    int calls = 0;
    list.QuickSort(ByKey, &calls);
    std::vector<Item> out;
    for (i32 i = 0; i < list.GetCount(); i++)
        out.push_back(list[i]);
    return out;
}

// Puts the ids into the text, so equal keys in another order count as a difference, and a failure
// prints the lists readably.
std::string Describe(std::vector<Item> const& v)
{
    std::string s;
    for (Item const& it : v)
        s += std::to_string(it.key) + "/" + std::to_string(it.id) + " ";
    return s;
}

} // namespace

TEST(TBTListQuickSort, MatchesThePartitionOrderExactly)
{
    std::mt19937 rng(12345);
    std::vector<std::vector<Item>> inputs;
    // A range of 1 makes all keys equal and small ranges give many duplicates, where the order
    // among equals matters; 1000 gives mostly distinct keys in the short lists. This yields 200
    // inputs.
    for (int n : {2, 3, 4, 5, 7, 8, 16, 33, 100, 257})
        for (int range : {1, 2, 3, 10, 1000})
            for (int round = 0; round < 4; round++)
            {
                std::vector<Item> v;
                for (int i = 0; i < n; i++)
                    v.push_back({int(rng() % range), i});
                inputs.push_back(v);
            }
    for (int n : {2, 9, 64})
    {
        std::vector<Item> asc, desc, organ;
        for (int i = 0; i < n; i++)
        {
            asc.push_back({i, i});
            desc.push_back({n - i, i});
            // Rises and then falls: for n = 9 the keys are 0 1 2 3 5 4 3 2 1.
            organ.push_back({i < n / 2 ? i : n - i, i});
        }
        inputs.push_back(asc);
        inputs.push_back(desc);
        inputs.push_back(organ);
    }
    for (std::vector<Item> const& in : inputs)
    {
        std::vector<Item> expected = in;
        ReferenceSort(expected, 0, int(expected.size()) - 1);
        std::vector<Item> got = Sorted(in);
        ASSERT_EQ(Describe(got), Describe(expected)) << "input " << Describe(in);
        // Checks the order without the reference, so a mistake shared by both sorts would still be
        // caught.
        for (size_t i = 1; i < got.size(); i++)
            ASSERT_LE(got[i - 1].key, got[i].key);
    }
}

TEST(TBTListQuickSort, TrivialListsAndEqualKeys)
{
    int calls = 0;
    TBTList<Item> list;
    list.QuickSort(ByKey, &calls);
    list.Add({5, 0});
    list.QuickSort(ByKey, &calls);
    // Lists of no or one element have nothing to compare, so the comparator must not run at all.
    EXPECT_EQ(calls, 0);

    // A comparator that finds everything equal leaves the order alone and the sort ends.
    list.RemoveAll();
    for (int i = 0; i < 50; i++)
        list.Add({3, i});
    // Equal keys compare as 0, which lets i walk up to j without a single swap.
    list.QuickSort(ByKey, &calls);
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(list[i].id, i);
}

TEST_F(TBTListCountedTest, SortMovesBytesOnly)
{
    TBTList<TBTCounted> list;
    for (int v : {5, 3, 9, 1, 1, 7, 0})
        list.Add(TBTCounted(v));
    // Taken after filling, so any difference later comes from the sort alone.
    i64 constructed = TBTCounted::constructed, destroyed = TBTCounted::destroyed;
    // The unary plus turns the lambda into a plain function pointer, from which the context type
    // can be deduced.
    list.QuickSort(
        +[](TBTCounted const& a, TBTCounted const& b, int const&) { return a.Get() - b.Get(); }, 0);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 1, 3, 5, 7, 9}));
    EXPECT_EQ(TBTCounted::constructed, constructed);
    EXPECT_EQ(TBTCounted::destroyed, destroyed);
}

TEST(TBTListQuickSort, ObjectContextIsPassedThrough)
{
    TBObjectDeleteHandler<TBObject> owner(new TBObject);
    TBTList<int> list;
    for (int v : {3, 1, 2})
        list.Add(v);
    // A lambda turned into a function pointer cannot capture, so it writes to a static. The reset
    // below matters when the test runs more than once in a process.
    static TBObject const* seen;
    seen = nullptr;
    list.QuickSort(
        +[](int const& a, int const& b, R<TBObject> const& ctx)
        {
            seen = ctx.Get();
            return a - b;
        },
        R<TBObject>(owner));
    EXPECT_EQ(seen, owner.Get());
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[2], 3);
}

namespace
{

// Measures how deep the sort's stack goes below the caller, from inside the comparator.
struct StackProbe
{
    uintptr_t top;
    uintptr_t lowest;
};

// Kept out of line so that it has a frame of its own; once inlined, the frame address would be
// that of the surrounding function.
__attribute__((noinline)) int ProbingCompare(int const& a, int const& b, StackProbe* const& probe)
{
    uintptr_t here = uintptr_t(__builtin_frame_address(0));
    // The stack grows towards lower addresses here, so the smallest address seen is the deepest
    // call.
    if (here < probe->lowest)
        probe->lowest = here;
    return a > b ? 1 : a < b ? -1 : 0;
}

} // namespace

TEST(TBTListQuickSort, StackStaysShallowOnSortedReverseAndEqualInput)
{
    // A quicksort that recurses into both sides nests once per element on these inputs; with
    // the smaller side recursed and the larger looped, 10,000 elements need about 14 nested calls.
    const int n = 10000;
    const uintptr_t limit = 32 * 1024; // a per-element recursion would use several hundred KB
    struct Case
    {
        char const* name;
        int (*value)(int i);
    } cases[] = {
        {"sorted", [](int i) { return i; }},
        {"reverse", [](int i) { return n - i; }},
        {"equal", [](int) { return 7; }},
    };
    for (Case const& c : cases)
    {
        TBTList<int> list;
        for (int i = 0; i < n; i++)
            list.Add(c.value(i));
        StackProbe probe;
        probe.top = uintptr_t(__builtin_frame_address(0));
        // Starting at top makes the difference 0 before any call; the type is unsigned, so it must
        // never go below zero.
        probe.lowest = probe.top;
        // The context reaches the comparator as a const reference, so a pointer is passed: it
        // stays constant while the probe behind it can be updated.
        StackProbe* p = &probe;
        // Only the depth is bounded. On sorted or equal input each partition splits off a single
        // element, which makes about 50 million comparisons for 10,000 elements.
        list.QuickSort(ProbingCompare, p);
        EXPECT_LT(probe.top - probe.lowest, limit) << c.name;
        // A sort that stopped early would also keep its stack shallow, so the result is checked
        // too.
        for (int i = 1; i < n; i++)
            ASSERT_LE(list[i - 1], list[i]) << c.name;
    }
}
