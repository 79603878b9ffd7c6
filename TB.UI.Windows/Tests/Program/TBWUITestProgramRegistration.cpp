// The modules of the toolkit's framework test program: the toolkit's own with the test widgets,
// graphics, and the foundation's URL access, through which the fonts are found.
#include "TBFoundationClasses.h"
#include "TBScript.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIWindowsClasses.h"
#include "TBWUITestRegistries.h"

TBClassModule const* const TBClassModules[] = {
    &TBUIWindowsClasses, &TBWUITestClasses, &TBUIGraphicsClasses, &TBFoundationClasses, nullptr,
};

// The program publishes no script classes.
u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}
