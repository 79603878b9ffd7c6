// The test support's class module: the change-log item of the tests (every test program lists
// this module) and the script hook. The foundation's and the higher modules' classes come from
// their own modules, which each program lists (TBTestClassModules.h).
#include "TBClassRegistries.h"
#include "TBScript.h"
#include "TBTestChangeLog.h"
#include "TBTestClassModules.h"
#include "TBTestScript.h"

// The application registers no change-log item; the tests' item shows how the change log uses one.
TBChangeLogItemRegistry::Entry const TBTestSupportChangeLogItemClasses[] = {
    {u"TBTestCLObject_CL", TBChangeLogItemRegistry::New<TBTestCLObject_CL>},
    {nullptr, nullptr},
};
TBClassModule const TBTestSupportClasses = TBClassModule().ChangeLogItems(TBTestSupportChangeLogItemClasses);

// The script hook publishes one class, so that tests see it ran before their first use.
namespace
{
int gScriptHookCalls = 0;

u32 InvokeFromHook(R<TBObject> const&, TBString const&, TBTList<R<TBObject>> const&, TBTList<R<TBObject>>&)
{
    return 0;
}

TBScript::Argument const kNoArguments[] = {{nullptr, nullptr, 0}};
TBScript::Method const kHookedMethods[] = {
    {u"FromHook", kNoArguments, InvokeFromHook},
    {nullptr, nullptr, nullptr},
};
TBScript::ObjectClass const kHookedClass = {u"TBTestScriptHooked", kHookedMethods};
} // namespace

int TBTestScriptHookCalls()
{
    return gScriptHookCalls;
}

u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    gScriptHookCalls++;
    return TBScript::RegisterClass(TBTestScriptHooked::GetClassType(), &kHookedClass);
}
