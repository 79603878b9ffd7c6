/*
 * Starts, tracks and ends UI commands, and turns keys into command starts. StartCommand() checks
 * authorization, creates the command, settles conflicts with the current one and opens an undo
 * transaction. It then calls Start() at once, or lets a thread run the provision hook first and
 * reaches Start() through a posted event. SetState() keeps the table of current objects in step
 * with a command's life and deletes the command when it ends, so callers hold an R and test it
 * again after calls that may end it. Tables, hooks and the state of a provisioned start are shared
 * in one CommandStatics.
 */
#include "TBUICommand.h"
#include "TBBailOutChecker.h"
#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBEventLog.h"
#include "TBEventRegister.h"
#include "TBProvisionIOListener.h"
#include "TBRuntimeAnalysis.h"
#include "TBSecACLClient.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBStreamCallback.h"
#include "TBStringNLS.h"
#include "TBThread.h"
#include "TBUICommandProvisions.h"
#include "TBUIUndoRedo.h"
#include "TBWUIKeyboard.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

namespace
{
constexpr char16_t kEventRunningChange[] = u"TBUICommand::RunningChange";
constexpr char16_t kEventAuthorizationChange[] = u"TBUICommand::AuthorizationChange";
constexpr char16_t kEventAutoModify[] = u"TBUICommand::AutoModify";
constexpr char16_t kEventAfterProvision[] = u"TBUICommand::AfterProvision";
const TBEventRegister kRegisterRunningChange(u"TBUICommand", u"RunningChange", TBEvent(kEventRunningChange));
const TBEventRegister kRegisterAuthorizationChange(u"TBUICommand", u"AuthorizationChange",
                                                   TBEvent(kEventAuthorizationChange));
const TBEventRegister kRegisterAutoModify(u"TBUICommand", u"AutoModify", TBEvent(kEventAutoModify));
const TBEventRegister kRegisterAfterProvision(u"TBUICommand", u"AfterProvision",
                                              TBEvent(kEventAfterProvision));

constexpr char16_t kCurrentCommand[] = u"TBUICommand";
constexpr char16_t kUndoRedo[] = u"TBUIUndoRedo";
constexpr char16_t kMainController[] = u"TBMainController";
constexpr char16_t kAuthorizationURL[] = u"#TBUICommandAuthorization.xml";
constexpr char16_t kShortcutsURL[] = u"#KeyboardShortcuts.xml";
constexpr char16_t kDemoCodesURL[] = u"#DemoCodes.xml";
constexpr char16_t kExecute[] = u"execute";
// Together with a longest length of 0 this means that no code is loaded: TypeDemoCode() stops when
// the shortest is above the longest.
constexpr i32 kNoShortestCode = 64;

// IsAuthorized() lets these through before it looks at the advanced list or an ACL. The null ends
// the list for IsListed().
char16_t const* const kAlwaysAuthorized[] = {u"TBCmdLogin", u"TBCmdFileExit", nullptr};
// They run beside a modal command and never end the current one.
char16_t const* const kAllowedDuringModal[] = {u"TBCmdDumpUI",  u"TBCmdBugReport",     u"TBCmdRenderEngine",
                                               u"TBCmdVersion", u"TBCmdTuningPainter", nullptr};

bool IsListed(TBString const& name, char16_t const* const* list)
{
    for (; *list; list++)
        if (name == *list)
            return true;
    return false;
}

// Process-wide, under the global lock; never destroyed.
struct CommandStatics
{
    // Keyed by role, not by the class of the object: kCurrentCommand, kUndoRedo and
    // kMainController are such slots.
    TBTDictionary<TBString, R<TBObject>> current;
    TBTDictionary<TBString, TBString> acl;
    // Commands refused while advancedMode is off, whatever their ACL says.
    TBTHashtable<TBString> advanced;
    bool advancedMode = false;
    bool authorizationLoaded = false;
    // Set while a command waits for its provision; as long as it is not empty, StartCommand()
    // refuses new starts.
    TBString startingName;
    TBString provisionName;
    // The command that startingName belongs to.
    TBObject const* provisioning = nullptr;
    // A nonzero result means that the provision is already in place and no thread is needed.
    TBUICommand::ProvisionCheckHook checkHook = nullptr;
    TBUICommand::ProvisionHook runHook = nullptr;
    TBUICommand::ProvisionHook finishHook = nullptr;
    TBUICommandProvisions* provisions = nullptr;

