// The painted check box and radio button: clicks through the root, the state selectors and the
// pictures and colours they choose, the size, the text colour of all states, the default look's
// resources.
#include "TBUIPCheckBox.h"
#include "TBUIFontMeasurer.h"
#include "TBUIPImage.h"
#include "TBUIPRadioButton.h"
#include "TBUIPTestScene.h"
#include "TBWUIWaitCursor.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
// Counts the Clicks of a control, the busy depth during the last, and may run an action then.
struct ClickCounter : public TBObject
{
    TB_CLASS(ClickCounter, TBObject)
public:
    void OnClick(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        clicks++;
        depth = TBWUIGetWaitCursorDepth();
        if (action)
            action();
    }
    int clicks = 0;
    i32 depth = 0;
    std::function<void()> action;
};

class TBUIPCheckBoxTest : public TBUIPSceneTest
{
protected:
    // A control of the kind over the whole scene, its Clicks counted.
    template <class T> T* Make(TBUIPScene& scene)
    {
        T* control = new T(u"c", R<TBWUIContainer>(scene.Root()));
        control->Connect(R<TBObject>(&counter), TBUIPWidget::EventClick(), &ClickCounter::OnClick,
                         R<TBObject>());
        return control;
    }

    // Plain pictures of one colour per state, under each of the state selectors of a class.
    void StatePictures(TBUIPCheckBox* control, TBString const& base)
    {
        struct Picture
        {
            char16_t const* suffix;
            u32 color;
        } const pictures[] = {
            {u"-checked", kRed},
            {u"-checked-over", kGreen},
            {u"-unchecked", kBlue},
            {u"-unchecked-over", kYellow},
            {u"-disabled-checked", 0xFF804020u},
            {u"-disabled-unchecked", 0xFF208040u},
        };
        for (Picture const& p : pictures)
        {
            std::string const url =
                WritePng(TBTestUTF8(base + p.suffix) + ".png", 10, 10, std::vector<u32>(100, p.color));
            (void)control->SetStyleValue(base + p.suffix, u"image", Text(url));
        }
    }

    ClickCounter counter;
};

// The leftmost column of the pixels near a colour; -1 when there is none.
int LeftmostNear(TBUIPScene const& scene, int width, int height, u32 color)
{
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            if (TBUIPNear(scene.Pixel(x, y), color))
                return x;
    return -1;
}
} // namespace

TEST_F(TBUIPCheckBoxTest, AClickTurnsTheCheckBoxOverAndOnlyChecksTheRadioButton)
{
    struct Case
    {
        bool radio;
        bool enabled;
        // Checked and the Clicks counted after each of three clicks.
        bool checked[3];
        int clicks[3];
    };
    Case const cases[] = {
        {false, true, {true, false, true}, {1, 2, 3}},
        {true, true, {true, true, true}, {1, 1, 1}},
        {false, false, {false, false, false}, {0, 0, 0}},
        {true, false, {false, false, false}, {0, 0, 0}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.radio ? "radio button" : "check box") + (c.enabled ? "" : ", disabled"));
        TBUIPScene scene(100, 20);
        counter = ClickCounter();
        TBUIPCheckBox* control = c.radio ? Make<TBUIPRadioButton>(scene) : Make<TBUIPCheckBox>(scene);
        control->SetEnabled(c.enabled);
        scene.Render();
        for (int i = 0; i < 3; i++)
        {
            // Clicks more than a second apart: no double click comes into it.
            TBTimer::SetClock(100000 + 2000 * i);
            scene.Click(50, 10);
            EXPECT_EQ(control->IsChecked(), c.checked[i]) << i;
            EXPECT_EQ(counter.clicks, c.clicks[i]) << i;
        }
        if (counter.clicks > 0)
        {
            EXPECT_EQ(counter.depth, 1) << "Click fires inside a busy section";
        }
        EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
    }
}

