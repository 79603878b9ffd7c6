// The installer program's modules, whose tables name every class the program creates by name:
// the toolkit's windows, layouts and thumbnail access, the command icon, the painted widgets,
// undo and redo, the graphics module's filters and picture thumbnails, and the foundation's
// stream factory and builders. The repository client is not part of the program. The
// in-process window tests link this unit too.
#include "TBFoundationClasses.h"
#include "TBInstallRegistration.h"
#include "TBUICommand.h"
#include "TBUICommandClasses.h"
#include "TBUICommandPaintedClasses.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIPaintedClasses.h"
#include "TBUIWindowsClasses.h"

TBClassModule const* const TBClassModules[] = {
    &TBUIWindowsClasses,
    &TBUICommandPaintedClasses,
    &TBUIPaintedClasses,
    &TBUICommandClasses,
    &TBUIGraphicsClasses,
    &TBFoundationClasses,
    nullptr,
};

void TBInstallConnectCommands()
{
    TBUICommand::InstallKeyboardHooks();
}
