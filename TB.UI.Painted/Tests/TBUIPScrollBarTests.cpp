// The painted scroll bar through the root: range and position, the part geometry and the
// pixels of the skins, steps by part, the held press on the test clock, the thumb drag, the
// wheel, the skin cut and the faults (short bars, unreadable or short skins, a handler that
// deletes the bar).
#include "TBUIPScrollTestSupport.h"
#include "TBUIPTestEvents.h"
#include "TBUIImage.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Kind = TBPlat::EventKind;

class TBUIPScrollBarTest : public TBUIPScrollFixture
{
};

TEST_F(TBUIPScrollBarTest, PositionClampsAndRangeRelayoutsOnlyWhenTheNeedChanges)
{
    TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false, 10.0f, 10.0f);
    TBUIPTestEvents events;
    events.Listen(bar, TBUIPWidget::EventDrag());
    Pump();
    // Not needed: no size, nothing painted.
    EXPECT_FALSE(bar->IsNeeded());
    EXPECT_EQ(TBVector2(0, 0), bar->GetMinSize());

    bar->SetRange(20.0f, 10.0f);
    EXPECT_TRUE(root->IsLayoutPending());
    Pump();
    EXPECT_EQ(TBVector2(float(kScrollThickness), float(kScrollThickness)), bar->GetMinSize());
    // Still needed: no relayout.
    bar->SetRange(100.0f, 30.0f);
    EXPECT_FALSE(root->IsLayoutPending());

    struct Case
    {
        float set;
        float stored;
    } const cases[] = {{1000.0f, 70.0f}, {-5.0f, 0.0f}, {35.5f, 35.5f}, {70.0f, 70.0f}};
    for (Case const& c : cases)
    {
        bar->SetPosition(c.set);
        EXPECT_EQ(c.stored, bar->GetPosition()) << c.set;
    }
    // The range does not clamp the position again.
    bar->SetRange(50.0f, 30.0f);
    EXPECT_EQ(70.0f, bar->GetPosition());
    Pump();
    EXPECT_TRUE(events.names.empty());
}

TEST_F(TBUIPScrollBarTest, PartRectsFollowTheThumbFormulaInBothOrientations)
{
    struct Case
    {
        bool vertical;
        float length;
        float content;
        float visible;
        float position;
        float thumbStart;
        float thumbEnd;
    } const cases[] = {
        // Track 180: the proportional thumb 54 is longer than the minimum 18.
        {false, 200.0f, 100.0f, 30.0f, 0.0f, 10.0f, 64.0f},
        {false, 200.0f, 100.0f, 30.0f, 35.0f, 73.0f, 127.0f},
        {false, 200.0f, 100.0f, 30.0f, 70.0f, 136.0f, 190.0f},
        // Track 100: at least 10 long; track 1000: at least 40.
        {false, 120.0f, 1000.0f, 1.0f, 0.0f, 10.0f, 20.0f},
        {true, 1020.0f, 10000.0f, 1.0f, 0.0f, 10.0f, 50.0f},
        {true, 90.0f, 100.0f, 30.0f, 70.0f, 59.0f, 80.0f},
    };
    for (Case const& c : cases)
    {
        TBRect const rect = c.vertical ? TBRect(0, 0, 10, c.length) : TBRect(0, 0, c.length, 10);
        TBUIPScrollBar* bar = Bar(rect, c.vertical, c.content, c.visible);
        bar->SetPosition(c.position);
        Render();
        auto along = [&](float from, float to)
        { return c.vertical ? TBRect(0, from, 10, to) : TBRect(from, 0, to, 10); };
        float const trackEnd = c.length - 10.0f;
        EXPECT_EQ(along(0, 10), bar->GetPartRect(TBUIPScrollBar::PartFirstArrow)) << c.length;
        EXPECT_EQ(along(10, c.thumbStart), bar->GetPartRect(TBUIPScrollBar::PartPageBefore)) << c.length;
        EXPECT_EQ(along(c.thumbStart, c.thumbEnd), bar->GetPartRect(TBUIPScrollBar::PartThumb)) << c.length;
        EXPECT_EQ(along(c.thumbEnd, trackEnd), bar->GetPartRect(TBUIPScrollBar::PartPageAfter)) << c.length;
        EXPECT_EQ(along(trackEnd, c.length), bar->GetPartRect(TBUIPScrollBar::PartSecondArrow)) << c.length;
        delete bar;
    }
}

