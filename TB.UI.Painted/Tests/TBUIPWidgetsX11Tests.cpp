// The button, progress bar, label, image and vector widgets on a private Xvfb: the frame the X
// server shows equals the headless frame of the same scene (RGB, byte for byte), text, scaled
// pictures and drawings included.
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"
#include "TBUIPButton.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBUIPTestFixture.h"
#include "TBUIPVectorGraphics.h"
#include "TBUIPVectorImage.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace
{
constexpr int kWidth = 240;
constexpr int kHeight = 120;

class WidgetScene
{
public:
    WidgetScene()
    {
        m_window.SetObject(new TBWUIWindow(u"widgets", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        EXPECT_EQ(0u, TBPlat::WinSetContentSize(m_window->GetWindowRef(), kWidth, kHeight));
        m_window->SetVisible(true);
        m_root = new TBWUIPRoot(u"root", R<TBWUIContainer>(m_window.Get()));
        auto* placement = new TBUIPTestPlacement;
        m_root->SetLayout(R<TBWUILayout>(placement));
        R<TBWUIContainer> const root(m_root.Get());

        auto* image = new TBUIPImage(u"icon", root);
        EXPECT_EQ(0u, image->SetImage(u"Icons/ButtonDef.png"));
        image->SetStretchMode(TBUIPImage::StretchAspectRatio);
        placement->places.Set(u"icon", TBRect(4, 4, 52, 60));
        auto* label = new TBUIPLabel(u"label", root);
        label->SetText(u"Installing the product, please wait");
        label->SetEllipsis(u"Middle");
        placement->places.Set(u"label", TBRect(60, 8, 236, 40));
        auto* bar = new TBUIPProgressBar(u"bar", root);
        (void)bar->SetValue(0.37f);
        placement->places.Set(u"bar", TBRect(60, 48, 236, 64));
        auto* button = new TBUIPButton(u"button", root);
        button->SetTitle(u"Cancel");
        button->SetDefault(true);
        placement->places.Set(u"button", TBRect(150, 80, 236, 112));

        auto* graphics = new TBUIPVectorGraphics(u"graphics", root);
        TBXmlDom drawing;
        drawing.attributes.Set(u"ScaleX", u"10");
        drawing.attributes.Set(u"ScaleY", u"10");
        TBXmlDom color;
        color.name = u"Color";
        color.text = u"ffc03020";
        drawing.children.Add(color);
        TBXmlDom disc;
        disc.name = u"Disc";
        disc.attributes.Set(u"X", u"5");
        disc.attributes.Set(u"Y", u"5");
        disc.attributes.Set(u"R", u"4.5");
        drawing.children.Add(disc);
        EXPECT_EQ(0u, graphics->Init(drawing));
        placement->places.Set(u"graphics", TBRect(4, 68, 52, 116));
        auto* vector = new TBUIPVectorImage(u"vector", root);
        char const* source = getenv("TB_SOURCE_DIR");
        vector->SetSource(u"file://" + TBString::FromBytes((std::string(source ? source : TB_SOURCE_DIR) +
                                                            "/TB.UI.Painted/Tests/Support/VectorImage.svg")
                                                               .c_str(),
                                                           TBString::EncodingUTF8));
        placement->places.Set(u"vector", TBRect(60, 72, 140, 112));
    }

    TBWUIPRoot* Root() const { return m_root.Get(); }

    std::vector<uint32_t> Capture()
    {
        std::vector<uint32_t> argb;
        int32_t w = 0;
        int32_t h = 0;
        if (TBPlat::WinCapture(m_window->GetWindowRef(), argb, w, h) != 0 || w != kWidth || h != kHeight)
            return {};
        for (uint32_t& p : argb)
            p &= 0x00FFFFFFu;
        return argb;
    }

    // Delivers events until the frame shown satisfies the test (20 s at most).
    template <class Done> std::vector<uint32_t> PumpUntil(Done done)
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
            shown = Capture();
        } while (!done(shown) && std::chrono::steady_clock::now() < end);
        return shown;
    }

private:
    TBObjectDeleteHandler<TBWUIWindow> m_window;
    R<TBWUIPRoot> m_root;
};
} // namespace

TEST(TBUIPWidgetsX11, TheServerShowsTheHeadlessFrame)
{
    TBSettings::SetReading(false);
    std::vector<uint32_t> expected;
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        WidgetScene scene;
        expected =
            scene.PumpUntil([&](std::vector<uint32_t> const&)
                            { return scene.Root()->GetPresentCount() > 0 && !TBEventSource::HasPosted(); });
        ASSERT_EQ(size_t(kWidth * kHeight), expected.size());
        // Every widget drew something of its own colour: the bar's navy, the label's black, the
        // disc's red, the drawing's background and blue rectangle.
        for (u32 colour : {0x000080u, 0x000000u, 0xc03020u, 0xf0e8d0u, 0x2060c0u})
            EXPECT_NE(expected.end(), std::find(expected.begin(), expected.end(), colour))
                << std::hex << colour;
    }
    TBPlat::Shutdown();

    TBTestXServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    TBTestXWatchdog watchdog(server, 120);
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    unsetenv("TB_PLATFORM");
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Auto)) << TBPlat::LastError();
    ASSERT_EQ(TBPlat::Backend::X11, TBPlat::Current());
    {
        WidgetScene scene;
        std::vector<uint32_t> const shown =
            scene.PumpUntil([&](std::vector<uint32_t> const& frame) { return frame == expected; });
        size_t wrong = 0;
        for (size_t i = 0; i < shown.size() && i < expected.size(); i++)
            wrong += shown[i] != expected[i];
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(0u, wrong);
    }
    TBPlat::Shutdown();
    server.Stop();
    unsetenv("DISPLAY");
    TBSettings::SetReading(true);
}
