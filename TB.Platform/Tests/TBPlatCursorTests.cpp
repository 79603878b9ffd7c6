#include "TBPlatCursor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TBPlat;

TEST(TBPlatCursor, ChangesAreLoggedAndRepeatsAreNot)
{
    SetCursor(Cursor::Arrow);
    TBPlat::Test::ClearCursorLog();
    SetCursor(Cursor::Arrow);
    SetCursor(Cursor::Watch);
    SetCursor(Cursor::Watch);
    SetCursor(Cursor::IBeam);
    EXPECT_EQ(GetCursor(), Cursor::IBeam);
    EXPECT_EQ(TBPlat::Test::CursorLog(), (std::vector<Cursor>{Cursor::Watch, Cursor::IBeam}));
    SetCursor(Cursor::Arrow);
}

TEST(TBPlatCursor, AnyThreadMaySetIt)
{
    SetCursor(Cursor::Arrow);
    TBPlat::Test::ClearCursorLog();
    std::thread worker([] { SetCursor(Cursor::Watch); });
    worker.join();
    EXPECT_EQ(GetCursor(), Cursor::Watch);
    EXPECT_EQ(TBPlat::Test::CursorLog(), (std::vector<Cursor>{Cursor::Watch}));
    SetCursor(Cursor::Arrow);
}
