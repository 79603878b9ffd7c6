// The installer's window in this process: the popup with its painted root and the layout
// "TBInstallUI", built as the program builds it, driving the install thread against a loopback
// server. The layout's failures on the headless backend; a whole installation with the user's
// click on a private Xvfb.
#include "TBInstallUITestSupport.h"
#include "TBStreamBufferConst.h"
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBStringNLS.h"
#include "TBTimerEvent.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"
#include "TBUIPButton.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBWUIKeyboard.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"
#include "TBWUIPopup.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
constexpr int kPumpSeconds = 60;
constexpr u32 kReturn = 0xff0d;
constexpr u32 kEscape = 0xff1b;
constexpr u32 kTab = 0xff09;

std::string TextOf(char16_t const* key)
{
    TBString name(key);
    TBString const none;
    return TBTestUTF8(TBStringNLS(u"TBInstallUI", name, none));
}

// Ends the main loop once its condition holds or its time is up.
class LoopWatch : public TBObject
{
    TB_CLASS(LoopWatch, TBObject)

public:
    LoopWatch(std::function<bool()> const& done, int seconds)
        : m_done(done), m_end(std::chrono::steady_clock::now() + std::chrono::seconds(seconds))
    {
    }
    void OnTick(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        if (m_done() || std::chrono::steady_clock::now() > m_end)
        {
            ended = true;
            TBEventSource::SetRunCode(0);
        }
    }
    // Whether the watch ended the loop, not someone else.
    bool ended = false;

private:
    std::function<bool()> m_done;
    std::chrono::steady_clock::time_point m_end;
};

// Counts the installation's end events it hears.
class EndListener : public TBObject
{
    TB_CLASS(EndListener, TBObject)

public:
    void OnEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { heard++; }
    int heard = 0;
};

class TBInstallUIWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBTestClearErrors();
        // The popup keeps its bounds in the user's settings: the test's own.
        m_home.reset(new TBHttpTest::ScopedEnv("XDG_DATA_HOME", bundle.Temp("data")));
        installer.SetResourcesFolderForTesting(
            TBFilePath(TBString::FromBytes(bundle.Resources().c_str(), TBString::kEncodingUTF8)));
    }

    void TearDown() override
    {
        root.Delete();
        popup.Delete();
    }

    void UseBackend(TBPlat::Backend backend)
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(backend)) << TBPlat::LastError();
    }

    // The program's window around an empty root, its close box going to owner (the fixture's
    // installer when none).
    void MakeWindow(TBInstallUI* owner = nullptr)
    {
        popup.SetObject(new TBWUIPopup(u"TestWUI", R<TBWUIContainer>(), false));
        root.SetObject(new TBWUIPRoot(u"TBInstallUI", R<TBWUIContainer>(popup.Get())));
        TBWUILayoutGrid::SetSingle(R<TBWUIContainer>(popup.Get()), R<TBWUIWidget>(root.Get()));
        root->SetNLSContext(u"TBInstallUI");
        popup->Connect(R<TBObject>(owner ? owner : &installer), TBWUIWindow::EventClose(),
                       &TBInstallUI::OnClose, R<TBObject>());
        popup->SetCloseOnEscape(true);
    }

    // A key pressed and released in the window, as the user's.
    void Key(u32 keysym)
    {
        for (TBPlat::EventKind kind : {TBPlat::EventKind::KeyDown, TBPlat::EventKind::KeyUp})
        {
            TBPlat::Event e;
            e.kind = kind;
            e.window = popup->GetWindowRef();
            e.keysym = keysym;
            ASSERT_EQ(TBPlat::Test::Inject(e), 0u);
        }
    }

    // Runs the main loop for a moment: what was queued is handled and drawn.
    void Settle()
    {
        // Two ticks: the loop waited between them, so it has taken the events queued before.
        // Then nothing may be posted (a redraw is a posted event) nor drawn later.
        int ticks = 0;
        (void)PumpUntil([&] { return ++ticks >= 2 && !TBEventSource::HasPosted() && !DrawQueued(); }, 1);
    }
    bool DrawQueued()
    {
        TBPlat::Test::WindowState state;
        if (popup.Get() == nullptr || TBPlat::Test::GetWindow(popup->GetWindowRef(), state) != 0)
            return false;
        for (uint64_t id : state.views)
        {
            TBPlat::Test::ViewState view;
            if (TBPlat::Test::GetView(id, view) == 0 && view.drawQueued)
                return true;
        }
        return false;
    }

    // The pixels of the focus ring's colour inside a widget of the root, as the window shows it.
    int RingPixels(R<TBWUIWidget> const& widget)
    {
        Settle();
        std::vector<uint32_t> argb;
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(TBPlat::WinCapture(popup->GetWindowRef(), argb, width, height), 0u);
        TBRect const& frame = root->GetRect();
        TBRect const& rect = widget->GetRect();
        int count = 0;
        for (int y = int(frame.top + rect.top); y < int(frame.top + rect.bottom) && y < height; y++)
            for (int x = int(frame.left + rect.left); x < int(frame.left + rect.right) && x < width; x++)
                count += (argb[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu) == kRingColour;
        return count;
    }
    static constexpr uint32_t kRingColour = 0x1E5AC8u;

    void Show()
    {
        popup->AdjustSize(false);
        popup->SetTitle(u"Installation");
        popup->SetVisible(true);
    }

    template <class T> R<T> Find(char16_t const* id)
    {
        R<T> found;
        TBTList<R<TBWUIWidget>> const& children = root->GetChildren();
        for (i32 i = 0; i < children.GetCount(); i++)
            if (!!children[i] && children[i]->GetName() == id)
                found.SafeSet(children[i]);
        return found;
    }

    // Runs the main loop until done holds: the install thread gets the global lock while the
    // loop waits.
    bool PumpUntil(std::function<bool()> const& done, int seconds = kPumpSeconds)
    {
        LoopWatch watch(done, seconds);
        TBTimerEvent tick;
        tick.Connect(R<TBObject>(&watch), TBTimerEvent::EventTimeout(), &LoopWatch::OnTick, R<TBObject>());
        (void)tick.Start(0.02f);
        // Entered again after a quit the loop would not wait.
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        (void)TBEventSource::RunMainLoop();
        (void)tick.Stop();
        return done();
    }

    // The installer's page as its layout builds it.
    struct Page
    {
        R<TBUIPLabel> label;
        R<TBUIPButton> button;
        R<TBUIPButton> retry;
        R<TBUIPProgressBar> bar;
    };
    // Builds the installer's page into a new window, shows it and finds its widgets; false when
    // the build fails or a widget is missing.
    [[nodiscard]] bool ShowPage(Page& page)
    {
        MakeWindow();
        if (installer.BuildUI(R<TBWUIContainer>(root.Get()), u"TBInstallUI") != 0)
        {
            ADD_FAILURE() << "the page was not built: " << TBTestErrorId();
            return false;
        }
        Show();
        page.label = Find<TBUIPLabel>(u"Label");
        page.button = Find<TBUIPButton>(u"Button");
        page.retry = Find<TBUIPButton>(u"Retry");
        page.bar = Find<TBUIPProgressBar>(u"Progress");
        return !!page.label && !!page.button && !!page.retry && !!page.bar;
    }

    bool ShowsFailure() { return !!Find<TBUIPButton>(u"Retry") && Find<TBUIPButton>(u"Retry")->IsVisible(); }

    // A press and release at the middle of a widget of the root, as the user's.
    void Click(R<TBWUIWidget> const& widget)
    {
        TBRect const& frame = root->GetRect();
        TBRect const& rect = widget->GetRect();
        for (TBPlat::EventKind kind : {TBPlat::EventKind::MouseDown, TBPlat::EventKind::MouseUp})
        {
            TBPlat::Event e;
            e.kind = kind;
            e.window = popup->GetWindowRef();
            e.x = int(frame.left + (rect.left + rect.right) / 2);
            e.y = int(frame.top + (rect.top + rect.bottom) / 2);
            e.button = 1;
            ASSERT_EQ(TBPlat::Test::Inject(e), 0u);
        }
    }

    // An installation of a slow download over an earlier application, which the user stops with
    // what cancel does once the bar moves: the window says so at once, stays live, and the loop
    // ends with the installation's end, without starting the application.
    void CancelDuringADownload(std::function<void()> const& cancel)
    {
        UseBackend(TBPlat::Backend::Headless);
        std::string data;
        ASSERT_TRUE(bundle.ListSlowDownload(2000000, 9, data)); // ten seconds
        bundle.WriteResource("startatend", "1\n");
        std::string const started = bundle.WriteStartedApplication();
        bundle.WriteRoot("/Applications/Foo.app/Contents/old", "old");
        std::string const before = TBInstallTestTree(bundle.Root());
        Page page;
        ASSERT_TRUE(ShowPage(page));
        ASSERT_TRUE(PumpUntil([&] { return page.bar->GetValue() > 0.02f || ShowsFailure(); }));
        ASSERT_TRUE(installer.IsRunning()) << TBTestUTF8(page.label->GetText());
        ASSERT_LT(page.bar->GetValue(), 0.5f);

        EndListener end;
        TBEventSource::CallbackID const endId = installer.Connect(
            R<TBObject>(&end), TBInstallUI::EventInstallEnd(), &EndListener::OnEnd, R<TBObject>());
        cancel();
        ASSERT_TRUE(PumpUntil([&] { return installer.IsCancelling(); }));
        EXPECT_FALSE(page.button->IsEnabled());
        EXPECT_EQ(TBTestUTF8(page.label->GetText()), TextOf(u"Installation/Cancelling"));
        // Pressed again, the disabled button does nothing more.
        Click(R<TBWUIWidget>(page.button));

        // The installation's end ends the loop by itself. On a slow machine it may already have
        // come while the cancel was pumped: its quit was spent on that loop, and running the
        // loop again would wait for nothing.
        if (end.heard == 0)
        {
            LoopWatch watch([] { return false; }, kPumpSeconds);
            TBTimerEvent tick;
            tick.Connect(R<TBObject>(&watch), TBTimerEvent::EventTimeout(), &LoopWatch::OnTick,
                         R<TBObject>());
            (void)tick.Start(0.05f);
            TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
            EXPECT_EQ(TBEventSource::RunMainLoop(), 0);
            (void)tick.Stop();
            EXPECT_FALSE(watch.ended) << "the loop did not end with the installation";
        }
        EXPECT_EQ(end.heard, 1);
        EXPECT_EQ(TBEventSource::GetRunCode(), 0) << "the end did not ask the loop to quit";
        installer.Disconnect(endId);
        float progress = 0.0f;
        TBTestClearErrors();
        EXPECT_EQ(installer.GetProgress(progress), 1u);
        EXPECT_EQ(TBTestErrorId(), "Install.Canceled");
        (void)installer.DeleteThread();
        // The earlier application as it was, nothing half-written, nothing started.
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        EXPECT_FALSE(std::filesystem::exists(started));
    }

    TBInstallTestBundle bundle;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_home;
    TBObjectDeleteHandler<TBWUIPopup> popup;
    TBObjectDeleteHandler<TBWUIPRoot> root;
    // Made before the window goes: it waits for its thread first.
    TBInstallUI installer;
};
} // namespace

