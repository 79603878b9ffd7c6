// The skinned switch: size and look by pixel probes (the knob at each end, the tinted "on" face,
// the track stretched while the knob keeps to the picture's width, the disabled veil), the 200 ms
// glide on the layer's test clock with StateChanged only after the last switch has arrived, and
// drags measured from their own start.
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBTestString.h"
#include "TBUIImageCache.h"
#include "TBUIPBMToggle.h"
#include "TBUIPImage.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBWUIWaitCursor.h"

namespace
{
using TBUIPSkinTest::kBack;
constexpr u32 kLeftFace = 0xFFB4B9C0u;  // BMToggleSelectorLeft.png's fill
constexpr u32 kRightFace = 0xFFDF0F0Fu; // BMToggleSelectorRight.png's white tinted by ffe01010
// The toggle at (10, 20), 52 x 26 like its track.
constexpr int kToggleLeft = 10;
constexpr int kToggleTop = 20;

class TBUIPBMToggleTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ffe01010");
        TBUIImageCache::GetInstance().Clear();
        TBUIPRootFixture::SetUp();
        TBPlat::Test::UseTestClock(true);
        Block(u"bg", TBRect(0, 0, kWidth, kHeight), kBack);
    }
    void TearDown() override
    {
        TBUIPRootFixture::TearDown();
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
        TBUIImageCache::GetInstance().Clear();
    }

    TBUIPBMToggle* Make(float width = 52.0f)
    {
        toggle = Add(new TBUIPBMToggle(u"toggle", R<TBWUIContainer>(root)),
                     TBRect(kToggleLeft, kToggleTop, kToggleLeft + width, kToggleTop + 26));
        events.Listen(toggle, TBUIPToggle::EventStateChanged());
        root->SetLayoutDirty(true);
        Pump();
        return toggle;
    }

    // The loop clock and the layer's timers move on together, 10 ms at a time.
    void Run(u32 milliseconds)
    {
        for (u32 done = 0; done < milliseconds; done += 10)
        {
            TBTimer::SetClock(TBTimer::GetClock() + 10);
            ASSERT_EQ(0u, TBPlat::Test::AdvanceClock(10));
            Pump();
        }
    }

    TBUIPBMToggle* toggle = nullptr;
    TBUIPTestEvents events;
};
} // namespace

TEST_F(TBUIPBMToggleTest, SizeStyleAndInit)
{
    Make();
    EXPECT_EQ(toggle->GetMinSize(), TBVector2(52, 26));
    EXPECT_EQ(TBTestUTF8(toggle->GetStyleClass()), "widget");
    EXPECT_EQ(0u, toggle->Init(TBUIPElement(u"TBUIPBMToggle", {{u"Title1", u"Off"}, {u"Level", u"30"}})));
    EXPECT_EQ(TBUIPBMToggle::GetClassType()->GetParent(), TBUIPToggle::GetClassType());
    for (char16_t const* name :
         {TBUIPBMToggle::kBackgroundImage, TBUIPBMToggle::kLeftSelectorImage, TBUIPBMToggle::kLeftIconImage,
          TBUIPBMToggle::kRightSelectorImage, TBUIPBMToggle::kRightIconImage, TBUIPBMToggle::kBorderImage})
        EXPECT_TRUE(!!TBUIPImage::GetCachedImage(name)) << TBTestUTF8(TBString(name));
}

// A click switches at once and the knob glides 200 ms; StateChanged comes after it has arrived.
TEST_F(TBUIPBMToggleTest, AClickGlidesTheKnobThenTellsOnce)
{
    Make();
    root->Render();
    EXPECT_TRUE(TBUIPNear(Pixel(kToggleLeft + 4, kToggleTop + 13), kLeftFace));
    Click(kToggleLeft + 26, kToggleTop + 13);
    EXPECT_EQ(toggle->GetState(), 1);
    EXPECT_EQ(toggle->GetFraction(), 0.0f);
    EXPECT_TRUE(toggle->IsAnimating());
    // Just switched on: still at the left with the left face, which turns half-way.
    EXPECT_FALSE(toggle->ShowsRightFace());
    EXPECT_EQ(toggle->GetKnobRect(), TBRect(0, 0, 26, 26));
    Run(100);
    EXPECT_GT(toggle->GetFraction(), 0.0f);
    EXPECT_LT(toggle->GetFraction(), 1.0f);
    EXPECT_EQ(events.Count("StateChanged"), 0);
    Run(40);
    EXPECT_TRUE(toggle->ShowsRightFace());
    Run(70);
    EXPECT_FALSE(toggle->IsAnimating());
    EXPECT_EQ(toggle->GetFraction(), 1.0f);
    Run(20);
    EXPECT_EQ(events.Count("StateChanged"), 1);
    EXPECT_FALSE(toggle->IsNotifying());
    EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
    root->Render();
    EXPECT_EQ(toggle->GetKnobRect(), TBRect(26, 0, 52, 26));
    EXPECT_TRUE(TBUIPNear(Pixel(kToggleLeft + 30, kToggleTop + 13), kRightFace))
        << std::hex << Pixel(kToggleLeft + 30, kToggleTop + 13);
    EXPECT_FALSE(TBUIPNear(Pixel(kToggleLeft + 4, kToggleTop + 13), kLeftFace));
    Run(500);
    EXPECT_EQ(events.Count("StateChanged"), 1);
}

