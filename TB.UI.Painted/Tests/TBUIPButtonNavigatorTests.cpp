// The navigator and flat buttons: their shared pictures, the looks by state, the size, and the
// Click, Enter and Leave events that arrive through the posted queue.
#include "TBUIPButtonNavigator.h"
#include "TBUIImage.h"
#include "TBUIPFlatButton.h"
#include "TBUIPTestScene.h"
#include "TBUIStyle.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Writes one letter per event received, so a single string shows which events came, how often and
// in what order. It is a TBObject because Connect takes the receiver as one.
struct Journal : public TBObject
{
    TB_CLASS(Journal, TBObject)
public:
    // Takes the common widget type, so it serves the navigator and the flat button alike. The same
    // journal stays connected for the rest of a test.
    void Connect(TBUIPWidget* widget)
    {
        widget->Connect(R<TBObject>(this), TBUIPWidget::EventClick(), &Journal::OnClick, R<TBObject>());
        widget->Connect(R<TBObject>(this), TBUIPButtonNavigator::EventEnter(), &Journal::OnEnter,
                        R<TBObject>());
        widget->Connect(R<TBObject>(this), TBUIPButtonNavigator::EventLeave(), &Journal::OnLeave,
                        R<TBObject>());
    }
    void OnClick(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "C"; }
    void OnEnter(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "E"; }
    void OnLeave(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { log += "L"; }
    std::string log;
};

// The picture's pixel at the middle of its left column but two.
u32 PicturePixel(R<TBUIImage> const& image)
{
    TBUIImageData const& data = image->GetData();
    // Row height / 2, column 2. For a 32 x 24 picture the index is 12 * 32 + 2 = 386.
    return data.GetPixels()[size_t(data.GetHeight() / 2) * size_t(data.GetWidth()) + 2].GetValue();
}

class TBUIPButtonNavigatorTest : public TBUIPSceneTest
{
};
} // namespace

TEST_F(TBUIPButtonNavigatorTest, ThePicturesLoadAndTheSizeHoldsTheTitle)
{
    TBUIPScene scene(120, 30);
    TBUIPButtonNavigator* button = new TBUIPButtonNavigator(u"nav", R<TBWUIContainer>(scene.Root()));
    // Asked of the class, not of the button: the pictures are shared. The assertion below stops
    // the test before a missing one is dereferenced.
    R<TBUIImage> const hover = TBUIPButtonNavigator::GetHoverImage();
    R<TBUIImage> const pressed = TBUIPButtonNavigator::GetPressedImage();
    ASSERT_TRUE(!!hover && !!pressed);
    EXPECT_EQ(hover->GetSize(), TBVector2(32, 24));
    EXPECT_EQ(pressed->GetSize(), TBVector2(32, 24));
    // An empty title: the hover picture's size.
    EXPECT_EQ(button->GetMinSize(), TBVector2(32, 24));
    button->SetTitle(u"Documents and folders");
    // Goes in as a generous 1000 x 1000 and comes back as the size of the text.
    TBVector2 text(1000.0f, 1000.0f);
    button->MeasureText(TBUIStyle::GetDefaultFont(2), u"Documents and folders", text);
    // The title gets 24 pixels more across and 8 more down, but the height never drops below the
    // picture's 24. A text of 100 x 14 gives 124 x 24, since 14 + 8 is only 22; one 20 high gives
    // 28.
    EXPECT_EQ(button->GetMinSize(), TBVector2(text.x + 24.0f, std::max(text.y + 8.0f, 24.0f)));

    TBUIPFlatButton* flat = new TBUIPFlatButton(u"more", R<TBWUIContainer>(scene.Root()));
    ASSERT_TRUE(!!TBUIPFlatButton::GetMoreImage());
    EXPECT_EQ(flat->GetMinSize(), TBVector2(12, 12));
    // The default look: opaque text, shadow and hover background colours.
    EXPECT_EQ(button->GetTextColor().GetAlpha(), 0xFFu);
    EXPECT_EQ(button->GetShadowColor().GetAlpha(), 0xFFu);
    EXPECT_EQ(flat->GetBackgroundColor().GetAlpha(), 0xFFu);
    button->SetTitle(u"Go");
    scene.Render();
    EXPECT_GT(TBUIPCountNear(scene.Pixels(), button->GetTextColor().GetValue()), 0) << "the title shows";
}

