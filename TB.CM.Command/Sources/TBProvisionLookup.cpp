#include "TBProvisionLookup.h"
#include "TBProvision.h"
#include "TBUICommand.h"

bool TBProvisionLookup::Find(TBType const* type, TBString& name)
{
    TBObjectDeleteHandler<TBProvision> provision(TBProvision::Find(type));
    if (!provision)
        return false;
    name = provision->GetName();
    return true;
}

u32 TBProvisionLookup::Prepare(TBType const* type)
{
    TBObjectDeleteHandler<TBProvision> provision(TBProvision::Find(type));
    // Nothing to put in place.
    if (!provision)
        return 0;
    return provision->Prepare();
}

void TBProvisionLookup::Install()
{
    // Never destroyed: commands may look provisions up until the process ends.
    static TBProvisionLookup& lookup = *new TBProvisionLookup;
    TBUICommand::SetProvisions(&lookup);
}
