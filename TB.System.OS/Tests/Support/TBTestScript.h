// What the test programs' script hook (TBTestRegistration.cpp) publishes: one class with one
// method, "FromHook", and the number of times the registry called the hook.
#pragma once

#include "TBObject.h"

class TBTestScriptHooked : public TBObject
{
    TB_CLASS(TBTestScriptHooked, TBObject)
};

int TBTestScriptHookCalls();
