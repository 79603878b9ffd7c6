// The history line: marks from a model placed by time, the nearest mark under the pointer and
// on a click, the posted drag events, and the pixels of the line and its marks.
#include "TBError.h"
#include "TBUIImage.h"
#include "TBUIPHistoryLine.h"
#include "TBUIPHistoryModel.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr long kStart = 1700000000; // Unix seconds

TBTime AfterStart(long seconds)
{
    return TBTime::FromTimeT(kStart + seconds);
}

// Marks at the given seconds after the start; a failure when asked.
class TestModel : public TBUIPHistoryModel
{
    TB_CLASS(TestModel, TBUIPHistoryModel)
public:
    u32 GetTimes(TBTime const& min, TBTime const& max, TBTList<TBTime>& times) override
    {
        asked++;
        lastMin = min;
        lastMax = max;
        if (fail)
        {
            TBError::Set(__FILE__, __LINE__, "GetTimes.Unavailable");
            return 1;
        }
        for (long s : seconds)
            times.Add(AfterStart(s));
        return 0;
    }
    TBString GetLabel(TBTime const& time) override
    {
        if (!label.IsEmpty())
            return label;
        return u"v" + TBString::FromInt(int(time - AfterStart(0)));
    }

    std::vector<long> seconds;
    // Every mark's label when not empty.
    TBString label;
    bool fail = false;
    int asked = 0;
    TBTime lastMin, lastMax;
};

class EventNames : public TBObject
{
    TB_CLASS(EventNames, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        names.push_back(std::string(TBTestUTF8(TBString(event.GetName()))));
    }
    std::vector<std::string> names;
};

class TBUIPHistoryLineTest : public TBUIPSceneTest
{
protected:
    // A line of 200 x 48 over 100 seconds, with marks at the given seconds.
    TBUIPHistoryLine* Line(TBUIPScene& scene, std::vector<long> const& seconds)
    {
        model.seconds = seconds;
        TBUIPHistoryLine* line = new TBUIPHistoryLine(u"h", R<TBWUIContainer>(scene.Root()));
        TBString const min = AfterStart(0).ToString(), max = AfterStart(100).ToString();
        EXPECT_EQ(line->Init(TBUIPElement(u"TBUIPHistoryLine",
                                          {{u"Range.Min", min.GetChars()}, {u"Range.Max", max.GetChars()}})),
                  0u);
        // Without a model the range gives no marks.
        EXPECT_EQ(line->GetMarks().GetCount(), 0);
        EXPECT_EQ(line->SetModel(R<TBUIPHistoryModel>(&model)), 0u);
        return line;
    }
    TestModel model;
};
} // namespace

TEST_F(TBUIPHistoryLineTest, MarksComeFromTheModelForTheRange)
{
    TBUIPScene scene(200, 48);
    TBUIPHistoryLine* line = Line(scene, {10, 50, 90});
    ASSERT_EQ(line->GetMarks().GetCount(), 3);
    EXPECT_EQ(TBTestUTF8(line->GetMarks()[1].label), "v50");
    EXPECT_EQ(model.lastMin, AfterStart(0));
    EXPECT_EQ(model.lastMax, AfterStart(100));
    EXPECT_EQ(line->GetMinSize(), TBVector2(50.0f, 48.0f));
    scene.Render();
    EXPECT_FLOAT_EQ(line->XForTime(AfterStart(50)), 100.0f);
    EXPECT_FLOAT_EQ(line->XForTime(AfterStart(10)), 20.0f);
    // Outside the range, outside the widget.
    EXPECT_FLOAT_EQ(line->XForTime(AfterStart(150)), 300.0f);
    // A failing model: no marks, its record.
    model.fail = true;
    EXPECT_EQ(line->Refresh(), 1u);
    EXPECT_EQ(line->GetMarks().GetCount(), 0);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "GetTimes.Unavailable");
    TBError::GetCurrent().GetErrors().RemoveAll();
    // Without a start no question is asked.
    model.fail = false;
    int const asked = model.asked;
    line->SetRange(TBTime(), AfterStart(100));
    EXPECT_EQ(line->Refresh(), 0u);
    EXPECT_EQ(model.asked, asked);
    EXPECT_EQ(line->GetMarks().GetCount(), 0);
}