TEST_F(TBUIPCheckBoxTest, AFastDoubleClickTurnsTheCheckBoxOverTwice)
{
    TBUIPScene scene(100, 20);
    TBUIPCheckBox* box = Make<TBUIPCheckBox>(scene);
    scene.Render();
    TBTimer::SetClock(50000);
    scene.Click(50, 10);
    TBTimer::SetClock(50200);
    scene.Click(50, 10);
    EXPECT_EQ(counter.clicks, 2);
    EXPECT_FALSE(box->IsChecked());
}

TEST_F(TBUIPCheckBoxTest, SetCheckedFiresNothingAndRedrawsOnAChange)
{
    TBUIPScene scene(100, 20);
    TBUIPRadioButton* radio = Make<TBUIPRadioButton>(scene);
    scene.Render();
    u32 const presents = scene.Root()->GetPresentCount();
    radio->SetChecked(false);
    EXPECT_FALSE(TBEventSource::HasPosted());
    radio->SetChecked(true);
    EXPECT_TRUE(radio->IsChecked());
    TBUIPScene::Settle();
    EXPECT_EQ(scene.Root()->GetPresentCount(), presents + 1);
    EXPECT_EQ(counter.clicks, 0);
    // Unchecked from code, the radio button can be clicked on again.
    radio->SetChecked(false);
    TBTimer::SetClock(70000);
    scene.Click(50, 10);
    EXPECT_TRUE(radio->IsChecked());
    EXPECT_EQ(counter.clicks, 1);
}

TEST_F(TBUIPCheckBoxTest, TheSelectorOfTheStateChoosesThePicture)
{
    struct Case
    {
        bool enabled, checked, hovered;
        char const* selector;
        u32 picture;
    };
    // Disabled is never hovered: the hover look needs an enabled control.
    Case const cases[] = {
        {true, false, false, "checkbox-unchecked", kBlue},
        {true, true, false, "checkbox-checked", kRed},
        {true, false, true, "checkbox-unchecked-over", kYellow},
        {true, true, true, "checkbox-checked-over", kGreen},
        {false, true, false, "checkbox-disabled-checked", 0xFF804020u},
        {false, false, true, "checkbox-disabled-unchecked", 0xFF208040u},
    };
    TBUIPScene scene(100, 20);
    TBUIPCheckBox* box = Make<TBUIPCheckBox>(scene);
    StatePictures(box, u"checkbox");
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.selector);
        box->SetEnabled(true);
        box->OnLeave();
        box->SetChecked(c.checked);
        if (c.hovered)
            box->OnEnter();
        box->SetEnabled(c.enabled);
        EXPECT_EQ(TBTestUTF8(box->GetStateSelector()), c.selector);
        scene.Render();
        // The picture at the left, centred up and down: 10 x 10 in 20 rows.
        EXPECT_EQ(scene.Pixel(5, 10), c.picture);
        EXPECT_EQ(scene.Pixel(5, 2), scene.Pixel(95, 2)) << "above the picture: the background";
    }
    // The radio button reads its own class.
    TBUIPRadioButton* radio = Make<TBUIPRadioButton>(scene);
    radio->SetChecked(true);
    EXPECT_EQ(TBTestUTF8(radio->GetStateSelector()), "radiobutton-checked");
    radio->OnEnter();
    EXPECT_EQ(TBTestUTF8(radio->GetStateSelector()), "radiobutton-checked-over");
}

