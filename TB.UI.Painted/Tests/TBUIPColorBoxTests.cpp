// The colour box: its layout attributes, the fill and border it paints (the style's colour
// first), and the events it fires, also while disabled.
#include "TBUIPColorBox.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// Builds colour boxes from lists of layout attributes, paints them in small scenes and compares
// single pixels, getters and event logs with tables of expected values. The fixture's Make creates
// the box under the scene's root and checks the result of Init, so a test only has to style it,
// render and probe. Pixels are read after a render, or after Settle and Capture when the box
// itself asked for the paint. The listener turns events into letters in one string, and a
// byte-wise comparison with tolerance serves the ends of gradients.
struct TBUIPColorBoxEvents : public TBObject
{
    TB_CLASS(TBUIPColorBoxEvents, TBObject)
public:
    // Has to run before the input is sent, since the log holds only what arrives afterwards. Drag
    // start and drag end are not connected, so a whole drag adds one letter for the press, one for
    // the drag and one for the release.
    void Connect(TBUIPColorBox* box)
    {
        box->Connect(R<TBObject>(this), TBUIPWidget::EventPressed(), &TBUIPColorBoxEvents::OnPressed,
                     R<TBObject>());
        box->Connect(R<TBObject>(this), TBUIPWidget::EventReleased(), &TBUIPColorBoxEvents::OnReleased,
                     R<TBObject>());
        box->Connect(R<TBObject>(this), TBUIPWidget::EventDoubleClick(), &TBUIPColorBoxEvents::OnDouble,
                     R<TBObject>());
        box->Connect(R<TBObject>(this), TBUIPWidget::EventDrag(), &TBUIPColorBoxEvents::OnDrag,
                     R<TBObject>());
    }
    void OnPressed(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "P"; }
    void OnReleased(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "R"; }
    void OnDouble(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "D"; }
    void OnDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "d"; }
    // Letters in order of arrival, so a single string comparison checks the number of events and
    // their order together.
    std::string log;
};

// True when each of the four bytes, alpha included, differs by at most 8. For 0xFFE01010, a red
// byte of 0xD9 passes (difference 7) and 0xD7 fails (difference 9).
bool TBUIPColorBoxClose(u32 a, u32 b)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Both bytes are masked out before subtracting, so no borrow runs between channels: 0x1000
        // and 0x0FFF are neighbours as numbers, but their low bytes differ by 255 and count as
        // different colours.
        int const d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 8 || d < -8)
            return false;
    }
    return true;
}

class TBUIPColorBoxTest : public TBUIPSceneTest
{
protected:
    // Pass the expected error result when the attributes are meant to fail; the box is returned in
    // that case too, so its state after a failed Init can be examined. Callers don't delete it and
    // use it only while the scene is in scope.
    TBUIPColorBox* Make(TBUIPScene& scene,
                        std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes,
                        u32 expected = 0)
    {
        TBUIPColorBox* box = new TBUIPColorBox(u"box", R<TBWUIContainer>(scene.Root()));
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // doesn't compile in a function that returns a pointer.
        EXPECT_EQ(box->Init(TBUIPElement(u"TBUIPColorBox", attributes)), expected);
        return box;
    }
};
} // namespace

