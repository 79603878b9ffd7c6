// The repository test program's classes: its command and provision; no widget and no layout.
#include "TBCMTestClasses.h"
#include "TBClassRegistries.h"

int TBTestCmdProvisioned::starts = 0;
int TBProvisionTBTestCmdProvisioned::prepared = 0;

TBUICommandRegistry::Entry const TBUICommandClasses[] = {
    {u"TBTestCmdProvisioned", TBUICommandRegistry::New<TBTestCmdProvisioned>},
    {nullptr, nullptr},
};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {{nullptr, nullptr}};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {
    {u"TBProvisionTBTestCmdProvisioned", TBProvisionRegistry::New<TBProvisionTBTestCmdProvisioned>},
    {nullptr, nullptr},
};
