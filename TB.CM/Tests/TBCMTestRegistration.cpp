// The repository test program's modules: the repository's (its stream factory ahead of the
// foundation's, its XML provider), the tests' provision, the foundation and the test support.
#include "TBCMClasses.h"
#include "TBCMTestClasses.h"
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"

namespace
{
TBProvisionRegistry::Entry const kProvisions[] = {
    {u"TBProvisionTBTestProvisioned", TBProvisionRegistry::New<TBProvisionTBTestProvisioned>},
    {nullptr, nullptr},
};
TBClassModule const kProvisionModule = TBClassModule().Provisions(kProvisions);
} // namespace

TBClassModule const* const TBClassModules[] = {
    &TBCMClasses, &kProvisionModule, &TBFoundationClasses, &TBTestSupportClasses, nullptr,
};
