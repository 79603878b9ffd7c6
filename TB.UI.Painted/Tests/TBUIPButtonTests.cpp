// The painted button: its pictures (nine slices or stretched), states and selectors, title and
// size, its clicks and Return key through the root, and the keyboard focus, Space and the pressed
// look of a focusable button.
#include "TBUIPButton.h"
#include "TBUIPIcon.h"
#include "TBUIPTestEvents.h"
#include "TBUIFontMeasurer.h"
#include "TBUIPTestScene.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestScreens.h"
#include "TBPlatformTest.h"
#include "TBWUIKeyboard.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
class TBUIPButtonTest : public TBUIPSceneTest
{
protected:
    // 12 x 12: 4 x 4 corners red (top-left), green (top-right), blue (bottom-left), yellow
    // (bottom-right); the edges between them white; the middle black.
    std::string FramePng()
    {
        std::vector<u32> argb;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 12; x++)
            {
                bool const left = x < 4, right = x >= 8, top = y < 4, bottom = y >= 8;
                u32 p = 0xFF000000u;
                if (top && left)
                    p = kRed;
                else if (top && right)
                    p = kGreen;
                else if (bottom && left)
                    p = kBlue;
                else if (bottom && right)
                    p = kYellow;
                else if (left || right || top || bottom)
                    p = kWhite;
                argb.push_back(p);
            }
        return WritePng("frame.png", 12, 12, argb);
    }

    // A button in the scene whose clicks the events count.
    static TBUIPButton* ClickCountedButton(TBUIPScene& scene, TBUIPTestEvents& events)
    {
        TBUIPButton* const button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
        events.Listen(button, TBUIPWidget::EventClick());
        return button;
    }
};

TBXmlDom ButtonElement(std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
{
    return TBUIPElement(u"TBUIPButton", attributes);
}
} // namespace

TEST_F(TBUIPButtonTest, NineSlicesKeepTheCornersWhereStretchingScalesThem)
{
    std::string const url = FramePng();
    struct Case
    {
        char16_t const* margins;
        int x, y;
        u32 expected;
    };
    // 60 x 30: with margins the corners stay 4 x 4 and the edges stretch; without, the picture
    // is scaled five times across and two and a half times down.
    Case const cases[] = {
        {u"4;4;4;4", 1, 1, kRed},      {u"4;4;4;4", 58, 1, kGreen}, {u"4;4;4;4", 1, 28, kBlue},
        {u"4;4;4;4", 58, 28, kYellow}, {u"4;4;4;4", 10, 1, kWhite}, {u"4;4;4;4", 30, 15, 0xFF000000u},
        {u"4;4;4;4", 1, 15, kWhite},   {u"", 10, 2, kRed},          {u"", 50, 2, kGreen},
        {u"", 10, 27, kBlue},          {u"", 30, 15, 0xFF000000u},  {u"", 22, 2, kWhite},
    };
    for (Case const& c : cases)
    {
        TBUIPScene scene(60, 30);
        TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
        (void)button->SetStyleValue(u"button", u"image", Text(url));
        (void)button->SetStyleValue(u"button", u"margins", c.margins);
        button->LoadStyleImages(TBString());
        scene.Render();
        EXPECT_EQ(scene.Pixel(c.x, c.y), c.expected)
            << "margins " << TBTestUTF8(c.margins) << " at " << c.x << "," << c.y;
    }
}

