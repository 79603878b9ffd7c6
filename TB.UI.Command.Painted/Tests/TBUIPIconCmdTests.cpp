// The command icon: a click starts its command and highlights it, a second click ends it and
// Ended fires once; another command's modal run disables it; a refused command's icon is hidden
// at construction and after an authorization change; a handler may delete the icon. On a private
// X server, an icon from a layout starts its command on a real click (kept as
// screens/TBUIPIconCmdX11.png).
#include "../../TB.UI.Graphics/Tests/Support/TBTestScreens.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBStreamBufferConst.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"
#include "TBUICommandTestCommands.h"
#include "TBUIPIconCmd.h"
#include "TBWUIPRoot.h"
#include "TBWUIWindow.h"
#include "TBWUIXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class EndedCounter : public TBObject
{
    TB_CLASS(EndedCounter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        calls++;
        if (deleteIcon)
            icon.Delete();
    }
    int calls = 0;
    bool deleteIcon = false;
    R<TBUIPIconCmd> icon;
};

class TBUIPIconCmdTest : public TBUICommandTest
{
protected:
    void SetUp() override
    {
        TBUICommandTest::SetUp();
        TBPlat::Shutdown();
        ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u);
    }
    void TearDown() override
    {
        TBUICommandTest::TearDown();
        TBPlat::Shutdown();
    }

    // Made by name as a layout makes it, without a parent.
    static TBUIPIconCmd* Icon(char16_t const* command)
    {
        R<TBUIPIconCmd> icon;
        icon.SafeSet(R<TBObject>(TBWUIWidget::Create(u"TBUIPIconCmd", command, R<TBWUIContainer>())));
        EXPECT_TRUE(!!icon);
        return icon.Get();
    }

    static void Click(TBUIPIconCmd* icon) { icon->OnClick(TBPoint2(1.0f, 1.0f)); }
};
} // namespace

TEST_F(TBUIPIconCmdTest, ClicksStartAndEndTheCommand)
{
    TBObjectDeleteHandler<TBUIPIconCmd> icon(Icon(u"TBTestCmdA"));
    EXPECT_TRUE(icon->IsVisible());
    EXPECT_EQ(TBTestUTF8(icon->GetTitle()), "TBTestCmdA");
    EXPECT_EQ(TBTestUTF8(icon->GetDescription(TBPoint2())), "TBTestCmdA");
    EndedCounter ended;
    icon->Connect(R<TBObject>(&ended), TBUIPIconCmd::EventEnded(), &EndedCounter::On, R<TBObject>());

    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
    Click(icon.Get());
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA");
    EXPECT_TRUE(icon->IsHighlighted());
    EXPECT_EQ(ended.calls, 0);
    // The second click ends it: the highlight goes and Ended fires once.
    Click(icon.Get());
    EXPECT_EQ(TakeJournal(), "End:TBTestCmdA, Delete:TBTestCmdA");
    EXPECT_FALSE(icon->IsHighlighted());
    EXPECT_EQ(ended.calls, 1);
    // Later changes fire nothing more.
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_EQ(ended.calls, 1);
    // A command that ends at once never highlights.
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateEnded;
    Click(icon.Get());
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA");
    EXPECT_FALSE(icon->IsHighlighted());
    EXPECT_EQ(ended.calls, 1);
}

TEST_F(TBUIPIconCmdTest, AnotherModalCommandDisablesIt)
{
    TBObjectDeleteHandler<TBUIPIconCmd> a(Icon(u"TBTestCmdA"));
    TBObjectDeleteHandler<TBUIPIconCmd> b(Icon(u"TBTestCmdB"));
    TBTestCommandScriptOf(u"TBTestCmdB").state = TBUICommand::kStateModal;
    Click(b.Get());
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdB");
    // The other icon is disabled; the running one stays enabled and highlighted.
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_TRUE(b->IsHighlighted());
    EXPECT_FALSE(a->IsHighlighted());
    Current()->SetState(TBUICommand::kStateEnded);
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_FALSE(b->IsHighlighted());
    // A command that is current but not modal leaves the others enabled.
    TBTestCommandScriptOf(u"TBTestCmdB").state = TBUICommand::kStateCurrent;
    Click(b.Get());
    EXPECT_TRUE(a->IsEnabled());
    // Disabled during another modal run, then started itself: enabled while it runs.
    Current()->SetState(TBUICommand::kStateModal);
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_FALSE(a->IsEnabled());
    Current()->SetState(TBUICommand::kStateEnded);
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
    a->SetEnabled(false);
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    a->SetEnabled(true);
    Click(a.Get());
    a->SetEnabled(false);
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(a->IsHighlighted());
}

TEST_F(TBUIPIconCmdTest, ARefusedCommandsIconIsHidden)
{
    char path[] = "/tmp/TBUIPIconCmdAuth.XXXXXX";
    int const fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "<Commands><Command ACL=\"cmd-acl\">TBTestCmdACL</Command></Commands>";
    TBObjectDeleteHandler<TBUIPIconCmd> free(Icon(u"TBTestCmdACL"));
    EXPECT_TRUE(free->IsVisible());
    ASSERT_EQ(TBUICommand::_LoadAuthorization(TBString::FromBytes(path, TBString::kEncodingUTF8)), 0u);
    unlink(path);
    // The client is offline: the expression is refused.
    TBObjectDeleteHandler<TBUIPIconCmd> refused(Icon(u"TBTestCmdACL"));
    EXPECT_FALSE(refused->IsVisible());
    EXPECT_TRUE(free->IsVisible());
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventAuthorizationChange(), R<TBObject>());
    EXPECT_FALSE(free->IsVisible());
    TBUICommand::ClearAuthorizationForTesting();
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventAuthorizationChange(), R<TBObject>());
    EXPECT_TRUE(refused->IsVisible());
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST_F(TBUIPIconCmdTest, AHandlerMayDeleteTheIconOnEnded)
{
    EndedCounter ended;
    ended.deleteIcon = true;
    TBUIPIconCmd* icon = Icon(u"TBTestCmdA");
    ended.icon = icon;
    icon->Connect(R<TBObject>(&ended), TBUIPIconCmd::EventEnded(), &EndedCounter::On, R<TBObject>());
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
    Click(icon);
    ASSERT_TRUE(!!ended.icon);
    Current()->SetState(TBUICommand::kStateEnded);
    EXPECT_EQ(ended.calls, 1);
    EXPECT_FALSE(ended.icon);
    // The commands' events no longer reach it.
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_EQ(ended.calls, 1);
}

