// The slider, the slider image and the spacer: points to values through the root, the events
// fired and posted, the track and knob pixels, the marker, the spacer's size and hit test.
#include "TBUIPSlider.h"
#include "TBUIPSliderImage.h"
#include "TBUIPSpacer.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestPlace.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestWidgets.h"

#include <gtest/gtest.h>

namespace
{
// The fixture puts sliders into a small scene and writes the events they raise to one shared log.
// A test sends mouse events through the scene's root or calls the widget directly, then checks the
// value, the log or the rendered pixels. Posted events reach the log only once the scene settles,
// so a test that calls the widget directly has to settle before it counts them. Picture tests set
// the style values on the slider itself, or strip them first, so that their pixel checks do not
// depend on the default look.
class TBUIPSliderTest : public TBUIPSceneTest
{
protected:
    // A slider placed at the rectangle of the scene's root, its events logged.
    TBUIPSlider* Slider(TBUIPScene& scene, TBRect const& rect,
                        std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes = {})
    {
        // The counter is raised before use, so the sliders of one test are named s1, s2 and so on,
        // even when several share a root.
        TBUIPSlider* slider =
            new TBUIPSlider(TBString(u"s") + TBString::FromInt(++m_made), R<TBWUIContainer>(scene.Root()));
        // A failing Init is reported but does not stop the helper, so the caller still gets its
        // slider. Attributes that are expected to fail belong in a later Init call made by the
        // test.
        EXPECT_EQ(slider->Init(TBUIPElement(u"TBUIPSlider", attributes)), 0u);
        TBUIPPlace(scene, slider, rect);
        // Listening starts after Init and the placement, so whatever those two steps raise stays
        // out of the log.
        for (TBEvent const& e : {TBUIPWidget::EventClick(), TBUIPWidget::EventDragStart(),
                                 TBUIPWidget::EventDrag(), TBUIPWidget::EventDragEnd()})
            events.Listen(slider, e);
        return slider;
    }

    // No pictures under the style class: the track from lines, no knob.
    static void Bare(TBUIPSlider* slider, char16_t const* styleClass)
    {
        TBString const base = TBString(styleClass);
        // Three states times three parts make nine selectors, the part standing before the state:
        // "slider-horizontal" gives "slider-horizontal-normal" for the knob and
        // "slider-horizontal-start-over" for a piece of the track. Call this before setting a test
        // picture, or it clears that picture again.
        for (char16_t const* state : {u"-normal", u"-over", u"-disabled"})
            for (char16_t const* part : {u"", u"-start", u"-end"})
                (void)slider->SetStyleValue(base + part + state, u"image", TBString());
    }

    // One log for every slider of the test. A test that loops over cases has to clear the names
    // itself.
    TBUIPTestEvents events;
    int m_made = 0;
};
} // namespace

