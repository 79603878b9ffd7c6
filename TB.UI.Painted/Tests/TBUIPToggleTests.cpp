// The painted sliding switch and the heading: clicks and drags through the root, the glide on
// the loop clock, StateChanged after it, the sliding titles and tracks, the veil, the sizes.
#include "TBUIPToggle.h"
#include "TBSettings.h"
#include "TBTimerEvent.h"
#include "TBUIPImage.h"
#include "TBUIPTestScene.h"
#include "TBUIPTitle.h"
#include "TBUIStyle.h"
#include "TBWUIWaitCursor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int kToggleWidth = 120;
constexpr int kToggleHeight = 23;
// The main colour that tints the track left of the knob.
constexpr char16_t kMainColorSetting[] = u"ff20c040";

struct StateChanges : public TBObject
{
    TB_CLASS(StateChanges, TBObject)
public:
    void OnChanged(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        changes++;
        depth = TBWUIGetWaitCursorDepth();
        if (action)
            action();
    }
    int changes = 0;
    i32 depth = 0;
    std::function<void()> action;
};

class TBUIPToggleTest : public TBUIPSceneTest
{
protected:
    void SetUp() override
    {
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", kMainColorSetting);
        TBUIPSceneTest::SetUp();
    }
    void TearDown() override
    {
        TBUIPSceneTest::TearDown();
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    }

    TBUIPToggle* Make(TBUIPScene& scene)
    {
        TBUIPToggle* toggle = new TBUIPToggle(u"t", R<TBWUIContainer>(scene.Root()));
        toggle->Connect(R<TBObject>(&counter), TBUIPToggle::EventStateChanged(), &StateChanges::OnChanged,
                        R<TBObject>());
        return toggle;
    }

    // Runs the tick as the timer would, at a time after the glide's start.
    static void TickAt(TBUIPToggle* toggle, u32 start, u32 after)
    {
        TBTimer::SetClock(start + after);
        toggle->OnTick(R<TBObject>(), TBTimerEvent::EventTimeout(), R<TBObject>());
    }

    // Paints now without running the layer's timers (which read the real clock).
    static void PaintNow(TBUIPScene& scene)
    {
        ASSERT_EQ(scene.Root()->Render(), 0u);
        scene.Capture();
    }

    // A press, moves to each x in turn on the middle row, and a release at the last.
    static void Drag(TBUIPScene& scene, int from, std::vector<int> const& xs)
    {
        scene.Mouse(TBPlat::EventKind::MouseDown, from, kToggleHeight / 2);
        for (int x : xs)
            scene.Mouse(TBPlat::EventKind::MouseDrag, x, kToggleHeight / 2);
        scene.Mouse(TBPlat::EventKind::MouseUp, xs.back(), kToggleHeight / 2);
    }

    // Pixels in a column range that are near the colour.
    static int CountIn(TBUIPScene const& scene, int x0, int x1, u32 color)
    {
        int count = 0;
        for (int x = x0; x < x1; x++)
            for (int y = 0; y < kToggleHeight; y++)
                count += TBUIPNear(scene.Pixel(x, y), color) ? 1 : 0;
        return count;
    }

    StateChanges counter;
};

bool IsGrey(u32 pixel)
{
    return ((pixel >> 16) & 0xFF) == ((pixel >> 8) & 0xFF) && ((pixel >> 8) & 0xFF) == (pixel & 0xFF);
}
} // namespace

TEST_F(TBUIPToggleTest, AClickGlidesThenStateChangedFollowsOnce)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    scene.Render();
    EXPECT_EQ(toggle->GetState(), 0);
    EXPECT_EQ(toggle->GetProgress(), 1.0f);

    scene.Click(60, 11);
    EXPECT_EQ(toggle->GetState(), 1);
    EXPECT_EQ(toggle->GetProgress(), 0.0f);
    EXPECT_TRUE(toggle->IsGliding());
    EXPECT_EQ(counter.changes, 0) << "not at the click";

    // Timed from a known start: the click itself, with the loop clock held.
    toggle->SetState(0);
    u32 const start = 100000;
    TBTimer::SetClock(start);
    toggle->OnClick(TBPoint2(60, 11));
    EXPECT_EQ(toggle->GetState(), 1);

    struct Step
    {
        u32 after;
        float progress;
        bool gliding;
    };
    // The circular ease: slow at both ends, half way at half time.
    Step const steps[] = {{30, TBTimer::EaseInOutCircular(0.1f), true},
                          {150, 0.5f, true},
                          {270, TBTimer::EaseInOutCircular(0.9f), true},
                          {300, 1.0f, false}};
    for (Step const& s : steps)
    {
        TickAt(toggle, start, s.after);
        EXPECT_NEAR(toggle->GetProgress(), s.progress, 1e-5f) << s.after;
        EXPECT_EQ(toggle->IsGliding(), s.gliding) << s.after;
        EXPECT_EQ(counter.changes, 0) << s.after;
    }
    // The glide's end arms the notification; it fires once, inside a busy section.
    EXPECT_TRUE(toggle->IsNotifying());
    toggle->OnNotify(R<TBObject>(), TBTimerEvent::EventTimeout(), R<TBObject>());
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(counter.depth, 1);
    EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
    EXPECT_FALSE(toggle->IsNotifying());
    TBUIPScene::Settle();
    EXPECT_EQ(counter.changes, 1);
}

