// The page container and the sheet container through the root: page breaks over the grid rows
// (offered breaks, rows kept together, breakable widgets, unbreakable children taller than a
// page), the events and the current page, one page painted and picked; the sheet's pixels, its
// printable width, sheets of a tall content, the pick through the paint mapping, plain mode and
// the header and footer bands.
#include "TBUIImage.h"
#include "TBUIPPageContainer.h"
#include "TBUIPScrollTestSupport.h"
#include "TBUIPSheetContainer.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestShot.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUILayoutGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
class TBUIPPageContainerTest : public TBUIPScrollFixture
{
protected:
    // A page container of the given height under the root, its content a grid without margins
    // whose rows hold one unbreakable block each, of the given heights.
    TBUIPPageContainer* Pages(float height, std::vector<float> const& rows)
    {
        pages = Add(new TBUIPPageContainer(u"pages", R<TBWUIContainer>(root)), TBRect(0, 0, 100, height));
        grid = new TBWUILayoutGrid;
        grid->SetInset(TBWUILayoutGrid::Margins(0.0f));
        grid->SetMargin(TBWUILayoutGrid::Margins(0.0f));
        grid->SetColumnWeight(0, 1.0f);
        pages->SetLayout(R<TBWUILayout>(grid));
        for (size_t i = 0; i < rows.size(); i++)
        {
            TBString const name = TBString(u"row") + TBString::FromInt(i32(i));
            TBUIPTestBlock* block = new TBUIPTestBlock(name, R<TBWUIContainer>(pages));
            block->minSize = TBVector2(100, rows[i]);
            block->color = TBUIColor(i % 2 ? kBlue : kRed);
            (void)grid->SetCell(name, 15, 0, int(i), 1, 1, TBWUILayoutGrid::Margins(0.0f));
            blocks.push_back(block);
        }
        return pages;
    }

    std::vector<float> Heights()
    {
        Pump();
        std::vector<float> out;
        for (i32 i = 0; i < pages->GetPageCount(); i++)
            out.push_back(pages->GetPageHeights()[i]);
        return out;
    }

    TBUIPPageContainer* pages = nullptr;
    TBWUILayoutGrid* grid = nullptr;
    std::vector<TBUIPTestBlock*> blocks;
};

TEST_F(TBUIPPageContainerTest, BreaksFollowTheRowsTheirMarksAndTheBreakableFlag)
{
    struct Case
    {
        char const* what;
        float height;
        std::vector<float> rows;
        int offeredAfter;
        int keptAfter;
        int breakable;
        std::vector<float> pages;
    } const cases[] = {
        {"fits", 100, {30, 30}, -1, -1, -1, {60}},
        {"rows", 100, {40, 40, 40, 40, 40}, -1, -1, -1, {80, 80, 40}},
        {"offered break", 100, {40, 40, 40, 40, 40}, 0, -1, -1, {40, 80, 80}},
        {"kept together", 100, {40, 40, 40, 40, 40}, -1, 1, -1, {40, 80, 80}},
        // A breakable child offers no break of its own: the page ends under the rows that fit,
        // and the search that finds nothing merges the rest into the last page.
        {"breakable", 100, {40, 40, 140}, -1, -1, 2, {80, 140}},
        {"taller than a page", 120, {300}, -1, -1, -1, {300}},
        {"no content", 100, {}, -1, -1, -1, {}},
    };
    for (Case const& c : cases)
    {
        blocks.clear();
        Pages(c.height, c.rows);
        if (c.offeredAfter >= 0)
            grid->SetRowBreak(c.offeredAfter, TBUILayoutGrid::Break(1));
        if (c.keptAfter >= 0)
            grid->SetRowBreak(c.keptAfter, TBUILayoutGrid::Break(2));
        if (c.breakable >= 0)
        {
            TBXmlDom element;
            element.attributes.Set(u"breakable", u"true");
            ASSERT_EQ(0u, blocks[size_t(c.breakable)]->Init(element));
        }
        EXPECT_EQ(c.pages, Heights()) << c.what;
        EXPECT_EQ(10.0f, pages->GetMinSize().y) << c.what;
        EXPECT_EQ(10.0f, pages->GetMinSize(50.0f).y) << c.what;
        delete pages;
    }
}

