// The foundation's classes that registries create by name: its stream factory and the derived
// data builders.
#pragma once

#include "TBClassRegistries.h"

extern TBStreamFactoryRegistry::Entry const TBFoundationStreamFactoryClasses[];
extern TBCMBuilderRegistry::Entry const TBFoundationBuilderClasses[];
extern TBClassModule const TBFoundationClasses;
