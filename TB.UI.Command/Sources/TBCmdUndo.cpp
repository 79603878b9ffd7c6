#include "TBCmdUndo.h"
#include "TBError.h"
#include "TBUIUndoRedo.h"

namespace
{
// The editors whose own changes undo may roll back while they run.
char16_t const* const kUndoableDuring[] = {u"TBManualMeasure", u"TBCounterTopWizard", u"TBDecoEditor"};
} // namespace

u32 TBCmdUndo::Start()
{
    R<TBUIUndoRedo> undo = GetUndoRedo();
    if (!undo)
    {
        TBError::Set(__FILE__, __LINE__, "Start.NoUndoRedoManagement");
        return 1;
    }
    return undo->Undo();
}

u32 TBCmdUndo::RefuseStartDuring(TBString const& currentCommand, bool& refuse)
{
    refuse = true;
    for (char16_t const* name : kUndoableDuring)
        if (currentCommand == name)
            refuse = false;
    return 0;
}
