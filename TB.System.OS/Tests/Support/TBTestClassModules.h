// The test programs' own class modules, which their lists put beside the modules they link:
// the test support's change-log item (every program), the stand-ins of the toolkit's widgets,
// layouts and commands for the foundation's registry tests (StandIns/), and the stand-ins of
// the repository's stream factory and XML provider for the programs that do not link the
// repository (StandIns/Repository/). The programs of the foundation share one list
// (Foundation/).
#pragma once

#include "TBClassRegistries.h"

extern TBClassModule const TBTestSupportClasses;
extern TBClassModule const TBTestStandInClasses;
extern TBClassModule const TBTestRepositoryClasses;
