// The graphics test program's modules: the graphics module's filters and picture thumbnails,
// the foundation's, and the test support's.
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"
#include "TBUIGraphicsClasses.h"

TBClassModule const* const TBClassModules[] = {
    &TBUIGraphicsClasses,
    &TBFoundationClasses,
    &TBTestSupportClasses,
    nullptr,
};
