// The command test program's classes: the undo and redo commands, the test commands and the
// command icon; it creates no layout and no thumbnail.
#include "TBCmdRedo.h"
#include "TBCmdUndo.h"
#include "TBClassRegistries.h"
#include "TBTDictionary.h"
#include "TBUIPIconCmd.h"
#include "TBUICommandTestCommands.h"

#define TB_TEST_COMMAND_ENTRY(Class) {u"" #Class, TBUICommandRegistry::New<Class>},

TBUICommandRegistry::Entry const TBUICommandClasses[] = {
    {u"TBCmdUndo", TBUICommandRegistry::New<TBCmdUndo>},
    {u"TBCmdRedo", TBUICommandRegistry::New<TBCmdRedo>},
    TB_TEST_COMMANDS(TB_TEST_COMMAND_ENTRY){nullptr, nullptr},
};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    {u"TBUIPIconCmd", TBWUIWidgetRegistry::New<TBUIPIconCmd>},
    {nullptr, nullptr},
};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {{nullptr, nullptr}};
// Provisions are the repository client's; the tests install their own lookup.
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};

TBStringList& TBTestCommandJournal()
{
    static TBStringList& journal = *new TBStringList;
    return journal;
}

namespace
{
TBTDictionary<TBString, TBTestCommandScript>& Scripts()
{
    static TBTDictionary<TBString, TBTestCommandScript>& scripts =
        *new TBTDictionary<TBString, TBTestCommandScript>;
    return scripts;
}
} // namespace

TBTestCommandScript& TBTestCommandScriptOf(TBString const& className)
{
    int found = 0;
    return Scripts().GetCreate(className, found);
}

void TBTestCommandScriptsReset()
{
    Scripts().RemoveAll();
}