TEST_F(TBInstallUIWindowTest, ALayoutThatIsMissingOrLacksAWidgetFailsWithARecord)
{
    UseBackend(TBPlat::Backend::Headless);
    MakeWindow();
    EXPECT_EQ(installer.BuildUI(R<TBWUIContainer>(root.Get()), u"NoSuchLayout"), 1u);
    EXPECT_EQ(TBTestErrorId(), "Open.NotFound");
    EXPECT_EQ(root->GetChildren().GetCount(), 0);

    struct Case
    {
        char const* layout;
        char const* id;
        char const* kind;
    } const cases[] = {
        // No Retry.
        {"<L><TBUIPImage ID='Icon'/><TBUIPLabel ID='Label'/><TBUIPButton ID='Button'/>"
         "<TBUIPProgressBar ID='Progress'/></L>",
         "Retry", "TBUIPButton"},
        // A label where the icon belongs.
        {"<L><TBUIPLabel ID='Icon'/><TBUIPLabel ID='Label'/><TBUIPButton ID='Button'/><TBUIPButton "
         "ID='Retry'/>"
         "<TBUIPProgressBar ID='Progress'/></L>",
         "Icon", "TBUIPImage"},
        // Everything but the progress bar.
        {"<L><TBUIPImage ID='Icon'/><TBUIPLabel ID='Label'/><TBUIPButton ID='Button'/><TBUIPButton "
         "ID='Retry'/>"
         "</L>",
         "Progress", "TBUIPProgressBar"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.id);
        TBTestClearErrors();
        root.Delete();
        root.SetObject(new TBWUIPRoot(u"TBInstallUI", R<TBWUIContainer>(popup.Get())));
        TBStreamBufferConst definition(c.layout, u32(strlen(c.layout)));
        EXPECT_EQ(installer.BuildUIForTesting(R<TBWUIContainer>(root.Get()), u"Broken", definition), 1u);
        EXPECT_EQ(TBTestErrorId(), "BuildUI.MissingWidget");
        EXPECT_EQ(TBTestErrorArg(0), "Broken");
        EXPECT_EQ(TBTestErrorArg(1), c.id);
        EXPECT_EQ(TBTestErrorArg(2), c.kind);
    }
}

