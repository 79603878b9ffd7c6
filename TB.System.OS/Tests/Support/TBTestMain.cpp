// Entry of every test program. Like the program's main, it holds the global lock for
// the whole run; tests release it where they block.
#include "TBGlobalLock.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    // A forked death-test child is another thread to the lock's mutex: run children as
    // fresh processes, which take the lock in this main like any run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