TEST_F(TBUIPCheckBoxTest, TheTitleFollowsThePictureOrStartsAtTheLeft)
{
    TBUIPScene scene(200, 24);
    TBUIPCheckBox* box = Make<TBUIPCheckBox>(scene);
    ASSERT_EQ(box->Init(TBUIPElement(u"TBUIPCheckBox", {{u"Label", u"Wide Option"}})), 0u);
    EXPECT_EQ(box->GetTitle(), TBString(u"Wide Option"));
    (void)box->SetStyleValue(u"checkbox", u"font-size", u"16");
    // No picture anywhere in the style: the title starts at the left edge.
    for (char16_t const* s : {u"checkbox", u"checkbox-checked", u"checkbox-unchecked"})
        (void)box->SetStyleValue(s, u"image", TBString());
    box->SetTextColor(TBUIColor(kBlue));
    scene.Render();
    int const bare = LeftmostNear(scene, 200, 24, kBlue);
    ASSERT_GE(bare, 0);
    EXPECT_LT(bare, 4);
    // A 30-pixel picture puts it 34 further right (glyphs begin where the text does).
    std::string const url = WritePng("wide.png", 30, 8, std::vector<u32>(240, 0x00000000u));
    (void)box->SetStyleValue(u"checkbox-unchecked", u"image", Text(url));
    scene.Render();
    EXPECT_EQ(LeftmostNear(scene, 200, 24, kBlue), bare + 34);
}

TEST_F(TBUIPCheckBoxTest, TheSizeIsOfTheCheckedLookWhateverTheState)
{
    TBUIPScene scene(200, 40);
    TBUIPCheckBox* box = Make<TBUIPCheckBox>(scene);
    (void)box->SetTitle(u"Option");
    std::string const checked = WritePng("checked.png", 20, 30, std::vector<u32>(600, kRed));
    std::string const unchecked = WritePng("unchecked.png", 8, 8, std::vector<u32>(64, kBlue));
    (void)box->SetStyleValue(u"checkbox-checked", u"image", Text(checked));
    (void)box->SetStyleValue(u"checkbox-unchecked", u"image", Text(unchecked));
    (void)box->SetStyleValue(u"checkbox-checked", u"font-size", u"11");
    (void)box->SetStyleValue(u"checkbox-unchecked", u"font-size", u"30");
    TBVector2 text(1000.0f, 1000.0f);
    ASSERT_EQ(scene.Root()->GetFontMeasurer()->MeasureText(box->GetStyleFont(u"checkbox-checked", u"font"),
                                                           u"Option", text),
              0u);
    ASSERT_LT(text.y, 30.0f);
    for (bool on : {false, true})
    {
        box->SetChecked(on);
        TBVector2 const size = box->GetMinSize();
        EXPECT_EQ(size.x, text.x + 20.0f + 4.0f) << on;
        EXPECT_EQ(size.y, 30.0f) << on;
    }
    // Without a title: the picture and the gap.
    (void)box->SetTitle(TBString());
    EXPECT_EQ(box->GetMinSize().x, 24.0f);
}

TEST_F(TBUIPCheckBoxTest, ATextColourGoesToAllEightStates)
{
    TBUIPScene scene(160, 30);
    TBUIPRadioButton* radio = Make<TBUIPRadioButton>(scene);
    // Every state its own colour first, so that a state left out shows.
    char16_t const* const suffixes[] = {
        u"-checked",   u"-checked-over",   u"-disabled-checked",   u"-disabled-checked-over",
        u"-unchecked", u"-unchecked-over", u"-disabled-unchecked", u"-disabled-unchecked-over"};
    for (char16_t const* s : suffixes)
        (void)radio->SetStyleValue(TBString(u"radiobutton") + s, u"color", u"ff010203");
    radio->SetTextColor(TBUIColor(kGreen));
    for (char16_t const* s : suffixes)
        EXPECT_EQ(TBTestUTF8(radio->GetStyleValue(TBString(u"radiobutton") + s, u"color")), "ff10c020")
            << TBTestUTF8(s);
    // The control's own text colour and its contrast shadow as for every control.
    EXPECT_EQ(TBTestUTF8(radio->GetStyleValue(u"radiobutton-text", u"color")), "ff10c020");
    (void)radio->SetTitle(u"WWW");
    (void)radio->SetStyleValue(u"radiobutton", u"font-size", u"20");
    radio->SetEnabled(false);
    scene.Render();
    EXPECT_GT(TBUIPCountNear(scene.Pixels(), kGreen), 0);
    // "TextColor" in a layout does the same; a bad one fails.
    ASSERT_EQ(radio->Init(TBUIPElement(u"TBUIPRadioButton", {{u"TextColor", u"ffe01010"}})), 0u);
    EXPECT_EQ(TBTestUTF8(radio->GetStyleValue(u"radiobutton-disabled-unchecked-over", u"color")), "ffe01010");
    EXPECT_EQ(radio->Init(TBUIPElement(u"TBUIPRadioButton", {{u"TextColor", u"green"}})), 1u);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "ParseHex.BadFormat");
}

