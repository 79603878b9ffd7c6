// The up-down edit in a headless window: the step table, button clicks and held buttons through
// the root, the burst report, the clamp on focus changes, the layout after a resize, the button
// pixels, the size and the disabled look. Timers are ticked by hand, never waited for.
#include "TBTestString.h"
#include "TBTimerEvent.h"
#include "TBUIPImage.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBUIPUpDownEdit.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"

#include <string>

namespace
{
class TBUIPUpDownEditTest : public TBUIPRootFixture
{
protected:
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
    }

    // A field of 100 x 31 at (10, 10): the up button covers window x 82 .. 110, y 10 .. 25, the
    // down button y 26 .. 41.
    TBUIPUpDownEdit* Field(TBRect const& rect = TBRect(10, 10, 110, 41))
    {
        TBUIPUpDownEdit* field = Add(new TBUIPUpDownEdit(u"updown", R<TBWUIContainer>(root)), rect);
        events.Listen(field, TBUIPUpDownEdit::EventButtonClick());
        events.Listen(field, TBUIPEdit::EventTextKillFocus());
        Pump();
        return field;
    }

    static void Tick(TBUIPUpDownEdit* field, i32 which)
    {
        TBTimerEvent* timer = field->GetTimerForTesting(which);
        ASSERT_TRUE(timer->IsRunning()) << which;
        timer->Fire(TBTimerEvent::EventTimeout(), R<TBObject>());
        Pump();
    }

    void ClickAt(int x, int y)
    {
        // Clicks a second apart: each one a click of its own.
        Later(1500);
        Click(x, y);
    }

    TBUIPTestEvents events;
};

std::string Utf8(TBString const& s)
{
    return std::string(TBTestUTF8(s));
}
} // namespace

TEST_F(TBUIPUpDownEditTest, StepsLandOnTheGridWithinTheRange)
{
    struct Case
    {
        float step, value;
        int direction;
        float expected;
    } const cases[] = {
        {1.0f, 2.35f, +1, 3.0f},
        {1.0f, 2.35f, -1, 2.0f},
        {1.0f, 3.0f, +1, 4.0f},
        {1.0f, 3.0f, -1, 2.0f},
        {1.0f, 99.5f, +1, 100.0f},
        {1.0f, 100.0f, +1, 100.0f},
        {1.0f, 0.0f, -1, 0.0f},
        {5.0f, 7.0f, +1, 10.0f},
        {5.0f, 7.0f, -1, 5.0f},
        {5.0f, 10.0f, -1, 5.0f},
        {1.0f, 1.005f, +1, 2.0f},
        // A step under one is truncated to none: the value goes to 0.
        {0.5f, 7.0f, +1, 0.0f},
        {1.0f, 250.0f, -1, 100.0f},
    };
    TBUIPUpDownEdit* field = Field();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.step) + " " + std::to_string(c.value) + " " +
                     std::to_string(c.direction));
        field->SetStep(c.step);
        ASSERT_EQ(field->SetValue(c.value), 0u);
        field->Step(c.direction);
        EXPECT_FLOAT_EQ(field->GetValue(), c.expected);
    }
    // With a unit, the unit stays.
    ASSERT_EQ(field->SetValue(4.0f, u" px"), 0u);
    field->SetStep(1.0f);
    field->Step(+1);
    EXPECT_FLOAT_EQ(field->GetValue(), 5.0f);
    EXPECT_EQ(field->GetMode(), TBUIPEdit::ModeNumberUnit);
    EXPECT_EQ(Utf8(field->GetUnit()), " px");
    // Text mode steps nothing.
    ASSERT_EQ(field->SetText(u"abc"), 0u);
    field->Step(+1);
    field->Step(-1);
    EXPECT_EQ(Utf8(field->GetText()), "abc");
    EXPECT_EQ(field->GetMode(), TBUIPEdit::ModeText);
}

