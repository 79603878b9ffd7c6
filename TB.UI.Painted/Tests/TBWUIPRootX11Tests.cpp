// The painted root on a private Xvfb: the frame the X server shows equals the headless frame of
// the same scene (RGB, byte for byte), and a click from xdotool reaches the widget under it.
#include "TBUIPTestFixture.h"
#include "TBUIPX11TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Builds one small scene twice, first on the headless backend and then on an X11 server started
// for the test, and compares the two captures pixel by pixel. The headless pass must come first
// because its pixels are the expected value for the second. Once the frames have been compared, a
// real pointer click is sent to the X11 window and looked for in the journal that the test blocks
// share.
constexpr int kRootWidth = 160;
constexpr int kRootHeight = 90;

struct Scene
{
    TBObjectDeleteHandler<TBWUIWindow> window;
    R<TBWUIPRoot> root;
    R<TBUIPTestBlock> button;

    void Build()
    {
        window.SetObject(new TBWUIWindow(u"x11", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kRootWidth, kRootHeight));
        window->SetVisible(true);
        root = new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get()));
        auto* placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        struct Part
        {
            char16_t const* name;
            TBRect rect;
            u32 color;
        };
        // Asymmetric on purpose, with a colour in every channel and one half transparent.
        Part const parts[] = {{u"left", TBRect(5, 5, 70, 80), 0xFFC01020u},
                              {u"band", TBRect(30, 50, 150, 62), 0x8020A0F0u},
                              {u"button", TBRect(100, 10, 140, 40), 0xFF30C040u}};
        for (Part const& p : parts)
        {
            auto* block = new TBUIPTestBlock(p.name, R<TBWUIContainer>(root));
            block->color = TBUIColor(p.color);
            // The rectangle is filed under the name the block was created with, so the two must
            // stay equal.
            placement->places.Set(p.name, p.rect);
            button = block;
        }
    }

    std::vector<uint32_t> Capture() { return TBUIPCaptureRgbSized(window.Get(), kRootWidth, kRootHeight); }
};
} // namespace

using TBWUIPRootX11 = TBUIPX11Test;

TEST_F(TBWUIPRootX11, TheServerShowsTheHeadlessFrameAndClicksArrive)
{
    // The headless frame first.
    std::vector<uint32_t> expected;
    {
        // The backend is switched by Shutdown and then Init. The inner block destroys the scene
        // before the next Shutdown, while its backend is still running.
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        Scene scene;
        scene.Build();
        ASSERT_TRUE(TBUIPPumpX11Until(
            [&] { return scene.root->GetPresentCount() > 0 && !TBEventSource::HasPosted(); }));
        expected = scene.Capture();
        // Guards the fixed indexes below, the larger being 55 * 160 + 100 = 8900 of 14400.
        ASSERT_EQ(size_t(kRootWidth * kRootHeight), expected.size());
        // Blended over white, as the root paints on white.
        EXPECT_EQ(0xC01020u, expected[10 * kRootWidth + 10]);
        // Point (100, 55) lies in the band alone, whose alpha of 0x80 lets the white through.
        EXPECT_NE(0x20A0F0u, expected[55 * kRootWidth + 100]);
    }
    TBPlat::Shutdown();

    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Auto)) << TBPlat::LastError();
    // Without this check, Auto choosing another backend would leave the X server untested.
    ASSERT_EQ(TBPlat::Backend::X11, TBPlat::Current());
    {
        Scene scene;
        scene.Build();
        std::vector<uint32_t> shown;
        // Not fatal, so that after a timeout the last capture is still there for the count of
        // wrong pixels.
        EXPECT_TRUE(TBUIPPumpX11Until(
            [&]
            {
                (void)TBPlat::Test::Sync();
                shown = scene.Capture();
                return shown == expected;
            }));
        size_t wrong = 0;
        for (size_t i = 0; i < shown.size() && i < expected.size(); i++)
            wrong += shown[i] != expected[i];
        EXPECT_EQ(0u, wrong) << shown.size() << " pixels shown";

        TBUIPTestBlock::Journal().clear();
        TBPlat::IRect content;
        ASSERT_EQ(0u, TBPlat::WinContent(scene.window->GetWindowRef(), content));
        // Screen coordinates: the button starts at (100, 10) in the content, so an offset of (110,
        // 20) is its local (10, 10), the position expected in the journal below.
        ASSERT_EQ(0, server.Run({"xdotool", "mousemove", "--sync", std::to_string(content.x + 110),
                                 std::to_string(content.y + 20), "click", "1"}));
        EXPECT_TRUE(TBUIPPumpX11Until(
            []
            {
                for (std::string const& line : TBUIPTestBlock::Journal())
                    if (line == "button:!Click")
                        return true;
                return false;
            }));
        std::vector<std::string> const& journal = TBUIPTestBlock::Journal();
        EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), "button:Pressed(10,10)"));
    }
}