TEST_F(TBUIPButtonTest, StateIndexAndImageFollowEnabledHoverAndDefault)
{
    TBUIPScene scene(60, 30);
    TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
    // The default look's five pictures, from the style sheet.
    char16_t const* const urls[] = {u"#Icons/ButtonN.png", u"#Icons/ButtonH.png", u"#Icons/ButtonD.png",
                                    u"#Icons/ButtonDef.png", u"#Icons/ButtonP.png"};
    for (int i = 0; i < TBUIPButton::StateCount; i++)
    {
        EXPECT_EQ(button->GetStateImageURL(i), TBString(urls[i])) << i;
        R<TBUIImage> image = button->GetStateImage(i);
        ASSERT_TRUE(!!image) << i;
        EXPECT_EQ(image->GetSize().x, 24.0f);
    }
    struct Case
    {
        bool enabled, hovered, isDefault;
        int state;
    };
    Case const cases[] = {
        {true, false, false, TBUIPButton::StateNormal},  {true, true, false, TBUIPButton::StateHover},
        {true, false, true, TBUIPButton::StateDefault},  {true, true, true, TBUIPButton::StateDefaultHover},
        {false, true, true, TBUIPButton::StateDisabled}, {false, false, false, TBUIPButton::StateDisabled},
    };
    for (Case const& c : cases)
    {
        button->SetEnabled(true);
        button->OnLeave();
        if (c.hovered)
            button->OnEnter();
        button->SetDefault(c.isDefault);
        button->SetEnabled(c.enabled);
        EXPECT_EQ(button->GetStateIndex(), c.state) << c.enabled << c.hovered << c.isDefault;
    }
}

