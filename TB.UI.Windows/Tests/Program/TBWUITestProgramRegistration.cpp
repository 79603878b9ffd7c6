// The class tables of the toolkit's framework test program: the test widgets and the real
// layouts, and URL access, through which the fonts are found.
#include "TBScript.h"
#include "TBStreamFactoryBasics.h"
#include "TBWUITestRegistries.h"

TBCMBuilderRegistry::Entry const TBCMBuilderClasses[] = {{nullptr, nullptr}};
TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[] = {
    {u"TBStreamFactoryBasics", TBStreamFactoryRegistry::New<TBStreamFactoryBasics>},
    {nullptr, nullptr},
};
TBXmlProviderRegistry::Entry const TBXmlProviderClasses[] = {{nullptr, nullptr}};
TBUIImageFilterRegistry::Entry const TBUIImageFilterClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};
TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBScriptEngineRegistry::Entry const TBScriptEngineClasses[] = {{nullptr, nullptr}};
TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[] = {{nullptr, nullptr}};
TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {{nullptr, nullptr}};

// The program publishes no script classes.
u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}