TEST_F(TBUIPPageContainerTest, OnePageIsPaintedAndPickedAtATime)
{
    Pages(100, {40, 40, 40, 40, 40});
    TBUIPTestEvents events;
    events.Listen(pages, TBUIPPageContainer::EventCurrentPageChanged());
    EXPECT_EQ((std::vector<float>{80, 80, 40}), Heights());
    Render();
    // Page 0: rows 0 (red) and 1 (blue); nothing below its 80 pixels.
    EXPECT_EQ(kRed, Pixel(50, 20));
    EXPECT_EQ(kBlue, Pixel(50, 60));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(50, 90));
    TBPoint2 local;
    EXPECT_TRUE(!root->Pick(TBPoint2(50, 90), local));

    pages->SetCurrentPage(1);
    EXPECT_EQ(1, events.Count("CurrentPageChanged"));
    Render();
    EXPECT_EQ(kRed, Pixel(50, 20));  // row 2
    EXPECT_EQ(kBlue, Pixel(50, 60)); // row 3
    EXPECT_EQ(blocks[3], root->Pick(TBPoint2(50, 70), local).Get());
    EXPECT_EQ(TBPoint2(50, 30), local);

    // Clamped, and fired only on a change.
    pages->SetCurrentPage(7);
    EXPECT_EQ(2, pages->GetCurrentPage());
    pages->SetCurrentPage(2);
    pages->SetCurrentPage(-3);
    EXPECT_EQ(0, pages->GetCurrentPage());
    EXPECT_EQ(3, events.Count("CurrentPageChanged"));

    // The content shrinks under the last page: the current page moves to the new last one.
    pages->SetCurrentPage(2);
    for (size_t i = 2; i < blocks.size(); i++)
        blocks[i]->SetVisible(false);
    EXPECT_EQ((std::vector<float>{80}), Heights());
    EXPECT_EQ(0, pages->GetCurrentPage());
    EXPECT_EQ(5, events.Count("CurrentPageChanged"));
}

TEST_F(TBUIPPageContainerTest, CountEventsAreNotRepeatedByTheirHandlersAndMayDeleteTheContainer)
{
    Pages(100, {40, 40, 40});
    TBUIPTestEvents events;
    events.Listen(pages, TBUIPPageContainer::EventPageCountChanged());
    int nested = 0;
    events.action = [&](std::string const&)
    {
        nested++;
        pages->Paginate();
    };
    Pump();
    EXPECT_EQ(1, nested);
    EXPECT_EQ(2, pages->GetPageCount());

    R<TBUIPPageContainer> doomed(pages);
    events.action = [&](std::string const&) { doomed.Delete(); };
    blocks[2]->SetVisible(false);
    Pump();
    EXPECT_TRUE(!doomed);
}

TEST_F(TBUIPPageContainerTest, ShortContainersCutFivePixelPagesWithoutAGrid)
{
    TBUIPPageContainer* plain =
        Add(new TBUIPPageContainer(u"plain", R<TBWUIContainer>(root)), TBRect(0, 0, 100, 2));
    TBUIPTestContent* layout = new TBUIPTestContent;
    layout->content = TBVector2(100, 12);
    plain->SetLayout(R<TBWUILayout>(layout));
    Pump();
    ASSERT_EQ(3, plain->GetPageCount());
    EXPECT_EQ(5.0f, plain->GetPageHeights()[0]);
    EXPECT_EQ(5.0f, plain->GetPageHeights()[1]);
    EXPECT_EQ(2.0f, plain->GetPageHeights()[2]);
    bool clean = false;
    EXPECT_EQ(42.0f, TBUIPPageContainer::FindPageBreak(*plain, 0.0f, 42.0f, clean));
    EXPECT_TRUE(clean);
}

