// The installer's window: a painted root holding the layout, all on the main thread.
#include "TBInstallUI.h"
#include "TBInstallUIInternal.h"
#include "TBStartup.h"
#include "TBUIPButton.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBWUIContainer.h"
#include "TBWUIShell.h"
#include "TBWUIWindow.h"
#include "TBWUIXml.h"

#include <unistd.h>

using namespace TBInstallUIInternal;

namespace
{
constexpr char16_t kIconFile[] = u"Icon.png";
constexpr char16_t kFileScheme[] = u"file://";
constexpr float kStartDelaySeconds = 1.0f;
constexpr char16_t kStartAtEndOn[] = u"1";
constexpr char16_t kTextProgress[] = u"Installation/Progress";
constexpr char16_t kTextComplete[] = u"Installation/Complete";
constexpr char16_t kTextCancelling[] = u"Installation/Cancelling";
constexpr char16_t kTextCancel[] = u"Cancel/Label";
constexpr char16_t kTextRetry[] = u"Retry/Label";
constexpr char16_t kTextStartApp[] = u"StartApp/Label";
constexpr char16_t kTextClose[] = u"Close/Label";
constexpr char16_t kMacOSFolder[] = u"Contents/MacOS";

bool IsExecutableFile(TBFilePath const& path)
{
    return path.IsFile() && access(path.ToUTF8().c_str(), X_OK) == 0;
}

// The layout's widget of an ID, of the kind wanted; else a record that names what is missing.
template <class T>
u32 TakeWidget(TBWUIXml const& xml, TBString const& layout, char16_t const* id, R<T>& widget)
{
    widget.SafeSet(xml.GetWidget(id));
    if (!widget)
    {
        TBError::Set(kInstallUISource, __LINE__, "BuildUI.MissingWidget")
            << layout << id << T::GetClassType()->GetName();
        return 1;
    }
    return 0;
}
} // namespace

u32 TBInstallUI::BuildUI(R<TBWUIContainer> const& root, TBString const& layout)
{
    m_rootView = root;
    TBWUIXml xml;
    if (xml.Load(root, layout) != 0)
        return 1;
    return _BuildUI(xml, layout);
}

u32 TBInstallUI::BuildUIForTesting(R<TBWUIContainer> const& root, TBString const& layout,
                                   TBStream& definition)
{
    m_rootView = root;
    TBWUIXml xml;
    if (xml.Parse(root, definition) != 0)
        return 1;
    return _BuildUI(xml, layout);
}

u32 TBInstallUI::_BuildUI(TBWUIXml const& xml, TBString const& layout)
{
    if (TakeWidget(xml, layout, kIdIcon, m_icon) || TakeWidget(xml, layout, kIdLabel, m_label) ||
        TakeWidget(xml, layout, kIdButton, m_button) || TakeWidget(xml, layout, kIdRetry, m_retry) ||
        TakeWidget(xml, layout, kIdProgress, m_progressBar))
        return 1;
    // A bundle without its icon shows none; the window does not depend on it.
    TBError const saved = TBError::GetCurrent();
    if (m_icon->SetImageURL(kFileScheme + (GetResourcesFolder() + kIconFile)) != 0)
        TBError::GetCurrent() = saved;
    _SetLabel(_Text(kTextProgress));
    m_button->SetTitle(_Text(kTextCancel));
    m_retry->SetTitle(_Text(kTextRetry));
    m_retry->SetVisible(false);

    R<TBObject> const self(this);
    m_startTimer.Connect(self, TBTimerEvent::EventTimeout(), &TBInstallUI::OnStartTimer, R<TBObject>());
    (void)m_startTimer.Start(kStartDelaySeconds);
    Connect(self, EventInstallProgress(), &TBInstallUI::OnInstallProgress, R<TBObject>());
    Connect(self, EventInstallEnd(), &TBInstallUI::OnInstallEnd, R<TBObject>());
    m_button->Connect(self, TBUIPWidget::EventClick(), &TBInstallUI::OnButton, R<TBObject>());
    m_retry->Connect(self, TBUIPWidget::EventClick(), &TBInstallUI::OnRetry, R<TBObject>());
    return 0;
}

TBString TBInstallUI::_Text(char16_t const* key)
{
    return !!m_rootView ? m_rootView->GetNLSText(key, TBString()) : TBString();
}

void TBInstallUI::_SetLabel(TBString const& text)
{
    if (!m_label)
        return;
    (void)m_label->SetText(text);
    // A long message makes the window grow instead of being cut.
    R<TBWUIWindow> window;
    for (R<TBWUIContainer> up = m_rootView; !!up && !window; up = up->GetParent())
        window.SafeSet(up);
    if (!!window)
        window->AdjustSize(false);
}

void TBInstallUI::_ShowFailure()
{
    if (!m_label || !m_retry || !m_button || !m_progressBar)
        return;
    // Retry shows last: the window may be painted between these steps (a longer message grows
    // it), and a picture with Retry must already be the whole failure.
    m_progressBar->SetVisible(false);
    m_button->SetTitle(_Text(kTextCancel));
    // Return pressed by habit must not throw the installation away.
    m_button->SetDefault(false);
    _SetLabel(TBError::GetCurrent().GetMessage());
    m_retry->SetVisible(true);
}

void TBInstallUI::OnStartTimer(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    (void)m_startTimer.Stop();
    if (StartInstall() != 0)
        _ShowFailure();
}

