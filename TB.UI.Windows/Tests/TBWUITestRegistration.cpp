// The toolkit test program's modules: the toolkit's own (its windows, real layouts and thumbnail
// access), the test widgets and the test script engine, the repository's stand-ins, graphics,
// the foundation and the test support.
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIWindowsClasses.h"
#include "TBWUITestRegistries.h"
#include "TBWUITestScriptEngine.h"

namespace
{
TBScriptEngineRegistry::Entry const kScriptEngines[] = {
    {u"TBScriptEngineJavascript", TBScriptEngineRegistry::New<TBWUITestScriptEngine>},
    {nullptr, nullptr},
};
TBClassModule const kScriptEngineModule = TBClassModule().ScriptEngines(kScriptEngines);
} // namespace

TBClassModule const* const TBClassModules[] = {
    &TBUIWindowsClasses,  &TBWUITestClasses,    &kScriptEngineModule,  &TBTestRepositoryClasses,
    &TBUIGraphicsClasses, &TBFoundationClasses, &TBTestSupportClasses, nullptr,
};