TEST_F(TBInstallUIWindowTest, AFailureShowsRetryAndALateProgressEventChangesNothing)
{
    UseBackend(TBPlat::Backend::Headless);
    ASSERT_TRUE(bundle.StartServer());
    bundle.WriteResource("todownload", TBInstallTestRecord(bundle.Url("/missing.bin"),
                                                           "/Applications/Foo.app/x", "plain", 10));
    Page page;
    ASSERT_TRUE(ShowPage(page));
    // The starting state.
    EXPECT_EQ(TBTestUTF8(page.label->GetText()), TextOf(u"Installation/Progress"));
    EXPECT_EQ(TBTestUTF8(page.button->GetTitle()), TextOf(u"Cancel/Label"));
    EXPECT_EQ(TBTestUTF8(page.retry->GetTitle()), TextOf(u"Retry/Label"));
    EXPECT_FALSE(page.retry->IsVisible());
    EXPECT_TRUE(page.bar->IsVisible());
    // While the main button cancels, Return must not press it.
    EXPECT_FALSE(page.button->IsDefault());
    EXPECT_FALSE(page.retry->IsDefault());

    // The start timer runs the installation, which fails at the missing file.
    ASSERT_TRUE(PumpUntil([this] { return ShowsFailure() && !installer.IsRunning(); }, 15))
        << TBTestUTF8(page.label->GetText()) << " running " << installer.IsRunning();
    ASSERT_TRUE(PumpUntil([] { return !TBEventSource::HasPosted(); }));
    std::string const message = TBTestUTF8(page.label->GetText());
    EXPECT_NE(message, TextOf(u"Installation/Progress"));
    EXPECT_NE(message.find("missing.bin"), std::string::npos) << message;
    EXPECT_FALSE(page.bar->IsVisible());
    EXPECT_EQ(TBTestUTF8(page.button->GetTitle()), TextOf(u"Cancel/Label"));
    EXPECT_FALSE(page.button->IsDefault());
    EXPECT_FALSE(page.retry->IsDefault());

    // A progress event delivered after the failure leaves the bar and the text alone.
    float const value = page.bar->GetValue();
    installer.SetProgress(9, 10);
    ASSERT_TRUE(PumpUntil([] { return !TBEventSource::HasPosted(); }));
    EXPECT_EQ(page.bar->GetValue(), value);
    EXPECT_EQ(TBTestUTF8(page.label->GetText()), message);

    // The close box ends the loop.
    ASSERT_EQ(0u, TBPlat::Test::UserClose(popup->GetWindowRef()));
    TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
    EXPECT_EQ(TBEventSource::RunMainLoop(), 0);
}

TEST_F(TBInstallUIWindowTest, TheButtonDuringADownloadCancelsIt)
{
    CancelDuringADownload([this] { Click(R<TBWUIWidget>(Find<TBUIPButton>(u"Button"))); });
}

TEST_F(TBInstallUIWindowTest, TheCloseBoxDuringADownloadCancelsIt)
{
    CancelDuringADownload([this] { ASSERT_EQ(0u, TBPlat::Test::UserClose(popup->GetWindowRef())); });
}

// Return pressed by habit during a download lets it go on; Escape cancels it as the close box does.
TEST_F(TBInstallUIWindowTest, ReturnDuringADownloadGoesOnAndEscapeCancelsIt)
{
    CancelDuringADownload(
        [this]
        {
            R<TBUIPProgressBar> bar = Find<TBUIPProgressBar>(u"Progress");
            float const before = bar->GetValue();
            Key(kReturn);
            ASSERT_TRUE(
                PumpUntil([&] { return bar->GetValue() > before + 0.05f || installer.IsCancelling(); }));
            EXPECT_FALSE(installer.IsCancelling()) << "Return cancelled the installation";
            EXPECT_TRUE(installer.IsRunning());
            EXPECT_TRUE(Find<TBUIPButton>(u"Button")->IsEnabled());
            Key(kEscape);
        });
}

