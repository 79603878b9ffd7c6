// The test programs' registration unit: the class tables of the foundation's and the graphics
// module's registries. The widget, layout, command, provision and thumbnail tables are in
// StandIns/, which a test program of a module that builds those classes replaces; the stream
// factory and XML provider tables are in StandIns/Repository/, with stand-ins for the
// repository's classes, which the repository's test program replaces.
#include "TBCMBuilderBXML.h"
#include "TBCMBuilderBXML2.h"
#include "TBClassRegistries.h"
#include "TBScript.h"
#include "TBTestChangeLog.h"
#include "TBTestScript.h"
#include "TBUIImageFilterGray.h"
#include "TBUIImageFilterMultiply.h"

// The application registers no change-log item; the tests' item shows how the change log uses one.
TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {
    {u"TBTestCLObject_CL", TBChangeLogItemRegistry::New<TBTestCLObject_CL>},
    {nullptr, nullptr},
};

// The classes of these registries join their tables as their modules are built.
TBCMBuilderRegistry::Entry const TBCMBuilderClasses[] = {
    {u"TBCMBuilderBXML", TBCMBuilderRegistry::New<TBCMBuilderBXML>},
    {u"TBCMBuilderBXML2", TBCMBuilderRegistry::New<TBCMBuilderBXML2>},
    {nullptr, nullptr},
};
TBUIImageFilterRegistry::Entry const TBUIImageFilterClasses[] = {
    {u"TBUIImageFilterGray", TBUIImageFilterRegistry::New<TBUIImageFilterGray>},
    {u"TBUIImageFilterMultiply", TBUIImageFilterRegistry::New<TBUIImageFilterMultiply>},
    {nullptr, nullptr},
};

// These registries hold no class (the script engines' table is in NoScriptEngine/).
TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[] = {{nullptr, nullptr}};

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