TEST_F(TBUIPHistoryLineTest, RangesOfNoLengthAndAMissingEnd)
{
    TBUIPScene scene(200, 48);
    TBUIPHistoryLine* line = Line(scene, {0, 5});
    scene.Render();
    line->SetRange(AfterStart(0), AfterStart(0));
    EXPECT_EQ(line->XForTime(AfterStart(5)), 0.0f);
    scene.Render();
    // A null end is now: a time an hour ago, in a range that began two hours ago, lies in the
    // middle.
    long const now = long(time(nullptr));
    line->SetRange(TBTime::FromTimeT(now - 7200), TBTime());
    float const x = line->XForTime(TBTime::FromTimeT(now - 3600));
    EXPECT_NEAR(x, 100.0f, 1.0f);
    // Malformed range texts leave the parser's record, not a failure.
    EXPECT_EQ(line->Init(TBUIPElement(u"TBUIPHistoryLine", {{u"Range.Min", u"12"}})), 0u);
    ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
    EXPECT_TRUE(line->GetRangeMin().IsNull());
    TBError::GetCurrent().GetErrors().RemoveAll();
}

TEST_F(TBUIPHistoryLineTest, PointerHoversAndClicksSelectTheNearestMark)
{
    TBUIPScene scene(200, 48);
    // Two marks at the same place: the first in the list wins.
    TBUIPHistoryLine* line = Line(scene, {10, 50, 50, 90});
    scene.Render();
    EventNames counter;
    line->Connect(R<TBObject>(&counter), TBUIPWidget::EventClick(), &EventNames::On, R<TBObject>());
    struct Case
    {
        float x;
        long hovered; // seconds; -1: none
    };
    Case const cases[] = {{0.0f, 10}, {59.0f, 10}, {61.0f, 50}, {100.0f, 50}, {199.0f, 90}, {500.0f, -1}};
    for (Case const& c : cases)
    {
        line->OnMoveOver(TBPoint2(c.x, 20.0f));
        EXPECT_EQ(line->GetHoverTime(), c.hovered < 0 ? TBTime() : AfterStart(c.hovered)) << c.x;
        EXPECT_EQ(line->NearestMark(TBPoint2(c.x, 0.0f)), c.hovered < 0 ? TBTime() : AfterStart(c.hovered))
            << c.x;
    }
    line->OnMoveOver(TBPoint2(100.0f, 20.0f));
    line->OnLeave();
    EXPECT_TRUE(line->GetHoverTime().IsNull());
    // Through the root: a click selects and fires once; the same mark again fires nothing.
    scene.Click(105, 30);
    EXPECT_EQ(line->GetSelectedTime(), AfterStart(50));
    scene.Click(100, 30);
    EXPECT_EQ(counter.names.size(), 1u);
    scene.Click(15, 30);
    EXPECT_EQ(line->GetSelectedTime(), AfterStart(10));
    EXPECT_EQ(counter.names.size(), 2u);
}

TEST_F(TBUIPHistoryLineTest, DragsArePostedOnce)
{
    TBUIPScene scene(200, 48);
    TBUIPHistoryLine* line = Line(scene, {50});
    EventNames counter;
    line->Connect(R<TBObject>(&counter), TBUIPWidget::EventDrag(), &EventNames::On, R<TBObject>());
    line->Connect(R<TBObject>(&counter), TBUIPWidget::EventDragEnd(), &EventNames::On, R<TBObject>());
    line->OnDrag(TBPoint2(1.0f, 1.0f), TBVector2(2.0f, 0.0f));
    line->OnDrag(TBPoint2(1.0f, 1.0f), TBVector2(3.0f, 0.0f));
    line->OnDragEnd(TBPoint2(1.0f, 1.0f), TBVector2(3.0f, 0.0f));
    EXPECT_TRUE(counter.names.empty());
    TBUIPScene::Settle();
    EXPECT_EQ(counter.names, (std::vector<std::string>{"TBUIPWidget::Drag", "TBUIPWidget::DragEnd"}));
}

TEST_F(TBUIPHistoryLineTest, PaintsTheLineTheMarksAndTheSelectedLabel)
{
    TBUIPScene scene(200, 60);
    TBUIPHistoryLine* line = Line(scene, {20, 80});
    line->SetBackgroundColor(TBUIColor(kWhite));
    line->SetTextColor(TBUIColor(0xFF000000u));
    scene.Render();
    // The line at the middle row in the text colour mixed 25 % towards the background.
    u32 const lineColour = TBUIColor(0xFF000000u).Interpolate(TBUIColor(kWhite), 0.25f).GetValue();
    EXPECT_EQ(scene.Pixel(100, 30), lineColour);
    EXPECT_NE(scene.Pixel(100, 29), kWhite);
    EXPECT_EQ(scene.Pixel(100, 5), kWhite);
    // Ordinary knobs (grey) centred on their marks, nothing at the middle between them.
    u32 const knob = 0xFFD8D8D8u;
    EXPECT_EQ(scene.Pixel(40, 26), knob);
    EXPECT_EQ(scene.Pixel(160, 26), knob);
    // Selected: its blue knob and its label above it.
    scene.Click(160, 30);
    scene.Render();
    EXPECT_EQ(scene.Pixel(160, 26), 0xFF4070D0u);
    EXPECT_EQ(scene.Pixel(40, 26), knob);
    int dark = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 140; x < 180; x++)
            dark += (scene.Pixel(x, y) & 0xFFu) < 0x80u ? 1 : 0;
    EXPECT_GT(dark, 3);
    // Hovered: the orange knob drawn over the selection.
    line->OnMoveOver(TBPoint2(160.0f, 30.0f));
    scene.Render();
    EXPECT_EQ(scene.Pixel(160, 26), 0xFFF09020u);
}

