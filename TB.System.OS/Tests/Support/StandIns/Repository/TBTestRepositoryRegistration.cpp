// The stream factory and XML provider tables of the test programs that do not build the
// repository: its stand-ins claim the "tbcm://" prefixes ahead of the basic factory and fail as
// a program without a repository connection would.
#include "TBClassRegistries.h"
#include "TBStreamFactoryBasics.h"
#include "TBStreamFactoryCM.h"
#include "TBXmlProviderCM.h"

TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[] = {
    {u"TBStreamFactoryCM", TBStreamFactoryRegistry::New<TBStreamFactoryCM>},
    {u"TBStreamFactoryBasics", TBStreamFactoryRegistry::New<TBStreamFactoryBasics>},
    {nullptr, nullptr},
};
TBXmlProviderRegistry::Entry const TBXmlProviderClasses[] = {
    {u"TBXmlProviderCM", TBXmlProviderRegistry::New<TBXmlProviderCM>},
    {nullptr, nullptr},
};
