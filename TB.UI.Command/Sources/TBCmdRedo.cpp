/*
 * Starts a redo by handing over to the registered TBUIUndoRedo, and refuses to start beside a
 * current command.
 */
#include "TBCmdRedo.h"
#include "TBError.h"
#include "TBUIUndoRedo.h"

u32 TBCmdRedo::Start()
{
    R<TBUIUndoRedo> undo = GetUndoRedo();
    if (!undo)
    {
        TBError::Set(__FILE__, __LINE__, "Start.NoUndoRedoManagement");
        return 1;
    }
    return undo->Redo();
}

u32 TBCmdRedo::RefuseStartDuring(TBString const&, bool& refuse)
{
    refuse = true;
    return 0;
}