TEST_F(TBUIPUpDownEditTest, ButtonClicksStepAndABurstIsReportedOnce)
{
    TBUIPUpDownEdit* field = Field();
    ASSERT_EQ(field->SetValue(10.0f), 0u);
    TBTimerEvent* report = field->GetTimerForTesting(TBUIPUpDownEdit::TimerReport);
    // Three clicks on the up button, each restarting the report.
    for (int i = 0; i < 3; i++)
    {
        ClickAt(95, 15);
        EXPECT_FLOAT_EQ(field->GetValue(), 11.0f + float(i));
        EXPECT_TRUE(report->IsRunning());
        EXPECT_EQ(report->GetMilliseconds(), 200u);
    }
    EXPECT_EQ(events.Count("ButtonClick"), 0);
    Tick(field, TBUIPUpDownEdit::TimerReport);
    EXPECT_EQ(events.Count("ButtonClick"), 1);
    EXPECT_FALSE(report->IsRunning());
    // The down button.
    ClickAt(95, 35);
    EXPECT_FLOAT_EQ(field->GetValue(), 12.0f);
    Tick(field, TBUIPUpDownEdit::TimerReport);
    EXPECT_EQ(events.Count("ButtonClick"), 2);
    // A fast double click on a button steps once per click, no more.
    Later(1500);
    Click(95, 35);
    Later(100);
    Click(95, 35);
    EXPECT_FLOAT_EQ(field->GetValue(), 10.0f);
    // A click in the text area steps nothing: the edit takes the focus.
    ClickAt(30, 25);
    EXPECT_FLOAT_EQ(field->GetValue(), 10.0f);
    EXPECT_EQ(TBWUIWidget::GetFocus().Get(), static_cast<TBWUIWidget*>(field));
}

TEST_F(TBUIPUpDownEditTest, AHeldButtonRepeatsAfterTheDelayUntilReleased)
{
    TBUIPUpDownEdit* field = Field();
    ASSERT_EQ(field->SetValue(50.0f), 0u);
    TBTimerEvent* delay = field->GetTimerForTesting(TBUIPUpDownEdit::TimerDelayDown);
    TBTimerEvent* repeat = field->GetTimerForTesting(TBUIPUpDownEdit::TimerRepeatDown);
    Later(1500);
    Mouse(TBPlat::EventKind::MouseDown, 95, 35);
    EXPECT_TRUE(field->IsDownPressed());
    EXPECT_TRUE(delay->IsRunning());
    EXPECT_EQ(delay->GetMilliseconds(), 500u);
    EXPECT_FALSE(repeat->IsRunning());
    EXPECT_FLOAT_EQ(field->GetValue(), 50.0f);
    // The delay's tick hands over to the repeat, which steps on each of its own.
    Tick(field, TBUIPUpDownEdit::TimerDelayDown);
    EXPECT_FALSE(delay->IsRunning());
    EXPECT_TRUE(repeat->IsRunning());
    EXPECT_EQ(repeat->GetMilliseconds(), 100u);
    EXPECT_FLOAT_EQ(field->GetValue(), 50.0f);
    for (int i = 1; i <= 3; i++)
    {
        Tick(field, TBUIPUpDownEdit::TimerRepeatDown);
        EXPECT_FLOAT_EQ(field->GetValue(), 50.0f - float(i));
    }
    // The release stops it; the click that comes with it steps once more.
    Mouse(TBPlat::EventKind::MouseUp, 95, 35);
    EXPECT_FALSE(repeat->IsRunning());
    EXPECT_FALSE(field->IsDownPressed());
    EXPECT_FLOAT_EQ(field->GetValue(), 46.0f);
    // The up button the same way; leaving the widget stops it.
    Later(1500);
    Mouse(TBPlat::EventKind::MouseDown, 95, 15);
    Tick(field, TBUIPUpDownEdit::TimerDelayUp);
    Tick(field, TBUIPUpDownEdit::TimerRepeatUp);
    EXPECT_FLOAT_EQ(field->GetValue(), 47.0f);
    field->OnLeave();
    EXPECT_FALSE(field->GetTimerForTesting(TBUIPUpDownEdit::TimerRepeatUp)->IsRunning());
    EXPECT_FALSE(field->IsUpPressed());
    EXPECT_FALSE(field->IsUpHovered());
}

