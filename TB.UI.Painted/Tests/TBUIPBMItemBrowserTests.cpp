// The skinned item browser: the label-level line height, the wider details gaps, the flat
// background, plain highlight fills and the frame that shows only once it has a colour.
#include "TBUIPBMItemBrowser.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class TBUIPBMItemBrowserTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        browser = Add(new TBUIPBMItemBrowser(u"browser", R<TBWUIContainer>(root)),
                      TBRect(0.0f, 0.0f, 200.0f, 100.0f));
        browser->SetViewColor(TBUIColor(kWhite));
        browser->SetHighlightColor(TBUIColor(kRed));
        TBTList<TBString> items;
        items.Add(TBString(u"f/a.txt"));
        items.Add(TBString(u"f/b.txt"));
        (void)browser->SetItems(items);
        Pump();
    }
    void Render()
    {
        Pump();
        ASSERT_EQ(0u, root->Render());
    }
    float Raw(char16_t const* level)
    {
        return browser
            ->MeasureTextOrGlyphs(browser->GetStyleFont(TBString(u"label-level") + TBString(level), u"font"),
                                  u"0")
            .y;
    }
    float Measured(char16_t const* level) { return std::floor(Raw(level)); }

    TBUIPBMItemBrowser* browser = nullptr;
};
} // namespace

TEST_F(TBUIPBMItemBrowserTest, LineHeightAndDetailsGeometry)
{
    EXPECT_EQ(TBTestUTF8(browser->GetLabelLevel()), "20");
    EXPECT_FALSE(browser->IsShiny());
    float const line = Measured(u"20");
    ASSERT_GT(line, 5.0f);
    EXPECT_EQ(browser->GetLineHeight(), line);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    EXPECT_EQ(browser->GetCellSize(), TBVector2(200.0f, line));
    EXPECT_EQ(browser->GetGap(), TBVector2(14.0f, 4.0f));
    // Thumbnails keep the browser's geometry.
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeThumbnails);
    EXPECT_EQ(browser->GetCellSize(), TBVector2(194.0f, 128.0f));
    EXPECT_EQ(browser->GetGap(), TBVector2(4.0f, 4.0f));

    // A new level changes the header band at once, the rows at the next change of mode.
    browser->SetDetailsGap(TBVector2(6.0f, 3.0f));
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    EXPECT_EQ(browser->GetGap(), TBVector2(6.0f, 3.0f));
    float const big = Measured(u"0");
    ASSERT_GT(big, line);
    browser->SetLabelLevel(u"0");
    EXPECT_EQ(browser->GetLineHeight(), big);
    EXPECT_EQ(browser->GetCellSize().y, line);
    Render();
    EXPECT_EQ(browser->Pick(TBPoint2(20.0f, big - 1.0f)).kind, TBUIPItemBrowser::PickInfo::kKindHeader);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeThumbnails);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    EXPECT_EQ(browser->GetCellSize().y, big);
    browser->SetLinePadding(5.0f);
    EXPECT_EQ(browser->GetLineHeight(), std::floor(Raw(u"0") + 5.0f));
}

TEST_F(TBUIPBMItemBrowserTest, FlatBackgroundPlainFillsAndTheFrame)
{
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    (void)browser->Select(TBString(u"f/b.txt"));
    Render();
    TBRect const b = browser->GetItemRect(TBString(u"f/b.txt"));
    // Plain highlight, flat view colour top and bottom, no visible frame yet.
    EXPECT_EQ(Pixel(int(b.right) - 3, int(b.top) + 1), kRed);
    EXPECT_EQ(Pixel(100, 90), kWhite);
    EXPECT_EQ(Pixel(100, 98), kWhite);
    EXPECT_EQ(Pixel(0, 90), kWhite);
    browser->SetFrameColor(TBUIColor(kBlue));
    Render();
    EXPECT_EQ(Pixel(0, 90), kBlue);
    EXPECT_EQ(Pixel(199, 90), kBlue);
    EXPECT_EQ(Pixel(198, 90), kWhite);
    // Without the border no frame.
    browser->SetBorderVisible(false);
    browser->SetFrameColor(TBUIColor(kGreen));
    Render();
    EXPECT_NE(Pixel(0, 90), kGreen);
    EXPECT_NE(Pixel(199, 90), kGreen);
}
