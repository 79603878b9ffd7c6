// The repository test program's classes: its command and provision, the repository's stream
// factory ahead of the basic one and its XML provider; no widget, no layout and no thumbnail.
#include "TBCMTestClasses.h"
#include "TBClassRegistries.h"
#include "TBStreamFactoryBasics.h"
#include "TBStreamFactoryCM.h"
#include "TBXmlProviderCM.h"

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
TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[] = {
    {u"TBStreamFactoryCM", TBStreamFactoryRegistry::New<TBStreamFactoryCM>},
    {u"TBStreamFactoryBasics", TBStreamFactoryRegistry::New<TBStreamFactoryBasics>},
    {nullptr, nullptr},
};
TBXmlProviderRegistry::Entry const TBXmlProviderClasses[] = {
    {u"TBXmlProviderCM", TBXmlProviderRegistry::New<TBXmlProviderCM>},
    {nullptr, nullptr},
};