    bool shortcutsLoaded = false;
    TBTDictionary<TBString, TBString> shortcuts;
    bool demoCodesLoaded = false;
    TBTDictionary<TBString, TBString> demoCodes;
    i32 shortestCode = kNoShortestCode;
    i32 longestCode = 0;
    // The latest characters in the case they were typed, cut to longestCode.
    TBString typed;
};

CommandStatics& Statics()
{
    static CommandStatics& statics = *new CommandStatics;
    return statics;
}

// Ends the period in which other starts are refused, so each way out of a provisioned start has to
// come here, directly or through the command's destructor.
void ClearProvisioning()
{
    CommandStatics& s = Statics();
    s.startingName = TBString();
    s.provisionName = TBString();
    s.provisioning = nullptr;
}

// Every exit after the busy section began leaves it.
class BusySection
{
public:
    BusySection() { TBWUIBeginWaitCursor(); }
    ~BusySection() { TBWUIEndWaitCursor(); }
    BusySection(BusySection const&) = delete;
    BusySection& operator=(BusySection const&) = delete;
};

void SetStartError(char const* id, TBString const& className)
{
    TBString title = u"Title";
    TBString description = u"Description";
    TBStringList& args = TBError::Set(__FILE__, __LINE__, id);
    args << className << TBStringNLS(className, title, className)
         << TBStringNLS(className, description, className);
}

u32 LoadDocument(TBString const& url, TBXmlDom& root)
{
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()))
        return 1;
    return TBXmlParser::Parse(*stream, root);
}

// An absent attribute reads as an empty string; a caller that must tell the two apart asks the
// attributes itself, as _LoadAuthorization() does for the ACL.
TBString Attribute(TBXmlDom const& node, char16_t const* name)
{
    int found = 0;
    return node.attributes.Get(TBString(name), found);
}
} // namespace

// The command event source; it forwards the access-control client's authorization changes.
class TBUICommandEvents : public TBEventSource
{
    TB_CLASS(TBUICommandEvents, TBEventSource)
public:
    void OnAuthorizationChange(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        Fire(TBUICommand::EventAuthorizationChange(), R<TBObject>());
    }
};

TBUICommand::TBUICommand() : m_state(kStateEnded)
{
    CommandStatics& s = Statics();
    if (s.authorizationLoaded)
        return;
    // Set before the load, so the document is tried once per process even if that fails, and the
    // connection below is made once.
    s.authorizationLoaded = true;
    {
        // Without the resource every command is authorized; nothing to report.
        TBError::ReentryProtection quiet;
        (void)_LoadAuthorization(kAuthorizationURL);
    }
    TBSecACLClient::GetInstance().Connect(GetEventSource(), TBSecACLClient::EventAuthorizationChange(),
                                          &TBUICommandEvents::OnAuthorizationChange, R<TBObject>());
}

TBUICommand::~TBUICommand()
{
    // A command deleted while it is provisioned would otherwise leave every later start refused.
    if (Statics().provisioning == this)
        ClearProvisioning();
}

// True makes StartCommand() fire EventAutoModify before it calls Start().
bool TBUICommand::IsAutoModify()
{
    return true;
}

// Leaves the flag as it is, so RunShortcut() goes on to the next receiver.
u32 TBUICommand::OnShortcut(TBString const&, bool&)
{
    return 0;
}

// Asked of the current command when another one wants to start. A refusal is no error:
// StartCommand() then returns 0 and starts nothing.
u32 TBUICommand::RefuseOtherCommand(TBString const&, bool& refuse)
{
    refuse = false;
    return 0;
}

// Asked of the new command, with the name of the current one, before the current command has its
// say.
u32 TBUICommand::RefuseStartDuring(TBString const&, bool& refuse)
{
    refuse = false;
    return 0;
}

TBString TBUICommand::GetName()
{
    return m_name;
}

void TBUICommand::OnEnd()
{
}