TEST_F(TBUIPUpDownEditTest, AFocusChangeClampsANumberButNotAText)
{
    TBUIPUpDownEdit* field = Field();
    ASSERT_EQ(field->SetValue(5.0f), 0u);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(field));
    ASSERT_EQ(0u, TBPlat::Test::InjectText(window->GetWindowRef(), "250"));
    Pump();
    EXPECT_FLOAT_EQ(field->GetValue(), 250.0f);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    EXPECT_FLOAT_EQ(field->GetValue(), 100.0f);
    EXPECT_EQ(Utf8(field->GetText()), "100");
    EXPECT_EQ(events.Count("TextKillFocus"), 1);
    // Below the minimum.
    ASSERT_EQ(field->SetValue(-3.0f), 0u);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(field));
    EXPECT_FLOAT_EQ(field->GetValue(), 0.0f);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    // Text mode keeps what was typed.
    ASSERT_EQ(field->SetText(u""), 0u);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(field));
    ASSERT_EQ(0u, TBPlat::Test::InjectText(window->GetWindowRef(), "250"));
    Pump();
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    EXPECT_EQ(Utf8(field->GetText()), "250");
    // A button click clears the focus first: the typed value comes back clamped, then steps.
    ASSERT_EQ(field->SetValue(5.0f), 0u);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(field));
    ASSERT_EQ(0u, TBPlat::Test::InjectText(window->GetWindowRef(), "300"));
    Pump();
    ClickAt(95, 35);
    EXPECT_FALSE(!!TBWUIWidget::GetFocus());
    EXPECT_FLOAT_EQ(field->GetValue(), 99.0f);
}

TEST_F(TBUIPUpDownEditTest, AHandlerThatDeletesTheFieldOnTheFocusLossEndsTheClick)
{
    TBUIPUpDownEdit* field = Field();
    ASSERT_EQ(field->SetValue(5.0f), 0u);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(field));
    R<TBUIPUpDownEdit> watch(field);
    events.action = [&](std::string const& name)
    {
        if (name == "TextKillFocus" && !!watch)
            delete watch.Get();
    };
    ClickAt(95, 15);
    EXPECT_FALSE(!!watch);
    Pump();
    EXPECT_EQ(events.Count("ButtonClick"), 0);
}

TEST_F(TBUIPUpDownEditTest, TheLayoutFollowsTheRectangle)
{
    TBUIPUpDownEdit* field = Field();
    EXPECT_EQ(field->GetUpRect(), TBRect(72, 0, 100, 15));
    EXPECT_EQ(field->GetDownRect(), TBRect(72, 16, 100, 31));
    EXPECT_EQ(field->GetTextArea(), TBRect(0, 0, 72, 31));
    EXPECT_EQ(Utf8(field->GetMarginsText()), "8;7;36;7");
    // Wider: the buttons move to the new right edge and are hit there.
    placement->places.Set(field->GetName(), TBRect(10, 10, 180, 41));
    field->SetRect(TBRect(10, 10, 180, 41));
    EXPECT_EQ(field->GetUpRect(), TBRect(142, 0, 170, 15));
    ASSERT_EQ(field->SetValue(20.0f), 0u);
    ClickAt(165, 15);
    EXPECT_FLOAT_EQ(field->GetValue(), 21.0f);
    ClickAt(95, 15);
    EXPECT_FLOAT_EQ(field->GetValue(), 21.0f) << "the old place is text now";
}

// A field lower than the two pictures: the buttons share its height, the down button's bottom is
// the edit's bottom and nothing is drawn below the field.
TEST_F(TBUIPUpDownEditTest, ALowFieldKeepsItsButtonsWithinItsHeight)
{
    TBUIPUpDownEdit* field = Field(TBRect(10, 10, 110, 31));
    EXPECT_EQ(field->GetUpRect(), TBRect(72, 0, 100, 10));
    EXPECT_EQ(field->GetDownRect(), TBRect(72, 11, 100, 21));
    ASSERT_EQ(root->Render(), 0u);
    u32 const background = Pixel(5, 36);
    int below = 0;
    for (int y = 31; y < 45; y++)
        for (int x = 82; x < 110; x++)
            below += Pixel(x, y) != background ? 1 : 0;
    EXPECT_EQ(below, 0) << "drawn below the field";
    int bottomRow = 0;
    for (int x = 82; x < 110; x++)
        bottomRow += Pixel(x, 30) != background ? 1 : 0;
    EXPECT_GT(bottomRow, 0) << "the down button reaches the edit's bottom";
}

