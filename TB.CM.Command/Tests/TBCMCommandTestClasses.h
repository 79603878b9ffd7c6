// The lookup tests' classes: one command with a provision found by its class record, and a
// class derived from it that inherits the provision.
#pragma once

#include "TBProvision.h"
#include "TBUICommand.h"

class TBTestCmdProvisioned : public TBUICommand
{
    TB_CLASS(TBTestCmdProvisioned, TBUICommand)
public:
    // Ends at once.
    u32 Start() override
    {
        starts++;
        return 0;
    }
    static int starts;
};

class TBProvisionTBTestCmdProvisioned : public TBProvision
{
    TB_CLASS(TBProvisionTBTestCmdProvisioned, TBProvision)
public:
    TBString GetName() override { return u"TestProvision"; }
    u32 Prepare() override
    {
        prepared++;
        return 0;
    }
    static int prepared;
};