// Every case lists the whole state after Init, so a row also checks the defaults of whatever its
// attributes leave out.
TEST_F(TBUIPColorBoxTest, InitReadsTheAttributesAndStopsAtABadColour)
{
    struct Case
    {
        char const* what;
        std::vector<std::pair<char16_t const*, char16_t const*>> attributes;
        u32 result;
        // With no colour attributes these stay white and opaque black, and a flat "Color" sets
        // both. Once a "shading" attribute is present, a missing colour reads as 0 instead, as in
        // the case with no end.
        u32 start, end;
        // 0 for a flat box, 1 for horizontal, 2 for vertical. An unknown word gives 0, and so does
        // a gradient whose colour can't be read, even though its word was valid.
        i32 shading;
        float width; // "Width", read after the colours
        i32 border;
        // Read after the border colour: in the last case "Pickable" is true, yet the bad
        // "Border-Color" ends Init first and the flag stays false.
        bool pickable;
        bool clickable;
    };
    Case const cases[] = {
        {"nothing", {}, 0, kWhite, 0xFF000000u, 0, 0.0f, 0, false, true},
        {"a flat colour",
         {{u"Color", u"ffe01010"}, {u"Width", u"40"}},
         0,
         kRed,
         kRed,
         0,
         40.0f,
         0,
         false,
         true},
        {"a bad colour",
         {{u"Color", u"zz"}, {u"Width", u"40"}},
         1,
         kWhite,
         0xFF000000u,
         0,
         0.0f,
         0,
         false,
         true},
        {"horizontal",
         {{u"shading", u"horizontal"}, {u"color-start", u"ff10c020"}, {u"color-end", u"ff2030d0"}},
         0,
         kGreen,
         kBlue,
         1,
         0.0f,
         0,
         false,
         true},
        {"vertical, no end",
         {{u"shading", u"vertical"}, {u"color-start", u"ff10c020"}},
         0,
         kGreen,
         0u,
         2,
         0.0f,
         0,
         false,
         true},
        {"another shading word", {{u"shading", u"radial"}}, 0, 0u, 0u, 0, 0.0f, 0, false, true},
        {"a bad gradient colour",
         {{u"shading", u"vertical"}, {u"color-start", u"nothex"}, {u"Width", u"5"}},
         1,
         kWhite,
         0xFF000000u,
         0,
         0.0f,
         0,
         false,
         true},
        {"border, pickable, not clickable",
         {{u"Border", u"3"},
          {u"Border-Color", u"ffe0d030"},
          {u"Pickable", u"true"},
          {u"Clickable", u"false"}},
         0,
         kWhite,
         0xFF000000u,
         0,
         0.0f,
         3,
         true,
         false},
        {"a bad border colour",
         {{u"Border-Color", u"#12"}, {u"Pickable", u"true"}},
         1,
         kWhite,
         0xFF000000u,
         0,
         0.0f,
         0,
         false,
         true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The error list outlives a single case. Without clearing it, the record left by "a bad
        // colour" would make the next, valid case fail the last check of the loop.
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBUIPScene scene(40, 20);
        TBUIPColorBox* box = Make(scene, c.attributes, c.result);
        EXPECT_EQ(box->GetColorStart().GetValue(), c.start);
        EXPECT_EQ(box->GetColorEnd().GetValue(), c.end);
        EXPECT_EQ(box->GetShading(), c.shading);
        EXPECT_EQ(box->GetMinSize().x, c.width);
        EXPECT_EQ(box->GetBorderWidth(), c.border);
        EXPECT_EQ(box->IsPickable(), c.pickable);
        EXPECT_EQ(box->IsClickable(), c.clickable);
        // Ties the two ways of reporting together: a record exists exactly when Init returned an
        // error.
        EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount() > 0, c.result != 0);
    }
}

TEST_F(TBUIPColorBoxTest, TheFillCoversTheBorderAndTheStyleColourWins)
{
    struct Case
    {
        char const* what;
        std::vector<std::pair<char16_t const*, char16_t const*>> attributes;
        char16_t const* styleColor; // "color" of the style class, or null
        // 0 means the centre isn't checked, as for the gradient, where only the two ends have a
        // known colour.
        u32 centre;
        u32 edge;  // the middle of the left column
        u32 right; // the middle of the right column
    };
    Case const cases[] = {
        {"flat and opaque",
         {{u"Color", u"ffe01010"}, {u"Border", u"1"}, {u"Border-Color", u"ff2030d0"}},
         nullptr,
         kRed,
         kRed,
         kRed},
        {"transparent fill, border shows",
         {{u"Color", u"00e01010"}, {u"Border", u"1"}, {u"Border-Color", u"ff2030d0"}},
         nullptr,
         kWhite,
         kBlue,
         kBlue},
        {"transparent, no border", {{u"Color", u"00e01010"}}, nullptr, kWhite, kWhite, kWhite},
        {"horizontal gradient",
         {{u"shading", u"horizontal"}, {u"color-start", u"ffe01010"}, {u"color-end", u"ff2030d0"}},
         nullptr,
         0u,
         kRed,
         kBlue},
        {"the style's colour over a gradient",
         {{u"shading", u"vertical"}, {u"color-start", u"ffe01010"}, {u"color-end", u"ff2030d0"}},
         u"ff10c020",
         kGreen,
         kGreen,
         kGreen},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBUIPScene scene(40, 20);
        TBUIPColorBox* box = Make(scene, c.attributes);
        // The style value is set after Init and before the render, so the layout's colours are
        // already in place when the style has to win over them.
        if (c.styleColor)
            (void)box->SetStyleValue(box->GetStyleClass(), u"color", c.styleColor);
        scene.Render();
        if (c.centre != 0u)
        {
            // Compared exactly, since the cases that reach this line have one flat colour at the
            // centre, or the white background showing through a clear fill.
            EXPECT_EQ(scene.Pixel(20, 10), c.centre) << std::hex << scene.Pixel(20, 10);
        }
        // A gradient ends a step short of its colours.
        EXPECT_TRUE(TBUIPColorBoxClose(scene.Pixel(0, 10), c.edge)) << std::hex << scene.Pixel(0, 10);
        EXPECT_TRUE(TBUIPColorBoxClose(scene.Pixel(39, 10), c.right)) << std::hex << scene.Pixel(39, 10);
    }
}

