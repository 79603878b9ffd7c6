// The journal, the scripts and the module of the test commands, shared by the test programs that
// register them.
#include "TBTDictionary.h"
#include "TBUICommandTestCommands.h"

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

#define TB_TEST_COMMAND_ENTRY(Class) {u"" #Class, TBUICommandRegistry::New<Class>},

TBUICommandRegistry::Entry const TBTestCommandCommandClasses[] = {
    TB_TEST_COMMANDS(TB_TEST_COMMAND_ENTRY){nullptr, nullptr}};
TBClassModule const TBTestCommandClasses = TBClassModule().Commands(TBTestCommandCommandClasses);
