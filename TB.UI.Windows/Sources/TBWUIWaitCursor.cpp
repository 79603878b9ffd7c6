#include "TBWUIWaitCursor.h"
#include "TBError.h"
#include "TBPlatCursor.h"
#include "TBProcess.h"

namespace
{
// Guarded by the global lock. An unbalanced end makes it negative; the arrow then comes back
// only when a later end finds it at 1 again.
i32 gWaitDepth = 0;
} // namespace

void TBWUIBeginWaitCursor()
{
    if (gWaitDepth == 0)
        TBPlat::SetCursor(TBPlat::Cursor::Watch);
    gWaitDepth++;
}

void TBWUIEndWaitCursor()
{
    gWaitDepth--;
    if (gWaitDepth != 0)
        return;
    {
        // The memory watch must not replace the error of the work that just ended.
        TBError::ReentryProtection protect;
        (void)TBProcess::CheckMemory(); // its failure only means no reading this time
    }
    TBPlat::SetCursor(TBPlat::Cursor::Arrow);
}

i32 TBWUIGetWaitCursorDepth()
{
    return gWaitDepth;
}