// A border of n pixels lies whole on the box's n outermost rows and columns, on every side,
// under a clear fill; an opaque fill, drawn after it, covers it.
TEST_F(TBUIPColorBoxTest, TheBorderIsAsWideAsItsWidthInsideTheBox)
{
    // Widths must stay below 10 here: the scene is 20 rows high, and with 10 the top and bottom
    // borders would meet and leave no inner row to probe.
    for (char16_t const* width : {u"1", u"2", u"5"})
        for (char16_t const* fill : {u"ffe01010", u"00e01010"})
        {
            SCOPED_TRACE(TBTestUTF8(TBString(width)) + " on " + TBTestUTF8(TBString(fill)));
            TBUIPScene scene(40, 20);
            Make(scene, {{u"Color", fill}, {u"Border", width}, {u"Border-Color", u"ff2030d0"}});
            scene.Render();
            int const n = TBString(width).ToInt();
            // The first hex digit is the high half of the alpha byte, which is enough to tell
            // "ffe01010" from "00e01010". A new fill in the list has to start with f when opaque
            // and with another digit when clear.
            bool const opaque = fill[0] == u'f';
            u32 const inside = opaque ? kRed : kWhite;
            u32 const edge = opaque ? kRed : kBlue;
            // Walks inwards from all four sides at once. With a width of 5 it probes columns 0 to
            // 4 and 39 to 35, and rows 0 to 4 and 19 to 15.
            for (int i = 0; i < n; i++)
            {
                EXPECT_EQ(edge, scene.Pixel(i, 10)) << "left " << i;
                EXPECT_EQ(edge, scene.Pixel(39 - i, 10)) << "right " << i;
                EXPECT_EQ(edge, scene.Pixel(20, i)) << "top " << i;
                EXPECT_EQ(edge, scene.Pixel(20, 19 - i)) << "bottom " << i;
            }
            // The first pixels past the border, which catch one drawn too wide: for a width of 5
            // these are columns 5 and 34, and rows 5 and 14.
            EXPECT_EQ(inside, scene.Pixel(n, 10));
            EXPECT_EQ(inside, scene.Pixel(39 - n, 10));
            EXPECT_EQ(inside, scene.Pixel(20, n));
            EXPECT_EQ(inside, scene.Pixel(20, 19 - n));
        }
}

