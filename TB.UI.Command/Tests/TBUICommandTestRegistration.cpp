// The command test program's classes: the undo and redo commands and the test commands; it
// creates no widget, no layout and no thumbnail.
#include "TBCmdRedo.h"
#include "TBCmdUndo.h"
#include "TBClassRegistries.h"
#include "TBUICommandTestCommands.h"

#define TB_TEST_COMMAND_ENTRY(Class) {u"" #Class, TBUICommandRegistry::New<Class>},

TBUICommandRegistry::Entry const TBUICommandClasses[] = {
    {u"TBCmdUndo", TBUICommandRegistry::New<TBCmdUndo>},
    {u"TBCmdRedo", TBUICommandRegistry::New<TBCmdRedo>},
    TB_TEST_COMMANDS(TB_TEST_COMMAND_ENTRY){nullptr, nullptr},
};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {{nullptr, nullptr}};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
// Provisions are the repository client's; the tests install their own lookup.
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};