TEST_F(TBUIPSliderTest, PointsGiveValuesClampedIntoTheRange)
{
    // A case gives one point on the slider and the value expected there. Null limits leave the
    // attribute out, so the slider keeps its default range of 0 to 1.
    struct Case
    {
        char const* name;
        bool vertical;
        char16_t const* min;
        char16_t const* max;
        TBRect rect;
        // Position along the slider's axis, from its left or top edge. It may equal the full
        // length, one past the last pixel.
        float at;
        float value;
    };
    // Horizontal: the knob is as long as the slider is high, its centre travels h/2 .. w - h/2.
    Case const cases[] = {
        {"default range, left end", false, nullptr, nullptr, TBRect(0, 0, 120, 20), 0.0f, 0.0f},
        {"default range, right end", false, nullptr, nullptr, TBRect(0, 0, 120, 20), 120.0f, 1.0f},
        {"default range, middle", false, nullptr, nullptr, TBRect(0, 0, 120, 20), 60.0f, 0.5f},
        {"range, a quarter", false, u"-10", u"30", TBRect(0, 0, 120, 20), 35.0f, 0.0f},
        {"vertical, top", true, u"5", u"25", TBRect(0, 0, 20, 120), 10.0f, 5.0f},
        {"vertical, bottom", true, u"5", u"25", TBRect(0, 0, 20, 120), 110.0f, 25.0f},
        {"vertical, past the bottom", true, u"5", u"25", TBRect(0, 0, 20, 120), 119.0f, 25.0f},
        {"vertical, middle", true, u"5", u"25", TBRect(0, 0, 20, 120), 60.0f, 15.0f},
        {"empty range", false, u"3", u"3", TBRect(0, 0, 120, 20), 90.0f, 3.0f},
        {"no travel", false, u"2", u"8", TBRect(0, 0, 20, 20), 15.0f, 2.0f},
        {"thicker than long", false, u"2", u"8", TBRect(0, 0, 10, 20), 9.0f, 2.0f},
    };
    // Traced for "range, a quarter": half the height is 10 and the travel 120 - 20 = 100, so (35 -
    // 10) / 100 = 0.25 and -10 + 0.25 * 40 = 0. In "no travel" the length equals the thickness,
    // and in "thicker than long" the travel would be -10; both must give the minimum instead of
    // dividing by it.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBUIPScene scene(130, 130);
        std::vector<std::pair<char16_t const*, char16_t const*>> attributes;
        if (c.min)
            attributes.push_back({u"Range.Min", c.min});
        if (c.max)
            attributes.push_back({u"Range.Max", c.max});
        if (c.vertical)
            attributes.push_back({u"Orientation", u"Vertical"});
        TBUIPSlider* slider = Slider(scene, c.rect, attributes);
        scene.Render();
        // Clicks more than a second apart.
        TBTimer::SetClock(TBTimer::GetClock() + 2000);
        // The mouse has to land on a pixel of the slider, so a position of 120 is clicked at 119.
        // The value is not affected, because the knob's centre already stops at 110. The other
        // coordinate is fixed at 10.
        int const x = c.vertical ? 10 : int(std::min(c.at, c.rect.right - 1.0f));
        int const y = c.vertical ? int(std::min(c.at, c.rect.bottom - 1.0f)) : 10;
        // The log is shared by all cases; without clearing it the second case would count two
        // clicks.
        events.names.clear();
        scene.Mouse(TBPlat::EventKind::MouseDown, x, y);
        scene.Mouse(TBPlat::EventKind::MouseUp, x, y);
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value);
        // The same point is asked for directly, here without the limit to the last pixel, so the
        // clamping of ValueAt itself is covered too.
        EXPECT_FLOAT_EQ(slider->ValueAt(c.vertical ? TBPoint2(10.0f, c.at) : TBPoint2(c.at, 10.0f)), c.value);
        EXPECT_EQ(events.Count("Click"), 1);
    }
    // The exact point in the middle of a horizontal slider.
    TBUIPScene scene(130, 30);
    TBUIPSlider* slider =
        Slider(scene, TBRect(0, 0, 120, 20), {{u"Range.Min", u"-10"}, {u"Range.Max", u"30"}});
    EXPECT_FLOAT_EQ(slider->ValueAt(TBPoint2(35.0f, 10.0f)), 0.0f);
    // x 10 is half the height, the start of the travel, so it gives exactly the minimum.
    EXPECT_FLOAT_EQ(slider->ValueAt(TBPoint2(10.0f, 10.0f)), -10.0f);
}

TEST_F(TBUIPSliderTest, GetValueClampsWhatIsStored)
{
    TBUIPScene scene(100, 20);
    TBUIPSlider* slider = Slider(scene, TBRect(0, 0, 100, 20), {{u"Range.Min", u"1"}, {u"Range.Max", u"2"}});
    struct Case
    {
        float stored, value;
    } const cases[] = {{0.0f, 1.0f}, {1.5f, 1.5f}, {7.0f, 2.0f}, {-1e30f, 1.0f}};
    // The range is 1 to 2. SetValue is given numbers outside it, and reading back must give the
    // nearer limit: 7 reads as 2, 0 as 1.
    for (Case const& c : cases)
    {
        slider->SetValue(c.stored);
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value) << c.stored;
    }
    // A setter fires nothing.
    TBUIPScene::Settle();
    // Settling first matters: it would deliver a posted event, so an empty log rules out posted
    // events as well as fired ones.
    EXPECT_TRUE(events.names.empty());
}

