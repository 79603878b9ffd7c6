#include "TBFoundationClasses.h"
#include "TBCMBuilderBXML.h"
#include "TBCMBuilderBXML2.h"
#include "TBStreamFactoryBasics.h"

// Files, memory, resources, sessions and HTTP; the repository's factory, where a program has
// one, comes first and claims its own prefixes.
TBStreamFactoryRegistry::Entry const TBFoundationStreamFactoryClasses[] = {
    {u"TBStreamFactoryBasics", TBStreamFactoryRegistry::New<TBStreamFactoryBasics>},
    {nullptr, nullptr},
};
TBCMBuilderRegistry::Entry const TBFoundationBuilderClasses[] = {
    {u"TBCMBuilderBXML", TBCMBuilderRegistry::New<TBCMBuilderBXML>},
    {u"TBCMBuilderBXML2", TBCMBuilderRegistry::New<TBCMBuilderBXML2>},
    {nullptr, nullptr},
};
TBClassModule const TBFoundationClasses =
    TBClassModule().StreamFactories(TBFoundationStreamFactoryClasses).Builders(TBFoundationBuilderClasses);