// Every pixel of the bar's middle row, from the pieces' places as the geometry puts them:
// arrows and tracks fill their parts, the thumb's caps and grip keep their lengths and the
// bodies stretch between them; the hovered part takes the active skin.
TEST_F(TBUIPScrollBarTest, PaintsEveryPieceWhereTheGeometryPutsIt)
{
    TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false);
    bar->SetPosition(35.0f);
    Render();
    auto expected = [](int x, TBUIPScrollBar::Part hovered)
    {
        // Thumb 73..127: caps 73..75 and 125..127, grip at floor((73 + 127 - 4) / 2) = 98.
        struct Span
        {
            int from;
            int to;
            int piece;
            TBUIPScrollBar::Part part;
        } const spans[] = {
            {0, 10, 0, TBUIPScrollBar::PartFirstArrow},    {10, 73, 1, TBUIPScrollBar::PartPageBefore},
            {73, 75, 2, TBUIPScrollBar::PartThumb},        {75, 98, 3, TBUIPScrollBar::PartThumb},
            {98, 102, 4, TBUIPScrollBar::PartThumb},       {102, 125, 5, TBUIPScrollBar::PartThumb},
            {125, 127, 6, TBUIPScrollBar::PartThumb},      {127, 190, 7, TBUIPScrollBar::PartPageAfter},
            {190, 200, 8, TBUIPScrollBar::PartSecondArrow}};
        for (Span const& s : spans)
            if (x >= s.from && x < s.to)
                return TBUIPScrollPieceColor(s.part == hovered, s.piece);
        return 0u;
    };
    for (int x = 0; x < 200; x++)
        ASSERT_EQ(expected(x, TBUIPScrollBar::PartNone), Pixel(x, 5)) << x;
    // Below the bar the root stays white.
    EXPECT_EQ(0xFFFFFFFFu, Pixel(100, 10));

    Mouse(Kind::MouseMove, 195, 5);
    Mouse(Kind::MouseMove, 196, 5);
    EXPECT_EQ(TBUIPScrollBar::PartSecondArrow, bar->GetHoveredPart());
    Mouse(Kind::MouseMove, 100, 5);
    EXPECT_EQ(TBUIPScrollBar::PartThumb, bar->GetHoveredPart());
    Render();
    for (int x = 0; x < 200; x++)
        ASSERT_EQ(expected(x, TBUIPScrollBar::PartThumb), Pixel(x, 5)) << x;
    Mouse(Kind::MouseMove, 100, 50);
    EXPECT_EQ(TBUIPScrollBar::PartNone, bar->GetHoveredPart());
}

TEST_F(TBUIPScrollBarTest, AClickStepsByThePartUnderIt)
{
    struct Case
    {
        int x;
        float after;
        int drags;
    } const cases[] = {
        {195, 38.0f, 1}, // second arrow: visible / 10
        {5, 32.0f, 1},   // first arrow
        {150, 65.0f, 1}, // page after: visible
        {30, 5.0f, 1},   // page before
        {100, 35.0f, 0}, // the thumb: no step
    };
    for (Case const& c : cases)
    {
        TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false);
        bar->SetPosition(35.0f);
        TBUIPTestEvents events;
        events.Listen(bar, TBUIPWidget::EventDrag());
        events.Listen(bar, TBUIPWidget::EventClick());
        Render();
        Later(2000);
        Click(c.x, 5);
        EXPECT_FLOAT_EQ(c.after, bar->GetPosition()) << c.x;
        EXPECT_EQ(c.drags, events.Count("Drag")) << c.x;
        EXPECT_EQ(0, events.Count("Click")) << c.x;
        EXPECT_FALSE(bar->IsRepeating());
        delete bar;
    }
}

