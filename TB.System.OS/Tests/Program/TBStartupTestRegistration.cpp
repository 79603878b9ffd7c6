// The class tables of the start and stop test program: only what the foundation needs to open
// files; the registries of the higher modules hold nothing here.
#include "TBClassRegistries.h"
#include "TBScript.h"
#include "TBStreamFactoryBasics.h"

TBCMBuilderRegistry::Entry const TBCMBuilderClasses[] = {{nullptr, nullptr}};
TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[] = {
    {u"TBStreamFactoryBasics", TBStreamFactoryRegistry::New<TBStreamFactoryBasics>},
    {nullptr, nullptr},
};
TBXmlProviderRegistry::Entry const TBXmlProviderClasses[] = {{nullptr, nullptr}};
TBUIImageFilterRegistry::Entry const TBUIImageFilterClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {{nullptr, nullptr}};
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
