// The class modules of the test programs of the foundation and of the modules that add no class
// to a registry (the platform layer, geometry, command access): the foundation's own, the
// repository's stand-ins ahead of it, and the test support's.
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"

TBClassModule const* const TBClassModules[] = {
    &TBTestRepositoryClasses,
    &TBFoundationClasses,
    &TBTestSupportClasses,
    nullptr,
};