// A failed installation (a missing download), ended from its failed state by each way out, after
// one failure or after a Retry that failed again: what the run made goes with the window; an
// earlier application, restored at the failure, stays as it was, and so does one the bundle does
// not install, into which the download made its folder. What another program put below the
// run's folders while the window waited stays too, with the folders that hold it.
TEST_F(TBInstallUIWindowTest, EndingAfterAFailureLeavesNothingTheRunMade)
{
    UseBackend(TBPlat::Backend::Headless);
    ASSERT_TRUE(bundle.StartServer());
    std::string const failingDownload = TBInstallTestRecord(
        bundle.Url("/missing.bin"), "/Applications/Foo.app/Contents/Resources/x.bin", "plain", 10);
    enum Way
    {
        kButton,
        kEscapeKey,
        kCloseBox
    };
    struct Case
    {
        char const* name;
        Way way;
        bool earlier;  // an application stands at the download's place
        bool installs; // the bundle installs that application
        bool retry;
        char const* others; // a file another program writes below the root after the first failure
        // The downloads work and the plug-in step fails, after the copies made the application's
        // and the plug-in's empty folders.
        bool pluginFails = false;
    } const cases[] = {
        {"Cancel", kButton, false, true, false, nullptr},
        {"Escape", kEscapeKey, false, true, false, nullptr},
        {"close box", kCloseBox, false, true, false, nullptr},
        {"close box after a failed Retry", kCloseBox, false, true, true, nullptr},
        {"Cancel over an earlier version", kButton, true, true, false, nullptr},
        {"close box over an earlier version after a failed Retry", kCloseBox, true, true, true, nullptr},
        {"Escape over an application not installed", kEscapeKey, true, false, false, nullptr},
        {"Cancel after another program added an application", kButton, false, true, false,
         "/Applications/Other.app/Contents/Info.plist"},
        {"close box after another program added an application and a failed Retry", kCloseBox, false, true,
         true, "/Applications/Other.app/Contents/Info.plist"},
        {"Escape after another program wrote into the run's folder", kEscapeKey, false, false, false,
         "/Applications/Foo.app/Contents/Resources/theirs"},
        {"close box after a failed plug-in step", kCloseBox, false, true, false, nullptr, true},
        {"Cancel after a failed plug-in step over an earlier version", kButton, true, true, false, nullptr,
         true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::create_directories(bundle.Root());
        std::filesystem::remove_all(bundle.Resources() + "/Installs");
        if (c.installs)
            bundle.WriteResource("Installs/Applications/Foo.app/Contents/Info.plist", "new");
        bundle.WriteResource("todownload", c.pluginFails ? "" : failingDownload);
        TBInstallUI::SetPrivilegeLauncherForTesting(c.pluginFails ? TBFilePath(u"/bin/false") : TBFilePath());
        if (c.pluginFails)
        {
            bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/p", "plug");
            for (std::string const folder : {"Installs/Applications/Foo.app/Contents/MacOS",
                                             "Installs/Applications/Foo.app/Contents/Resources/a/b",
                                             "Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/Empty"})
                ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + bundle.Resources() + "/" + folder + "'"), 0);
        }
        if (c.earlier)
            bundle.WriteRoot("/Applications/Foo.app/Contents/old", "old");
        std::string const before = TBInstallTestTree(bundle.Root());
        // What the root holds at the end: what it held before, and what the other program wrote.
        std::string expected = before;
        if (c.others)
        {
            std::string const copy = bundle.Temp("expected-") + std::to_string(&c - cases);
            ASSERT_EQ(TBTestTempDir::Run("cp -a '" + bundle.Root() + "' '" + copy + "'"), 0);
            TBInstallTestBundle::Write(copy + c.others, "theirs");
            expected = TBInstallTestTree(copy);
        }

        TBInstallUI run;
        run.SetResourcesFolderForTesting(
            TBFilePath(TBString::FromBytes(bundle.Resources().c_str(), TBString::kEncodingUTF8)));
        EndListener end;
        TBEventSource::CallbackID const endId = run.Connect(R<TBObject>(&end), TBInstallUI::EventInstallEnd(),
                                                            &EndListener::OnEnd, R<TBObject>());
        MakeWindow(&run);
        ASSERT_EQ(run.BuildUI(R<TBWUIContainer>(root.Get()), u"TBInstallUI"), 0u) << TBTestErrorId();
        Show();
        int const tries = c.retry ? 2 : 1;
        for (int t = 1; t <= tries; t++)
        {
            if (t > 1)
                Click(R<TBWUIWidget>(Find<TBUIPButton>(u"Retry")));
            ASSERT_TRUE(PumpUntil([&] { return end.heard == t && ShowsFailure() && !run.IsRunning(); }, 15))
                << "try " << t;
            // The failed run left its folders beside what stood (an update's earlier version is
            // back): the premise of the test.
            ASSERT_TRUE((std::filesystem::is_directory(bundle.Root() + "/Applications") &&
                         TBInstallTestTree(bundle.Root()) != before) ||
                        (c.earlier && c.installs && TBInstallTestTree(bundle.Root()) == before));
            if (t == 1 && c.others)
                bundle.WriteRoot(c.others, "theirs");
        }

        if (c.way == kButton)
            Click(R<TBWUIWidget>(Find<TBUIPButton>(u"Button")));
        else if (c.way == kEscapeKey)
            Key(kEscape);
        else
            ASSERT_EQ(0u, TBPlat::Test::UserClose(popup->GetWindowRef()));
        LoopWatch watch([] { return false; }, kPumpSeconds);
        TBTimerEvent tick;
        tick.Connect(R<TBObject>(&watch), TBTimerEvent::EventTimeout(), &LoopWatch::OnTick, R<TBObject>());
        (void)tick.Start(0.05f);
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        EXPECT_EQ(TBEventSource::RunMainLoop(), 0);
        (void)tick.Stop();
        EXPECT_FALSE(watch.ended) << "the window did not end";

        TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath());
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), expected);
        run.Disconnect(endId);
        root.Delete();
        popup.Delete();
    }
}