// Ended deletes the object. Ended to Current or Modal puts the command into the current slot and
// ends the one found there. Current or Modal to Detached empties the slot while the command lives
// on. Other changes only record the state.
void TBUICommand::SetState(i32 state)
{
    if (state == m_state)
        return;
    i32 old = m_state;
    m_state = state;
    if (state == kStateEnded)
    {
        OnEnd();
        // From here on no member may be touched; the event source and the event come from static
        // methods, so they still work.
        delete this;
        GetEventSource()->Fire(EventRunningChange(), R<TBObject>());
        return;
    }
    if (old == kStateEnded && (state == kStateCurrent || state == kStateModal))
    {
        R<TBUICommand> previous;
        previous.SafeSet(GetCurrent(kCurrentCommand));
        if (previous && previous.Get() != this)
        {
            // Ended by hand and not through SetState(), which would fire a RunningChange of its
            // own; this way the switch is announced once, when the slot already holds the new
            // command.
            previous->OnEnd();
            previous.Delete();
        }
        GetCurrentObjects().Set(TBString(kCurrentCommand), R<TBObject>(this));
        GetEventSource()->Fire(EventRunningChange(), R<TBObject>());
        return;
    }
    if ((old == kStateCurrent || old == kStateModal) && state == kStateDetached)
    {
        // With the slot empty, another command can become current without ending this one.
        GetCurrentObjects().Set(TBString(kCurrentCommand), R<TBObject>());
        GetEventSource()->Fire(EventRunningChange(), R<TBObject>());
    }
}

// The return value tells whether the check itself failed; the verdict is in refused, which starts
// as true and has to be cleared by one of the rules.
u32 TBUICommand::IsAuthorized(TBString const& className, bool& refused)
{
    CommandStatics& s = Statics();
    refused = true;
    if (IsListed(className, kAlwaysAuthorized))
    {
        refused = false;
        return 0;
    }
    // Refused without an error result; StartCommand() sets the error for the user.
    if (!s.advancedMode && s.advanced.GetBucketIndex(className) >= 0)
        return 0;
    int found = 0;
    TBString expression = s.acl.Get(className, found);
    // Covers a command without an ACL entry as well as one with an empty ACL: both may be started.
    if (expression.IsEmpty())
    {
        refused = false;
        return 0;
    }
    return TBSecACLClient::GetInstance().Check(expression, kExecute, refused);
}

