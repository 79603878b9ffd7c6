// The installer program's other classes: the stream factory that opens files, resources and HTTP;
// no image filter, format, script engine or change-log item, and no script class. Its thumbnail
// classes are in TBInstallRegistration.cpp, which its tests share.
#include "TBClassRegistries.h"
#include "TBScript.h"
#include "TBStreamFactoryBasics.h"

TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[] = {
    {u"TBStreamFactoryBasics", TBStreamFactoryRegistry::New<TBStreamFactoryBasics>},
    {nullptr, nullptr},
};
TBCMBuilderRegistry::Entry const TBCMBuilderClasses[] = {{nullptr, nullptr}};
TBXmlProviderRegistry::Entry const TBXmlProviderClasses[] = {{nullptr, nullptr}};
TBUIImageFilterRegistry::Entry const TBUIImageFilterClasses[] = {{nullptr, nullptr}};
TBScriptEngineRegistry::Entry const TBScriptEngineClasses[] = {{nullptr, nullptr}};
TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[] = {{nullptr, nullptr}};
TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {{nullptr, nullptr}};

// The installer publishes no script classes.
u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}
