// The installer publishes no script classes. Apart from its class tables
// (TBInstallRegistration.cpp), which the in-process tests link instead of the test programs'
// script hook.
#include "TBScript.h"

u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}