TEST_F(TBUIPSliderTest, ADragSetsTheValueAtTheStartThenFollowsThePointer)
{
    TBUIPScene scene(140, 30);
    TBUIPSlider* slider = Slider(scene, TBRect(10, 5, 130, 25));
    scene.Render();
    std::vector<std::string> order;
    // Runs as each event arrives and notes the value at that moment in hundredths, so 0.1 is
    // logged as "DragStart@10". Adding 0.5 rounds, since a value just below 0.1 would otherwise be
    // cut to 9.
    events.action = [&](std::string const& name)
    { order.push_back(name + "@" + std::to_string(int(slider->GetValue() * 100.0f + 0.5f))); };
    // Widget-local x 20 (root x 30): (20 - 10) / 100 = 0.1.
    scene.Mouse(TBPlat::EventKind::MouseDown, 30, 15);
    // A drag event without movement stays below the threshold and must not start the drag.
    scene.Mouse(TBPlat::EventKind::MouseDrag, 30, 15);
    // Past the threshold: the drag starts at the anchor.
    scene.Mouse(TBPlat::EventKind::MouseDrag, 40, 15);
    // The pointer is already at local x 30, which would be 0.2. The value is still 0.1 because the
    // start uses the point where the button went down, not the one where the threshold was passed.
    EXPECT_NEAR(slider->GetValue(), 0.1f, 1e-5f);
    // Moved by 50 from the anchor: x 70, 0.6.
    scene.Mouse(TBPlat::EventKind::MouseDrag, 80, 15);
    EXPECT_NEAR(slider->GetValue(), 0.6f, 1e-5f);
    // Far past the end: clamped.
    scene.Mouse(TBPlat::EventKind::MouseDrag, 139, 15);
    // 109 pixels from the anchor is local x 129, beyond the end of the travel at 110.
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    scene.Mouse(TBPlat::EventKind::MouseUp, 139, 15);
    // DragStart is fired at once, inside the start; the drags are posted and delivered after,
    // the value then already the one of the start.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), "DragStart@10");
    EXPECT_EQ(events.Count("DragStart"), 1);
    // A lower bound on purpose: the exact number depends on how the posted events are delivered
    // between the mouse steps.
    EXPECT_GE(events.Count("Drag"), 3);
    EXPECT_EQ(events.Count("DragEnd"), 1);
    EXPECT_EQ(events.Count("Click"), 0);
    EXPECT_EQ(events.names.back(), "DragEnd");
}

TEST_F(TBUIPSliderTest, PostedDragsSkipOneAlreadyQueued)
{
    TBUIPScene scene(100, 20);
    TBUIPSlider* slider = Slider(scene, TBRect(0, 0, 100, 20));
    TBUIPScene::Settle();
    // Both calls name the same anchor, and the vector is the whole distance from it, not a step
    // since the last call. The result is therefore 10 + 15 = 25, not 10 + 5 + 15 = 30.
    slider->OnDrag(TBPoint2(10, 10), TBVector2(5, 0));
    slider->OnDrag(TBPoint2(10, 10), TBVector2(15, 0));
    EXPECT_TRUE(events.names.empty()) << "posted, not fired";
    TBUIPScene::Settle();
    // Only the event is merged, not the movement: one Drag is delivered, yet the value is that of
    // the second call.
    EXPECT_EQ(events.Count("Drag"), 1);
    // x 25 on a travel of 80 that starts at 10.
    EXPECT_NEAR(slider->GetValue(), 0.1875f, 1e-5f);
}

TEST_F(TBUIPSliderTest, MinimumSizeFollowsTheKnobAndTheAttributes)
{
    TBUIPScene scene(100, 100);
    TBUIPSlider* vertical = Slider(scene, TBRect(0, 0, 20, 120), {{u"Orientation", u"Vertical"}});
    // With the knob pictures gone, the minimum size has to come from the built-in 16 by 48 rather
    // than from the default look.
    Bare(vertical, u"slider-vertical");
    EXPECT_EQ(vertical->GetMinSize(), TBVector2(16.0f, 48.0f));
    // "Horizontal" is not read: the slider stays vertical.
    ASSERT_EQ(
        vertical->Init(TBUIPElement(u"TBUIPSlider", {{u"Orientation", u"Horizontal"}, {u"MinSize", u"80"}})),
        0u);
    // Init is called again on the same slider, and what the new element does not change stays as
    // it was. The checks that follow build on this: the length of 80 set here is still expected
    // after the next Init.
    EXPECT_TRUE(vertical->IsVertical());
    EXPECT_EQ(vertical->GetMinSize(), TBVector2(16.0f, 80.0f));
    // An empty attribute is skipped.
    ASSERT_EQ(vertical->Init(TBUIPElement(u"TBUIPSlider", {{u"MinSize", u""}, {u"Range.Max", u""}})), 0u);
    EXPECT_EQ(vertical->GetMinSize().y, 80.0f);
    EXPECT_EQ(vertical->GetRangeMax(), 1.0f);
    // A knob picture gives the thickness: its width when vertical, its height when horizontal.
    std::string const knob = WritePng("knob.png", 9, 13, std::vector<u32>(9 * 13, kRed));
    (void)vertical->SetStyleValue(u"slider-vertical-normal", u"image", Text(knob));
    // The picture is 9 wide and 13 high, so the two orientations give different numbers and a
    // mix-up of width and height would show. The length stays with MinSize.
    EXPECT_EQ(vertical->GetMinSize(), TBVector2(9.0f, 80.0f));
    TBUIPSlider* horizontal = Slider(scene, TBRect(0, 0, 100, 20));
    (void)horizontal->SetStyleValue(u"slider-horizontal-normal", u"image", Text(knob));
    EXPECT_EQ(horizontal->GetMinSize(), TBVector2(48.0f, 13.0f));
    // A bad control attribute fails first.
    EXPECT_EQ(horizontal->Init(TBUIPElement(u"TBUIPSlider", {{u"Background", u"nope"}, {u"MinSize", u"99"}})),
              1u);
    // The length is still 48 and not 99: after the bad Background the slider's own attributes are
    // not applied.
    EXPECT_EQ(horizontal->GetMinSize().x, 48.0f);
    // Drops what the expected failure may have recorded, so that it cannot reach a later check for
    // an empty error list.
    TBError::GetCurrent().GetErrors().RemoveAll();
}

