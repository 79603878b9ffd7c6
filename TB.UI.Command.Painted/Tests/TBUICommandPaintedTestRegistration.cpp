// The command icon test program's modules: the toolkit's, the command icon, the painted widgets,
// undo and redo with the commands' test commands after them, the repository's stand-ins,
// graphics, the foundation and the test support.
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"
#include "TBUICommandClasses.h"
#include "TBUICommandPaintedClasses.h"
#include "TBUICommandTestCommands.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIPaintedClasses.h"
#include "TBUIWindowsClasses.h"

TBClassModule const* const TBClassModules[] = {
    &TBUIWindowsClasses,   &TBUICommandPaintedClasses,
    &TBUIPaintedClasses,   &TBUICommandClasses,
    &TBTestCommandClasses, &TBTestRepositoryClasses,
    &TBUIGraphicsClasses,  &TBFoundationClasses,
    &TBTestSupportClasses, nullptr,
};
