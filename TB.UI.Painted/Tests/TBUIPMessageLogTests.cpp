// The message log: "time - text" lines in local time, the newest at the top, only the lines whose
// tops lie above the bottom edge, four lines of minimum height, its pixels, and the attached scroll
// bar.
#include "TBFreetype.h"
#include "TBTestEnvironment.h"
#include "TBUIPMessageLog.h"
#include "TBUIPRowTestSupport.h"
#include "TBUIPScrollBar.h"
#include "TBUIPScrollTestSupport.h"
#include "TBUIPTestPlace.h"
#include "TBUIStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace
{
constexpr long kMorning = 1299488700; // 2011-03-07 09:05:00 UTC

class TBUIPMessageLogTest : public TBUIPSceneTest
{
protected:
    void SetUp() override
    {
        TBUIPSceneTest::SetUp();
        tzset();
    }
    void TearDown() override
    {
        TBUIPSceneTest::TearDown();
        m_zone.Set(m_oldZone.empty() ? nullptr : m_oldZone.c_str());
        tzset();
    }

    // Paints the log into a recording painter of its own size.
    static TBUIPRecordingPainter Record(TBUIPMessageLog& log)
    {
        TBRect const& r = log.GetRect();
        TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, r.GetWidth(), r.GetHeight()));
        log.Paint(painter);
        return painter;
    }

    std::string m_oldZone = getenv("TZ") ? getenv("TZ") : "";
    TBTestEnvironment m_zone{"TZ", "UTC"};
};
} // namespace

TEST_F(TBUIPMessageLogTest, TheNewestEntryIsTheFirstLineInLocalTime)
{
    TBUIPScene scene(300, 100);
    TBUIPMessageLog* log = new TBUIPMessageLog(u"log", R<TBWUIContainer>(scene.Root()));
    log->Add(TBTime::FromTimeT(kMorning - 3600), u"first");
    log->Add(TBTime::FromTimeT(kMorning - 60), u"second");
    log->Add(TBTime::FromTimeT(kMorning), u"third");
    scene.Render();
    TBUIPRecordingPainter const painter = Record(*log);
    ASSERT_EQ(painter.texts.size(), 3u);
    EXPECT_EQ(painter.texts[0].text, "07|03|2011 09:05 - third");
    EXPECT_EQ(painter.texts[1].text, "07|03|2011 09:04 - second");
    EXPECT_EQ(painter.texts[2].text, "07|03|2011 08:05 - first");
    float const lh = log->GetLineHeight();
    for (size_t i = 0; i < painter.texts.size(); i++)
    {
        EXPECT_EQ(painter.texts[i].rect, TBRect(4.0f, float(i) * lh, 296.0f, float(i + 1) * lh));
        EXPECT_EQ(painter.texts[i].color, log->GetTextColor().GetValue());
    }
    // The zone counts: the same entries an hour east.
    m_zone.Set("CET-1");
    tzset();
    EXPECT_EQ(TBTestUTF8(TBUIPMessageLog::FormatLine(log->GetItems()[2])), "07|03|2011 10:05 - third");
}

TEST_F(TBUIPMessageLogTest, LineHeightAndMinimumSize)
{
    TBUIPScene scene(300, 100);
    // Built before any window: the glyph engine measures the same as the root would.
    TBUIPMessageLog alone(u"alone", R<TBWUIContainer>());
    TBUIPMessageLog* log = new TBUIPMessageLog(u"log", R<TBWUIContainer>(scene.Root()));
    TBVector2 size(1000.0f, 1000.0f);
    ASSERT_EQ(TBFreetype::GetInstance().MeasureText(TBUIStyle::GetDefaultFont(1), u"X", size), 0u);
    EXPECT_GT(size.y, 5.0f);
    EXPECT_LT(size.y, 100.0f);
    EXPECT_EQ(log->GetLineHeight(), size.y);
    EXPECT_EQ(alone.GetLineHeight(), size.y);
    // Four lines whatever the content.
    EXPECT_EQ(log->GetMinSize(), TBVector2(100.0f, 4.0f * size.y));
    for (int i = 0; i < 20; i++)
        log->Add(TBTime::FromTimeT(kMorning + i), u"entry");
    EXPECT_EQ(log->GetMinSize(), TBVector2(100.0f, 4.0f * size.y));
    log->Clear();
    EXPECT_EQ(log->GetItems().GetCount(), 0);
}