TEST_F(TBUIPSliderTest, WithoutTrackPicturesTheTrackIsDrawnFromLinesWithFourInnerTicks)
{
    TBUIPScene scene(120, 40);
    TBUIPSlider* slider = Slider(scene, TBRect(0, 0, 120, 40));
    Bare(slider, u"slider-horizontal");
    slider->SetTextColor(TBUIColor(kBlue));
    slider->SetBackgroundColor(TBUIColor(kWhite));
    scene.Render();
    // half 20, travel 80: the track along y 20 from 20 to 100, end ticks at 20 and 100 above it.
    u32 const background = scene.Pixel(5, 35);
    // The track and the end ticks have the plain text colour; only the inner ticks are mixed with
    // the background. The check at y 30 shows that no tick reaches below the track.
    EXPECT_EQ(scene.Pixel(60, 20), kBlue);
    EXPECT_EQ(scene.Pixel(20, 5), kBlue);
    EXPECT_EQ(scene.Pixel(100, 5), kBlue);
    EXPECT_EQ(scene.Pixel(60, 30), background);
    // Inner ticks at 36, 52, 68, 84, from 0.1 h down to half - 3, in the mixed colour.
    u32 const mixed = TBUIColor(kBlue).Interpolate(TBUIColor(kWhite), 0.25f).GetValue();
    int ticks = 0;
    // Scans strictly between the end ticks at 20 and 100. The count catches surplus ticks, which
    // the check of the four positions below would miss.
    for (int x = 21; x < 100; x++)
        ticks += TBUIPNear(scene.Pixel(x, 10), mixed) ? 1 : 0;
    EXPECT_EQ(ticks, 4);
    // The travel of 80 is cut into five parts of 16, so the first inner tick is at 20 + 16 = 36.
    // Here 0.1 h is 4 and half - 3 is 17: y 10 lies on a tick and y 2 above it.
    for (int x : {36, 52, 68, 84})
    {
        EXPECT_TRUE(TBUIPNear(scene.Pixel(x, 10), mixed)) << x;
        EXPECT_EQ(scene.Pixel(x, 2), background) << "above 0.1 h, " << x;
    }
}