// Contents far beyond any float step, endless or without a number: the walk ends, the pages stay
// finite and together cover the content, and the page beyond the cap holds the rest.
TEST_F(TBUIPPageContainerTest, HugeEndlessAndNaNContentsEndWithBoundedPages)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const largest = std::numeric_limits<float>::max();
    i32 const cap = TBUIPPageContainer::kMaxPages;
    struct Case
    {
        float content;
        i32 pages;
        float last;
    } const cases[] = {
        {1e4f, 2000, 5.0f},
        {1e9f, cap, 1e9f - 5.0f * float(cap - 1)},
        {inf, cap, largest},
        {std::nanf(""), 0, 0.0f},
    };
    for (Case const& c : cases)
    {
        // Shorter than the least page: 5-pixel pages.
        TBUIPPageContainer* plain =
            Add(new TBUIPPageContainer(u"plain", R<TBWUIContainer>(root)), TBRect(0, 0, 100, 2));
        TBUIPTestContent* layout = new TBUIPTestContent;
        layout->content = TBVector2(100, c.content);
        plain->SetLayout(R<TBWUILayout>(layout));
        Pump();
        ASSERT_EQ(c.pages, plain->GetPageCount()) << c.content;
        double sum = 0.0;
        for (i32 i = 0; i < c.pages - 1; i++)
        {
            ASSERT_EQ(5.0f, plain->GetPageHeights()[i]) << c.content << " page " << i;
            sum += plain->GetPageHeights()[i];
        }
        if (c.pages > 0)
        {
            float const last = plain->GetPageHeights()[c.pages - 1];
            EXPECT_TRUE(std::isfinite(last)) << c.content;
            EXPECT_FLOAT_EQ(c.last, last) << c.content;
            sum += last;
            if (std::isfinite(c.content))
            {
                EXPECT_NEAR(double(c.content), sum, 1e-6 * double(c.content)) << c.content;
            }
            // The last page paints and picks like any other.
            plain->SetCurrentPage(c.pages - 1);
            EXPECT_EQ(c.pages - 1, plain->GetCurrentPage());
            Render();
        }
        delete plain;
    }
}

class TBUIPSheetContainerTest : public TBUIPScrollFixture
{
};

// Every pixel of a 100 x 100 sheet away from the edges of the sheet and its shadow, whose
// places the sheet's fractions decide: grey around, the shadow 12 below and right, the white
// sheet, the outlines.
TEST_F(TBUIPSheetContainerTest, ASheetOnGreyWithItsShadow)
{
    TBUIPSheetContainer* sheet =
        Add(new TBUIPSheetContainer(u"sheet", R<TBWUIContainer>(root)), TBRect(0, 0, 100, 100));
    Render();
    TBRect const r = sheet->GetSheetRect();
    EXPECT_NEAR(63.64f, r.GetWidth(), 0.01f);
    EXPECT_NEAR(90.0f, r.GetHeight(), 0.01f);
    EXPECT_NEAR(18.18f, r.left, 0.01f);
    EXPECT_NEAR(5.0f, r.top, 0.01f);
    auto near = [](float v, float edge) { return std::fabs(v - edge) < 1.5f; };
    int checked = 0;
    TBUIPTestShot const shot = TBUIPTestShot::Of(window->GetWindowRef());
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
        {
            float const cx = float(x) + 0.5f;
            float const cy = float(y) + 0.5f;
            bool const edge = near(cx, r.left) || near(cx, r.right) || near(cy, r.top) ||
                              near(cy, r.bottom) || near(cx, r.left + 12) || near(cx, r.right + 12) ||
                              near(cy, r.top + 12) || near(cy, r.bottom + 12);
            if (edge)
                continue;
            u32 expected = 0xFF808080u;
            // The outline on the widget's edge pixels.
            if (x == 0 || y == 0 || x == 99 || y == 99)
                expected = 0xFF202020u;
            else if (cx > r.left && cx < r.right && cy > r.top && cy < r.bottom)
                expected = 0xFFFFFFFFu;
            else if (cx > r.left + 12 && cx < r.right + 12 && cy > r.top + 12 && cy < r.bottom + 12)
                expected = 0xFF404040u;
            ASSERT_EQ(expected, shot.At(x, y)) << x << "," << y;
            checked++;
        }
    EXPECT_GT(checked, 7000);
    EXPECT_EQ(TBVector2(50, 50), sheet->GetMinSize());
    EXPECT_EQ(TBVector2(50, 50), sheet->GetMinSize(10.0f));
}

