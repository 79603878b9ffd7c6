// The installer program. With a step argument ("/DoCleanup", "/DoInstallPlugin", ...) it is the
// privileged second run of itself: it runs that step and returns before anything could reach
// for a display (the step runs without DISPLAY and with root's HOME). Otherwise it shows the
// installer's window, a popup whose painted root holds the layout "TBInstallUI", and runs the
// main loop until the window is closed, the button ends it, a successful installation starts
// its application or the process is asked to terminate.
#include "TBError.h"
#include "TBInstallRegistration.h"
#include "TBInstallUI.h"
#include "TBMain.h"
#include "TBObjectDeleteHandler.h"
#include "TBProcess.h"
#include "TBStartup.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"
#include "TBWUIPopup.h"

namespace
{
constexpr char16_t kWindowName[] = u"TestWUI";
constexpr char16_t kRootName[] = u"TBInstallUI";
constexpr char16_t kLayoutName[] = u"TBInstallUI";
constexpr char16_t kTitle[] = u"Installation";
constexpr int kFill = 15;
} // namespace

int TBMain(TBTList<TBString> const& arguments)
{
    i32 const step = TBInstallUI::RunStepArguments(arguments);
    if (step >= 0)
        return step;

    TBError::SetReportHandler(&TBStartup::AlertReportHandler);
    TBInstallConnectCommands();

    // The application's window; nothing but its own destructors.
    class MyApp : public TBWUIPopup
    {
    public:
        MyApp(TBString const& name, R<TBWUIContainer> const& parent, bool modal)
            : TBWUIPopup(name, parent, modal)
        {
        }
        ~MyApp() override {}
    };
    TBObjectDeleteHandler<MyApp> popup(new MyApp(kWindowName, R<TBWUIContainer>(), false));
    TBObjectDeleteHandler<TBInstallUI> installer(new TBInstallUI);
    popup->Connect(R<TBObject>(installer.Get()), TBWUIWindow::EventClose(), &TBInstallUI::OnClose,
                   R<TBObject>());
    popup->SetCloseOnEscape(true);
    // A termination request (SIGTERM, SIGINT) ends the program as the close box does: a running
    // installation is cancelled and rolled back first, and the loop ends with it; the program
    // then ends with the status of a process that signal ended.
    TBEventSource::CallbackID const terminate = TBProcess::GetEventSource().Connect(
        R<TBObject>(installer.Get()), TBProcess::EventTerminate(), &TBInstallUI::OnTerminate, R<TBObject>());
    // The popup would delete its layout too; the grid may go first, since the popup's reference
    // to it is then empty.
    TBObjectDeleteHandler<TBWUILayoutGrid> grid(new TBWUILayoutGrid);
    TBObjectDeleteHandler<TBWUIPRoot> root(new TBWUIPRoot(kRootName, R<TBWUIContainer>(popup.Get())));

    popup->SetLayout(R<TBWUILayout>(grid.Get()));
    // The root fills the window: the layout keeps its own margins.
    grid->SetMargin(TBUILayoutGrid::Margins());
    grid->SetInset(TBUILayoutGrid::Margins());
    grid->SetCell(kRootName, kFill, 0, 0, 1, 1, TBUILayoutGrid::Margins());
    grid->SetColumnWeight(0, 1.0f);
    grid->SetRowWeight(0, 1.0f);
    root->SetNLSContext(kRootName);

    int result = 1;
    if (installer->BuildUI(R<TBWUIContainer>(root.Get()), kLayoutName) == 0)
    {
        popup->AdjustSize(false);
        popup->SetTitle(kTitle);
        popup->SetVisible(true);
        result = TBEventSource::RunMainLoop() != 0 ? 1 : 0;
    }

    // The installer waits for a running installation before it goes.
    TBError const kept = TBError::GetCurrent();
    TBProcess::GetEventSource().Disconnect(terminate);
    root.Delete();
    grid.Delete();
    installer.Delete();
    popup.Delete();
    TBError::GetCurrent() = kept;
    return result;
}