TEST_F(TBUIPSliderTest, TheKnobAndTheStretchedTrackPartsMeetAtTheValue)
{
    TBUIPScene scene(120, 20);
    TBUIPSlider* slider = Slider(scene, TBRect(0, 0, 120, 20));
    // Track parts 6 x 4: a fixed 1-pixel end of another colour and a stretching middle.
    auto part = [&](char const* name, u32 edge, u32 middle)
    {
        // The outer columns differ in colour from the middle, so the pixel checks can tell where a
        // stretched part begins and ends.
        std::vector<u32> argb;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 6; x++)
                argb.push_back(x == 0 || x == 5 ? edge : middle);
        return Text(WritePng(name, 6, 4, argb));
    };
    // Both states get the same track, because the last part of the test hovers the slider. The
    // knob picture is emptied so that it cannot cover the place where the two parts meet.
    for (char16_t const* state : {u"-normal", u"-over"})
    {
        (void)slider->SetStyleValue(TBString(u"slider-horizontal-start") + state, u"image",
                                    part("start.png", kYellow, kRed));
        (void)slider->SetStyleValue(TBString(u"slider-horizontal-end") + state, u"image",
                                    part("end.png", kYellow, kGreen));
        (void)slider->SetStyleValue(TBString(u"slider-horizontal") + state, u"image", TBString());
    }
    // The stretch lists are set once, under the selector without a state. The columns 1, 4 and 1
    // add up to the picture's width of 6, and only the middle one takes up extra length.
    for (char16_t const* s : {u"slider-horizontal-start", u"slider-horizontal-end"})
    {
        (void)slider->SetStyleValue(s, u"stretch-cols", u"1/0,4/1,1/0");
        (void)slider->SetStyleValue(s, u"stretch-rows", u"4/1");
    }
    slider->SetValue(0.25f);
    scene.Render();
    // half 10, travel 100: knob at 35. Start over 10 .. 35, end over 35 .. 110, rows 8 .. 12.
    EXPECT_EQ(scene.Pixel(10, 10), kYellow);
    EXPECT_EQ(scene.Pixel(20, 10), kRed);
    // Column 34 is the last of the start part and 35 the first of the end part. Both must show
    // their fixed edge, so the parts neither overlap nor leave a gap.
    EXPECT_EQ(scene.Pixel(34, 10), kYellow);
    EXPECT_EQ(scene.Pixel(35, 10), kYellow);
    EXPECT_EQ(scene.Pixel(60, 8), kGreen);
    EXPECT_EQ(scene.Pixel(60, 11), kGreen);
    // The part keeps its own height of 4, centred in 20 rows, so rows 7 and 12 are just outside
    // it.
    EXPECT_NE(scene.Pixel(60, 7), kGreen);
    EXPECT_NE(scene.Pixel(60, 12), kGreen);
    EXPECT_EQ(scene.Pixel(109, 10), kYellow);
    EXPECT_NE(scene.Pixel(112, 10), kYellow);
    // The knob picture of the state, unscaled and centred on the value.
    std::string const knob = WritePng("k.png", 5, 15, std::vector<u32>(75, kBlue));
    (void)slider->SetStyleValue(u"slider-horizontal-normal", u"image", Text(knob));
    slider->SetValue(0.75f); // knob at 85: columns 82.5 .. 87.5, rows 2.5 .. 17.5
    scene.Render();
    EXPECT_EQ(scene.Pixel(85, 3), kBlue);
    EXPECT_EQ(scene.Pixel(85, 16), kBlue);
    EXPECT_NE(scene.Pixel(85, 1), kBlue);
    EXPECT_NE(scene.Pixel(80, 10), kBlue);
    EXPECT_NE(scene.Pixel(90, 10), kBlue);
    EXPECT_EQ(scene.Pixel(60, 10), kRed) << "the start part runs to the knob";
    // Hovered, the "-over" pictures.
    std::string const over = WritePng("o.png", 5, 15, std::vector<u32>(75, kWhite));
    (void)slider->SetStyleValue(u"slider-horizontal-over", u"image", Text(over));
    // The pointer is on the track, far from the knob at 85: hovering any such point of the slider
    // changes the knob's picture.
    scene.Mouse(TBPlat::EventKind::MouseMove, 40, 10);
    EXPECT_EQ(TBTestUTF8(slider->GetStateSuffix()), "-over");
    scene.Render();
    EXPECT_EQ(scene.Pixel(85, 10), kWhite);
    scene.Mouse(TBPlat::EventKind::MouseMove, 119, 19);
    scene.Mouse(TBPlat::EventKind::MouseMove, 200, 200);
}

TEST_F(TBUIPSliderTest, AVerticalSliderHasItsMinimumAtTheTopAndALineTrack)
{
    TBUIPScene scene(40, 120);
    TBUIPSlider* slider = Slider(scene, TBRect(0, 0, 40, 120), {{u"Orientation", u"Vertical"}});
    Bare(slider, u"slider-vertical");
    slider->SetTextColor(TBUIColor(kBlue));
    std::string const knob = WritePng("k.png", 15, 5, std::vector<u32>(75, kRed));
    (void)slider->SetStyleValue(u"slider-vertical-normal", u"image", Text(knob));
    // Track pictures are never used vertically.
    std::string const track = WritePng("t.png", 4, 4, std::vector<u32>(16, kGreen));
    (void)slider->SetStyleValue(u"slider-vertical-start-normal", u"image", Text(track));
    (void)slider->SetStyleValue(u"slider-vertical-end-normal", u"image", Text(track));
    slider->SetValue(0.0f);
    scene.Render();
    // Green occurs only in the two track pictures, so not one green pixel may appear although both
    // are set.
    EXPECT_EQ(TBUIPCountNear(scene.Pixels(), kGreen), 0);
    // half 20, travel 80: the track x 20 from y 20 to 100; the knob at y 20.
    EXPECT_EQ(scene.Pixel(20, 60), kBlue);
    EXPECT_EQ(scene.Pixel(5, 100), kBlue);
    // The knob is 5 high and centred at y 20, so it covers row 19, which the track starting at 20
    // does not reach. At the maximum, row 101 serves the same purpose below the track's end at
    // 100.
    EXPECT_EQ(scene.Pixel(20, 19), kRed);
    slider->SetValue(1.0f);
    scene.Render();
    EXPECT_EQ(scene.Pixel(20, 101), kRed);
    EXPECT_NE(scene.Pixel(20, 19), kRed);
}

