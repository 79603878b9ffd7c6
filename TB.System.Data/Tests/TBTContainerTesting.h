// Shared by the container tests: an element that counts its constructions and destructions
// (to catch leaks, double destruction and copies the containers should not make), a fixture
// that checks the count, and a reader of a dictionary's or set's key order.
#pragma once

#include "TBTRelocatable.h"
#include "TBTypes.h"

#include <gtest/gtest.h>

#include <vector>

struct TBTCounted
{
    static inline i64 constructed = 0; // every constructor
    static inline i64 copied = 0;      // copy constructors only
    static inline i64 destroyed = 0;

    static void Reset() { constructed = copied = destroyed = 0; }
    static i64 Alive() { return constructed - destroyed; }

    // A heap block per element: reading a freed or moved-away element shows under ASan, and
    // destroying one twice is a double free.
    int* value;

    TBTCounted() : value(new int(0)) { constructed++; }
    TBTCounted(int v) : value(new int(v)) { constructed++; }
    TBTCounted(TBTCounted const& o) : value(new int(*o.value))
    {
        constructed++;
        copied++;
    }
    TBTCounted& operator=(TBTCounted const& o)
    {
        *value = *o.value;
        return *this;
    }
    ~TBTCounted()
    {
        delete value;
        destroyed++;
    }
    int Get() const { return *value; }
    bool operator==(TBTCounted const& o) const { return *value == *o.value; }
    // As a key it hashes like the integer it holds, so tests can choose colliding keys.
    u32 GetHash() const { return u32(*value); }
};

TB_RELOCATABLE(TBTCounted);

class TBTCountedTest : public ::testing::Test
{
protected:
    void SetUp() override { TBTCounted::Reset(); }
    void TearDown() override { EXPECT_EQ(TBTCounted::Alive(), 0) << "leaked or doubly destroyed elements"; }
};

// The keys of a dictionary or set in entry order.
template <class C> std::vector<int> TBTKeyOrder(C const& container)
{
    std::vector<int> out;
    for (i32 i = 0; i < container.GetCount(); i++)
        out.push_back(int(container.GetKey(i)));
    return out;
}
