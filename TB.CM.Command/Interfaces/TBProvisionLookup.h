// The commands' provision lookup over the repository's provisions: found by class record
// (TBProvision::Find). The repository client installs it once at start.
#pragma once

#include "TBUICommandProvisions.h"

class TBProvisionLookup : public TBUICommandProvisions
{
public:
    bool Find(TBType const* type, TBString& name) override;
    [[nodiscard]] u32 Prepare(TBType const* type) override;

    // Makes the process-wide lookup the commands' one.
    static void Install();
};