TEST_F(TBUIPScrollBarTest, AHeldPressRepeatsEveryFifthOfASecondUntilReleased)
{
    TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false);
    TBUIPTestEvents events;
    events.Listen(bar, TBUIPWidget::EventDrag());
    Render();
    Mouse(Kind::MouseDown, 195, 5);
    EXPECT_TRUE(bar->IsRepeating());
    Advance(199);
    EXPECT_EQ(0.0f, bar->GetPosition());
    Advance(1);
    EXPECT_FLOAT_EQ(3.0f, bar->GetPosition());
    Advance(400);
    EXPECT_FLOAT_EQ(9.0f, bar->GetPosition());
    EXPECT_EQ(3, events.Count("Drag"));
    // The release stops the repeat; the click of the release adds one step.
    Mouse(Kind::MouseUp, 195, 5);
    EXPECT_FALSE(bar->IsRepeating());
    EXPECT_FLOAT_EQ(12.0f, bar->GetPosition());
    Advance(1000);
    EXPECT_FLOAT_EQ(12.0f, bar->GetPosition());
    EXPECT_EQ(4, events.Count("Drag"));

    // A press on the thumb starts nothing.
    Later(2000);
    TBRect const thumb = bar->GetPartRect(TBUIPScrollBar::PartThumb);
    Render();
    Mouse(Kind::MouseDown, int(thumb.left) + 2, 5);
    EXPECT_FALSE(bar->IsRepeating());
    Mouse(Kind::MouseUp, int(thumb.left) + 2, 5);
    (void)thumb;
}

TEST_F(TBUIPScrollBarTest, DraggingTheThumbByHalfTheTrackMovesByHalfTheContent)
{
    TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false);
    TBUIPTestEvents events;
    events.Listen(bar, TBUIPWidget::EventDrag());
    events.Listen(bar, TBUIPWidget::EventDragEnd());
    Render();
    Mouse(Kind::MouseDown, 20, 5);
    EXPECT_FALSE(bar->IsRepeating());
    Mouse(Kind::MouseDrag, 20, 5);
    Mouse(Kind::MouseDrag, 30, 5);
    EXPECT_EQ(0, events.Count("Drag"));
    // The track is 180 (arrows excluded): 45 of it is a quarter of the content.
    Mouse(Kind::MouseDrag, 65, 5);
    EXPECT_FLOAT_EQ(25.0f, bar->GetPosition());
    Mouse(Kind::MouseDrag, 110, 5);
    EXPECT_FLOAT_EQ(50.0f, bar->GetPosition());
    // Clamped at the end, and fired on every step, changed or not.
    Mouse(Kind::MouseDrag, 400, 5);
    Mouse(Kind::MouseDrag, 401, 5);
    EXPECT_FLOAT_EQ(70.0f, bar->GetPosition());
    EXPECT_EQ(4, events.Count("Drag"));
    Mouse(Kind::MouseUp, 401, 5);
    EXPECT_EQ(1, events.Count("DragEnd"));

    // A drag that starts on the track does not move the thumb.
    Later(2000);
    Render();
    Mouse(Kind::MouseDown, 30, 5);
    Mouse(Kind::MouseDrag, 30, 5);
    Mouse(Kind::MouseDrag, 40, 5);
    Mouse(Kind::MouseDrag, 100, 5);
    Mouse(Kind::MouseUp, 100, 5);
    EXPECT_FALSE(bar->IsRepeating());
    EXPECT_FLOAT_EQ(70.0f, bar->GetPosition());
}

// The thumb follows the pointer: a drag of d pixels moves the drawn thumb by d, whether its
// length is its share of the content or the least one of a long list.
TEST_F(TBUIPScrollBarTest, ADragKeepsTheThumbUnderThePointer)
{
    struct Case
    {
        char const* what;
        bool vertical;
        float length;
        float content;
        float visible;
        int drag;
        float position;
    } const cases[] = {
        // Track 180, thumb 54: 45 pixels are a quarter of the content.
        {"proportional thumb", false, 200.0f, 100.0f, 30.0f, 45, 25.0f},
        {"proportional, vertical", true, 200.0f, 100.0f, 30.0f, 90, 50.0f},
        // 10,000 items of which 20 show, track 400: the thumb is the least, 40, and travels 360.
        {"long content", true, 420.0f, 10000.0f, 20.0f, 200, 200.0f * 9980.0f / 360.0f},
        {"long content, horizontal", false, 420.0f, 10000.0f, 20.0f, 90, 90.0f * 9980.0f / 360.0f},
    };
    for (Case const& c : cases)
    {
        TBRect const rect = c.vertical ? TBRect(0, 0, 10, c.length) : TBRect(0, 0, c.length, 10);
        TBUIPScrollBar* bar = Bar(rect, c.vertical, c.content, c.visible);
        Render();
        TBRect const before = bar->GetPartRect(TBUIPScrollBar::PartThumb);
        ASSERT_FALSE(!before) << c.what;
        int const x = c.vertical ? 5 : int(before.left) + 2;
        int const y = c.vertical ? int(before.top) + 2 : 5;
        int const dx = c.vertical ? 0 : c.drag;
        int const dy = c.vertical ? c.drag : 0;
        Later(2000);
        Mouse(Kind::MouseDown, x, y);
        Mouse(Kind::MouseDrag, x, y);
        Mouse(Kind::MouseDrag, x + dx / 2, y + dy / 2);
        Mouse(Kind::MouseDrag, x + dx, y + dy);
        Mouse(Kind::MouseUp, x + dx, y + dy);
        EXPECT_NEAR(c.position, bar->GetPosition(), 0.01f * c.position) << c.what;
        Render();
        TBRect const after = bar->GetPartRect(TBUIPScrollBar::PartThumb);
        float const moved = c.vertical ? after.top - before.top : after.left - before.left;
        EXPECT_NEAR(float(c.drag), moved, 1.0f) << c.what;
        delete bar;
    }
}

