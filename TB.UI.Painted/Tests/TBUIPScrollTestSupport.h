// What the scroll bar's and the painted containers' tests share: a content of a fixed size, skins of nine
// solid pieces written as PNG files (each under a name of its own, for the bar caches its pieces per URL for
// the whole process), a bar that uses them, and the layer's test clock for the press repeat.
#pragma once

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestPng.h"
#include "TBPlatformTest.h"
#include "TBTestString.h"
#include "TBUIPScrollBar.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

#include <fstream>
#include <string>
#include <vector>

constexpr u32 kScrollSplit = 0xFFFF00FFu;
// Piece lengths along the axis: arrows of 10, tracks of 4, caps of 2, bodies of 3, a grip of 4.
constexpr int kScrollPieces[TBUIPScrollBar::kPieceCount] = {10, 4, 2, 3, 4, 3, 2, 4, 10};
constexpr int kScrollThickness = 10;

// Piece i of the active skin is red (its index in the green channel), of the inactive one blue.
inline u32 TBUIPScrollPieceColor(bool active, int piece)
{
    u32 const index = u32(piece + 1) * 0x18u;
    return active ? (0xFFE00000u | (index << 8)) : (0xFF0000E0u | (index << 8));
}

// Places the children where the test puts them, in a content of a fixed minimum size.
class TBUIPTestContent : public TBUIPTestPlacement
{
    TB_CLASS(TBUIPTestContent, TBUIPTestPlacement)
public:
    u32 GetMinSize(TBTList<R<TBWUIWidget>> const&, TBVector2& size) override
    {
        size = content;
        return 0;
    }
    u32 GetMinSize(float, TBTList<R<TBWUIWidget>> const&, TBVector2& size) override
    {
        size = content;
        return 0;
    }

    TBVector2 content;
};

class TBUIPScrollFixture : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        TBPlat::Test::UseTestClock(true);
    }

    // Writes a PNG of rows (0xAARRGGBB, rows from the top); its file path.
    TBString WritePng(std::string const& name, int width, int height, std::vector<u32> const& argb)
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
        return TBTestString(path);
    }

    // A skin of solid pieces of the given lengths with one separator line between neighbours.
    TBString Skin(bool vertical, bool active,
                  std::vector<int> const& lengths = std::vector<int>(std::begin(kScrollPieces),
                                                                     std::end(kScrollPieces)))
    {
        std::vector<u32> along;
        for (size_t i = 0; i < lengths.size(); i++)
        {
            if (i > 0)
                along.push_back(kScrollSplit);
            for (int k = 0; k < lengths[i]; k++)
                along.push_back(TBUIPScrollPieceColor(active, int(i)));
        }
        int const length = int(along.size());
        int const width = vertical ? kScrollThickness : length;
        int const height = vertical ? length : kScrollThickness;
        std::vector<u32> argb;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                argb.push_back(along[size_t(vertical ? y : x)]);
        return WritePng(UniqueName(), width, height, argb);
    }

    // A bar under the root at the rectangle with fresh skins of its orientation.
    TBUIPScrollBar* Bar(TBRect const& rect, bool vertical, float content = 100.0f, float visible = 30.0f)
    {
        TBUIPScrollBar* bar = new TBUIPScrollBar(TBTestString(UniqueName()), R<TBWUIContainer>(root));
        bar->SetVertical(vertical);
        UseSkins(bar, Skin(vertical, true), Skin(vertical, false));
        bar->SetRange(content, visible);
        Add(bar, rect);
        return bar;
    }

    static void UseSkins(TBUIPScrollBar* bar, TBString const& active, TBString const& inactive)
    {
        TBString const selector = bar->GetSkinSelector();
        (void)bar->SetStyleValue(selector, u"active", active);
        (void)bar->SetStyleValue(selector, u"inactive", inactive);
    }

    // Paints the root now, so the bars know their part rectangles.
    void Render()
    {
        Pump();
        ASSERT_EQ(0u, root->Render());
    }

    // Drags a vertical bar's thumb down by dy window pixels through the root (painted first, so
    // that the bar knows its parts).
    void DragThumb(TBUIPScrollBar* bar, int dy)
    {
        Render();
        TBRect const thumb = bar->GetPartRect(TBUIPScrollBar::PartThumb);
        ASSERT_FALSE(!thumb);
        TBRect const& at = bar->GetRect();
        int const x = int(at.left + 0.5f * at.GetWidth());
        int const y = int(at.top + thumb.top) + 2;
        Mouse(TBPlat::EventKind::MouseDown, x, y);
        for (int step : {0, dy / 2, dy})
            Mouse(TBPlat::EventKind::MouseDrag, x, y + step);
        Mouse(TBPlat::EventKind::MouseUp, x, y + dy);
    }

    // Moves every clock on: the layer's timers run as they come due.
    void Advance(u32 milliseconds)
    {
        Later(milliseconds);
        ASSERT_EQ(0u, TBPlat::Test::AdvanceClock(milliseconds));
        Pump();
    }

    static std::string UniqueName()
    {
        static int counter = 0;
        return "skin" + std::to_string(++counter) + ".png";
    }

    TBTestTempDir m_folder;
};
