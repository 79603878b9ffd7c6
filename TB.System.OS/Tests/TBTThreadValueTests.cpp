/*
 * Checks a per-thread value holder by counting live Counted objects. Value() makes the calling
 * thread's object on first use, Find() only looks, Cleanup() frees the caller's object and the
 * destructor frees those still left. Other threads are joined with the global lock released, so
 * the join cannot hold up a thread that needs it.
 */
#include "TBTThreadValue.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct Counted
{
    static int alive;
    int value = 0;
    Counted() { alive++; }
    ~Counted() { alive--; }
};
int Counted::alive = 0;
} // namespace

TEST(TBTThreadValueTest, EachThreadHasItsOwnValue)
{
    // The counter is shared by the tests in this process, so they compare with a starting count.
    int before = Counted::alive;
    TBTThreadValue<Counted> values(false);
    EXPECT_EQ(values.Find(), nullptr);
    values.Value().value = 1;
    EXPECT_NE(values.Find(), nullptr);
    int otherBefore = -1;
    std::thread other(
        [&]
        {
            otherBefore = values.Value().value;
            values.Value().value = 2;
        });
    {
        TBGlobalUnlock unlock;
        other.join();
    }
    EXPECT_EQ(otherBefore, 0);
    EXPECT_EQ(values.Value().value, 1);
    // The other thread has ended, yet its value still counts: this holder was made with false.
    EXPECT_EQ(Counted::alive, before + 2);
}

TEST(TBTThreadValueTest, CleanupFreesOnlyTheCallersValue)
{
    int before = Counted::alive;
    TBTThreadValue<Counted> values(false);
    values.Value().value = 5;
    EXPECT_EQ(Counted::alive, before + 1);
    values.Cleanup();
    EXPECT_EQ(Counted::alive, before);
    EXPECT_EQ(values.Find(), nullptr);
    // A fresh value after a cleanup.
    EXPECT_EQ(values.Value().value, 0);
    values.Cleanup();
    // With nothing left to free, a second cleanup changes nothing.
    values.Cleanup();
    EXPECT_EQ(Counted::alive, before);
}

TEST(TBTThreadValueTest, DestructorFreesEveryValueLeft)
{
    int before = Counted::alive;
    {
        TBTThreadValue<Counted> values(false);
        values.Value();
        std::thread other([&] { values.Value(); });
        {
            TBGlobalUnlock unlock;
            other.join();
        }
        EXPECT_EQ(Counted::alive, before + 2);
    }
    EXPECT_EQ(Counted::alive, before);
}
