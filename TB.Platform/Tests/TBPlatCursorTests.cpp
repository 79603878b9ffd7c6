/*
 * Checks that setting the cursor changes one value shared by all threads, and that only real
 * changes enter the log.
 */
#include "TBPlatCursor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TBPlat;

TEST(TBPlatCursor, ChangesAreLoggedAndRepeatsAreNot)
{
    SetCursor(TBPlat::Cursor::Arrow);
    // Arrow is set before clearing, so whatever cursor an earlier test left adds no entry to the
    // log.
    TBPlat::Test::ClearCursorLog();
    SetCursor(TBPlat::Cursor::Arrow);
    SetCursor(TBPlat::Cursor::Watch);
    SetCursor(TBPlat::Cursor::Watch);
    SetCursor(TBPlat::Cursor::IBeam);
    EXPECT_EQ(GetCursor(), TBPlat::Cursor::IBeam);
    EXPECT_EQ(TBPlat::Test::CursorLog(),
              (std::vector<TBPlat::Cursor>{TBPlat::Cursor::Watch, TBPlat::Cursor::IBeam}));
    // Puts the shared cursor back to Arrow for later tests.
    SetCursor(TBPlat::Cursor::Arrow);
}

TEST(TBPlatCursor, AnyThreadMaySetIt)
{
    SetCursor(TBPlat::Cursor::Arrow);
    TBPlat::Test::ClearCursorLog();
    std::thread worker([] { SetCursor(TBPlat::Cursor::Watch); });
    worker.join();
    EXPECT_EQ(GetCursor(), TBPlat::Cursor::Watch);
    EXPECT_EQ(TBPlat::Test::CursorLog(), (std::vector<TBPlat::Cursor>{TBPlat::Cursor::Watch}));
    SetCursor(TBPlat::Cursor::Arrow);
}
