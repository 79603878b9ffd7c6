/*
 * Ties a painted icon to the command that shares its name, comparing that name with the class name
 * of the current command. Clicks only start or end the command; the look follows separately, when
 * the commands' shared event source fires and Update reads the current command afresh. The
 * highlight doubles as the memory that this command was running, which is how Update knows when to
 * fire Ended.
 */
#include "TBUIPIconCmd.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBStreamConsole.h"
#include "TBStreamWriter.h"
#include "TBUICommand.h"

namespace
{
constexpr char16_t kEventEnded[] = u"TBUIPIconCmd::Ended";
const TBEventRegister kRegisterEnded(u"TBUIPIconCmd", u"Ended", TBEvent(kEventEnded));

R<TBUICommand> CurrentCommand()
{
    R<TBUICommand> current;
    current.SafeSet(TBUICommand::GetCurrent(u"TBUICommand"));
    return current;
}

// Without a command the name is empty, so it does not match a named icon.
TBString ClassOf(R<TBUICommand> const& command)
{
    return !command ? TBString() : TBString(command->GetType()->GetName());
}
} // namespace

TBEvent TBUIPIconCmd::EventEnded()
{
    return TBEvent(kEventEnded);
}

TBUIPIconCmd::TBUIPIconCmd(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPIcon(name, parent), m_runningHandler(0), m_authorizationHandler(0)
{
    SetNLSContext(name);
    Connect(R<TBObject>(this), EventClick(), &TBUIPIconCmd::OnClick, R<TBObject>());
    // Both ids are kept because the destructor needs them to disconnect from this shared source.
    R<TBEventSource> const commands = TBUICommand::GetEventSource();
    m_runningHandler = commands->Connect(R<TBObject>(this), TBUICommand::EventRunningChange(),
                                         &TBUIPIconCmd::Update, R<TBObject>());
    m_authorizationHandler = commands->Connect(R<TBObject>(this), TBUICommand::EventAuthorizationChange(),
                                               &TBUIPIconCmd::Update, R<TBObject>());
    TBString const icon = GetNLSText(u"Icon", TBString());
    if (!icon.IsEmpty())
    {
        TBUIImage* picture = new TBUIImage;
        TBError::ReentryProtection quiet;
        (void)picture->LoadResource(icon); // a picture that does not load stays empty
        SetImage(picture);
    }
    // The texts fall back in a chain: without any resource text, TBTestCmdA gets its name as title
    // and then that title as description.
    SetTitle(GetNLSText(u"Title", name));
    if (GetDescription(TBPoint2()).IsEmpty())
        SetDescription(GetNLSText(u"Description", TBString()));
    if (GetDescription(TBPoint2()).IsEmpty())
        SetDescription(GetTitle());
    _UpdateVisibility();
}

TBUIPIconCmd::~TBUIPIconCmd()
{
    R<TBEventSource> const commands = TBUICommand::GetEventSource();
    commands->Disconnect(m_runningHandler);
    commands->Disconnect(m_authorizationHandler);
}

void TBUIPIconCmd::_UpdateVisibility()
{
    bool refused = true;
    if (TBUICommand::IsAuthorized(GetName(), refused))
    {
        // The answer could not be had: the icon stays hidden, and the record is only written.
        (void)TBStreamConsole::GetWriter().Write(u"## TBUIPIconCmd \"" + GetName() + u"\": " +
                                                 TBError::GetCurrent().GetMessage() + u"\n");
        // Removes the logged failure so that it is not left behind as a current error for later
        // code.
        TBError::GetCurrent().GetErrors().RemoveAll();
        // Set again because the failed query may have changed it.
        refused = true;
    }
    SetVisible(!refused);
}

void TBUIPIconCmd::OnClick(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    R<TBUICommand> const current = CurrentCommand();
    if (ClassOf(current) == GetName())
    {
        // This may delete the command, so it is not used afterwards.
        current->SetState(TBUICommand::kStateEnded);
        return;
    }
    // A start declined without error also returns 0 and therefore reports nothing.
    if (TBUICommand::StartCommand(GetName()))
        TBError::ReportCurrent();
}

void TBUIPIconCmd::Update(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    R<TBUICommand> const current = CurrentCommand();
    // Done ahead of the branches, since the last one ends in an event after which the icon may be
    // gone.
    _UpdateVisibility();
    if (ClassOf(current) == GetName())
    {
        // Its own command may have been started while another one ran modally.
        SetEnabled(true);
        SetHighlighted(true);
        return;
    }
    // Another command in state 2 disables the icon; one in state 0, or none at all, enables it.
    SetEnabled(!(current && current->GetState() == TBUICommand::kStateModal));
    if (!IsHighlighted())
        return;
    // Cleared before the event, so a further Update returns above and Ended is not fired twice for
    // one run.
    SetHighlighted(false);
    // A handler may delete the icon: nothing of it is touched after the event.
    Fire(EventEnded(), R<TBObject>());
}