TEST_F(TBUIPScrollBarTest, ANotchMovesAHundredTwentiethOfTheVisibleLength)
{
    TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false, 1000.0f, 120.0f);
    bar->SetPosition(500.0f);
    TBUIPTestEvents events;
    events.Listen(bar, TBUIPWidget::EventDrag());
    Render();
    // Away from the user (+1) goes towards 0.
    Mouse(Kind::MouseWheel, 100, 5, 0, 1);
    EXPECT_FLOAT_EQ(499.0f, bar->GetPosition());
    Mouse(Kind::MouseWheel, 100, 5, 0, -3);
    EXPECT_FLOAT_EQ(502.0f, bar->GetPosition());
    EXPECT_EQ(2, events.Count("Drag"));
    // At the start nothing changes and nothing fires.
    bar->SetPosition(0.0f);
    Mouse(Kind::MouseWheel, 100, 5, 0, 1);
    EXPECT_EQ(0.0f, bar->GetPosition());
    EXPECT_EQ(2, events.Count("Drag"));
}

TEST_F(TBUIPScrollBarTest, SkinsCutAtTheSplitColourOnceAndNeverFromTheirFirstLine)
{
    TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false);
    // A separator in column 0 does not split; two adjacent ones give an empty piece.
    std::vector<u32> const columns = {kScrollSplit, kRed, kScrollSplit, kScrollSplit, kBlue, kScrollSplit};
    std::vector<u32> argb;
    for (int y = 0; y < 3; y++)
        argb.insert(argb.end(), columns.begin(), columns.end());
    TBString const url = WritePng(UniqueName(), int(columns.size()), 3, argb);
    TBTList<R<TBUIImage>> const pieces = bar->GetSkinPieces(url);
    ASSERT_EQ(3, pieces.GetCount());
    EXPECT_EQ(TBVector2(2, 3), pieces[0]->GetSize());
    EXPECT_EQ(0.0f, pieces[1]->GetSize().x);
    EXPECT_EQ(TBVector2(1, 3), pieces[2]->GetSize());
    EXPECT_EQ(kBlue, pieces[2]->GetData().GetPixels()[0].GetValue());

    // Another split colour cuts elsewhere, but only for a URL not cut before.
    (void)bar->SetStyleValue(bar->GetSkinSelector(), u"split_color", u"FFE01010");
    EXPECT_EQ(3, bar->GetSkinPieces(url).GetCount());
    TBString const other = WritePng(UniqueName(), int(columns.size()), 3, argb);
    EXPECT_EQ(2, bar->GetSkinPieces(other).GetCount());
    // A colour that is no hexadecimal falls back to magenta.
    (void)bar->SetStyleValue(bar->GetSkinSelector(), u"split_color", u"nothex");
    TBString const third = WritePng(UniqueName(), int(columns.size()), 3, argb);
    EXPECT_EQ(3, bar->GetSkinPieces(third).GetCount());
}