TEST_F(TBUIPSliderTest, DegenerateSizesAndRangesPaintWithoutFault)
{
    // The cases cover no area at all, a single pixel, an empty range in both orientations, and a
    // minimum above the maximum.
    struct Case
    {
        TBRect rect;
        float min, max;
        bool vertical;
    } const cases[] = {
        {TBRect(0, 0, 0, 0), 0, 1, false},   {TBRect(0, 0, 1, 1), 0, 1, true},
        {TBRect(0, 0, 50, 20), 4, 4, false}, {TBRect(0, 0, 20, 50), 4, 4, true},
        {TBRect(0, 0, 10, 40), 1, 0, false},
    };
    TBUIPScene scene(60, 60);
    for (Case const& c : cases)
    {
        TBUIPSlider* slider = Slider(scene, c.rect);
        slider->SetRange(c.min, c.max);
        slider->SetVertical(c.vertical);
        scene.Render();
        float const v = slider->ValueAt(TBPoint2(3.0f, 3.0f));
        // Only a NaN differs from itself, so this catches a division of zero by zero when the
        // travel or the range is empty.
        EXPECT_TRUE(v == v);
        // Deleted before the next pass, so each render has one slider to paint. The render after
        // the loop runs when the last one is gone as well.
        delete slider;
    }
    scene.Render();
}

