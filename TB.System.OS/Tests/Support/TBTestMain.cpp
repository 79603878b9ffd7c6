// Entry of every test program. Like the program's main, it holds the global lock for
// the whole run; tests release it where they block.
#include "TBGlobalLock.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
