// The lookup test program's modules: the repository's, the toolkit's, undo and redo with the
// test command and that command's provision after them, graphics, the foundation and the test
// support.
#include "TBCMClasses.h"
#include "TBCMCommandTestClasses.h"
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"
#include "TBUICommandClasses.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIWindowsClasses.h"

int TBTestCmdProvisioned::starts = 0;
int TBProvisionTBTestCmdProvisioned::prepared = 0;

namespace
{
TBUICommandRegistry::Entry const kCommands[] = {
    {u"TBTestCmdProvisioned", TBUICommandRegistry::New<TBTestCmdProvisioned>},
    {nullptr, nullptr},
};
TBProvisionRegistry::Entry const kProvisions[] = {
    {u"TBProvisionTBTestCmdProvisioned", TBProvisionRegistry::New<TBProvisionTBTestCmdProvisioned>},
    {nullptr, nullptr},
};
TBClassModule const kTestModule = TBClassModule().Commands(kCommands).Provisions(kProvisions);
} // namespace

TBClassModule const* const TBClassModules[] = {
    &TBCMClasses,         &TBUIWindowsClasses,  &TBUICommandClasses,   &kTestModule,
    &TBUIGraphicsClasses, &TBFoundationClasses, &TBTestSupportClasses, nullptr,
};
