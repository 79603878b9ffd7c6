// The core data test program's modules: the registry tests make widgets, layouts and commands by
// name from the stand-ins of the toolkit's classes, ahead of the foundation's program list.
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"

TBClassModule const* const TBClassModules[] = {
    &TBTestStandInClasses, &TBTestRepositoryClasses, &TBFoundationClasses, &TBTestSupportClasses, nullptr,
};