// A new end colour repaints the gradient running to it at once; the colour it has already asks
// for no paint. A gradient from a clear start shows only once its end has a colour.
TEST_F(TBUIPColorBoxTest, SetColorEndRepaintsTheGradientToTheNewEnd)
{
    struct Case
    {
        char const* what;
        char16_t const* shading;
        char16_t const* start;
        char16_t const* end;
        u32 newEnd;
        int startX, startY, endX, endY; // the pixels nearest the two ends (a step short of them)
        u32 startBefore, endBefore;
        u32 startAfter;
        bool opaque; // the middle then holds half of each end
    };
    Case const cases[] = {
        {"horizontal", u"horizontal", u"ffe01010", u"ffe01010", kBlue, 0, 40, 79, 40, kRed, kRed, kRed, true},
        {"vertical", u"vertical", u"ffe01010", u"ffe01010", kBlue, 40, 0, 40, 79, kRed, kRed, kRed, true},
        {"from clear to clear, then to a colour", u"horizontal", u"00e01010", u"00000000", kGreen, 0, 40, 79,
         40, kWhite, kWhite, kWhite, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBUIPScene scene(80, 80);
        TBUIPColorBox* box =
            Make(scene, {{u"shading", c.shading}, {u"color-start", c.start}, {u"color-end", c.end}});
        scene.Render();
        EXPECT_TRUE(TBUIPColorBoxClose(scene.Pixel(c.startX, c.startY), c.startBefore));
        EXPECT_TRUE(TBUIPColorBoxClose(scene.Pixel(c.endX, c.endY), c.endBefore));
        // Taken after the first render, so that the paint caused by the new end colour can be
        // counted on its own.
        u32 const presents = scene.Root()->GetPresentCount();
        TBUIColor const start = box->GetColorStart();

        // Has to come before the real change, while nothing is queued; afterwards a pending paint
        // would hide whether setting the same colour had asked for one.
        box->SetColorEnd(box->GetColorEnd());
        EXPECT_FALSE(TBEventSource::HasPosted());
        box->SetColorEnd(TBUIColor(c.newEnd));
        EXPECT_EQ(box->GetColorEnd().GetValue(), c.newEnd);
        EXPECT_TRUE(box->GetColorStart() == start);
        EXPECT_TRUE(TBEventSource::HasPosted());
        // Runs what the setter posted. The count must then be exactly one higher, so the change
        // neither goes unpainted nor paints twice. Render isn't called here, as it would paint
        // without the setter's request.
        TBUIPScene::Settle();
        EXPECT_EQ(scene.Root()->GetPresentCount(), presents + 1);
        scene.Capture();
        u32 const first = scene.Pixel(c.startX, c.startY);
        u32 const last = scene.Pixel(c.endX, c.endY);
        EXPECT_TRUE(TBUIPColorBoxClose(first, c.startAfter)) << std::hex << first;
        EXPECT_TRUE(TBUIPColorBoxClose(last, c.newEnd)) << std::hex << last;
        // A clear start lets the white background into the middle, so the bounds below, worked out
        // from the two end colours alone, wouldn't hold.
        if (!c.opaque)
            continue;
        u32 const middle = scene.Pixel((c.startX + c.endX) / 2, (c.startY + c.endY) / 2);
        // Stops before shift 24 and so leaves out the alpha byte.
        for (int shift = 0; shift < 24; shift += 8)
        {
            int const channel = int((middle >> shift) & 0xFF);
            int const a = int((c.startAfter >> shift) & 0xFF);
            int const b = int((c.newEnd >> shift) & 0xFF);
            // Each channel must lie in the middle half between its two ends. From red to blue the
            // red byte runs from 224 to 32, a quarter of that span is 48, and the middle may hold
            // 80 to 176. A gradient that jumps from one end to the other fails.
            EXPECT_GE(channel, std::min(a, b) + (std::max(a, b) - std::min(a, b)) / 4) << std::hex << middle;
            EXPECT_LE(channel, std::max(a, b) - (std::max(a, b) - std::min(a, b)) / 4) << std::hex << middle;
        }
    }
}

TEST_F(TBUIPColorBoxTest, TheStyleBorderReplacesTheLayouts)
{
    TBUIPScene scene(40, 20);
    TBUIPColorBox* box =
        Make(scene, {{u"Color", u"00000000"}, {u"Border", u"1"}, {u"Border-Color", u"ff2030d0"}});
    (void)box->SetStyleValue(box->GetStyleClass(), u"border", u"2");
    (void)box->SetStyleValue(box->GetStyleClass(), u"border-color", u"ffe0d030");
    scene.Render();
    EXPECT_TRUE(TBUIPNear(scene.Pixel(0, 10), kYellow)) << std::hex << scene.Pixel(0, 10);
    // Counted over the whole picture, so the layout's blue border may not remain anywhere, not
    // even under or beside the yellow one.
    EXPECT_EQ(TBUIPCountNear(scene.Pixels(), kBlue), 0);
    EXPECT_EQ(scene.Pixel(20, 10), kWhite);
}

TEST_F(TBUIPColorBoxTest, PickableBoxesFireTheirEventsAlsoWhenDisabled)
{
    struct Case
    {
        bool pickable;
        bool enabled;
        // The click gives "PR", then the press "P", the moves together a single "d", and the
        // button going up the last "R".
        char const* log;
    };
    // A press, a release, and a drag of two moves after its start.
    Case const cases[] = {{true, true, "PRPdR"}, {true, false, "PRPdR"}, {false, true, ""}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.pickable ? "pickable" : "not pickable") + (c.enabled ? "" : ", disabled"));
        TBUIPScene scene(80, 40);
        TBUIPColorBox* box = Make(scene, {{u"Pickable", c.pickable ? u"true" : u"false"}});
        box->SetEnabled(c.enabled);
        TBUIPColorBoxEvents events;
        events.Connect(box);
        scene.Render();
        scene.Click(10, 10);
        scene.Mouse(TBPlat::EventKind::MouseDown, 10, 10);
        scene.Mouse(TBPlat::EventKind::MouseDrag, 10, 10);
        scene.Mouse(TBPlat::EventKind::MouseDrag, 30, 20);
        if (c.pickable)
        {
            // Read in the middle of the drag: the pointer has already moved to (30, 20), but the
            // point still holds the position of the press.
            EXPECT_EQ(box->GetLastClickPoint(), TBPoint2(10, 10)) << "the drag's start";
        }
        scene.Mouse(TBPlat::EventKind::MouseDrag, 40, 25);
        scene.Mouse(TBPlat::EventKind::MouseUp, 40, 25);
        EXPECT_EQ(events.log, c.log);
        if (c.pickable)
        {
            // The start (10, 10) plus the offset (30, 15) of the last move.
            EXPECT_EQ(box->GetLastClickPoint(), TBPoint2(40, 25)) << "start plus offset";
        }
        // Called directly instead of through the mouse, and it logs "D" even for the box that
        // isn't pickable. Being pickable therefore decides which mouse input reaches the box, not
        // whether this method fires.
        box->OnDoubleClick(TBPoint2(5, 5));
        EXPECT_EQ(events.log, std::string(c.log) + "D");
    }
}
