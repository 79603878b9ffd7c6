// The skinned scroll bar: its size only while needed, the thumb's length (at least the smaller of
// 40 and a tenth of the track) and place, the thumb alone painted, and the painted thumb being the
// one the bar drags, with no arrows or pages to click.
#include "TBUIPBMScrollBar.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

namespace
{
using Kind = TBPlat::EventKind;
using TBUIPSkinTest::kBack;

class TBUIPBMScrollBarTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }

    TBUIPBMScrollBar* Make(TBRect const& rect, bool vertical, float content, float visible)
    {
        TBUIPBMScrollBar* bar = Add(new TBUIPBMScrollBar(u"bar", R<TBWUIContainer>(root)), rect);
        bar->SetVertical(vertical);
        bar->SetRange(content, visible);
        root->SetLayoutDirty(true);
        Pump();
        return bar;
    }

    // The thumb's grey over the background, away from its rounded ends.
    bool IsThumb(u32 p) { return p != kBack && ((p >> 16) & 0xFF) > 0x50; }
};
} // namespace

TEST_F(TBUIPBMScrollBarTest, AsksForASquareOfThePicturesThicknessOnlyWhileNeeded)
{
    EXPECT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMScrollBar::kVerticalImage), TBVector2(10, 110));
    EXPECT_EQ(TBUIPImage::GetCachedImageSize(TBUIPBMScrollBar::kHorizontalImage), TBVector2(110, 10));
    TBUIPBMScrollBar* bar = Make(TBRect(0, 0, 200, 10), false, 10.0f, 10.0f);
    EXPECT_EQ(bar->GetMinSize(), TBVector2(0, 0));
    bar->SetRange(10.0f, 20.0f);
    EXPECT_EQ(bar->GetMinSize(), TBVector2(0, 0));
    bar->SetRange(20.0f, 10.0f);
    EXPECT_EQ(bar->GetMinSize(), TBVector2(10, 10));
    bar->SetVertical(true);
    EXPECT_EQ(bar->GetMinSize(), TBVector2(10, 10));
    EXPECT_EQ(TBUIPBMScrollBar::GetClassType()->GetParent(), TBUIPScrollBar::GetClassType());
}

TEST_F(TBUIPBMScrollBarTest, ThumbLengthAndPlace)
{
    struct Case
    {
        bool vertical;
        float length, content, visible, position;
        float from, to;
    };
    Case const cases[] = {
        // max(min(40, L / 10), L visible / content).
        {false, 1000, 100, 1, 0, 0, 40},        {false, 200, 100, 1, 0, 0, 20},
        {false, 200, 100, 50, 0, 0, 100},       {false, 1000, 100, 1, 99, 960, 1000},
        {false, 1000, 100, 1, 49.5f, 480, 520}, {false, 200, 100, 1, 33, 60, 80},
        {true, 90, 30, 10, 10, 30, 60},         {true, 90, 1000, 1, 999, 81, 90},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.content) + "/" +
                     std::to_string(c.visible) + " at " + std::to_string(c.position));
        TBRect const rect = c.vertical ? TBRect(0, 0, 10, c.length) : TBRect(0, 0, c.length, 10);
        TBUIPBMScrollBar* bar = Make(rect, c.vertical, c.content, c.visible);
        bar->SetPosition(c.position);
        TBRect const expected = c.vertical ? TBRect(0, c.from, 10, c.to) : TBRect(c.from, 0, c.to, 10);
        EXPECT_EQ(bar->GetThumbRect(), expected);
        delete bar;
    }
}

// Only the thumb is drawn; a bar whose content fits, or is empty, draws nothing.
TEST_F(TBUIPBMScrollBarTest, PaintsOnlyTheThumb)
{
    TBUIPBMScrollBar* bar = Make(TBRect(0, 40, 200, 50), false, 100.0f, 25.0f);
    bar->SetPosition(75.0f);
    root->Render();
    // The thumb: 50 long at the end.
    EXPECT_EQ(bar->GetPartRect(TBUIPScrollBar::PartThumb), TBRect(150, 0, 200, 10));
    EXPECT_TRUE(IsThumb(Pixel(175, 45))) << std::hex << Pixel(175, 45);
    EXPECT_TRUE(IsThumb(Pixel(155, 45)));
    for (int x : {5, 60, 140})
        EXPECT_EQ(Pixel(x, 45), kBack) << x;
    // Its clear margins across.
    EXPECT_EQ(Pixel(175, 40), kBack);
    for (TBUIPScrollBar::Part part : {TBUIPScrollBar::PartFirstArrow, TBUIPScrollBar::PartPageBefore,
                                      TBUIPScrollBar::PartPageAfter, TBUIPScrollBar::PartSecondArrow})
        EXPECT_TRUE(!bar->GetPartRect(part)) << part;

    for (std::pair<float, float> range : {std::make_pair(10.0f, 10.0f), std::make_pair(0.0f, 0.0f)})
    {
        bar->SetRange(range.first, range.second);
        root->Render();
        EXPECT_EQ(Pixel(175, 45), kBack);
        EXPECT_TRUE(!bar->GetPartRect(TBUIPScrollBar::PartThumb));
    }
}

// The painted thumb is dragged over the whole length (no arrows); a click or a press on the
// empty track moves nothing.
TEST_F(TBUIPBMScrollBarTest, ThePaintedThumbIsTheOneDragged)
{
    TBUIPBMScrollBar* bar = Make(TBRect(0, 0, 200, 10), false, 100.0f, 10.0f);
    TBUIPTestEvents events;
    events.Listen(bar, TBUIPWidget::EventDrag());
    root->Render();
    ASSERT_EQ(bar->GetPartRect(TBUIPScrollBar::PartThumb), TBRect(0, 0, 20, 10));
    Mouse(Kind::MouseDown, 10, 5);
    Mouse(Kind::MouseDrag, 10, 5);
    Mouse(Kind::MouseDrag, 20, 5);
    // 50 pixels of 200 are a quarter of the content.
    Mouse(Kind::MouseDrag, 60, 5);
    EXPECT_FLOAT_EQ(bar->GetPosition(), 25.0f);
    Mouse(Kind::MouseDrag, 500, 5);
    EXPECT_FLOAT_EQ(bar->GetPosition(), 90.0f);
    Mouse(Kind::MouseUp, 500, 5);
    EXPECT_GT(events.Count("Drag"), 0);
    root->Render();
    EXPECT_EQ(bar->GetPartRect(TBUIPScrollBar::PartThumb), TBRect(180, 0, 200, 10));

    int const drags = events.Count("Drag");
    Later(2000);
    Click(50, 5);
    Later(2000);
    Mouse(Kind::MouseDown, 100, 5);
    Later(1000);
    Pump();
    Mouse(Kind::MouseUp, 100, 5);
    EXPECT_FLOAT_EQ(bar->GetPosition(), 90.0f);
    EXPECT_EQ(events.Count("Drag"), drags);
    // The wheel still scrolls.
    bar->OnWheel(TBPoint2(50, 5), 1.0f);
    EXPECT_LT(bar->GetPosition(), 90.0f);
}