// Two clicks 100 ms apart: each restarts the glide from its own start, and one StateChanged
// follows the last one's arrival.
TEST_F(TBUIPBMToggleTest, TwoQuickClicksGiveOneStateChangedAfterTheLast)
{
    Make();
    Click(kToggleLeft + 26, kToggleTop + 13);
    Run(100);
    float const halfway = toggle->GetFraction();
    EXPECT_GT(halfway, 0.0f);
    Click(kToggleLeft + 26, kToggleTop + 13);
    EXPECT_EQ(toggle->GetState(), 0);
    EXPECT_EQ(toggle->GetFraction(), 0.0f);
    // Switched back off at the right end: the right face until half-way.
    EXPECT_EQ(toggle->GetKnobRect(), TBRect(26, 0, 52, 26));
    Run(150);
    EXPECT_EQ(events.Count("StateChanged"), 0);
    Run(70);
    EXPECT_EQ(events.Count("StateChanged"), 1);
    Run(300);
    EXPECT_EQ(events.Count("StateChanged"), 1);
    EXPECT_EQ(toggle->GetKnobRect(), TBRect(0, 0, 26, 26));
}

TEST_F(TBUIPBMToggleTest, DragsSwitchByTheirLastMove)
{
    Make();
    TBPoint2 const start(10, 13);
    // Off, dragged right: on.
    toggle->OnDragStart(start);
    toggle->OnDrag(start, TBVector2(10, 0));
    toggle->OnDrag(start, TBVector2(30, 1));
    toggle->OnDragEnd(start, TBVector2(30, 1));
    EXPECT_EQ(toggle->GetState(), 1);
    Run(300);
    // A second drag is measured from its own start: a short move right keeps it on (measured
    // from the end of the first drag it would read as a move to the left).
    toggle->OnDragStart(start);
    toggle->OnDrag(start, TBVector2(2, 0));
    toggle->OnDragEnd(start, TBVector2(2, 0));
    EXPECT_EQ(toggle->GetState(), 1);
    // On, dragged right then back left: off.
    toggle->OnDragStart(start);
    toggle->OnDrag(start, TBVector2(20, 0));
    toggle->OnDrag(start, TBVector2(15, 0));
    toggle->OnDragEnd(start, TBVector2(15, 0));
    EXPECT_EQ(toggle->GetState(), 0);
    Run(300);
    // Off, right then a last move left: stays off.
    toggle->OnDragStart(start);
    toggle->OnDrag(start, TBVector2(30, 0));
    toggle->OnDrag(start, TBVector2(25, 0));
    toggle->OnDragEnd(start, TBVector2(25, 0));
    EXPECT_EQ(toggle->GetState(), 0);
    // Disabled: no drag or click switches.
    toggle->SetEnabled(false);
    toggle->OnDragStart(start);
    toggle->OnDrag(start, TBVector2(30, 0));
    toggle->OnDragEnd(start, TBVector2(30, 0));
    toggle->OnClick(start);
    EXPECT_EQ(toggle->GetState(), 0);
    Run(300);
    EXPECT_EQ(events.Count("StateChanged"), 2);
}

// Through the root: a press on the knob dragged to the right end switches an "off" toggle on.
TEST_F(TBUIPBMToggleTest, DraggingTheKnobThroughTheRoot)
{
    Make();
    Mouse(TBPlat::EventKind::MouseDown, kToggleLeft + 8, kToggleTop + 13);
    for (int x : {12, 20, 30, 45})
        Mouse(TBPlat::EventKind::MouseDrag, kToggleLeft + x, kToggleTop + 13);
    Mouse(TBPlat::EventKind::MouseUp, kToggleLeft + 45, kToggleTop + 13);
    EXPECT_EQ(toggle->GetState(), 1);
    Run(300);
    EXPECT_EQ(events.Count("StateChanged"), 1);
}

// Wider than its track: the track is stretched, the knob keeps to the track picture's width; a
// disabled toggle lies under a light veil.
TEST_F(TBUIPBMToggleTest, AWideToggleStretchesTheTrackNotTheKnobsTravel)
{
    Make(104.0f);
    toggle->SetState(1);
    root->Render();
    EXPECT_EQ(toggle->GetKnobRect(), TBRect(26, 0, 52, 26));
    EXPECT_TRUE(TBUIPNear(Pixel(kToggleLeft + 30, kToggleTop + 13), kRightFace));
    u32 const track = Pixel(kToggleLeft + 80, kToggleTop + 13);
    EXPECT_NE(track, kBack);
    EXPECT_GT((track >> 16) & 0xFF, 0xD0u);
    toggle->SetEnabled(false);
    root->Render();
    u32 const veiled = Pixel(kToggleLeft + 30, kToggleTop + 13);
    // 0x99 of fbfbfb over the tinted face.
    u32 const red = (0xFBu * 0x99u + 0xDFu * (255u - 0x99u) + 127u) / 255u;
    EXPECT_NEAR(int((veiled >> 16) & 0xFF), int(red), 3);
    EXPECT_GT(veiled & 0xFF, 0x80u);
}
