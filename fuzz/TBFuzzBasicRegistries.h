// The class tables of a fuzz program that reads resources and files through URL access and needs
// no other class; the program adds its change-log item table itself.
#pragma once

#include "TBClassRegistries.h"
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
// A program that builds widgets defines these two itself (TBFuzzWidgetRegistries.h).
#ifndef TB_FUZZ_WIDGET_TABLES
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {{nullptr, nullptr}};
#endif
TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBScriptEngineRegistry::Entry const TBScriptEngineClasses[] = {{nullptr, nullptr}};
TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[] = {{nullptr, nullptr}};
