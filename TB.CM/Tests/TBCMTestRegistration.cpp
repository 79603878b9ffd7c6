// The repository test program's classes: its provision, the repository's stream factory ahead of
// the basic one and its XML provider; no command, no widget, no layout and no thumbnail.
#include "TBCMTestClasses.h"
#include "TBClassRegistries.h"
#include "TBStreamFactoryBasics.h"
#include "TBStreamFactoryCM.h"
#include "TBXmlProviderCM.h"

TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {{nullptr, nullptr}};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {
    {u"TBProvisionTBTestProvisioned", TBProvisionRegistry::New<TBProvisionTBTestProvisioned>},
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