// Cancel pressed while the run was past its downloads and copies: while its failure (a copy
// that fails) put the earlier state back, where what the run made stayed for good, the window
// having ended at once; while the commit's check walked, where the update committed; and once
// the commit had begun, where the window ended as if the cancel had worked. A cancel before the
// commit leaves the root as it was and ends the window; one after shows the installation
// complete, starting nothing.
TEST_F(TBInstallUIWindowTest, CancelAfterTheCopiesEndsWithTheTruthOnDisk)
{
    UseBackend(TBPlat::Backend::Headless);
    ASSERT_TRUE(bundle.StartServer());
    bundle.Serve("quick.bin", "quick");
    struct Case
    {
        char const* name;
        char16_t const* step; // the step whose walk the user cancels in
        int call;             // at the walk of that step's how many-th time
        bool earlier;         // an earlier version of the application stands
        bool failing;         // a download makes a folder where a copy of the bundle goes
        bool completes;
    } const cases[] = {
        {"during the restore of a failing copy", TBInstallUI::kStepRestore, 1, false, true, false},
        {"during the restore of a failing update", TBInstallUI::kStepRestore, 2, true, true, false},
        {"while the commit's check walks", TBInstallUI::kStepCommit, 1, true, false, false},
        {"once the commit has begun", TBInstallUI::kStepCommit, 2, true, false, true},
    };
    std::atomic<bool> reached{false};
    std::atomic<bool> pressed{false};
    struct Reset
    {
        ~Reset() { TBInstallUI::SetTargetCheckedHookForTesting(nullptr); }
    } reset;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bundle.Root());
        std::filesystem::create_directories(bundle.Root());
        std::filesystem::remove_all(bundle.Resources() + "/Installs");
        bundle.WriteResource("startatend", "1\n");
        std::string const started = bundle.WriteStartedApplication();
        std::filesystem::remove(started);
        bundle.WriteResource("Installs/Applications/Foo.app/Contents/common", "new");
        if (c.earlier)
            bundle.WriteRoot("/Applications/Foo.app/Contents/old", "old");
        std::string const quick = "/Library/Data/Foo/quick.bin";
        std::string list = TBInstallTestRecord(bundle.Url("/quick.bin"), quick, "plain", 5);
        if (c.failing)
            list += TBInstallTestRecord(bundle.Url("/quick.bin"), "/Applications/Foo.app/Contents/common/x",
                                        "plain", 5);
        bundle.WriteResource("todownload", list);
        std::string const before = TBInstallTestTree(bundle.Root());

        reached = false;
        pressed = false;
        bool madeByTheRun = false;
        int calls = 0;
        TBInstallUI::SetTargetCheckedHookForTesting(
            [&](TBString const& step, TBString const&)
            {
                if (step != c.step || ++calls != c.call)
                    return;
                madeByTheRun = std::filesystem::exists(bundle.Root() + quick);
                reached = true;
                // The user's press is handled on the main thread meanwhile.
                EXPECT_TRUE(TBTestWaitUntil([&] { return pressed.load(); }));
            });

        TBInstallUI run;
        run.SetResourcesFolderForTesting(
            TBFilePath(TBString::FromBytes(bundle.Resources().c_str(), TBString::kEncodingUTF8)));
        EndListener end;
        TBEventSource::CallbackID const endId = run.Connect(R<TBObject>(&end), TBInstallUI::EventInstallEnd(),
                                                            &EndListener::OnEnd, R<TBObject>());
        MakeWindow(&run);
        ASSERT_EQ(run.BuildUI(R<TBWUIContainer>(root.Get()), u"TBInstallUI"), 0u) << TBTestErrorId();
        Show();
        R<TBUIPButton> const button = Find<TBUIPButton>(u"Button");
        ASSERT_TRUE(PumpUntil([&] { return reached.load() || end.heard > 0; }));
        ASSERT_EQ(end.heard, 0);
        EXPECT_TRUE(madeByTheRun); // the premise: the run had made something to remove
        Click(R<TBWUIWidget>(button));
        ASSERT_TRUE(PumpUntil([&] { return run.IsCancelling(); }));
        pressed = true;

        if (c.completes)
        {
            ASSERT_TRUE(PumpUntil([&] { return end.heard > 0 && !run.IsRunning(); }));
            Settle();
            EXPECT_EQ(TBTestUTF8(Find<TBUIPLabel>(u"Label")->GetText()), TextOf(u"Installation/Complete"));
            EXPECT_EQ(TBTestUTF8(button->GetTitle()), TextOf(u"Close/Label"));
            EXPECT_TRUE(button->IsEnabled());
            EXPECT_FALSE(ShowsFailure());
            EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/common"), "new");
            EXPECT_EQ(bundle.ReadRoot(quick), "quick");
            EXPECT_FALSE(run.HasBackups());
            // Close ends the window; the user who cancelled gets no program started.
            Click(R<TBWUIWidget>(button));
        }
        LoopWatch watch([] { return false; }, kPumpSeconds);
        TBTimerEvent tick;
        tick.Connect(R<TBObject>(&watch), TBTimerEvent::EventTimeout(), &LoopWatch::OnTick, R<TBObject>());
        (void)tick.Start(0.05f);
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        EXPECT_EQ(TBEventSource::RunMainLoop(), 0);
        (void)tick.Stop();
        EXPECT_FALSE(watch.ended) << "the window did not end";
        EXPECT_EQ(end.heard, 1);
        EXPECT_FALSE(std::filesystem::exists(started));
        if (!c.completes)
        {
            EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        }
        run.Disconnect(endId);
        (void)run.DeleteThread();
        root.Delete();
        popup.Delete();
    }
}