TEST_F(TBUIPToggleTest, TheRealTimersEndTheGlideAndNotify)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    scene.Render();
    scene.Click(60, 11);
    // The layer's timers on the real clock: the glide takes 300 ms.
    for (int i = 0; i < 400 && counter.changes == 0; i++)
    {
        TBPlat::Event e;
        if (TBPlat::Wait(e, 10) == TBPlat::kWaitEvent)
            (void)TBPlat::Dispatch(e);
        TBEventSource::ProcessPosted();
    }
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(toggle->GetProgress(), 1.0f);
    EXPECT_FALSE(toggle->IsGliding());
    EXPECT_FALSE(toggle->IsNotifying());
}

TEST_F(TBUIPToggleTest, AClickDuringTheGlideReversesItFromTheStart)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    scene.Render();
    u32 const start = 200000;
    TBTimer::SetClock(start);
    toggle->OnClick(TBPoint2(60, 11));
    TickAt(toggle, start, 150);
    EXPECT_NEAR(toggle->GetProgress(), 0.5f, 1e-5f);
    u32 const again = start + 150;
    toggle->OnClick(TBPoint2(60, 11));
    EXPECT_EQ(toggle->GetState(), 0);
    EXPECT_EQ(toggle->GetProgress(), 0.0f);
    TickAt(toggle, again, 150);
    EXPECT_NEAR(toggle->GetProgress(), 0.5f, 1e-5f);
    TickAt(toggle, again, 300);
    toggle->OnNotify(R<TBObject>(), TBTimerEvent::EventTimeout(), R<TBObject>());
    EXPECT_EQ(counter.changes, 1) << "one glide completed";
}

TEST_F(TBUIPToggleTest, ADragSwitchesByItsLastMove)
{
    struct Case
    {
        char const* what;
        i32 state;
        int from;
        std::vector<int> xs; // the first move anchors, the second starts the drag
        i32 expected;
    };
    Case const cases[] = {
        {"off, rightwards", 0, 20, {20, 30, 40, 50}, 1},
        {"on, rightwards", 1, 20, {20, 30, 40, 50}, 1},
        {"on, leftwards", 1, 80, {80, 70, 60, 50}, 0},
        {"off, leftwards", 0, 80, {80, 70, 60, 50}, 0},
        {"off, right then back left", 0, 20, {20, 30, 60, 50}, 0},
        {"on, left then back right", 1, 80, {80, 70, 40, 45}, 1},
        {"off, no move after the start", 0, 20, {20, 30}, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBUIPScene scene(kToggleWidth, kToggleHeight);
        TBUIPToggle* toggle = Make(scene);
        toggle->SetState(c.state);
        scene.Render();
        Drag(scene, c.from, c.xs);
        EXPECT_EQ(toggle->GetState(), c.expected);
        EXPECT_EQ(toggle->IsGliding(), c.expected != c.state);
    }
}

TEST_F(TBUIPToggleTest, EachDragMeasuresFromItsOwnStart)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    toggle->SetState(1);
    scene.Render();
    // A long rightward drag leaves its offset at +60.
    Drag(scene, 20, {20, 30, 80});
    EXPECT_EQ(toggle->GetState(), 1);
    // A short rightward one: its only move is +2 from its start, not -58 from the last drag.
    Drag(scene, 20, {20, 30, 32});
    EXPECT_EQ(toggle->GetState(), 1);
}