TEST_F(TBUIPSliderTest, LayoutsMakeThemAndTheDefaultLookHasItsPictures)
{
    TBUIPScene scene(100, 30);
    // Created by its type name instead of with new. The cast gives null if the name leads to
    // another type, and the assertion then ends the test before the pointer is used.
    TBUIPSlider* slider = dynamic_cast<TBUIPSlider*>(
        TBWUIWidget::Create(u"TBUIPSlider", u"made", R<TBWUIContainer>(scene.Root())));
    ASSERT_NE(slider, nullptr);
    for (char16_t const* selector :
         {u"slider-horizontal-normal", u"slider-horizontal-over", u"slider-horizontal-disabled",
          u"slider-horizontal-start-normal", u"slider-horizontal-start-over",
          u"slider-horizontal-start-disabled", u"slider-horizontal-end-normal", u"slider-horizontal-end-over",
          u"slider-horizontal-end-disabled", u"slider-vertical-normal", u"slider-vertical-over",
          u"slider-vertical-disabled"})
    {
        EXPECT_TRUE(!!slider->GetStyleImage(selector, u"image")) << TBTestUTF8(selector);
    }
    for (char16_t const* selector : {u"slider-horizontal-start", u"slider-horizontal-end"})
        for (char16_t const* key : {u"stretch-cols", u"stretch-rows"})
        {
            TBTList<TBUIPainter::Stretch> list;
            // The default stretch lists must parse and must not be empty.
            EXPECT_EQ(TBUIPainter::Stretch::FromString(slider->GetStyleValue(selector, key), list), 0u);
            EXPECT_GT(list.GetCount(), 0);
        }
    slider->SetRect(TBRect(0, 0, 100, 30));
    slider->SetValue(0.5f);
    scene.Render();
    // The value has to be above the minimum for this: at 0.5 the start part runs from 15 to 50,
    // while at 0 it would have no length.
    EXPECT_GT(TBUIPCountNear(scene.Pixels(), 0xFF4A6ED0u), 0) << "the filled track";
    // The thickness comes from the default knob picture, so replacing that picture with one of
    // another height changes this number.
    EXPECT_EQ(slider->GetMinSize().y, 17.0f);
    for (char16_t const* kind : {u"TBUIPSliderImage", u"TBUIPSpacer"})
    {
        TBWUIWidget* made = TBWUIWidget::Create(kind, u"made", R<TBWUIContainer>(scene.Root()));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(TBTestUTF8(made->GetType()->GetName()), TBTestUTF8(kind));
    }
    // This needs an empty error list at the start, which is why tests that provoke errors clear
    // them when they are done.
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

// ---- Slider image

TEST_F(TBUIPSliderTest, TheSliderImageMarkerOverThePicture)
{
    TBUIPScene scene(40, 10);
    TBUIPSliderImage* strip = new TBUIPSliderImage(u"i", R<TBWUIContainer>(scene.Root()));
    std::string const url = WritePng("strip.png", 40, 10, std::vector<u32>(400, kBlue));
    ASSERT_EQ(strip->Init(TBUIPElement(u"TBUIPSliderImage", {{u"image", Text(url).GetChars()}})), 0u);
    // Without a size of its own, the strip takes that of its picture.
    EXPECT_EQ(strip->GetMinSize(), TBVector2(40.0f, 10.0f));
    strip->SetRect(TBRect(0, 0, 40, 10));
    strip->SetPosition(0.25f);
    scene.Render();
    // Marker at 10: black at 10, half-transparent white over the picture at 9 and 11.
    u32 const halo =
        0xFF000000u | (((0xFFu + 0x20u) / 2) << 16) | (((0xFFu + 0x30u) / 2) << 8) | ((0xFFu + 0xD0u) / 2);
    // The first and the last row are compared, as the marker must span the full height. The halo
    // is the average of white and the picture's colour in each channel.
    for (int y : {0, 9})
        for (int x = 0; x < 40; x++)
        {
            u32 const expected = x == 10 ? 0xFF000000u : (x == 9 || x == 11 ? halo : kBlue);
            ASSERT_TRUE(TBUIPNear(scene.Pixel(x, y), expected))
                << x << "," << y << " " << std::hex << scene.Pixel(x, y);
        }
}

TEST_F(TBUIPSliderTest, TheSliderImageClampsOrCyclesItsDrag)
{
    struct Case
    {
        char const* name;
        bool cycling;
        float start;
        float dx;
        float position;
    } const cases[] = {
        {"clamped right", false, 0.5f, 300.0f, 1.0f},  {"clamped left", false, 0.5f, -300.0f, 0.0f},
        {"clamped inside", false, 0.25f, 50.0f, 0.5f}, {"cycling 1.5 widths", true, 0.25f, 300.0f, 0.75f},
        {"cycling back", true, 0.25f, -100.0f, 0.75f}, {"cycling 3.25 back", true, 0.5f, -650.0f, 0.25f},
    };
    // Traced on a width of 200: 50 pixels are 0.25, so 0.25 becomes 0.5. When cycling only the
    // fraction is kept: 0.25 + 1.5 = 1.75 gives 0.75, and 0.5 - 3.25 = -2.75 gives 0.25, counted
    // up from -3.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBUIPScene scene(200, 20);
        TBUIPSliderImage* strip = new TBUIPSliderImage(u"i", R<TBWUIContainer>(scene.Root()));
        // "yes" must leave cycling off, so the clamped cases also test how the attribute is read.
        ASSERT_EQ(
            strip->Init(TBUIPElement(u"TBUIPSliderImage", {{u"cycling", c.cycling ? u"true" : u"yes"}})), 0u);
        EXPECT_EQ(strip->IsCycling(), c.cycling);
        strip->SetRect(TBRect(0, 0, 200, 20));
        strip->SetPosition(c.start);
        TBUIPTestEvents drags;
        drags.Listen(strip, TBUIPWidget::EventDrag());
        strip->OnDragStart(TBPoint2(100, 10));
        // The distances are totals from the start of the drag. If they were added up, "clamped
        // inside" would end at 0.25 + 0.125 + 0.25 = 0.625 instead of 0.5.
        strip->OnDrag(TBPoint2(100, 10), TBVector2(c.dx * 0.5f, 0));
        strip->OnDrag(TBPoint2(100, 10), TBVector2(c.dx, 3));
        EXPECT_NEAR(strip->GetPosition(), c.position, 1e-5f);
        TBUIPScene::Settle();
        EXPECT_EQ(drags.Count("Drag"), 1) << "posted, one queued at a time";
    }
}

TEST_F(TBUIPSliderTest, ACyclingSliderImageScrollsThePictureUnderAFixedMarker)
{
    TBUIPScene scene(40, 4);
    TBUIPSliderImage* strip = new TBUIPSliderImage(u"i", R<TBWUIContainer>(scene.Root()));
    // Left half red, right half green.
    std::vector<u32> argb;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 40; x++)
            argb.push_back(x < 20 ? kRed : kGreen);
    std::string const url = WritePng("halves.png", 40, 4, argb);
    ASSERT_EQ(strip->Init(TBUIPElement(u"TBUIPSliderImage",
                                       {{u"cycling", u"true"}, {u"image", Text(url).GetChars()}})),
              0u);
    strip->SetRect(TBRect(0, 0, 40, 4));
    strip->SetPosition(0.25f);
    scene.Render();
    // x = floor(0.75 * 40) = 30: copies at -10 .. 30 and 30 .. 70; the marker at 20.
    EXPECT_EQ(scene.Pixel(0, 1), kRed);
    // Pixel 9 shows picture column 19, the last red one, and pixel 10 shows column 20. Pixel 29 is
    // the last column of the first copy, and at 30 the next copy begins with red again.
    EXPECT_EQ(scene.Pixel(9, 1), kRed);
    EXPECT_EQ(scene.Pixel(10, 1), kGreen);
    EXPECT_EQ(scene.Pixel(29, 1), kGreen);
    EXPECT_EQ(scene.Pixel(30, 1), kRed);
    EXPECT_EQ(scene.Pixel(20, 1), 0xFF000000u);
}

