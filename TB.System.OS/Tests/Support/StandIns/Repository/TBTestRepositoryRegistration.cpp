// The repository's module as the test programs that do not link the repository have it: its
// stand-ins claim the "tbcm://" prefixes ahead of the basic factory and fail as a program
// without a repository connection would.
#include "TBClassRegistries.h"
#include "TBStreamFactoryCM.h"
#include "TBTestClassModules.h"
#include "TBXmlProviderCM.h"

TBStreamFactoryRegistry::Entry const TBTestRepositoryStreamFactoryClasses[] = {
    {u"TBStreamFactoryCM", TBStreamFactoryRegistry::New<TBStreamFactoryCM>},
    {nullptr, nullptr},
};
TBXmlProviderRegistry::Entry const TBTestRepositoryXmlProviderClasses[] = {
    {u"TBXmlProviderCM", TBXmlProviderRegistry::New<TBXmlProviderCM>},
    {nullptr, nullptr},
};
TBClassModule const TBTestRepositoryClasses = TBClassModule()
                                                  .StreamFactories(TBTestRepositoryStreamFactoryClasses)
                                                  .XmlProviders(TBTestRepositoryXmlProviderClasses);
