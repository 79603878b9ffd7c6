// A painted icon bound to a command: its widget name is the command's class name. A click starts
// the command, or ends it while it is the current one; the icon is highlighted while its command
// runs, hidden when the user may not run it, and disabled while another command runs modally.
// It lives in a library above both the commands and the painted widgets.
#pragma once

#include "TBUIPIcon.h"

class TBUIPIconCmd : public TBUIPIcon
{
    TB_CLASS(TBUIPIconCmd, TBUIPIcon)
public:
    // "TBUIPIconCmd::Ended", fired once when the command stops being the current one.
    static TBEvent EventEnded();

    // The texts "Icon", "Title" and "Description" under the name; visible unless the command is
    // refused (a failed question counts as refused and is written as a "## " line).
    TBUIPIconCmd(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPIconCmd() override;

    using TBUIPIcon::OnClick;
    // The icon's own Click: ends the current command when it is this one, else starts this one;
    // a failing start is reported.
    void OnClick(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // The commands' RunningChange and AuthorizationChange: visible unless refused; highlighted
    // (and enabled) while its command is the current one; otherwise disabled only while another
    // command runs modally, and Ended fired when it was highlighted.
    void Update(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

private:
    void _UpdateVisibility();

    u32 m_runningHandler;
    u32 m_authorizationHandler;
};