TEST_F(TBUIPToggleTest, ADisabledToggleIgnoresClicksAndDragsUnderItsVeil)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    scene.Render();
    u32 const enabled = scene.Pixel(60, 11);
    toggle->SetEnabled(false);
    scene.Render();
    u32 const veiled = scene.Pixel(60, 11);
    // The veil 0x99FBFBFB over the grey track.
    u32 const expected =
        TBUIColor(enabled).Interpolate(TBUIColor(0xFFFBFBFBu), float(0x99) / 255.0f).GetValue();
    EXPECT_TRUE(TBUIPNear(veiled, expected)) << std::hex << veiled << " " << expected;
    EXPECT_NE(veiled, enabled);

    scene.Click(60, 11);
    Drag(scene, 20, {20, 30, 40, 50});
    EXPECT_EQ(toggle->GetState(), 0);
    EXPECT_FALSE(toggle->IsGliding());
}

TEST_F(TBUIPToggleTest, TheTracksAndTitlesSlideWithTheKnob)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    toggle->SetTitle1(u"ON");
    toggle->SetTitle2(u"OFF");
    toggle->SetTitleColors(TBUIColor(kRed), TBUIColor(kBlue));
    float const knob = TBUIPImage::GetCachedImageSize(TBUIPToggle::KnobURL).x;
    ASSERT_EQ(knob, 23.0f);
    int const travel = kToggleWidth - 23;

    // Off at rest: the knob at the left, no tinted track, title2 right of the knob.
    scene.Render();
    EXPECT_TRUE(IsGrey(scene.Pixel(travel, 11))) << std::hex << scene.Pixel(travel, 11);
    EXPECT_EQ(CountIn(scene, 0, kToggleWidth, kRed), 0);
    EXPECT_GT(CountIn(scene, 23, kToggleWidth, kBlue), 0);
    EXPECT_GT(CountIn(scene, 2, 21, 0xFFFFFFFFu), 0) << "the knob";

    // On at rest: the tinted track up to the knob, title1 left of it.
    toggle->SetState(1);
    scene.Render();
    u32 const tinted = scene.Pixel(30, 11);
    EXPECT_FALSE(IsGrey(tinted)) << std::hex << tinted;
    EXPECT_GT((tinted >> 8) & 0xFF, (tinted >> 16) & 0xFF) << "green main colour";
    EXPECT_GT(CountIn(scene, 0, travel, kRed), 0);
    EXPECT_EQ(CountIn(scene, 0, kToggleWidth, kBlue), 0);
    EXPECT_GT(CountIn(scene, travel + 2, kToggleWidth - 2, 0xFFFFFFFFu), 0) << "the knob";

    // Half way through the glide to off: the knob in the middle, both tracks beside it.
    u32 const start = 300000;
    TBTimer::SetClock(start);
    toggle->OnClick(TBPoint2(60, 11));
    TickAt(toggle, start, 150);
    PaintNow(scene);
    int const middle = travel / 2;
    EXPECT_FALSE(IsGrey(scene.Pixel(middle - 15, 11)));
    EXPECT_TRUE(IsGrey(scene.Pixel(middle + 23 + 15, 11)));
    EXPECT_GT(CountIn(scene, middle + 4, middle + 19, 0xFFFFFFFFu), 0) << "the knob";
}

// At either end the tinted track stops under the knob: the corners beyond the round knob stay
// untinted, so the border's rounded end shows, and the knob's own white reaches the edge.
TEST_F(TBUIPToggleTest, BothEndsStayRoundWithTheKnobThere)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    for (int state : {0, 1})
    {
        toggle->SetState(state);
        scene.Render();
        int const knobLeft = state ? kToggleWidth - 23 : 0;
        int const edge = state ? kToggleWidth - 1 : 0;
        int const inward = state ? -1 : 1;
        for (int y : {0, 1, 2, kToggleHeight - 3, kToggleHeight - 2, kToggleHeight - 1})
            for (int x : {edge, edge + inward, edge + 2 * inward})
                EXPECT_TRUE(IsGrey(scene.Pixel(x, y)))
                    << "state " << state << " at " << x << "," << y << ": " << std::hex << scene.Pixel(x, y);
        EXPECT_GT(CountIn(scene, knobLeft + 15, knobLeft + 21, 0xFFFFFFFFu), 0)
            << "the knob, state " << state;
    }
}