// Tab draws the focus as a ring, first on Retry, then on the main button; before it no button
// shows one. The window is never smaller than its layout: the user's smaller size is refused,
// and a taller window keeps the bar right under its text, with the buttons at the bottom.
TEST_F(TBInstallUIWindowTest, TabDrawsTheFocusAndTheWindowKeepsItsLayoutsSize)
{
    UseBackend(TBPlat::Backend::Headless);
    TBPlat::IRect const area{0, 20, 1200, 900};
    ASSERT_EQ(TBPlat::Test::SetWorkArea(area), 0u);
    TBWUIKeyboard::SetFocusShown(false);
    // No place kept from the windows of the tests before.
    TBSettings::Get(u"TBWUIWindow", u"TestWUI")->integers.RemoveAll();
    // A download list that cannot be read: the failure shows Retry beside the main button.
    bundle.WriteResource("todownload", "http://h/a\n/a\nplain\n1\nhttp://h/b\n");
    Page page;
    ASSERT_TRUE(ShowPage(page));

    // Opened in the middle of the desktop at its final size, which is its smallest.
    TBPlat::Test::WindowState state;
    ASSERT_EQ(TBPlat::Test::GetWindow(popup->GetWindowRef(), state), 0u);
    EXPECT_EQ(state.frame.x, area.x + (area.w - state.frame.w) / 2);
    EXPECT_EQ(state.frame.y, area.y + (area.h - state.frame.h) / 2);
    EXPECT_EQ(state.minWidth, state.content.w);
    EXPECT_EQ(state.minHeight, state.content.h);
    TBPlat::IRect const smallest = state.content;
    float const gap = page.bar->GetRect().top - page.label->GetRect().bottom;
    float const fromBottom = root->GetRect().bottom - page.button->GetRect().bottom;

    ASSERT_EQ(TBPlat::Test::UserSetFrame(popup->GetWindowRef(), TBPlat::IRect{0, 20, 260, 80}), 0u);
    ASSERT_TRUE(PumpUntil([] { return !TBEventSource::HasPosted(); }));
    ASSERT_EQ(TBPlat::Test::GetWindow(popup->GetWindowRef(), state), 0u);
    EXPECT_EQ(state.content.w, smallest.w);
    EXPECT_EQ(state.content.h, smallest.h);
    EXPECT_GT(page.label->GetRect().GetHeight(), 10.0f);

    ASSERT_EQ(TBPlat::Test::UserSetFrame(popup->GetWindowRef(),
                                         TBPlat::IRect{0, 20, smallest.w + 100, smallest.h + 200}),
              0u);
    ASSERT_TRUE(PumpUntil([] { return !TBEventSource::HasPosted(); }));
    EXPECT_EQ(page.bar->GetRect().top - page.label->GetRect().bottom, gap) << "the bar left its text";
    EXPECT_EQ(root->GetRect().bottom - page.button->GetRect().bottom, fromBottom);
    EXPECT_EQ(root->GetRect().GetHeight(), float(smallest.h + 200));

    ASSERT_TRUE(PumpUntil([this] { return ShowsFailure(); }, 15)) << TBTestUTF8(page.label->GetText());
    EXPECT_EQ(RingPixels(R<TBWUIWidget>(page.retry)), 0);
    EXPECT_EQ(RingPixels(R<TBWUIWidget>(page.button)), 0);
    Key(kTab);
    Settle();
    EXPECT_EQ(TBWUIWidget::GetFocus(), R<TBWUIWidget>(page.retry));
    EXPECT_GT(RingPixels(R<TBWUIWidget>(page.retry)), 2 * int(page.retry->GetRect().GetWidth()));
    EXPECT_EQ(RingPixels(R<TBWUIWidget>(page.button)), 0);
    Key(kTab);
    Settle();
    EXPECT_EQ(TBWUIWidget::GetFocus(), R<TBWUIWidget>(page.button));
    EXPECT_EQ(RingPixels(R<TBWUIWidget>(page.retry)), 0);
    EXPECT_GT(RingPixels(R<TBWUIWidget>(page.button)), 2 * int(page.button->GetRect().GetWidth()));
    TBWUIKeyboard::SetFocusShown(false);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
}

