// A headless window holding one painted root of an exact size, with the presented pixels read
// back from the layer's composition, and pictures written as PNG files into a temporary folder.
#pragma once

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestPng.h"
#include "TBError.h"
#include "TBEventSource.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBTestString.h"
#include "TBTimer.h"
#include "TBUIImageCache.h"
#include "TBWUIPRoot.h"
#include "TBWUIPopup.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// Opaque colours, all channels different, so that a probe tells every part apart.
constexpr u32 kRed = 0xFFE01010u;
constexpr u32 kGreen = 0xFF10C020u;
constexpr u32 kBlue = 0xFF2030D0u;
constexpr u32 kYellow = 0xFFE0D030u;
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kBlack = 0xFF000000u;

// A layout element of a class with attributes.
inline TBXmlDom TBUIPElement(char16_t const* name,
                             std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
{
    TBXmlDom element;
    element.name = name;
    for (auto const& a : attributes)
        element.attributes.Set(a.first, a.second);
    return element;
}

// Glyphs at full cover come out a step short of their colour: a probe of text allows it.
inline bool TBUIPNear(u32 a, u32 b)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        int const d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 2 || d < -2)
            return false;
    }
    return true;
}

inline int TBUIPCountNear(std::vector<u32> const& pixels, u32 color)
{
    int count = 0;
    for (u32 p : pixels)
        count += TBUIPNear(p, color) ? 1 : 0;
    return count;
}

class TBUIPScene
{
public:
    // A root of width x height in a popup on the headless backend.
    TBUIPScene(int width, int height)
    {
        m_window.SetObject(new TBWUIPopup(u"Scene", R<TBWUIContainer>(), false));
        m_root = new TBWUIPRoot(u"Root", R<TBWUIContainer>(m_window.Get()));
        EXPECT_EQ(TBPlat::WinSetContentSize(m_window->GetWindowRef(), width, height), 0u);
        m_window->SetVisible(true);
        // The window learns its new content from the layer's event.
        Settle();
        m_window->UpdateLayout();
        TBRect const& r = m_root->GetRect();
        EXPECT_EQ(r.GetWidth(), float(width));
        EXPECT_EQ(r.GetHeight(), float(height));
    }

    TBWUIPRoot* Root() const { return m_root; }
    TBWUIPopup* Window() const { return m_window.Get(); }

    // Delivers the posted events (redraws) and the layer's queued events.
    static void Settle()
    {
        for (int pass = 0; pass < 8; pass++)
        {
            TBEventSource::ProcessPosted();
            TBPlat::Event e;
            while (TBPlat::Wait(e, 0) == TBPlat::kWaitEvent)
                (void)TBPlat::Dispatch(e);
            if (!TBEventSource::HasPosted())
                break;
        }
    }

    // Lays out, paints and presents now.
    void Render()
    {
        Settle();
        ASSERT_EQ(m_root->Render(), 0u);
        Capture();
    }

    void Capture()
    {
        m_pixels.clear();
        ASSERT_EQ(TBPlat::WinCapture(m_root->GetNativeWindow(), m_pixels, m_width, m_height), 0u)
            << TBPlat::LastError();
    }

    // The presented pixel at a point of the root, 0xffRRGGBB.
    u32 Pixel(int x, int y) const
    {
        TBRect const& r = m_root->GetRect();
        int const px = x + int(r.left);
        int const py = y + int(r.top);
        if (px < 0 || py < 0 || px >= m_width || py >= m_height)
            return 0;
        return m_pixels[size_t(py) * size_t(m_width) + size_t(px)];
    }

    // The root's pixels, row by row.
    std::vector<u32> Pixels() const
    {
        TBRect const& r = m_root->GetRect();
        std::vector<u32> out;
        for (int y = 0; y < int(r.GetHeight()); y++)
            for (int x = 0; x < int(r.GetWidth()); x++)
                out.push_back(Pixel(x, y));
        return out;
    }

    // Mouse events at a point of the root, dispatched at once.
    void Mouse(TBPlat::EventKind kind, int x, int y, uint32_t button = 1)
    {
        TBPlat::Event e;
        e.kind = kind;
        e.window = m_root->GetNativeWindow();
        TBRect const& r = m_root->GetRect();
        e.x = x + int(r.left);
        e.y = y + int(r.top);
        e.button = button;
        ASSERT_EQ(TBPlat::Test::Inject(e), 0u);
        Settle();
    }
    void Click(int x, int y, uint32_t button = 1)
    {
        Mouse(TBPlat::EventKind::MouseDown, x, y, button);
        Mouse(TBPlat::EventKind::MouseUp, x, y, button);
    }

private:
    TBObjectDeleteHandler<TBWUIPopup> m_window;
    TBWUIPRoot* m_root;
    std::vector<u32> m_pixels;
    int m_width = 0;
    int m_height = 0;
};

// The headless backend for every test, the image cache emptied and the error list cleared.
class TBUIPSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u) << TBPlat::LastError();
        ASSERT_EQ(TBPlat::Test::SetWorkArea(TBPlat::IRect{0, 0, 1600, 1200}), 0u);
        TBUIImageCache::GetInstance().Clear();
        TBPlat::Test::ClearAlertLog();
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
    void TearDown() override
    {
        TBUIPScene::Settle();
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBPlat::Shutdown();
    }

    // Writes an RGBA picture (0xAARRGGBB per pixel, rows from the top) as a PNG file in the
    // test's folder; returns its "file://" URL.
    std::string WritePng(std::string const& name, int width, int height, std::vector<u32> const& argb)
    {
        TBTestPngImage png;
        png.width = width;
        png.height = height;
        png.colorType = 6;
        for (u32 p : argb)
        {
            png.samples.push_back(u16((p >> 16) & 0xFF));
            png.samples.push_back(u16((p >> 8) & 0xFF));
            png.samples.push_back(u16(p & 0xFF));
            png.samples.push_back(u16(p >> 24));
        }
        std::string const path = m_folder.File(name);
        std::ofstream(path, std::ios::binary) << TBTestPngEncode(png);
        return "file://" + path;
    }

    // A picture of four quadrants: red top-left, green top-right, blue bottom-left, yellow
    // bottom-right.
    std::string QuadrantPng(std::string const& name, int width, int height)
    {
        std::vector<u32> argb;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                argb.push_back(y < height / 2 ? (x < width / 2 ? kRed : kGreen)
                                              : (x < width / 2 ? kBlue : kYellow));
        return WritePng(name, width, height, argb);
    }

    static TBString Text(std::string const& utf8) { return TBTestString(utf8); }

    TBTestTempDir m_folder;
};