// Returns 0 when the command was started, but also when the start was declined because the same
// command is current or one of the two commands refused. Nonzero means failure.
u32 TBUICommand::StartCommand(TBString const& className)
{
    CommandStatics& s = Statics();
    if (!s.startingName.IsEmpty())
    {
        TBError::Set(__FILE__, __LINE__, "StartCommand.CommandStarting") << s.startingName;
        return 1;
    }
    bool refused = true;
    if (IsAuthorized(className, refused))
        return 1;
    if (refused)
    {
        SetStartError("StartCommand.Unauhtorized", className);
        return 1;
    }

    BusySection busy;
    R<TBUICommand> current;
    current.SafeSet(GetCurrent(kCurrentCommand));
    R<TBUICommand> command(Create(className));
    if (!command)
    {
        SetStartError("StartCommand", className);
        return 1;
    }
    command->m_name = className;

    if (current && !IsListed(className, kAllowedDuringModal))
    {
        // The new object already exists at this point and nothing else owns it, so this exit and
        // the ones below delete it.
        if (current->GetState() == kStateModal)
        {
            TBError::Set(__FILE__, __LINE__, "StartCommand.ModalCommandRunning")
                << current->GetType()->GetName();
            command.Delete();
            return 1;
        }
        // Starting the current command again leaves the running one alone and counts as success.
        if (command->GetName() == current->GetName())
        {
            command.Delete();
            return 0;
        }
        bool refuse = false;
        u32 result = command->RefuseStartDuring(current->GetName(), refuse);
        if (result || refuse)
        {
            command.Delete();
            return result;
        }
        // RefuseStartDuring() ran code of the new command, which may have ended the current one,
        // so the R is tested again.
        if (current)
            result = current->RefuseOtherCommand(className, refuse);
        if (result || refuse)
        {
            command.Delete();
            return result;
        }
        // "TBCmdDelete" works on the current command's selection, beside it.
        if (current && className != u"TBCmdDelete")
            current->SetState(kStateEnded);
    }

    // Undo and redo work on the history itself. BeginTransaction() empties the redo stack, so a
    // redo would find nothing, and a second undo would lose the redo step of the first.
    if (className != u"TBCmdUndo" && className != u"TBCmdRedo")
    {
        R<TBUIUndoRedo> undo = GetUndoRedo();
        if (undo)
            (void)undo->BeginTransaction(className); // always 0
    }
    {
        TBEventLog log(u"Command", className);
    }
    if (command && command->IsAutoModify())
        GetEventSource()->Fire(EventAutoModify(), R<TBObject>());
    // Ending the old command or a listener of the events may have ended the new one; nothing is
    // left to start, and that is no failure.
    if (!command)
        return 0;

    TBString provisionName;
    // A command without a provision starts at once; the state that Start() leaves behind decides
    // in _Run() whether it lives on.
    if (!s.provisions || !s.provisions->Find(command->GetType(), provisionName))
        return _Run(command, command->Start());

    if (TBRuntimeAnalysis::GetActive())
    {
        // A recording run prepares the provision here and records the files it reads.
        if (s.provisions->Prepare(command->GetType()))
        {
            command.Delete();
            return 1;
        }
        if (!command) // ended while the provision was put in place
            return 0;
        (void)TBProvisionIOListener::Register(); // always 0
        return _Run(command, command->Start());
    }

    // The command becomes current before its provision is there, so it can be ended like any other
    // while it waits. A listener of RunningChange may already do so, hence the test.
    command->SetState(kStateCurrent);
    if (!command)
        return 0;
    // These are set before the hook and the thread run: _ProvisionThread() reads provisionName,
    // and the destructor compares provisioning to decide whether the names are its own to clear.
    s.provisionName = provisionName;
    s.startingName = className;
    s.provisioning = command.Get();
    if (s.checkHook)
    {
        u32 inPlace = s.checkHook(provisionName);
        // A hook may look at files with the lock released; an ended command has cleared the names.
        if (!command)
            return 0;
        if (inPlace)
        {
            // Cleared before Start(), so that a StartCommand() called from within it is not
            // refused.
            ClearProvisioning();
            return _Run(command, command->Start());
        }
    }
    R<TBThread> thread;
    if (TBThread::Create(thread, className, R<TBObject>(command.Get()), &TBUICommand::_ProvisionThread,
                         R<TBObject>(), true, true, false))
    {
        // Ending the command runs OnEnd() and event listeners, which may replace the current
        // error; the copy brings back the reason why the thread could not be created.
        TBError saved = TBError::GetCurrent();
        ClearProvisioning();
        command->SetState(kStateEnded);
        TBError::GetCurrent() = saved;
        return 1;
    }
    // Success here means only that provisioning has begun. Start() is still to come, and
    // _OnAfterProvision() reports its failure.
    return 0;
}

// A command goes on running only if Start() returned 0 and left a state other than Ended. One that
// failed or finished within Start() gets OnEnd() and is deleted here. A null command was already
// deleted during Start(), so just the result is passed on.
u32 TBUICommand::_Run(R<TBUICommand> const& command, u32 result)
{
    if (command && command->m_state != kStateEnded && result == 0)
        return 0;
    if (command)
    {
        command->OnEnd();
        command.Delete();
    }
    return result;
}

void TBUICommand::_ProvisionThread(R<TBObject> const&)
{
    CommandStatics& s = Statics();
    // The provision runs with the global lock released: meanwhile this command may be ended and
    // deleted, and the shared names cleared by it.
    TBBailOutChecker checker(this);
    TBString const provisionName = s.provisionName;
    if (s.runHook)
        s.runHook(provisionName);
    if (checker.ShouldBailOut())
        return;
    // Needs a live object, so it comes after the bail-out test. Start() is not called on this path
    // but by the handler of the posted event.
    Connect(R<TBObject>(this), EventAfterProvision(), &TBUICommand::_OnAfterProvision, R<TBObject>());
    Post(EventAfterProvision(), R<TBObject>(), true);
}

// Second half of a provisioned start. StartCommand() has already returned 0, so a failure has no
// caller to go to and is reported here. self shows after each outside call whether this object
// still exists.
void TBUICommand::_OnAfterProvision(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    CommandStatics& s = Statics();
    R<TBUICommand> self(this);
    if (s.finishHook)
    {
        TBString const provisionName = s.provisionName;
        s.finishHook(provisionName);
        // Deleted during the hook: the destructor has already cleared the provisioning names.
        if (!self)
            return;
    }
    u32 result = Start();
    // The same rule as in _Run(): the command stays if it still exists, has not ended and Start()
    // returned 0.
    if (!(self && self->m_state != kStateEnded && result == 0))
    {
        if (self)
        {
            self->OnEnd();
            self.Delete();
        }
        if (result)
            TBError::ReportCurrent();
    }
    // Comes after Start(), so a StartCommand() called from within it is refused as long as this
    // command exists.
    ClearProvisioning();
}

