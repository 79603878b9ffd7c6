// The command test program's modules: the toolkit's, undo and redo with the test commands after
// them, the repository's stand-ins, graphics, the foundation and the test support.
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"
#include "TBUICommandClasses.h"
#include "TBUICommandTestCommands.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIWindowsClasses.h"

TBClassModule const* const TBClassModules[] = {
    &TBUIWindowsClasses,  &TBUICommandClasses,  &TBTestCommandClasses, &TBTestRepositoryClasses,
    &TBUIGraphicsClasses, &TBFoundationClasses, &TBTestSupportClasses, nullptr,
};
