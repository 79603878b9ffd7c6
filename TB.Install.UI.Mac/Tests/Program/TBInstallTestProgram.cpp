// A small program of the installer for the tests, run from inside a bundle. With a step
// argument ("/DoCleanup", "/DoInstallPlugin") it runs that step as the installer's own second
// run does. Otherwise it installs as the window would: it starts the installation, delivers the
// install events on the main loop, printing "progress <permille>" for each progress event and
// "end" at the end, and returns the installation's result. "TB_INSTALL_TEST_LAUNCHER" names the
// program that stands in for the privileged launcher. With "TB_INSTALL_TEST_STEP_PAUSE" (a file)
// the cleanup, restore and commit wait, once their walk to a target is done, until that file
// exists, and make the file of its name plus ".paused" meanwhile.
#include "TBError.h"
#include "TBEventSource.h"
#include "TBInstallUI.h"
#include "TBMain.h"
#include "TBSettings.h"
#include "TBStreamConsole.h"
#include "TBStreamWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
void Print(TBString const& line)
{
    (void)TBStreamConsole::GetWriter().Write(line + u"\n");
}

class Window : public TBObject
{
    TB_CLASS(Window, TBObject)

public:
    explicit Window(TBInstallUI& installer) : m_installer(installer) {}

    void OnInstallProgress(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        float progress = 0.0f;
        if (m_installer.GetProgress(progress) == 0)
            Print(u"progress " + TBString::FromInt(int(progress * 1000.0f + 0.5f)));
    }
    void OnInstallEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        Print(u"end");
        // The records also go on the output: a parent of another user cannot read the error file.
        float progress = 0.0f;
        TBError const kept = TBError::GetCurrent();
        if (m_installer.GetProgress(progress) != 0)
        {
            TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
            for (i32 i = 0; i < errors.GetCount(); i++)
                Print(u"error " + TBString::FromBytes(errors[i].id, TBString::kEncodingUTF8));
        }
        TBError::GetCurrent() = kept;
        TBEventSource::SetRunCode(0);
    }

private:
    TBInstallUI& m_installer;
};
} // namespace

int TBMain(TBTList<TBString> const& arguments)
{
    // One try per request: a failing download shows at once instead of after the retries.
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
    char const* launcher = getenv("TB_INSTALL_TEST_LAUNCHER");
    if (launcher && *launcher)
        TBInstallUI::SetPrivilegeLauncherForTesting(
            TBFilePath(TBString::FromBytes(launcher, TBString::kEncodingUTF8)));
    char const* pause = getenv("TB_INSTALL_TEST_STEP_PAUSE");
    if (pause && *pause)
    {
        std::string const go = pause;
        TBInstallUI::SetTargetCheckedHookForTesting(
            [go](TBString const&, TBString const&)
            {
                if (FILE* paused = fopen((go + ".paused").c_str(), "w"))
                    fclose(paused);
                while (access(go.c_str(), F_OK) != 0)
                    usleep(1000);
            });
    }
    i32 step = TBInstallUI::RunStepArguments(arguments);
    if (step >= 0)
    {
        Print(u"step result " + TBString::FromInt(step));
        return step;
    }
    TBInstallUI installer;
    Window window(installer);
    installer.Connect(R<TBObject>(&window), TBInstallUI::EventInstallProgress(), &Window::OnInstallProgress,
                      R<TBObject>());
    installer.Connect(R<TBObject>(&window), TBInstallUI::EventInstallEnd(), &Window::OnInstallEnd,
                      R<TBObject>());
    if (installer.StartInstall())
        return 1;
    if (TBEventSource::RunMainLoop() != 0)
        return 1;
    float progress = 0.0f;
    return installer.GetProgress(progress) ? 1 : 0;
}
