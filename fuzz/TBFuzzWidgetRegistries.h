// What a fuzz program that builds painted widget trees registers: the painted widgets, the
// toolkit's layouts, graphics and the foundation, each from its module. The toolkit's windows
// are left out (each would read the user's settings under a name from the input), so its
// layouts come as a module of their own. The program lists the modules itself, with its own
// widgets where it has some.
#pragma once

#include "TBClassRegistries.h"
#include "TBFoundationClasses.h"
#include "TBScript.h"
#include "TBUIPContainer.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIPaintedClasses.h"
#include "TBUIWindowsClasses.h"
#include "TBWUIXmlWidget.h"

inline TBClassModule const TBFuzzLayoutClasses = TBClassModule().Layouts(TBUIWindowsLayoutClasses);

u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}