// The sheet draws inside its rectangle, where the shadow reaches past the margin around the
// sheet (a margin of 5 % of the fitted side: less than the shadow's 12 pixels below 240): every
// pixel around it keeps the root's, its outline lies on its edge pixels, and the shadow shows
// between the sheet and the outline below and right of the sheet.
TEST_F(TBUIPSheetContainerTest, TheSheetItsShadowAndItsOutlineStayInsideTheWidget)
{
    TBRect const places[] = {TBRect(10, 10, 110, 90), TBRect(20, 5, 180, 95), TBRect(60, 10, 100, 90),
                             TBRect(80, 20, 186, 90)};
    for (TBRect const& place : places)
    {
        SCOPED_TRACE(testing::Message()
                     << place.left << ", " << place.top << " .. " << place.right << ", " << place.bottom);
        Render();
        TBUIPTestShot const empty = TBUIPTestShot::Of(window->GetWindowRef());
        TBUIPSheetContainer* sheet = Add(new TBUIPSheetContainer(u"sheet", R<TBWUIContainer>(root)), place);
        Render();
        TBUIPTestShot const shot = TBUIPTestShot::Of(window->GetWindowRef());
        int const left = int(place.left), top = int(place.top);
        int const right = int(place.right) - 1, bottom = int(place.bottom) - 1;
        TBRect const r = sheet->GetSheetRect();
        ASSERT_LT(std::min(place.right - place.left - r.right, place.bottom - place.top - r.bottom), 12.0f);
        int outside = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                if ((x < left || x > right || y < top || y > bottom) && shot.At(x, y) != empty.At(x, y))
                    outside++;
        EXPECT_EQ(0, outside);
        for (int x = left; x <= right; x++)
        {
            ASSERT_EQ(0xFF202020u, shot.At(x, top)) << x;
            ASSERT_EQ(0xFF202020u, shot.At(x, bottom)) << x;
        }
        for (int y = top; y <= bottom; y++)
        {
            ASSERT_EQ(0xFF202020u, shot.At(left, y)) << y;
            ASSERT_EQ(0xFF202020u, shot.At(right, y)) << y;
        }
        // The shadow: below the sheet's middle and right of it, where there is room inside the
        // outline.
        int const below = int(std::ceil(place.top + r.bottom)) + 1;
        int const beside = int(std::ceil(place.left + r.right)) + 1;
        if (below < bottom)
        {
            EXPECT_EQ(0xFF404040u, shot.At(int(place.left + (r.left + r.right) * 0.5f), below));
        }
        if (beside < right)
        {
            EXPECT_EQ(0xFF404040u, shot.At(beside, int(place.top + (r.top + r.bottom) * 0.5f)));
        }
        delete sheet;
    }
}

TEST_F(TBUIPSheetContainerTest, TallContentShowsOnePrintableHeightPerSheet)
{
    TBUIPSheetContainer* sheet =
        Add(new TBUIPSheetContainer(u"sheet", R<TBWUIContainer>(root)), TBRect(0, 0, 200, 100));
    TBUIPTestContent* layout = new TBUIPTestContent;
    layout->content = TBVector2(100, 2000);
    sheet->SetLayout(R<TBWUILayout>(layout));
    TBUIPTestBlock* top = new TBUIPTestBlock(u"top", R<TBWUIContainer>(sheet));
    top->color = TBUIColor(kRed);
    layout->places.Set(u"top", TBRect(0, 0, 2000, 1000));
    TBUIPTestBlock* bottom = new TBUIPTestBlock(u"bottom", R<TBWUIContainer>(sheet));
    bottom->color = TBUIColor(kBlue);
    layout->places.Set(u"bottom", TBRect(0, 1000, 2000, 2000));
    Pump();
    // 190 mm of printable width at 96 dpi.
    EXPECT_NEAR(718.11f, sheet->GetContainerSize().x, 0.01f);
    EXPECT_EQ(2000.0f, sheet->GetContainerSize().y);
    Render();
    TBRect const r = sheet->GetSheetRect();
    int const cx = int(r.left + r.right) / 2;
    EXPECT_EQ(kRed, Pixel(cx, 50));
    // The printable part ends 10 mm above the sheet's bottom: white there, not blue.
    EXPECT_EQ(0xFFFFFFFFu, Pixel(cx, int(r.bottom) - 1));
    TBPoint2 local;
    EXPECT_EQ(top, root->Pick(TBPoint2(float(cx), 50), local).Get());
    // Outside the printable part nothing is hit, though the content continues there.
    EXPECT_TRUE(!root->Pick(TBPoint2(float(cx), r.bottom - 1), local));
    sheet->SetSheetIndex(1);
    Render();
    EXPECT_EQ(kBlue, Pixel(cx, 50));
    EXPECT_EQ(bottom, root->Pick(TBPoint2(float(cx), 50), local).Get());
    // The pick meets the paint: the local point maps back to the probed pixel.
    TBTransform2 const t = sheet->GetSheetTransform();
    TBPoint2 const back = t * TBPoint2(local.x, local.y + 1000);
    EXPECT_NEAR(float(cx), back.x, 0.01f);
    EXPECT_NEAR(50.0f, back.y, 0.01f);

    // Plain mode: an ordinary container.
    sheet->SetPlainMode(true);
    Render();
    EXPECT_EQ(kRed, Pixel(10, 10));
    EXPECT_EQ(top, root->Pick(TBPoint2(10, 10), local).Get());
    EXPECT_EQ(TBPoint2(10, 10), local);
    EXPECT_EQ(TBVector2(200, 100), sheet->GetContainerSize());
    EXPECT_EQ(TBVector2(100, 2000), sheet->GetMinSize());
}

