// The repository client's classes that registries create by name: the stream factory of the
// "tbcm://" URLs and the XML provider of repository documents. It registers no provision.
#pragma once

#include "TBClassRegistries.h"

extern TBStreamFactoryRegistry::Entry const TBCMStreamFactoryClasses[];
extern TBXmlProviderRegistry::Entry const TBCMXmlProviderClasses[];
extern TBClassModule const TBCMClasses;