TEST_F(TBUIPSliderTest, ASliderImageWhosePictureFailsStillInitialises)
{
    TBUIPScene scene(40, 10);
    TBUIPSliderImage* strip = new TBUIPSliderImage(u"i", R<TBWUIContainer>(scene.Root()));
    std::string const url = WritePng("strip.png", 12, 7, std::vector<u32>(84, kBlue));
    // A good picture of 12 by 7 goes in first, so that the size tells whether it survives the
    // failed load.
    ASSERT_EQ(strip->Init(TBUIPElement(u"TBUIPSliderImage", {{u"image", Text(url).GetChars()}})), 0u);
    std::string const bad = m_folder.File("bad.png");
    std::ofstream(bad, std::ios::binary) << "not a picture";
    // A location that does not open leaves the picture; one that does not decode fails nothing.
    std::string const missing = std::string("file://") + m_folder.File("missing.png");
    EXPECT_EQ(strip->Init(TBUIPElement(u"TBUIPSliderImage", {{u"image", Text(missing).GetChars()}})), 0u);
    EXPECT_EQ(strip->GetMinSize(), TBVector2(12.0f, 7.0f));
    EXPECT_EQ(strip->Init(TBUIPElement(u"TBUIPSliderImage", {{u"image", Text("file://" + bad).GetChars()}})),
              0u);
    TBError::GetCurrent().GetErrors().RemoveAll();
    // The control's own attributes are not read.
    EXPECT_EQ(strip->Init(TBUIPElement(u"TBUIPSliderImage", {{u"Background", u"nope"}})), 0u);
    // An empty rectangle gives the painting code no width to work with, and it still has to get
    // through.
    TBUIPPlace(scene, strip, TBRect(0, 0, 0, 0));
    scene.Render();
}

// ---- Spacer

TEST_F(TBUIPSliderTest, TheSpacerHoldsItsSizeAndNoPointHitsIt)
{
    TBUIPScene scene(60, 60);
    TBUIPTestBlock* below = new TBUIPTestBlock(u"below", R<TBWUIContainer>(scene.Root()));
    below->color = TBUIColor(kGreen);
    // The block fills the whole root, so both the pixel and the click at 30, 30 show what lies
    // behind the spacer.
    TBUIPPlace(scene, below, TBRect(0, 0, 60, 60));
    TBUIPSpacer* spacer = new TBUIPSpacer(u"sp", R<TBWUIContainer>(scene.Root()));
    EXPECT_EQ(spacer->GetMinSize(), TBVector2(6.0f, 6.0f));
    ASSERT_EQ(spacer->Init(TBUIPElement(u"TBUIPSpacer", {{u"Width", u"25"}})), 0u);
    EXPECT_EQ(spacer->GetMinSize(), TBVector2(25.0f, 6.0f));
    ASSERT_EQ(spacer->Init(TBUIPElement(u"TBUIPSpacer", {{u"Height", u"3.5"}, {u"Background", u"x"}})), 0u);
    // The width of 25 from the previous Init remains, the height keeps its fraction, and the
    // Background value is ignored.
    EXPECT_EQ(spacer->GetMinSize(), TBVector2(25.0f, 3.5f));
    TBUIPPlace(scene, spacer, TBRect(10, 10, 50, 50));
    for (TBPoint2 p : {TBPoint2(0, 0), TBPoint2(20, 20), TBPoint2(40, 40)})
        EXPECT_FALSE(spacer->HitTest(p));
    scene.Render();
    // It draws nothing: the block below shows through, and takes the click.
    EXPECT_EQ(scene.Pixel(30, 30), kGreen);
    // The journal is reached through the class and not through one block, so older entries are
    // removed before the click is looked for.
    TBUIPTestBlock::Journal().clear();
    TBTimer::SetClock(TBTimer::GetClock() + 2000);
    scene.Click(30, 30);
    bool clicked = false;
    // Searches for the block's name within the lines, so the test does not depend on how the rest
    // of a line is written.
    for (std::string const& line : TBUIPTestBlock::Journal())
        clicked = clicked || line.find("below") != std::string::npos;
    EXPECT_TRUE(clicked);
}
