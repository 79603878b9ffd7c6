// The repository tests' classes: one class with a provision found by its class record. The
// provisions serve any class; the commands' use of them is tested above the commands.
#pragma once

#include "TBProvision.h"

class TBTestProvisioned : public TBObject
{
    TB_CLASS(TBTestProvisioned, TBObject)
};

class TBProvisionTBTestProvisioned : public TBProvision
{
    TB_CLASS(TBProvisionTBTestProvisioned, TBProvision)
public:
    TBString GetName() override { return u"TestProvision"; }
    u32 Prepare() override { return 0; }
};
