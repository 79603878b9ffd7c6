#include "TBCMClasses.h"
#include "TBStreamFactoryCM.h"
#include "TBXmlProviderCM.h"

// Ahead of the foundation's factory in a program's list: URL access asks the factories for
// their prefixes in registration order.
TBStreamFactoryRegistry::Entry const TBCMStreamFactoryClasses[] = {
    {u"TBStreamFactoryCM", TBStreamFactoryRegistry::New<TBStreamFactoryCM>},
    {nullptr, nullptr},
};
TBXmlProviderRegistry::Entry const TBCMXmlProviderClasses[] = {
    {u"TBXmlProviderCM", TBXmlProviderRegistry::New<TBXmlProviderCM>},
    {nullptr, nullptr},
};
TBClassModule const TBCMClasses =
    TBClassModule().StreamFactories(TBCMStreamFactoryClasses).XmlProviders(TBCMXmlProviderClasses);