TEST_F(TBUIPMessageLogTest, OnlyLinesStartingAboveTheBottomAreDrawn)
{
    TBUIPScene scene(300, 100);
    TBUIPMessageLog* log = new TBUIPMessageLog(u"log", R<TBWUIContainer>(scene.Root()));
    scene.Render();
    float const lh = log->GetLineHeight();
    // An empty log: background and nothing else.
    TBUIPRecordingPainter empty = Record(*log);
    EXPECT_TRUE(empty.texts.empty());
    ASSERT_EQ(empty.fills.size(), 1u);
    EXPECT_EQ(empty.fills[0], TBRect(0.0f, 0.0f, 300.0f, 100.0f));

    int const count = 200;
    for (int i = 0; i < count; i++)
        log->Add(TBTime::FromTimeT(kMorning + 60 * i), TBString::FromInt(i));
    struct Case
    {
        float offset;
    } const cases[] = {{0.0f},
                       {lh * 0.5f},
                       {lh * 3.0f},
                       {lh * 100.25f},
                       {lh * float(count) - 10.0f},
                       {lh * float(count) + 50.0f},
                       {-lh * 2.5f}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.offset);
        log->SetScrollOffset(c.offset);
        TBUIPRecordingPainter const painter = Record(*log);
        // What the whole list gives: entry k from the newest at k line heights less the offset,
        // drawn while its top lies above the bottom, when its row meets the widget (edges
        // included, as the text drawing tests them).
        std::vector<std::string> expected;
        for (int k = 0; k < count; k++)
        {
            float const y = float(double(k) * double(lh) - double(c.offset));
            if (y >= 100.0f)
                break;
            if (y + lh >= 0.0f)
                expected.push_back(std::to_string(count - 1 - k));
        }
        std::vector<std::string> drawn;
        for (auto const& t : painter.texts)
            drawn.push_back(t.text.substr(t.text.rfind(' ') + 1));
        EXPECT_EQ(drawn, expected);
    }
    // The oldest entries are not drawn at all at the top.
    log->SetScrollOffset(0.0f);
    TBUIPRecordingPainter const top = Record(*log);
    EXPECT_EQ(top.texts.size(), size_t(std::ceil(100.0f / lh)));
    EXPECT_EQ(top.texts.front().text.substr(top.texts.front().text.rfind(' ') + 1), "199");
}

TEST_F(TBUIPMessageLogTest, LineBreaksAreDrawnAsSpaces)
{
    TBUIPMessageLog log(u"log", R<TBWUIContainer>());
    log.SetRect(TBRect(0.0f, 0.0f, 300.0f, 80.0f));
    log.Add(TBTime::FromTimeT(kMorning), u"two\nlines\r\nhere");
    TBUIPRecordingPainter const painter = Record(log);
    ASSERT_EQ(painter.texts.size(), 1u);
    EXPECT_EQ(painter.texts[0].text, "07|03|2011 09:05 - two lines  here");
    EXPECT_EQ(TBTestUTF8(log.GetItems()[0].text), "two\nlines\r\nhere");
}

TEST_F(TBUIPMessageLogTest, PaintsBackgroundOutlineAndText)
{
    TBUIPScene scene(300, 80);
    TBUIPMessageLog* log = new TBUIPMessageLog(u"log", R<TBWUIContainer>(scene.Root()));
    log->SetBackgroundColor(TBUIColor(kWhite));
    log->SetTextColor(TBUIColor(0xFF000000u));
    for (int i = 0; i < 8; i++)
        log->Add(TBTime::FromTimeT(kMorning + 60 * i), u"Message number " + TBString::FromInt(i));
    scene.Render();
    u32 const outline = TBUIColor(0xFF000000u).Interpolate(TBUIColor(kWhite), 0.5f).GetValue();
    EXPECT_EQ(scene.Pixel(150, 0), outline);
    EXPECT_EQ(scene.Pixel(0, 40), outline);
    EXPECT_EQ(scene.Pixel(299, 40), outline);
    EXPECT_EQ(scene.Pixel(1, 40), kWhite);
    // Dark glyphs in every line that fits, none in the margin left of the text.
    float const lh = log->GetLineHeight();
    for (int line = 0; line < int(80.0f / lh); line++)
    {
        int dark = 0;
        for (int y = int(float(line) * lh) + 1; y < int(float(line + 1) * lh); y++)
            for (int x = 1; x < 250; x++)
                dark += (scene.Pixel(x, y) & 0xFFu) < 0x60u ? 1 : 0;
        EXPECT_GT(dark, 20) << line;
    }
    for (int y = 1; y < 79; y++)
        EXPECT_EQ(scene.Pixel(2, y), kWhite) << y;
}

