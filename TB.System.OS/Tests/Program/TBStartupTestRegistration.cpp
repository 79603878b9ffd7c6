// The modules of the start and stop test program: only the foundation's, to open files. The
// installer's test program, its benchmarks and the screenshot program, which open files and
// nothing more, share it.
#include "TBFoundationClasses.h"
#include "TBScript.h"

TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

// The program publishes no script classes.
u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}
