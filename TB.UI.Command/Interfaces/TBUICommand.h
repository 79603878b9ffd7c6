// A user action with a lifetime: created by class name, checked against the user's rights and
// the command already running, wrapped in an undo transaction, started, and either finished at
// once or kept as the current command until it ends itself.
#pragma once

#include "TBEventSource.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"

class TBUICommandProvisions;
class TBUIUndoRedo;

class TBUICommand : public TBEventSource
{
    TB_CLASS(TBUICommand, TBEventSource)
public:
    // Idle or ended: the state at construction; setting it on a living command ends and deletes it.
    static constexpr i32 kStateEnded = 3;
    // Running as the current command.
    static constexpr i32 kStateCurrent = 0;
    // Running as the current command; other commands are refused meanwhile.
    static constexpr i32 kStateModal = 2;
    // Running, no longer current.
    static constexpr i32 kStateDetached = 1;

    // The first construction in the process loads the authorization resource.
    TBUICommand();
    ~TBUICommand() override;

    // Does the command's work; 0 = success. A command that finishes here leaves (or sets) state
    // 3; one that stays alive in another state and returns 0 keeps running.
    [[nodiscard]] virtual u32 Start() = 0;
    // When true, "TBUICommand::AutoModify" is fired before Start.
    virtual bool IsAutoModify();
    // Offered every shortcut key while the command is current.
    [[nodiscard]] virtual u32 OnShortcut(TBString const& key, bool& handled);
    // Asked of the current command when another wants to start.
    [[nodiscard]] virtual u32 RefuseOtherCommand(TBString const& newCommand, bool& refuse);
    // Asked of the new command about the current one.
    [[nodiscard]] virtual u32 RefuseStartDuring(TBString const& currentCommand, bool& refuse);
    // The class name the command was started under.
    virtual TBString GetName();
    // Called once when the command ends.
    virtual void OnEnd();

    i32 GetState() const { return m_state; }
    // May delete the command (state 3 on a living command).
    void SetState(i32 state);

    // The one entry that starts commands: 0 also when the start was declined without error.
    [[nodiscard]] static u32 StartCommand(TBString const& className);
    // 0 when decided (answer in refused); 1 when the access-control query failed.
    [[nodiscard]] static u32 IsAuthorized(TBString const& className, bool& refused);

    // The current-object registry: "TBUICommand" the current command (written here),
    // "TBUIUndoRedo" the undo manager and "TBMainController" the main controller (the
    // application's). Observer references: a deleted object reads as null.
    static TBTDictionary<TBString, R<TBObject>>& GetCurrentObjects();
    static R<TBObject> GetCurrent(TBString const& className);
    static R<TBUIUndoRedo> GetUndoRedo();

    static R<TBEventSource> GetEventSource();
    static TBEvent EventRunningChange();
    static TBEvent EventAuthorizationChange();
    static TBEvent EventAutoModify();
    static TBEvent EventAfterProvision();

    // Creation by class name through the command registry; null for an unregistered name.
    static TBUICommand* Create(TBString const& className);
    static u32 GetNames(TBTList<TBString>& names);

    // Advanced commands run only in advanced mode. Off at start.
    static void SetAdvancedMode(bool advanced);

    // The provision hooks, empty at start: check (non-zero when the provision is in place), run
    // (on the provisioning thread) and finish (on the main thread before the command starts).
    typedef u32 (*ProvisionCheckHook)(TBString const& provisionName);
    typedef void (*ProvisionHook)(TBString const& provisionName);
    static void SetProvisionHooks(ProvisionCheckHook check, ProvisionHook run, ProvisionHook finish);
    // The provision lookup that the repository client installs; none at start (null removes it).
    static void SetProvisions(TBUICommandProvisions* provisions);
    // The class name of the command being provisioned; empty otherwise.
    static TBString const& GetStartingName();

    // Hands the toolkit's key handler, which sits below the commands, the two below. A program
    // with commands calls it at its start; until then keys reach no shortcut and no demo code.
    static void InstallKeyboardHooks();
    // Keyboard shortcuts of "KeyboardShortcuts.xml": 0 when handled or nothing to do.
    [[nodiscard]] static u32 RunShortcut(TBString const& key, bool& handled);
    // Typed codes of "DemoCodes.xml", matched at the end of the typed characters.
    [[nodiscard]] static u32 TypeDemoCode(char16_t character);

    // Reads an authorization document into the ACL table and the advanced set, as the first
    // construction does with "#TBUICommandAuthorization.xml"; a document that does not open or
    // parse leaves them as they are. For tests: another document, and emptying both.
    [[nodiscard]] static u32 _LoadAuthorization(TBString const& url);
    static void ClearAuthorizationForTesting();
    // For tests: load the key maps from other documents (emptying them first), and forget them.
    [[nodiscard]] static u32 _LoadShortcuts(TBString const& url);
    static void _LoadDemoCodes(TBString const& url);

private:
    friend class TBUICommandEvents;
    [[nodiscard]] static u32 _Run(R<TBUICommand> const& command, u32 result);
    void _ProvisionThread(R<TBObject> const& argument);
    void _OnAfterProvision(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    i32 m_state;
    TBString m_name;
};