// The log as a window shows it with more entries than fit: as tall as five whole lines, so that
// no line is cut at the bottom edge, with the scroll bar beside it, whose thumb is shorter than
// its track. Kept as TBUIPMessageLog.png.
TEST_F(TBUIPMessageLogTest, MoreEntriesThanFitShowWholeLinesAndTheBar)
{
    constexpr int kWidth = 300;
    float const lh = TBUIPMessageLog(u"measure", R<TBWUIContainer>()).GetLineHeight();
    int const height = int(std::ceil(5.0f * lh));
    TBUIPScene scene(kWidth, height);
    TBUIPMessageLog* log = new TBUIPMessageLog(u"log", R<TBWUIContainer>(scene.Root()));
    TBUIPScrollBar* bar = new TBUIPScrollBar(u"bar", R<TBWUIContainer>(scene.Root()));
    bar->SetVertical(true);
    ASSERT_EQ(0u, log->SetScrollBar(R<TBUIPScrollBar>(bar)));
    log->SetBackgroundColor(TBUIColor(kWhite));
    log->SetTextColor(TBUIColor(0xFF000000u));
    for (int i = 0; i < 8; i++)
        log->Add(TBTime::FromTimeT(kMorning + 60 * i), u"Message number " + TBString::FromInt(i));
    float const across = bar->GetMinSize().x;
    ASSERT_GT(across, 4.0f);
    int const split = kWidth - int(across);
    TBUIPPlace(scene, log, TBRect(0.0f, 0.0f, float(split), float(height)));
    TBUIPPlace(scene, bar, TBRect(float(split), 0.0f, float(kWidth), float(height)));
    scene.Render();
    TBUIPSaveShot(scene, kWidth, height, "TBUIPMessageLog.png");

    EXPECT_EQ(bar->GetContentLength(), 8.0f * lh);
    EXPECT_EQ(bar->GetVisibleLength(), float(height));
    EXPECT_LT(bar->GetThumbLength(float(height)), float(height));
    int barInk = 0;
    for (int y = 0; y < height; y++)
        for (int x = split; x < kWidth; x++)
            barInk += scene.Pixel(x, y) != kWhite ? 1 : 0;
    EXPECT_GT(barInk, height * int(across) / 4);
    // Each of the five lines shows its glyphs down to their descenders, as the first does: a line
    // cut at the bottom edge shows only its upper part.
    auto lowestInk = [&](int line)
    {
        int lowest = -1;
        int const top = int(float(line) * lh);
        for (int y = top; y < std::min(height, int(float(line + 1) * lh)); y++)
            for (int x = 1; x < split - 1; x++)
                if ((scene.Pixel(x, y) & 0xFFu) < 0x60u)
                    lowest = y - top;
        return lowest;
    };
    int const first = lowestInk(0);
    EXPECT_GT(first, int(lh / 2));
    for (int line = 1; line < 5; line++)
        EXPECT_NEAR(lowestInk(line), first, 1) << line;
}

namespace
{
class TBUIPMessageLogScrollTest : public TBUIPScrollFixture
{
};
} // namespace

TEST_F(TBUIPMessageLogScrollTest, TheBarFollowsTheMessagesDragAndWheelScroll)
{
    TBUIPMessageLog* log =
        Add(new TBUIPMessageLog(u"log", R<TBWUIContainer>(root)), TBRect(10.0f, 10.0f, 180.0f, 100.0f));
    TBUIPScrollBar* bar = Bar(TBRect(180.0f, 10.0f, 190.0f, 100.0f), true, 0.0f, 0.0f);
    ASSERT_EQ(0u, log->SetScrollBar(R<TBUIPScrollBar>(bar)));
    Pump();
    float const lh = log->GetLineHeight();
    EXPECT_EQ(bar->GetContentLength(), 0.0f);
    EXPECT_EQ(bar->GetVisibleLength(), 90.0f);
    // Every message lengthens the range.
    for (int i = 0; i < 60; i++)
        log->Add(TBTime::FromTimeT(kMorning + i), TBTestString("m" + std::to_string(i)));
    EXPECT_EQ(bar->GetContentLength(), 60.0f * lh);

    DragThumb(bar, 20);
    float const dragged = bar->GetPosition();
    EXPECT_GT(dragged, 0.0f);
    EXPECT_EQ(log->GetScrollOffset(), dragged);
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 170.0f, 90.0f));
    log->Paint(painter);
    // The newest is line 0.
    int const first = int(std::floor(dragged / lh));
    std::string const line = TBUIPFirstTextInView(painter);
    std::string const text = "m" + std::to_string(59 - first);
    ASSERT_GE(line.size(), text.size());
    EXPECT_EQ(line.substr(line.size() - text.size() - 3), " - " + text);

    float const end = 60.0f * lh - 90.0f;
    Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, -1);
    EXPECT_GT(log->GetScrollOffset(), dragged);
    EXPECT_EQ(log->GetScrollOffset(), bar->GetPosition());
    bar->SetPosition(end - 0.5f);
    for (int i = 0; i < 3; i++)
        Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, -1);
    EXPECT_EQ(log->GetScrollOffset(), end);
    EXPECT_EQ(bar->GetPosition(), end);
    bar->SetPosition(0.5f);
    for (int i = 0; i < 3; i++)
        Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, 1);
    EXPECT_EQ(log->GetScrollOffset(), 0.0f);

    log->Clear();
    EXPECT_EQ(bar->GetContentLength(), 0.0f);
}
