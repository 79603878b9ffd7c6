// The lookup test program's classes: its command and that command's provision; no widget, no
// layout and no thumbnail.
#include "TBCMCommandTestClasses.h"
#include "TBClassRegistries.h"

int TBTestCmdProvisioned::starts = 0;
int TBProvisionTBTestCmdProvisioned::prepared = 0;

TBUICommandRegistry::Entry const TBUICommandClasses[] = {
    {u"TBTestCmdProvisioned", TBUICommandRegistry::New<TBTestCmdProvisioned>},
    {nullptr, nullptr},
};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {{nullptr, nullptr}};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {
    {u"TBProvisionTBTestCmdProvisioned", TBProvisionRegistry::New<TBProvisionTBTestCmdProvisioned>},
    {nullptr, nullptr},
};