TEST_F(TBUIPToggleTest, TheSizeHoldsTwiceTheWiderTitleAndTheKnob)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    toggle->SetTitle1(u"On");
    toggle->SetTitle2(u"Switched off");
    TBUIFont const font = toggle->GetStyleFont(u"label-level20", u"font");
    TBVector2 wide(1000.0f, 1000.0f);
    toggle->MeasureText(font, u"Switched off", wide);
    TBVector2 narrow(1000.0f, 1000.0f);
    toggle->MeasureText(font, u"On", narrow);
    ASSERT_GT(wide.x, narrow.x);
    TBVector2 const size = toggle->GetMinSize();
    EXPECT_EQ(size.x, 2.0f * wide.x + 24.0f);
    EXPECT_EQ(size.y, std::max(23.0f, wide.y));
    // Another level measures in its own font.
    toggle->SetLevel(u"31");
    TBVector2 bold(1000.0f, 1000.0f);
    toggle->MeasureText(toggle->GetStyleFont(u"label-level31", u"font"), u"Switched off", bold);
    EXPECT_EQ(toggle->GetMinSize().x, 2.0f * bold.x + 24.0f);
}

TEST_F(TBUIPToggleTest, AStateChangedHandlerMayDeleteTheToggle)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = Make(scene);
    R<TBUIPToggle> watch(toggle);
    counter.action = [toggle] { delete toggle; };
    scene.Render();
    scene.Click(60, 11);
    TickAt(toggle, TBTimer::GetClock(), 400);
    toggle->OnNotify(R<TBObject>(), TBTimerEvent::EventTimeout(), R<TBObject>());
    EXPECT_EQ(counter.changes, 1);
    EXPECT_FALSE(!!watch);
    EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
    scene.Render();
}

TEST_F(TBUIPToggleTest, LayoutsMakeItWithItsTitlesAndTheDefaultLookLoads)
{
    TBUIPScene scene(kToggleWidth, kToggleHeight);
    TBUIPToggle* toggle = dynamic_cast<TBUIPToggle*>(
        TBWUIWidget::Create(u"TBUIPToggle", u"made", R<TBWUIContainer>(scene.Root())));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->Init(TBUIPElement(u"TBUIPToggle", {{u"Title1", u"Yes"}, {u"Title2", u"No"}})), 0u);
    EXPECT_EQ(TBTestUTF8(toggle->GetTitle1()), "Yes");
    EXPECT_EQ(TBTestUTF8(toggle->GetTitle2()), "No");
    struct Picture
    {
        char16_t const* url;
        float width;
    } const pictures[] = {{TBUIPToggle::BorderURL, 58.0f},
                          {TBUIPToggle::KnobURL, 23.0f},
                          {TBUIPToggle::ColorTrackURL, 46.0f},
                          {TBUIPToggle::NoColorTrackURL, 46.0f}};
    for (Picture const& p : pictures)
    {
        TBVector2 const size = TBUIPImage::GetCachedImageSize(p.url);
        EXPECT_EQ(size.x, p.width) << TBTestUTF8(p.url);
        EXPECT_EQ(size.y, 23.0f) << TBTestUTF8(p.url);
    }
    EXPECT_EQ(TBTestUTF8(toggle->GetStyleFont(u"label-level20", u"font").GetFamily()), "Tahoma");

    TBUIPTitle* title = dynamic_cast<TBUIPTitle*>(
        TBWUIWidget::Create(u"TBUIPTitle", u"Heading", R<TBWUIContainer>(scene.Root())));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(TBTestUTF8(title->GetTitle()), "Heading") << "the name without a translation";
}

TEST_F(TBUIPToggleTest, TheTitleIsShadowedInTheBoldTitleFont)
{
    TBUIPScene scene(200, 30);
    TBUIPTitle* title = new TBUIPTitle(u"Heading", R<TBWUIContainer>(scene.Root()));
    title->SetTextColor(TBUIColor(kRed));
    scene.Render();
    EXPECT_GT(TBUIPCountNear(scene.Pixels(), kRed), 0);
    // SetTextColor writes the contrast as the shadow: something else than red and white shows.
    int shadow = 0;
    for (u32 p : scene.Pixels())
        shadow += (!TBUIPNear(p, kRed) && p != 0xFFFFFFFFu) ? 1 : 0;
    EXPECT_GT(shadow, 0);

    TBUIFont const font = TBUIStyle::GetDefaultFont(2);
    EXPECT_EQ(font.GetFlags() & TBUIFont::Bold, TBUIFont::Bold);
    EXPECT_EQ(font.GetSize(), 10.0f);
    TBVector2 measured(1000.0f, 1000.0f);
    title->MeasureText(font, u"Heading", measured);
    EXPECT_EQ(title->GetMinSize(), measured);
    title->SetTitle(u"A longer heading");
    EXPECT_GT(title->GetMinSize().x, measured.x);
}
