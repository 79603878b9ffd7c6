/*
 * Registers the undo and redo commands under their class names; a null entry closes the table.
 */
#include "TBUICommandClasses.h"
#include "TBCmdRedo.h"
#include "TBCmdUndo.h"

TBUICommandRegistry::Entry const TBUICommandCommandClasses[] = {
    {u"TBCmdUndo", TBUICommandRegistry::New<TBCmdUndo>},
    {u"TBCmdRedo", TBUICommandRegistry::New<TBCmdRedo>},
    {nullptr, nullptr},
};
TBClassModule const TBUICommandClasses = TBClassModule().Commands(TBUICommandCommandClasses);