TEST_F(TBUIPSheetContainerTest, HeaderAndFooterBandsDrawTheirTextAndPicture)
{
    TBObjectDeleteHandler<TBUIPSheetContainer> sheet(new TBUIPSheetContainer(u"sheet", R<TBWUIContainer>()));
    float const k = TBUIPSheetContainer::kPixelsPerMillimetre;
    TBObjectDeleteHandler<TBUIImage> page(new TBUIImage);
    ASSERT_EQ(0u, page->Create(TBVector2(std::ceil(210 * k), std::ceil(297 * k))));
    ASSERT_EQ(0u, page->Fill(TBUIColor(0xFFFFFFFFu)));
    auto ink = [&](float top, float bottom)
    {
        int count = 0;
        TBUIImageData const& data = page->GetData();
        for (int y = int(top); y < int(bottom) && y < data.GetHeight(); y++)
            for (int x = 0; x < data.GetWidth(); x++)
                count += data.GetPixels()[y * data.GetWidth() + x].GetValue() != 0xFFFFFFFFu ? 1 : 0;
        return count;
    };
    {
        TBUIPainterGDI_TB painter{R<TBUIImage>(page.Get())};
        // Without a text nothing is drawn.
        sheet->PaintHeader(1, painter);
        sheet->PaintFooter(1, painter);
    }
    EXPECT_EQ(0, ink(0, 297 * k));
    TBString const picture = WritePng(UniqueName(), 4, 2, std::vector<u32>(8, kBlue));
    sheet->SetHeader(u"Page %1", picture, TBUIFont(u"Tahoma", 12.0f, 0), TBUIColor(kRed), TBAlignLeft,
                     TBAlignRight);
    sheet->SetFooter(u"End %1", TBString(), TBUIFont(u"Tahoma", 12.0f, 0), TBUIColor(kRed), TBAlignCenter, 0);
    {
        TBUIPainterGDI_TB painter{R<TBUIImage>(page.Get())};
        sheet->PaintHeader(3, painter);
        sheet->PaintFooter(3, painter);
    }
    float const printableTop = 10 * k;
    float const printableBottom = 287 * k;
    EXPECT_GT(ink(0, printableTop), 0);
    EXPECT_GT(ink(printableBottom, 297 * k), 0);
    EXPECT_EQ(0, ink(printableTop + 1, printableBottom - 1));
    // The picture is 17 high (font size + 5) at the band's right end, the text at its left.
    TBUIImageData const& data = page->GetData();
    int const rightEdge = int(200 * k) - 2;
    int const middle = int(printableTop / 2);
    EXPECT_EQ(kBlue, data.GetPixels()[middle * data.GetWidth() + rightEdge].GetValue());
}
} // namespace