void TBInstallUI::OnInstallProgress(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    float progress = 0.0f;
    // After a failure the saved error becomes current here; the failure shows at the end.
    TBError const saved = TBError::GetCurrent();
    if (GetProgress(progress) != 0)
    {
        TBError::GetCurrent() = saved;
        return;
    }
    if (!!m_progressBar)
        (void)m_progressBar->SetValue(progress);
}

void TBInstallUI::OnInstallEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    float progress = 0.0f;
    TBError const saved = TBError::GetCurrent();
    bool const failed = GetProgress(progress) != 0;
    // The user wanted out of an installation that did not complete, or the program is to end:
    // nothing more is shown or started, and what the run made goes with the window, however the
    // cancel met its failure (pressed while it failed on its own and put the earlier version
    // back, say).
    if (m_cancelling && (failed || m_terminating || !m_label || !m_retry || !m_button || !m_progressBar))
    {
        TBError::GetCurrent() = saved;
        (void)DeleteThread();
        _RemoveLeftovers();
        TBWUIQuit();
        return;
    }
    if (!m_label || !m_retry || !m_button || !m_progressBar)
        return;
    if (failed)
    {
        _ShowFailure();
        return;
    }
    _SetLabel(_Text(kTextComplete));
    m_progressBar->SetVisible(false);
    // Only now does the button complete something: Return may press it.
    m_button->SetDefault(true);
    // A cancel that came once the commit had begun did not stop it: the window tells that the
    // installation is complete instead of ending as if it had been cancelled, and starts nothing.
    if (m_cancelling)
    {
        m_button->SetEnabled(true);
        m_button->SetTitle(_Text(kTextClose));
        return;
    }
    if (GetStartAtEnd() == kStartAtEndOn)
    {
        m_button->SetTitle(_Text(kTextStartApp));
        StartApp();
        TBWUIQuit();
        return;
    }
    m_button->SetTitle(_Text(kTextClose));
}

void TBInstallUI::OnButton(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // Waiting here for the thread would freeze the window until the installation ended.
    if (IsRunning())
    {
        _CancelFromWindow();
        return;
    }
    _RemoveLeftovers();
    if (GetStartAtEnd() == kStartAtEndOn && !m_cancelling)
        StartApp();
    TBWUIQuit();
}

void TBInstallUI::OnClose(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (IsRunning())
    {
        _CancelFromWindow();
        return;
    }
    _RemoveLeftovers();
    TBWUIQuit();
}

void TBInstallUI::OnTerminate(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
{
    TBStartup::EndByTerminationRequest();
    m_terminating = true;
    OnClose(source, event, argument);
}

void TBInstallUI::_RemoveLeftovers()
{
    // The failure stays the window's account: what cannot be removed is not told on top of it.
    TBError const saved = TBError::GetCurrent();
    // While another installation works below the root, what stands there is its business: it
    // takes what the failed run left for an earlier version.
    TBFolderDescriptor lock;
    if (_LockRoot(lock, false) == 0)
    {
        (void)_RemoveCreated();
        _RemovePluginWay();
    }
    TBError::GetCurrent() = saved;
}

void TBInstallUI::_CancelFromWindow()
{
    if (m_cancelling)
        return;
    m_cancelling = true;
    Cancel();
    if (!!m_button)
        m_button->SetEnabled(false);
    _SetLabel(_Text(kTextCancelling));
}

void TBInstallUI::OnRetry(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_label || !m_retry || !m_button || !m_progressBar)
        return;
    (void)DeleteThread();
    // The new try starts where nothing of the failed one stands: its folders would otherwise
    // pass for an earlier version, to be moved aside and restored.
    _RemoveLeftovers();
    // The keyboard focus goes with the hidden Retry to the main button.
    if (TBWUIWidget::GetFocus() == R<TBWUIWidget>(m_retry))
        TBWUIWidget::SetFocus(R<TBWUIWidget>(m_button));
    m_retry->SetVisible(false);
    _SetLabel(_Text(kTextProgress));
    (void)m_progressBar->SetValue(0.0f);
    m_progressBar->SetVisible(true);
    if (StartInstall() != 0)
        _ShowFailure();
}

void TBInstallUI::StartApp()
{
    // Nothing to start is no failure of the installation: its records do not stay behind.
    TBError const saved = TBError::GetCurrent();
    TBTList<TBFilePath> applications;
    bool failed = false;
    ListQuietly(_GetApplications(), applications, failed);
    if (applications.GetCount() == 0 || ReadInstallRoot() != 0)
    {
        TBError::GetCurrent() = saved;
        return;
    }
    TBString const name = applications[applications.GetCount() - 1].GetName();
    TBFilePath const folder =
        TBFilePath(GetInstallRoot() + u"/" + kApplicationsFolder + u"/" + name) + kMacOSFolder;
    TBString const program = name.EndsWith(kApplicationSuffix)
                                 ? name.Mid(0, name.GetLength() - TBStringLength(kApplicationSuffix))
                                 : name;
    TBFilePath executable = folder + program;
    if (!IsExecutableFile(executable))
    {
        executable = TBFilePath();
        TBTList<TBFilePath> files;
        if (folder.IsDirectory() && folder.GetFiles(files, u"*") == 0)
            for (i32 i = 0; i < files.GetCount() && executable.IsEmpty(); i++)
                if (IsExecutableFile(files[i]))
                    executable = files[i];
    }
    if (!executable.IsEmpty())
        (void)TBWUIShell::StartProgram(executable); // the user sees whether it came
    TBError::GetCurrent() = saved;
}