TEST_F(TBUIPButtonNavigatorTest, TheNavigatorsLookFollowsHoverPressAndSelection)
{
    struct Case
    {
        char const* what;
        bool enabled;
        bool selected;
        bool hover;
        bool press;
        int picture; // 0 none, 1 hover, 2 pressed
    };
    // Pressed and selected share a picture, and selection needs no pointer. Disabled wins over
    // both hover and selection: no picture is painted.
    Case const cases[] = {
        {"idle", true, false, false, false, 0},
        {"hovered", true, false, true, false, 1},
        {"pressed", true, false, true, true, 2},
        {"selected", true, true, false, false, 2},
        {"disabled, hovered", false, false, true, false, 0},
        {"disabled, selected", false, true, false, false, 0},
    };
    u32 const hoverColor = PicturePixel(TBUIPButtonNavigator::GetHoverImage());
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBUIPScene scene(64, 24);
        // Each case gets its own button, so no hover, press or selection carries over.
        TBUIPButtonNavigator* button = new TBUIPButtonNavigator(u"nav", R<TBWUIContainer>(scene.Root()));
        button->SetEnabled(c.enabled);
        button->SetSelected(c.selected);
        // The pointer moves in before the button goes down at the same point, as it would in real
        // use.
        if (c.hover)
            scene.Mouse(TBPlat::EventKind::MouseMove, 40, 12);
        if (c.press)
            scene.Mouse(TBPlat::EventKind::MouseDown, 40, 12);
        scene.Render();
        // The picture stretched to twice its width: its column 2 lands at 4.
        u32 const pixel = scene.Pixel(4, 12);
        u32 const pressedColor = PicturePixel(TBUIPButtonNavigator::GetPressedImage());
        // White is what the scene shows where the button paints no picture.
        u32 const expected = c.picture == 0 ? kWhite : c.picture == 1 ? hoverColor : pressedColor;
        EXPECT_TRUE(TBUIPNear(pixel, expected)) << std::hex << pixel << " " << expected;
        // Released only after the pixel has been read, since the pressed look has to be on screen
        // while rendering.
        if (c.press)
            scene.Mouse(TBPlat::EventKind::MouseUp, 40, 12);
    }
}

TEST_F(TBUIPButtonNavigatorTest, ClickEnterAndLeaveArriveThroughTheQueue)
{
    for (bool enabled : {true, false})
    {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        TBUIPScene scene(64, 24);
        TBUIPButtonNavigator* button = new TBUIPButtonNavigator(u"nav", R<TBWUIContainer>(scene.Root()));
        button->SetEnabled(enabled);
        Journal journal;
        journal.Connect(button);
        scene.Render();
        // The three handlers are called directly and only post. The journal stays empty until
        // Settle runs the queue, which must keep their order. A disabled button still posts Enter
        // and Leave but drops the Click, hence "EL".
        button->OnEnter();
        button->OnClick(TBPoint2(10, 10));
        button->OnLeave();
        EXPECT_EQ(journal.log, "") << "nothing at once";
        TBUIPScene::Settle();
        EXPECT_EQ(journal.log, enabled ? "ECL" : "EL");
        // Through the root: the pointer comes in, then a click.
        journal.log.clear();
        // The pointer stays over the button to the end, so no Leave is logged. The log is read
        // without a Settle call here, so these scene helpers must have delivered the posted events
        // by then.
        scene.Mouse(TBPlat::EventKind::MouseMove, 20, 12);
        scene.Click(20, 12);
        EXPECT_EQ(journal.log, enabled ? "EC" : "E");
    }
}

TEST_F(TBUIPButtonNavigatorTest, TheFlatButtonFillsWhileHoveredAndPostsClick)
{
    TBUIPScene scene(30, 30);
    TBUIPFlatButton* flat = new TBUIPFlatButton(u"more", R<TBWUIContainer>(scene.Root()));
    // A colour set by hand replaces the style's, so the hovered fill can be compared exactly.
    flat->SetBackgroundColor(TBUIColor(kYellow));
    Journal journal;
    journal.Connect(flat);
    scene.Render();
    EXPECT_EQ(scene.Pixel(2, 2), kWhite);
    // The mark centred: ink in the middle, none in the corners.
    int ink = 0;
    // The 12 x 12 button picture centred in 30 x 30 covers 9 to 20 both ways, and the scan stays
    // within that. A blue byte under 0x90 counts as ink, which white is not. This comes before the
    // hover, whose fill would change the background under the mark.
    for (int y = 9; y < 21; y++)
        for (int x = 10; x < 20; x++)
            ink += (scene.Pixel(x, y) & 0xFF) < 0x90 ? 1 : 0;
    EXPECT_GT(ink, 0);
    // (2, 2) lies far from the mark, so it turns yellow only if the whole button is filled.
    scene.Mouse(TBPlat::EventKind::MouseMove, 15, 15);
    scene.Render();
    EXPECT_EQ(scene.Pixel(2, 2), kYellow);

    flat->OnClick(TBPoint2(15, 15));
    EXPECT_EQ(journal.log, "");
    TBUIPScene::Settle();
    EXPECT_EQ(journal.log, "C");
    // The second click must add nothing: had it been posted, the log would read "CC" after Settle.
    flat->SetEnabled(false);
    flat->OnClick(TBPoint2(15, 15));
    TBUIPScene::Settle();
    EXPECT_EQ(journal.log, "C");
}