TEST_F(TBUIPScrollBarTest, BadSkinsAndShortBarsPaintNothingAndTakeNoClicks)
{
    struct Case
    {
        char const* what;
        float length;
        int pieces;
        bool readable;
    } const cases[] = {
        {"eight pieces", 200.0f, 8, true},
        {"unreadable", 200.0f, 9, false},
        {"shorter than its arrows", 20.0f, 9, true},
        {"one pixel", 1.0f, 9, true},
        {"zero pixels", 0.0f, 9, true},
    };
    for (Case const& c : cases)
    {
        TBUIPScrollBar* bar = Bar(TBRect(0, 0, c.length, 10), false);
        std::vector<int> lengths(std::begin(kScrollPieces), std::begin(kScrollPieces) + c.pieces);
        std::string const missingName = UniqueName();
        TBString const missing = TBTestString(m_folder.File(missingName));
        UseSkins(bar, c.readable ? Skin(false, true, lengths) : missing, Skin(false, false));
        bar->SetPosition(35.0f);
        TBUIPTestEvents events;
        events.Listen(bar, TBUIPWidget::EventDrag());
        Render();
        for (int x = 0; x < 200; x++)
            ASSERT_EQ(0xFFFFFFFFu, Pixel(x, 5)) << c.what << " " << x;
        for (i32 part = TBUIPScrollBar::PartFirstArrow; part <= TBUIPScrollBar::PartSecondArrow; part++)
            EXPECT_TRUE(!bar->GetPartRect(TBUIPScrollBar::Part(part))) << c.what;
        Later(2000);
        Click(int(c.length) - 2, 5);
        Mouse(Kind::MouseDown, 1, 5);
        Mouse(Kind::MouseDrag, 1, 5);
        Mouse(Kind::MouseDrag, 30, 5);
        Mouse(Kind::MouseDrag, 60, 5);
        Mouse(Kind::MouseUp, 60, 5);
        EXPECT_EQ(35.0f, bar->GetPosition()) << c.what;
        EXPECT_EQ(0, events.Count("Drag")) << c.what;
        // An unreadable URL is not read again, even once the file exists.
        if (!c.readable)
        {
            (void)WritePng(missingName, 10, 1, std::vector<u32>(10, kRed));
            EXPECT_EQ(0, bar->GetSkinPieces(missing).GetCount());
        }
        delete bar;
        Later(2000);
    }
}

TEST_F(TBUIPScrollBarTest, OrientationComesFromTheLayoutAndHandlersMayDeleteTheBar)
{
    struct Case
    {
        char16_t const* orientation;
        bool vertical;
    } const cases[] = {
        {u"Vertical", true}, {u"Diagonal", true}, {nullptr, true}, {u"Horizontal", false}, {u"", false}};
    TBUIPScrollBar* bar = Bar(TBRect(0, 0, 200, 10), false);
    for (Case const& c : cases)
    {
        TBXmlDom element;
        element.name = u"TBUIPScrollBar";
        if (c.orientation)
            element.attributes.Set(u"Orientation", c.orientation);
        ASSERT_EQ(0u, bar->Init(element));
        EXPECT_EQ(c.vertical, bar->IsVertical());
    }
    EXPECT_EQ(TBString(u"scrollbar"), bar->GetStyleName());
    delete bar;

    // A Drag handler that deletes the bar, from a click, the wheel, the repeat and a drag.
    for (int way = 0; way < 4; way++)
    {
        R<TBUIPScrollBar> doomed(Bar(TBRect(0, 0, 200, 10), false));
        doomed->SetPosition(35.0f);
        TBUIPTestEvents events;
        events.Listen(doomed.Get(), TBUIPWidget::EventDrag());
        events.action = [&](std::string const&) { doomed.Delete(); };
        Render();
        Later(2000);
        if (way == 0)
            Click(195, 5);
        else if (way == 1)
            Mouse(Kind::MouseWheel, 100, 5, 0, 1);
        else if (way == 2)
        {
            Mouse(Kind::MouseDown, 150, 5);
            Advance(200);
            Mouse(Kind::MouseUp, 150, 5);
        }
        else
        {
            Mouse(Kind::MouseDown, 100, 5);
            Mouse(Kind::MouseDrag, 100, 5);
            Mouse(Kind::MouseDrag, 110, 5);
            Mouse(Kind::MouseDrag, 120, 5);
            Mouse(Kind::MouseUp, 120, 5);
        }
        EXPECT_TRUE(!doomed) << way;
        EXPECT_EQ(1, events.Count("Drag")) << way;
        Pump();
    }
}
} // namespace