TEST_F(TBUIPCheckBoxTest, AShadowedTitleWhereTheStyleSaysSo)
{
    TBUIPScene scene(160, 30);
    TBUIPCheckBox* box = Make<TBUIPCheckBox>(scene);
    (void)box->SetTitle(u"WWW");
    (void)box->SetStyleValue(u"checkbox", u"font-size", u"20");
    box->SetTextColor(TBUIColor(0xFFF0F0F0u)); // light: a black shadow
    scene.Render();
    EXPECT_EQ(TBUIPCountNear(scene.Pixels(), 0xFF000000u), 0);
    (void)box->SetStyleValue(u"checkbox-unchecked", u"shadow", u"true");
    scene.Render();
    EXPECT_GT(TBUIPCountNear(scene.Pixels(), 0xFF000000u), 0);
    // Only the state that says so.
    box->SetChecked(true);
    scene.Render();
    EXPECT_EQ(TBUIPCountNear(scene.Pixels(), 0xFF000000u), 0);
}

TEST_F(TBUIPCheckBoxTest, AClickHandlerMayDeleteTheControl)
{
    for (bool radio : {false, true})
    {
        TBUIPScene scene(100, 20);
        counter = ClickCounter();
        TBUIPCheckBox* control = radio ? Make<TBUIPRadioButton>(scene) : Make<TBUIPCheckBox>(scene);
        R<TBUIPCheckBox> watch(control);
        counter.action = [control] { delete control; };
        scene.Render();
        TBTimer::SetClock(90000);
        scene.Click(50, 10);
        EXPECT_EQ(counter.clicks, 1);
        EXPECT_FALSE(!!watch);
        EXPECT_EQ(TBWUIGetWaitCursorDepth(), 0);
        scene.Render();
    }
}

TEST_F(TBUIPCheckBoxTest, LayoutsMakeThemAndTheDefaultLookHasEveryPicture)
{
    TBUIPScene scene(100, 20);
    for (char16_t const* kind : {u"TBUIPCheckBox", u"TBUIPRadioButton"})
    {
        SCOPED_TRACE(TBTestUTF8(kind));
        TBUIPCheckBox* control =
            dynamic_cast<TBUIPCheckBox*>(TBWUIWidget::Create(kind, u"made", R<TBWUIContainer>(scene.Root())));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TBTestUTF8(control->GetType()->GetName()), TBTestUTF8(kind));
        TBString const base = control->GetStyleClass();
        for (char16_t const* state : {u"-checked", u"-checked-over", u"-unchecked", u"-unchecked-over",
                                      u"-disabled-checked", u"-disabled-unchecked"})
        {
            TBString const url = control->GetStyleURL(base + state, u"image");
            EXPECT_TRUE(url.StartsWith(TBString(u"#Icons/"))) << TBTestUTF8(base + state);
            R<TBUIImage> const image = TBUIPImage::GetCachedImage(url);
            ASSERT_TRUE(!!image) << TBTestUTF8(url);
            EXPECT_EQ(image->GetSize().x, 14.0f);
        }
        // The disabled look is grey, the others black.
        EXPECT_EQ(TBTestUTF8(control->GetStyleValue(base + u"-disabled-checked-over", u"color")), "ff808080");
        EXPECT_EQ(TBTestUTF8(control->GetStyleValue(base + u"-checked-over", u"color")), "ff000000");
        EXPECT_EQ(TBTestUTF8(control->GetStyleValue(base + u"-unchecked", u"shadow")), "false");
    }
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}
