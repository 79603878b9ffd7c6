/*
 * Wait sections nest by a depth count: the first begin shows the watch, the last end puts the
 * arrow back, and an end leaves a pending error as it was.
 */
#include "TBWUIWaitCursor.h"
#include "TBError.h"
#include "TBPlatCursor.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TBWUIWaitCursor, OnlyTheOutermostSectionChangesTheCursor)
{
    ASSERT_EQ(TBWUIGetWaitCursorDepth(), 0);
    // Set before the log is cleared, so the log holds the sections' own changes: one Watch and one
    // Arrow from three pairs.
    TBPlat::SetCursor(TBPlat::Cursor::Arrow);
    TBPlat::Test::ClearCursorLog();

    TBWUIBeginWaitCursor();
    TBWUIBeginWaitCursor();
    TBWUIBeginWaitCursor();
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::Watch);
    TBWUIEndWaitCursor();
    TBWUIEndWaitCursor();
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::Watch);
    EXPECT_EQ(TBWUIGetWaitCursorDepth(), 1);
    TBWUIEndWaitCursor();

    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::Arrow);
    EXPECT_EQ(TBPlat::Test::CursorLog(),
              (std::vector<TBPlat::Cursor>{TBPlat::Cursor::Watch, TBPlat::Cursor::Arrow}));
    EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
}

TEST(TBWUIWaitCursor, AnErrorPassedUpThroughTheEndStays)
{
    TBWUIBeginWaitCursor();
    TBError::Set(__FILE__, __LINE__, "Start.Failed") << u"work";
    TBWUIEndWaitCursor();
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "Start.Failed");
}
