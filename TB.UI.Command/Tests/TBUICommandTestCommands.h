// Commands of the command tests, registered by the test program's registration unit. Each logs
// what was asked of it into one journal, so that tests read the order of starts and ends.
#pragma once

#include "TBChangeLog.h"
#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBStringList.h"
#include "TBUICommand.h"
#include "TBUICommandProvisions.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <string>

// "Start:<name>", "End:<name>", "Delete:<name>" in order.
TBStringList& TBTestCommandJournal();

// What the next command of a class does in Start: the state it sets and the result.
struct TBTestCommandScript
{
    i32 state = TBUICommand::kStateEnded;
    u32 result = 0;
    // Set state 0 first, then the state above (a command that ends itself).
    bool currentFirst = false;
    bool refuseOthers = false;
    bool refuseStart = false;
    u32 refuseResult = 0;
    bool handlesShortcut = false;
    u32 shortcutResult = 0;
};
TB_RELOCATABLE(TBTestCommandScript);
TBTestCommandScript& TBTestCommandScriptOf(TBString const& className);
void TBTestCommandScriptsReset();

class TBTestCommand : public TBUICommand
{
    TB_CLASS(TBTestCommand, TBUICommand)
public:
    // The class record reads as this base here: the started name tells the class.
    ~TBTestCommand() override { TBTestCommandJournal() << u"Delete:" + GetName(); }

    u32 Start() override
    {
        TBString name = GetType()->GetName();
        TBTestCommandJournal() << u"Start:" + name;
        TBTestCommandScript const script = TBTestCommandScriptOf(name);
        if (script.currentFirst)
            SetState(kStateCurrent);
        SetState(script.state); // may delete this command
        if (script.result)
            TBError::Set(__FILE__, __LINE__, "Start.Scripted") << name;
        return script.result;
    }
    void OnEnd() override { TBTestCommandJournal() << u"End:" + GetType()->GetName(); }
    u32 RefuseOtherCommand(TBString const& newCommand, bool& refuse) override
    {
        TBTestCommandScript const& script = TBTestCommandScriptOf(GetType()->GetName());
        TBTestCommandJournal() << u"RefuseOther:" + newCommand;
        refuse = script.refuseOthers;
        if (script.refuseResult)
            TBError::Set(__FILE__, __LINE__, "RefuseOtherCommand.Scripted");
        return script.refuseResult;
    }
    u32 RefuseStartDuring(TBString const& currentCommand, bool& refuse) override
    {
        TBTestCommandJournal() << u"RefuseDuring:" + currentCommand;
        refuse = TBTestCommandScriptOf(GetType()->GetName()).refuseStart;
        return 0;
    }
    u32 OnShortcut(TBString const& key, bool& handled) override
    {
        TBTestCommandScript const& script = TBTestCommandScriptOf(GetType()->GetName());
        TBTestCommandJournal() << u"Shortcut:" + GetType()->GetName() + u":" + key;
        if (script.shortcutResult)
        {
            TBError::Set(__FILE__, __LINE__, "OnShortcut.Scripted");
            return 1;
        }
        if (script.handlesShortcut)
            handled = true;
        return 0;
    }
};

#define TB_TEST_COMMAND(Class)                                                                               \
    class Class : public TBTestCommand                                                                       \
    {                                                                                                        \
        TB_CLASS(Class, TBTestCommand)                                                                       \
    };
#define TB_TEST_COMMANDS(X)                                                                                  \
    X(TBTestCmdA)                                                                                            \
    X(TBTestCmdB)                                                                                            \
    X(TBTestCmdProvisioned)                                                                                  \
    X(TBCmdVersion) X(TBCmdDelete) X(TBCmdLogin) X(TBDecoEditor) X(TBTestCmdAdvanced) X(TBTestCmdACL)
TB_TEST_COMMANDS(TB_TEST_COMMAND)

// The test commands as a module, which the command programs list after the commands' own.
extern TBClassModule const TBTestCommandClasses;

// The provisions as the repository client would install them: "TestProvision" for
// TBTestCmdProvisioned and the classes derived from it.
class TBTestProvisions : public TBUICommandProvisions
{
public:
    bool Find(TBType const* type, TBString& name) override
    {
        for (; type && type != TBType::GetSentinel(); type = type->GetParent())
        {
            if (type->GetName() == u"TBTestCmdProvisioned")
            {
                name = u"TestProvision";
                return true;
            }
        }
        return false;
    }
    u32 Prepare(TBType const*) override { return 0; }

    static TBTestProvisions& Get()
    {
        static TBTestProvisions& provisions = *new TBTestProvisions;
        return provisions;
    }
};

// Every test starts and ends with no current command, no registered objects, an empty
// authorization table, advanced mode off, no provision hooks, the test provisions and an empty
// journal.
class TBUICommandTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        R<TBUICommand> current;
        current.SafeSet(TBUICommand::GetCurrent(u"TBUICommand"));
        if (current)
            current->SetState(TBUICommand::kStateEnded);
        TBUICommand::GetCurrentObjects().RemoveAll();
        TBUICommand::ClearAuthorizationForTesting();
        TBUICommand::SetAdvancedMode(false);
        TBUICommand::SetProvisionHooks(nullptr, nullptr, nullptr);
        TBUICommand::SetProvisions(&TBTestProvisions::Get());
        TBTestCommandScriptsReset();
        TBTestCommandJournal().RemoveAll();
        TBError::GetCurrent().GetErrors().RemoveAll();
    }

    // The journal as one text, entries joined by ", ", then emptied.
    static std::string TakeJournal()
    {
        std::string text;
        TBStringList& journal = TBTestCommandJournal();
        for (i32 i = 0; i < journal.GetCount(); i++)
            text += (i ? ", " : "") + TBTestUTF8(journal[i]);
        journal.RemoveAll();
        return text;
    }

    static R<TBUICommand> Current()
    {
        R<TBUICommand> current;
        current.SafeSet(TBUICommand::GetCurrent(u"TBUICommand"));
        return current;
    }

    static char const* ErrorId()
    {
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        return errors.GetCount() ? errors[0].id : "";
    }
};