TEST_F(TBUIPUpDownEditTest, TheButtonsShowTheirPicturesPixelForPixel)
{
    TBUIPUpDownEdit* field = Field();
    ASSERT_EQ(field->SetValue(1.0f), 0u);
    struct Case
    {
        char const* name;
        char16_t const* up;
        char16_t const* down;
        bool press;
    } const cases[] = {
        {"idle", TBUIPUpDownEdit::kUpPicture, TBUIPUpDownEdit::kDownPicture, false},
        {"down pressed", TBUIPUpDownEdit::kUpPicture, TBUIPUpDownEdit::kDownPressedPicture, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mouse(TBPlat::EventKind::MouseMove, 30, 25);
        if (c.press)
            Mouse(TBPlat::EventKind::MouseDown, 95, 35);
        ASSERT_EQ(root->Render(), 0u);
        for (auto const& button : {std::make_pair(c.up, 10), std::make_pair(c.down, 26)})
        {
            R<TBUIImage> const picture = TBUIPImage::GetCachedImage(button.first);
            ASSERT_TRUE(!!picture) << Utf8(button.first);
            TBUIImageData const& data = picture->GetData();
            ASSERT_EQ(data.GetSize(), TBVector2(28.0f, 15.0f));
            int wrong = 0;
            for (int y = 0; y < 15; y++)
                for (int x = 0; x < 28; x++)
                {
                    u32 const expected = data.GetPixels()[y * 28 + x].GetValue();
                    ASSERT_EQ(expected >> 24, 0xFFu) << "opaque pictures";
                    wrong += Pixel(82 + x, button.second + y) != expected ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0);
        }
        if (c.press)
        {
            field->OnLeave();
            Mouse(TBPlat::EventKind::MouseUp, 95, 35);
        }
    }
    // Hovered: the tinted picture over the button changes it.
    ASSERT_EQ(root->Render(), 0u);
    u32 const plain = Pixel(84, 12);
    Mouse(TBPlat::EventKind::MouseMove, 95, 15);
    EXPECT_TRUE(field->IsUpHovered());
    ASSERT_EQ(root->Render(), 0u);
    EXPECT_NE(Pixel(84, 12), plain);
    // Disabled: everything under half-transparent white, the hover gone.
    field->SetEnabled(false);
    Pump();
    ASSERT_EQ(root->Render(), 0u);
    u32 const covered = Pixel(84, 12);
    EXPECT_EQ(covered, TBUIColor(plain).Interpolate(TBUIColor(0xFFFFFFFFu), 0.5f).GetValue() | 0xFF000000u);
}

TEST_F(TBUIPUpDownEditTest, SizeAttributesAndResources)
{
    TBUIPUpDownEdit* field = Field();
    TBVector2 zero(1000.0f, 1000.0f);
    field->MeasureText(field->GetFont(), u"0", zero);
    ASSERT_LT(zero.x, 1000.0f);
    EXPECT_EQ(field->GetVisibleChars(), 8);
    EXPECT_EQ(field->GetMinSize(), TBVector2(16.0f + 8.0f * zero.x + 28.0f, zero.y + 14.0f));
    field->SetVisibleChars(3);
    EXPECT_EQ(field->GetMinSize().x, 16.0f + 3.0f * zero.x + 28.0f);
    // The edit's and the control's own attributes are not read.
    EXPECT_EQ(field->Init(TBUIPElement(u"TBUIPUpDownEdit", {{u"Background", u"nope"}, {u"Ghost", u"x"}})),
              0u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_EQ(Utf8(field->GetStyleName()), "upDownEdit");
    // Every picture loads, the two hover ones through the Multiply filter.
    for (char16_t const* url : {TBUIPUpDownEdit::kBackgroundPicture, TBUIPUpDownEdit::kUpPicture,
                                TBUIPUpDownEdit::kUpHoveredPicture, TBUIPUpDownEdit::kUpPressedPicture,
                                TBUIPUpDownEdit::kDownPicture, TBUIPUpDownEdit::kDownHoveredPicture,
                                TBUIPUpDownEdit::kDownPressedPicture})
    {
        R<TBUIImage> const picture = TBUIPImage::GetCachedImage(url);
        ASSERT_TRUE(!!picture) << Utf8(url);
        EXPECT_EQ(picture->GetSize().x, url == TBUIPUpDownEdit::kBackgroundPicture ? 84.0f : 28.0f);
        EXPECT_EQ(picture->GetSize().y, url == TBUIPUpDownEdit::kBackgroundPicture ? 31.0f : 15.0f);
    }
    // The default look draws the value in dark glyphs inside the margins.
    ASSERT_EQ(field->SetValue(88.0f), 0u);
    Pump();
    ASSERT_EQ(root->Render(), 0u);
    int ink = 0;
    for (int y = 17; y < 34; y++)
        for (int x = 18; x < 82; x++)
            ink += (Pixel(x, y) & 0xFFu) < 0x60u ? 1 : 0;
    EXPECT_GT(ink, 10);
    TBWUIWidget* made = TBWUIWidget::Create(u"TBUIPUpDownEdit", u"made", R<TBWUIContainer>(root));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Utf8(made->GetType()->GetName()), "TBUIPUpDownEdit");
}