// The selected mark's label shows whole on a line lower than its natural height (it comes down
// over its mark) and for the marks at both ends of the range (it moves inward): as many pixels
// of its text as the label of the middle mark of a line of natural height. The text's pixels
// are those that the selection turns red (the knob turns blue). Lower lines, where the label
// does not fit above the line, leave it out (below).
TEST_F(TBUIPHistoryLineTest, TheSelectedLabelShowsWholeOnLowLinesAndAtTheEnds)
{
    model.label = u"version 12";
    auto red = [](u32 p)
    {
        int const r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        return r - g > 0x50 && std::abs(g - b) <= 4;
    };
    auto shown = [&](int height, long seconds)
    {
        TBUIPScene scene(200, height);
        TBUIPHistoryLine* line = Line(scene, {0, 50, 100});
        line->SetBackgroundColor(TBUIColor(kWhite));
        line->SetTextColor(TBUIColor(0xFFFF0000u));
        scene.Render();
        std::vector<u32> const before = scene.Pixels();
        line->OnClick(TBPoint2(float(seconds) * 2.0f, 2.0f));
        scene.Render();
        std::vector<u32> const after = scene.Pixels();
        int count = 0;
        for (size_t i = 0; i < after.size() && i < before.size(); i++)
            count += after[i] != before[i] && red(after[i]) ? 1 : 0;
        return count;
    };
    int const whole = shown(48, 50);
    EXPECT_GT(whole, 20);
    for (int height : {48, 30})
        for (long seconds : {0L, 50L, 100L})
            EXPECT_GE(shown(height, seconds), whole * 4 / 5) << height << " pixels high, mark at " << seconds;
}

// A label never lies on the line: where it does not fit between the top and the line it is left
// out, and hovering or selecting a mark changes only its knob. The line's three rows keep their
// pixels outside the knob on every height and for the marks at both ends and in the middle, and
// a line high enough shows the label's text above them.
TEST_F(TBUIPHistoryLineTest, ALabelThatDoesNotFitAboveTheLineIsLeftOut)
{
    model.label = u"version 12";
    struct Case
    {
        int height;
        bool shown; // the label shows
    };
    Case const cases[] = {{48, true}, {30, true}, {28, true}, {24, false}, {20, false}, {16, false}};
    for (Case const& c : cases)
        for (bool hover : {true, false})
            for (long seconds : {0L, 50L, 100L})
            {
                SCOPED_TRACE(std::to_string(c.height) + " pixels high, mark at " + std::to_string(seconds) +
                             (hover ? ", hovered" : ", selected"));
                TBUIPScene scene(200, c.height);
                TBUIPHistoryLine* line = Line(scene, {0, 50, 100});
                line->SetBackgroundColor(TBUIColor(kWhite));
                line->SetTextColor(TBUIColor(0xFFFF0000u));
                scene.Render();
                std::vector<u32> const before = scene.Pixels();
                TBPoint2 const at(float(seconds) * 2.0f, 2.0f);
                if (hover)
                    line->OnMoveOver(at);
                else
                    line->OnClick(at);
                scene.Render();
                std::vector<u32> const after = scene.Pixels();
                ASSERT_EQ(before.size(), size_t(200 * c.height));
                ASSERT_EQ(after.size(), before.size());
                TBUIImage knob;
                ASSERT_EQ(knob.LoadResource(hover ? TBUIPHistoryLine::kHoveredPicture
                                                  : TBUIPHistoryLine::kSelectedPicture),
                          0u);
                int const width = int(knob.GetSize().x);
                ASSERT_GT(width, 2);
                int const knobLeft = std::max(0, std::min(int(seconds) * 2 - width / 2, 200 - width));
                int const middle = c.height / 2;
                int onLine = 0, elsewhere = 0;
                for (int y = 0; y < c.height; y++)
                    for (int x = 0; x < 200; x++)
                    {
                        size_t const i = size_t(y) * 200 + size_t(x);
                        if (before[i] == after[i] || (x >= knobLeft - 1 && x <= knobLeft + width))
                            continue;
                        if (y >= middle - 1 && y <= middle + 1)
                            onLine++;
                        else
                            elsewhere++;
                    }
                EXPECT_EQ(0, onLine);
                if (c.shown)
                    EXPECT_GT(elsewhere, 20);
                else
                    EXPECT_EQ(0, elsewhere);
            }
}
