// The command icon test program's classes: the commands' test commands and the command icon; it
// creates no layout and no thumbnail.
#include "TBClassRegistries.h"
#include "TBUICommandTestCommands.h"
#include "TBUIPIconCmd.h"

#define TB_TEST_COMMAND_ENTRY(Class) {u"" #Class, TBUICommandRegistry::New<Class>},

TBUICommandRegistry::Entry const TBUICommandClasses[] = {
    TB_TEST_COMMANDS(TB_TEST_COMMAND_ENTRY){nullptr, nullptr}};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    {u"TBUIPIconCmd", TBWUIWidgetRegistry::New<TBUIPIconCmd>},
    {nullptr, nullptr},
};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
// Provisions are the repository client's; the tests install their own lookup.
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};