TEST_F(TBUIPButtonTest, ImageSetFromResourcesAndClassSuffix)
{
    TBUIPScene scene(60, 30);
    TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
    ASSERT_EQ(button->Init(ButtonElement({{u"Image", u"Icons/Button"}})), 0u);
    EXPECT_TRUE(button->OwnsImages());
    for (int i = 0; i < TBUIPButton::StateCount; i++)
    {
        EXPECT_TRUE(button->GetStateImageURL(i).IsEmpty());
        ASSERT_TRUE(!!button->GetStateImage(i));
        EXPECT_EQ(button->GetStateImage(i)->GetSize().x, 24.0f) << i;
    }
    // A set without its files leaves empty pictures: no background, no record.
    ASSERT_EQ(button->Init(ButtonElement({{u"Image", u"Icons/NoSuchSet"}})), 0u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_EQ(button->GetStateImage(TBUIPButton::StateDefault)->GetSize().x, 0.0f);

    // "class" after "Image" goes back to style URLs, of the selector "button" + the class
    // without a hyphen; the control's own style class stays "button".
    (void)button->SetStyleValue(u"buttonwide-over", u"image", u"#Icons/ButtonP.png");
    ASSERT_EQ(button->Init(ButtonElement({{u"Image", u"Icons/Button"}, {u"class", u"wide"}})), 0u);
    EXPECT_FALSE(button->OwnsImages());
    EXPECT_EQ(button->GetStyleClass(), TBString(u"button"));
    EXPECT_EQ(button->GetStateImageURL(TBUIPButton::StateHover), TBString(u"#Icons/ButtonP.png"));
    EXPECT_TRUE(button->GetStateImageURL(TBUIPButton::StateNormal).IsEmpty());
    // With a hyphen in the class, each selector falls back by its last part: button-wide-over,
    // button-wide, button.
    ASSERT_EQ(button->Init(ButtonElement({{u"class", u"-wide"}})), 0u);
    EXPECT_EQ(button->GetStateImageURL(TBUIPButton::StateNormal), TBString(u"#Icons/ButtonN.png"));
    EXPECT_EQ(button->GetStateImageURL(TBUIPButton::StateHover), TBString(u"#Icons/ButtonN.png"));
}

TEST_F(TBUIPButtonTest, TitleLabelAndMinimumSize)
{
    TBUIPScene scene(200, 60);
    TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
    ASSERT_EQ(button->Init(ButtonElement({{u"Label", u"one\\ntwo"}})), 0u);
    EXPECT_EQ(button->GetTitle(), TBString(u"one\ntwo"));

    // The size comes from the same measurer as every other text of the root.
    TBUIFont const font = button->GetStyleFont(u"button", u"font");
    TBVector2 one(1000.0f, 1000.0f);
    ASSERT_EQ(scene.Root()->GetFontMeasurer()->MeasureText(font, u"one", one), 0u);
    TBVector2 both(1000.0f, 1000.0f);
    ASSERT_EQ(scene.Root()->GetFontMeasurer()->MeasureText(font, u"one\ntwo", both), 0u);
    ASSERT_GT(both.y, one.y);
    TBRect const insets = button->GetStyleRect(u"button", u"insets");
    TBVector2 const size = button->GetMinSize();
    EXPECT_EQ(size.x, std::max(24.0f, both.x + insets.left + insets.right));
    EXPECT_EQ(size.y, std::max(24.0f, both.y + insets.top + insets.bottom));

    // Never smaller than the normal picture.
    button->SetTitle(TBString());
    EXPECT_EQ(button->GetMinSize().x, 24.0f);
    EXPECT_EQ(button->GetMinSize().y, 24.0f);
}

TEST_F(TBUIPButtonTest, SameTitleNeitherRedrawsNorRelayouts)
{
    TBUIPScene scene(100, 30);
    TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
    button->SetTitle(u"Close");
    scene.Render();
    u32 const presents = scene.Root()->GetPresentCount();
    button->SetTitle(u"Close");
    EXPECT_FALSE(scene.Root()->IsLayoutPending());
    EXPECT_FALSE(TBEventSource::HasPosted());
    TBUIPScene::Settle();
    EXPECT_EQ(scene.Root()->GetPresentCount(), presents);
    button->SetTitle(u"Retry");
    EXPECT_TRUE(TBEventSource::HasPosted());
    TBUIPScene::Settle();
    EXPECT_EQ(scene.Root()->GetPresentCount(), presents + 1);
}

TEST_F(TBUIPButtonTest, ClicksThroughTheRootFireOneClickEachInsideABusySection)
{
    TBUIPScene scene(100, 30);
    TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
    scene.Render();
    int clicks = 0;
    int doubles = 0;
    struct Counter : public TBObject
    {
        TB_CLASS(Counter, TBObject)
    public:
        void OnClick(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
        {
            ++*clicks;
            depth = TBWUIGetWaitCursorDepth();
        }
        void OnDouble(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { ++*doubles; }
        int* clicks = nullptr;
        int* doubles = nullptr;
        i32 depth = 0;
    } counter;
    counter.clicks = &clicks;
    counter.doubles = &doubles;
    button->Connect(R<TBObject>(&counter), TBUIPWidget::EventClick(), &Counter::OnClick, R<TBObject>());
    button->Connect(R<TBObject>(&counter), TBUIPWidget::EventDoubleClick(), &Counter::OnDouble,
                    R<TBObject>());

    TBTimer::SetClock(10000);
    scene.Click(50, 15);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(counter.depth, 1);
    EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
    // A fast second click: the button's own click, and the root's double click adds none.
    TBTimer::SetClock(10200);
    scene.Click(51, 15);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(doubles, 0);
    // 0.7 s later: no slow-double-click test, one more plain Click.
    TBTimer::SetClock(10900);
    scene.Click(51, 15);
    EXPECT_EQ(clicks, 3);

    button->SetEnabled(false);
    TBTimer::SetClock(20000);
    scene.Click(50, 15);
    EXPECT_EQ(clicks, 3);
}

// The pressable controls share their pointer handling: an Enter, Leave or Click handler may
// delete the button or icon it came from; nothing of it is touched afterwards and the wait
// cursor of a click ends.
TEST_F(TBUIPButtonTest, PointerHandlersMayDeleteTheButtonOrTheIcon)
{
    TBUIPScene scene(100, 30);
    struct Case
    {
        char const* what;
        TBEvent event;
        void (*act)(TBUIPControl*);
    } const cases[] = {
        {"enter", TBUIPWidget::EventEnter(), [](TBUIPControl* c) { c->OnEnter(); }},
        {"leave", TBUIPWidget::EventLeave(), [](TBUIPControl* c) { c->OnLeave(); }},
        {"click", TBUIPWidget::EventClick(), [](TBUIPControl* c) { c->OnClick(TBPoint2(5, 5)); }},
    };
    for (bool icon : {false, true})
        for (Case const& c : cases)
        {
            R<TBWUIContainer> const parent(scene.Root());
            TBUIPControl* control = icon ? static_cast<TBUIPControl*>(new TBUIPIcon(u"i", parent))
                                         : static_cast<TBUIPControl*>(new TBUIPButton(u"b", parent));
            control->SetRect(TBRect(0, 0, 40, 20));
            R<TBUIPControl> watched(control);
            TBUIPTestEvents events;
            events.Listen(control, c.event);
            events.action = [&](std::string const&) { watched.Delete(); };
            c.act(control);
            EXPECT_EQ(1u, events.names.size()) << c.what << (icon ? " icon" : " button");
            EXPECT_FALSE(!!watched) << c.what << (icon ? " icon" : " button");
            EXPECT_EQ(0, TBWUIGetWaitCursorDepth()) << c.what;
            scene.Render();
        }
}

TEST_F(TBUIPButtonTest, ReturnKeyOnlyForTheDefaultButton)
{
    TBUIPScene scene(100, 30);
    TBUIPTestEvents events;
    TBUIPButton* button = ClickCountedButton(scene, events);

    EXPECT_EQ(button->OnReturnKey(), 1u);
    EXPECT_EQ(events.Count("Click"), 0);
    ASSERT_EQ(button->Init(ButtonElement({{u"Default", u"true"}})), 0u);
    EXPECT_EQ(button->OnReturnKey(), 0u);
    EXPECT_EQ(events.Count("Click"), 1);
    button->SetEnabled(false);
    EXPECT_EQ(button->OnReturnKey(), 0u);
    EXPECT_EQ(events.Count("Click"), 1);
    ASSERT_EQ(button->Init(ButtonElement({{u"Default", u"TRUE"}})), 0u);
    EXPECT_FALSE(button->IsDefault());
}

TEST_F(TBUIPButtonTest, DisabledDefaultPaintsWithItsSelectorAndPicture)
{
    TBUIPScene scene(40, 24);
    TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
    // Plain colour pictures per state: the probe tells which one painted.
    std::string const disabled = WritePng("d.png", 2, 2, std::vector<u32>(4, kBlue));
    std::string const normal = WritePng("n.png", 2, 2, std::vector<u32>(4, kRed));
    (void)button->SetStyleValue(u"button", u"image", Text(normal));
    (void)button->SetStyleValue(u"button-disabled", u"image", Text(disabled));
    (void)button->SetStyleValue(u"button", u"margins", TBString(u""));
    button->LoadStyleImages(TBString());
    button->SetDefault(true);
    button->SetEnabled(false);
    scene.Render();
    EXPECT_EQ(scene.Pixel(20, 12), kBlue);

    // The title's colour comes from the class, "-default" and "-disabled".
    (void)button->SetStyleValue(u"button-default-disabled", u"color", u"ff10c020");
    (void)button->SetStyleValue(u"button-disabled", u"color", u"ffe0d030");
    (void)button->SetStyleValue(u"button", u"font-size", u"20");
    button->SetTitle(u"WWW");
    scene.Render();
    std::vector<u32> const pixels = scene.Pixels();
    EXPECT_GT(TBUIPCountNear(pixels, kGreen), 0);
    EXPECT_EQ(TBUIPCountNear(pixels, kYellow), 0);
    button->SetEnabled(true);
    scene.Render();
    // The default state's URL falls back along the selector to the button's own picture.
    EXPECT_EQ(scene.Pixel(20, 12), kRed);
}

namespace
{
constexpr u32 kRing = 0xFF1E5AC8u;

int CountOf(std::vector<u32> const& pixels, u32 colour)
{
    return int(std::count(pixels.begin(), pixels.end(), colour));
}

void Key(TBUIPScene& scene, u32 keysym, char text)
{
    for (TBPlat::EventKind kind : {TBPlat::EventKind::KeyDown, TBPlat::EventKind::KeyUp})
    {
        TBPlat::Event e;
        e.kind = kind;
        e.window = scene.Root()->GetNativeWindow();
        e.keysym = keysym;
        e.text[0] = text;
        ASSERT_EQ(TBPlat::Test::Inject(e), 0u);
    }
    TBUIPScene::Settle();
}
} // namespace

// A button made focusable takes the focus (while enabled), draws a ring once Tab has steered the
// focus and not before, and clicks on Space; one that is not focusable takes neither.
TEST_F(TBUIPButtonTest, AFocusableButtonShowsItsFocusAfterTabAndClicksOnSpace)
{
    TBUIPScene scene(100, 30);
    TBUIPTestEvents events;
    TBUIPButton* button = ClickCountedButton(scene, events);
    TBWUIKeyboard::SetFocusShown(false);

    EXPECT_FALSE(button->AcceptsFocus());
    ASSERT_EQ(button->Init(ButtonElement({{u"Focusable", u"true"}})), 0u);
    EXPECT_TRUE(button->IsFocusable());
    EXPECT_TRUE(button->AcceptsFocus());
    button->SetEnabled(false);
    EXPECT_FALSE(button->AcceptsFocus());
    button->SetEnabled(true);

    TBWUIWidget::SetFocus(R<TBWUIWidget>(button));
    scene.Render();
    EXPECT_EQ(CountOf(scene.Pixels(), kRing), 0) << "a ring before the keyboard moved the focus";
    Key(scene, 0xff09, '\t');
    EXPECT_EQ(TBWUIWidget::GetFocus(), R<TBWUIWidget>(button));
    scene.Render();
    // Two pixels wide, two pixels inside the edge: 2 * 2 * (96 + 26) - 16 corners counted twice.
    TBTestKeepScreen(scene.Pixels(), 100, 30, "TBUIPButton-focus.png");
    EXPECT_EQ(CountOf(scene.Pixels(), kRing), 2 * 2 * (96 + 26) - 16);
    EXPECT_EQ(scene.Pixel(2, 15), kRing);
    EXPECT_EQ(scene.Pixel(50, 27), kRing);
    EXPECT_NE(scene.Pixel(1, 15), kRing);

    Key(scene, 0x20, ' ');
    EXPECT_EQ(events.Count("Click"), 1);
    Key(scene, 0xff0d, '\r'); // not the default button
    EXPECT_EQ(events.Count("Click"), 1);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    scene.Render();
    EXPECT_EQ(CountOf(scene.Pixels(), kRing), 0);
    Key(scene, 0x20, ' ');
    EXPECT_EQ(events.Count("Click"), 1);
    TBWUIKeyboard::SetFocusShown(false);
}

// Pressed, the button looks unlike hovered: darker, and back to hovered when released.
TEST_F(TBUIPButtonTest, APressedButtonLooksUnlikeAHoveredOne)
{
    TBUIPScene scene(100, 30);
    TBUIPButton* button = new TBUIPButton(u"b", R<TBWUIContainer>(scene.Root()));
    button->SetTitle(u"Go");
    scene.Mouse(TBPlat::EventKind::MouseMove, 50, 15);
    ASSERT_TRUE(button->IsHovered());
    scene.Render();
    std::vector<u32> const hovered = scene.Pixels();
    scene.Mouse(TBPlat::EventKind::MouseDown, 50, 15);
    ASSERT_TRUE(button->IsPressed());
    scene.Render();
    std::vector<u32> const pressed = scene.Pixels();
    TBTestKeepScreen(hovered, 100, 30, "TBUIPButton-hovered.png");
    TBTestKeepScreen(pressed, 100, 30, "TBUIPButton-pressed.png");
    ASSERT_EQ(hovered.size(), pressed.size());
    int darker = 0;
    for (size_t i = 0; i < hovered.size(); i++)
    {
        u32 const a = hovered[i];
        u32 const b = pressed[i];
        int const lightA = int((a >> 16) & 0xFF) + int((a >> 8) & 0xFF) + int(a & 0xFF);
        int const lightB = int((b >> 16) & 0xFF) + int((b >> 8) & 0xFF) + int(b & 0xFF);
        darker += lightB < lightA;
    }
    EXPECT_GT(darker, int(hovered.size()) / 2) << "pressed looks like hovered";
    scene.Mouse(TBPlat::EventKind::MouseUp, 50, 15);
    scene.Render();
    EXPECT_EQ(scene.Pixels(), hovered);
}