TBTDictionary<TBString, R<TBObject>>& TBUICommand::GetCurrentObjects()
{
    return Statics().current;
}

R<TBObject> TBUICommand::GetCurrent(TBString const& className)
{
    int found = 0;
    return Statics().current.Get(className, found);
}

R<TBUIUndoRedo> TBUICommand::GetUndoRedo()
{
    R<TBUIUndoRedo> undo;
    undo.SafeSet(GetCurrent(kUndoRedo));
    return undo;
}

R<TBEventSource> TBUICommand::GetEventSource()
{
    static TBUICommandEvents& events = *new TBUICommandEvents;
    return R<TBEventSource>(&events);
}

TBEvent TBUICommand::EventRunningChange()
{
    return TBEvent(kEventRunningChange);
}

TBEvent TBUICommand::EventAuthorizationChange()
{
    return TBEvent(kEventAuthorizationChange);
}

TBEvent TBUICommand::EventAutoModify()
{
    return TBEvent(kEventAutoModify);
}

TBEvent TBUICommand::EventAfterProvision()
{
    return TBEvent(kEventAfterProvision);
}

// Gives null for a name that no module registers, which StartCommand() turns into an error. The
// caller owns the new object.
TBUICommand* TBUICommand::Create(TBString const& className)
{
    return TBUICommandRegistry::Create(TBClassModules, &TBClassModule::commands, className);
}

u32 TBUICommand::GetNames(TBTList<TBString>& names)
{
    return TBUICommandRegistry::GetNames(TBClassModules, &TBClassModule::commands, names);
}

void TBUICommand::SetAdvancedMode(bool advanced)
{
    Statics().advancedMode = advanced;
}

// Each hook may be null. Without check the thread is used for each provisioned start outside a
// recording run, without run the thread goes straight on to the event, and without finish Start()
// follows directly.
void TBUICommand::SetProvisionHooks(ProvisionCheckHook check, ProvisionHook run, ProvisionHook finish)
{
    CommandStatics& s = Statics();
    s.checkHook = check;
    s.runHook = run;
    s.finishHook = finish;
}

// Only the pointer is kept, so the object has to live as long as commands are started. With null,
// commands start without a provision.
void TBUICommand::SetProvisions(TBUICommandProvisions* provisions)
{
    Statics().provisions = provisions;
}

// Refers to the shared string, whose content changes when provisioning ends; a caller that needs
// the name longer has to copy it.
TBString const& TBUICommand::GetStartingName()
{
    return Statics().startingName;
}

// Adds to the tables without emptying them, so entries of an earlier document stay unless this one
// replaces them.
u32 TBUICommand::_LoadAuthorization(TBString const& url)
{
    CommandStatics& s = Statics();
    TBTList<TBString> names;
    (void)GetNames(names); // always 0
    TBTHashtable<TBString> known;
    for (i32 i = 0; i < names.GetCount(); i++)
        known.Insert(names[i]);
    TBXmlDom root;
    if (LoadDocument(url, root))
        return 1;
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        TBXmlDom const& child = root.children[i];
        // Entries for names that no module registers are skipped.
        if (child.name != u"Command" || known.GetBucketIndex(child.text) < 0)
            continue;
        int found = 0;
        TBString const& acl = child.attributes.Get(TBString(u"ACL"), found);
        if (found)
            s.acl.Set(child.text, acl);
        if (Attribute(child, u"Advanced") == u"true")
            s.advanced.Insert(child.text);
    }
    return 0;
}

// authorizationLoaded stays set, so commands created later do not bring the resource's entries
// back.
void TBUICommand::ClearAuthorizationForTesting()
{
    CommandStatics& s = Statics();
    s.acl.RemoveAll();
    s.advanced.RemoveAll();
}