namespace
{
// Pixels of a rectangle where two frames (0x00RRGGBB) differ.
int CountChanged(std::vector<uint32_t> const& a, std::vector<uint32_t> const& b, int width, TBRect const& r)
{
    int count = 0;
    for (int y = int(r.top); y < int(r.bottom); y++)
        for (int x = int(r.left); x < int(r.right); x++)
            count += a[size_t(y) * size_t(width) + size_t(x)] != b[size_t(y) * size_t(width) + size_t(x)];
    return count;
}
} // namespace

// On a private X server: a command icon built from a layout shows its picture; a click of
// xdotool starts its command and the icon takes its highlighted look (the selection's glossy fill
// behind the recoloured picture).
TEST_F(TBUICommandTest, AnIconFromALayoutStartsItsCommandOnARealClick)
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 100;
    TBSettings::SetReading(false);
    TBTestXServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    TBTestXWatchdog watchdog(server, 120);
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    unsetenv("TB_PLATFORM");
    TBPlat::Shutdown();
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::X11)) << TBPlat::LastError();
    {
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"icons", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kWidth, kHeight));
        ASSERT_EQ(0u, TBPlat::WinSetTitle(window->GetWindowRef(), "icons"));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        std::string const layout = "<Layout Margin=\"10\"><TBUIPIconCmd ID=\"TBTestCmdA\" A=\"LRTB\" "
                                   "Icon=\"Icons/ButtonN.png\" Mode=\"Large\"/></Layout>";
        TBStreamBufferConst stream(layout.data(), u32(layout.size()));
        TBWUIXml xml;
        ASSERT_EQ(0u, xml.Parse(R<TBWUIContainer>(root.Get()), stream));
        R<TBUIPIconCmd> icon;
        icon.SafeSet(R<TBObject>(xml.GetWidget(u"TBTestCmdA").Get()));
        ASSERT_TRUE(!!icon);
        TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
        window->SetVisible(true);
        ASSERT_EQ(0u, TBPlat::Test::Sync());

        auto capture = [&]()
        {
            std::vector<uint32_t> argb;
            int32_t w = 0;
            int32_t h = 0;
            if (TBPlat::WinCapture(window->GetWindowRef(), argb, w, h) != 0 || w != kWidth || h != kHeight)
                return std::vector<uint32_t>();
            for (uint32_t& p : argb)
                p &= 0x00FFFFFFu;
            return argb;
        };
        auto pumpUntil = [&](auto done)
        {
            std::vector<uint32_t> shown;
            auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            do
            {
                TBPlat::Event e;
                if (TBPlat::Wait(e, 20) == TBPlat::kWaitEvent)
                    (void)TBPlat::Dispatch(e);
                TBEventSource::ProcessPosted();
                (void)TBPlat::Test::Sync();
                shown = capture();
            } while ((shown.empty() || !done(shown)) && std::chrono::steady_clock::now() < end);
            return shown;
        };
        TBRect const rect = icon->GetRect();
        std::vector<uint32_t> frame =
            pumpUntil([&](std::vector<uint32_t> const&) { return root->GetPresentCount() > 0; });
        ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
        // The picture: pixels unlike the background inside the icon, none of the active look.
        uint32_t const background = frame[0];
        int unlike = 0;
        for (int y = int(rect.top); y < int(rect.bottom); y++)
            for (int x = int(rect.left); x < int(rect.right); x++)
                unlike += frame[size_t(y) * kWidth + size_t(x)] != background;
        EXPECT_GT(unlike, 50);
        std::vector<uint32_t> const before = frame;

        int const x = int((rect.left + rect.right) / 2.0f);
        int const y = int((rect.top + rect.bottom) / 2.0f);
        ASSERT_EQ(0, server.Run({"xdotool", "search", "--sync", "--name", "^icons$", "mousemove", "--window",
                                 "%1", std::to_string(x), std::to_string(y)}));
        // Apart from the window: a click sent to a window is a synthetic event.
        ASSERT_EQ(0, server.Run({"xdotool", "click", "1"}));
        frame = pumpUntil([&](std::vector<uint32_t> const& f)
                          { return icon->IsHighlighted() && CountChanged(before, f, kWidth, rect) > 200; });
        EXPECT_TRUE(icon->IsHighlighted());
        EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA");
        // The glossy fill covers the icon's corners, which the picture leaves to the background.
        EXPECT_GT(CountChanged(before, frame, kWidth, rect), 200);
        EXPECT_NE(frame[size_t(rect.top + 1.0f) * kWidth + size_t(rect.left + 1.0f)], background);
        // Kept with the other screens for a person to look at.
        TBTestKeepScreen(frame, kWidth, kHeight, "TBUIPIconCmdX11.png");
    }
    TBPlat::Shutdown();
    server.Stop();
    unsetenv("DISPLAY");
    TBSettings::SetReading(true);
}