// Last: the layer stays on the server this test stops.
TEST_F(TBInstallUIWindowTest, OnAnXServerTheUsersCloseEndsTheLoopAfterTheInstallation)
{
    TBTestXServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    TBTestXWatchdog watchdog(server, 180);
    TBHttpTest::ScopedEnv display("DISPLAY", server.GetDisplay());
    UseBackend(TBPlat::Backend::X11);
    std::string const data = TBInstallTestData(120000, 8);
    bundle.Serve("data.bin", data);
    ASSERT_TRUE(bundle.StartServer());
    bundle.WriteResource(
        "todownload",
        TBInstallTestRecord(bundle.Url("/data.bin"), "/Applications/Foo.app/data.bin", "plain", data.size()));
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/Info.plist", "info");
    Page page;
    ASSERT_TRUE(ShowPage(page));
    std::string const close = TextOf(u"Close/Label");
    ASSERT_TRUE(
        PumpUntil([&] { return TBTestUTF8(page.button->GetTitle()) == close && !installer.IsRunning(); }))
        << TBTestUTF8(Find<TBUIPLabel>(u"Label")->GetText());
    ASSERT_TRUE(PumpUntil([&] { return root->GetPresentCount() > 0 && !TBEventSource::HasPosted(); }));
    EXPECT_EQ(TBTestUTF8(Find<TBUIPLabel>(u"Label")->GetText()), TextOf(u"Installation/Complete"));
    EXPECT_FALSE(Find<TBUIPProgressBar>(u"Progress")->IsVisible());
    // Close completes: now Return may press it.
    EXPECT_TRUE(page.button->IsDefault());

    // The user presses Close: the main loop ends with 0.
    TBRect const rect = TBWUIWidget::ToScreen(R<TBWUIWidget>(page.button), TBRect(0, 0, 10, 10));
    std::thread user(
        [&server, rect]
        {
            (void)server.Run({"xdotool", "mousemove", "--sync", std::to_string(int(rect.left) + 5),
                              std::to_string(int(rect.top) + 5), "click", "1"});
        });
    TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
    i32 const code = TBEventSource::RunMainLoop();
    user.join();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/data.bin") == data);
    EXPECT_EQ(bundle.ReadRoot("/Applications/Foo.app/Contents/Info.plist"), "info");
}