u32 TBUICommand::_LoadShortcuts(TBString const& url)
{
    CommandStatics& s = Statics();
    // Set before the document is opened: a failure is returned to one key press, and later keys
    // work with an empty map.
    s.shortcutsLoaded = true;
    s.shortcuts.RemoveAll();
    TBXmlDom root;
    if (LoadDocument(url, root))
        return 1;
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        TBXmlDom const& child = root.children[i];
        if (child.name == u"Shortcut")
            s.shortcuts.Set(Attribute(child, u"Key"), child.text);
    }
    return 0;
}

void TBUICommand::_LoadDemoCodes(TBString const& url)
{
    CommandStatics& s = Statics();
    s.demoCodesLoaded = true;
    s.demoCodes.RemoveAll();
    // Reset before loading, so a document that fails leaves the matcher off and does not keep the
    // old codes.
    s.shortestCode = kNoShortestCode;
    s.longestCode = 0;
    s.typed = TBString();
    TBXmlDom root;
    if (LoadDocument(url, root))
        return;
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        TBXmlDom const& child = root.children[i];
        if (child.name != u"Demo")
            continue;
        TBString code = Attribute(child, u"Code");
        // The codes "abc" and "Xabc" give a shortest length of 3 and a longest of 4, the range of
        // tails that TypeDemoCode() tries.
        i32 length = code.GetLength();
        if (length < s.shortestCode)
            s.shortestCode = length;
        if (length > s.longestCode)
            s.longestCode = length;
        // The typed tail is changed in the same way before the lookup, so the case of ASCII
        // letters does not matter.
        code.MakeUpper();
        s.demoCodes.Set(code, child.text);
    }
}

void TBUICommand::InstallKeyboardHooks()
{
    TBWUIKeyboard::SetCommandHooks(&TBUICommand::RunShortcut, &TBUICommand::TypeDemoCode);
}

// Offers the key to the current command, then to the main controller, then to the shortcut map,
// until one handles it. An error of the current command is returned to the caller; errors of the
// controller or of a mapped command are reported here and give 0.
u32 TBUICommand::RunShortcut(TBString const& key, bool& handled)
{
    CommandStatics& s = Statics();
    handled = false;
    if (!s.shortcutsLoaded && _LoadShortcuts(kShortcutsURL))
        return 1;
    R<TBUICommand> current;
    current.SafeSet(GetCurrent(kCurrentCommand));
    if (current)
    {
        if (current->OnShortcut(key, handled))
            return 1;
        if (handled)
            return 0;
    }
    R<TBUICommand> controller;
    controller.SafeSet(GetCurrent(kMainController));
    if (controller)
    {
        if (controller->OnShortcut(key, handled))
        {
            TBError::ReportCurrent();
            return 0;
        }
        if (handled)
            return 0;
    }
    int found = 0;
    TBString className = s.shortcuts.Get(key, found);
    // An entry with an empty command name counts as no shortcut and leaves handled false.
    if (found && !className.IsEmpty())
    {
        // Set before the start, so a key whose command fails still counts as used.
        handled = true;
        if (StartCommand(className))
            TBError::ReportCurrent();
    }
    return 0;
}

u32 TBUICommand::TypeDemoCode(char16_t character)
{
    CommandStatics& s = Statics();
    if (!s.demoCodesLoaded)
    {
        // Without the resource the matcher stays off; nothing to report.
        TBError::ReentryProtection quiet;
        _LoadDemoCodes(kDemoCodesURL);
    }
    s.typed += character;
    i32 length = s.typed.GetLength();
    // With a longest code of 4, "xabCa" is cut to "abCa". Without codes the longest is 0 and the
    // buffer stays empty.
    if (length > s.longestCode)
        s.typed = s.typed.Mid(length - s.longestCode, -1);
    if (s.shortestCode > s.longestCode)
        return 0;
    // Each tail length is tried, shortest first, so one key can start several commands: after
    // "xabc" both "ABC" and "XABC" match. A start that fails ends the search.
    for (i32 count = s.shortestCode; count <= s.longestCode; count++)
    {
        i32 typedLength = s.typed.GetLength();
        if (count > typedLength)
            continue;
        TBString tail = s.typed.Mid(typedLength - count, -1);
        tail.MakeUpper();
        int found = 0;
        TBString className = s.demoCodes.Get(tail, found);
        if (!found)
            continue;
        if (StartCommand(className))
        {
            TBError::ReportCurrent();
            return 1;
        }
    }
    return 0;
}
