// The in-memory backend's work area, alerts and pop-up menus, and its test hooks.
#include "TBPlatform.h"
#include "TBPlatformTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace TBPlat;

namespace
{

// Runs the in-memory backend through the layer's public calls, with the test hooks playing the
// user. A test queues answers or injects input, makes the call, then compares the returned value
// with the record in the log or the events that Wait hands out. The fixture starts a new headless
// layer for each of its tests, because the queued answers, logs and windows belong to the layer
// and the tests count records from an empty log. The hooks' behaviour with no layer running is
// tested last, outside the fixture.
class TBPlatBackendHeadless : public testing::Test
{
protected:
    void SetUp() override
    {
        // Ends a layer that something earlier in the process may have left running, so that Init
        // starts afresh.
        Shutdown();
        ASSERT_EQ(0u, Init(Backend::Headless)) << LastError();
    }
    void TearDown() override { Shutdown(); }
};

// Builds a valid alert; tests then spoil or change a single field. The text is derived from the
// title, so a log record can be matched to its call.
AlertSpec ThreeButtons(std::string const& title)
{
    AlertSpec spec;
    spec.level = AlertLevel::Caution;
    spec.title = title;
    spec.text = "Text of " + title;
    spec.buttons = {"Yes", "No", "Cancel"};
    spec.defaultIndex = 0;
    spec.cancelIndex = 2;
    return spec;
}

} // namespace

TEST_F(TBPlatBackendHeadless, WorkAreaIsWhatTheTestSet)
{
    IRect area;
    ASSERT_EQ(0u, WorkArea(area));
    // Only a positive size is required of the initial area, so its actual value may change without
    // breaking this test.
    EXPECT_GT(area.w, 0);
    EXPECT_GT(area.h, 0);
    // Four different values with an origin off zero, so that swapped or dropped fields show up in
    // the comparison.
    IRect const set{10, 22, 1280, 700};
    ASSERT_EQ(0u, TBPlat::Test::SetWorkArea(set));
    ASSERT_EQ(0u, WorkArea(area));
    EXPECT_EQ(set, area);
}

TEST_F(TBPlatBackendHeadless, AlertsTakePushedAnswersElseTheDefaultAndAreLogged)
{
    // Answers are taken in the order they were pushed: 2 goes to the first alert and 1 to the
    // second. Neither is the default index 0, so an ignored answer would be noticed.
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(2));
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(1));
    int32_t pressed = -1;
    ASSERT_EQ(0u, Alert(ThreeButtons("first"), pressed));
    EXPECT_EQ(2, pressed);
    ASSERT_EQ(0u, Alert(ThreeButtons("second"), pressed));
    EXPECT_EQ(1, pressed);
    AlertSpec other = ThreeButtons("third");
    // Both pushed answers are used up by now, so this alert falls back to its own default.
    other.defaultIndex = 1;
    ASSERT_EQ(0u, Alert(other, pressed));
    EXPECT_EQ(1, pressed);

    std::vector<TBPlat::Test::AlertRecord> log = TBPlat::Test::AlertLog();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("first", log[0].spec.title);
    EXPECT_EQ("Text of first", log[0].spec.text);
    EXPECT_EQ((std::vector<std::string>{"Yes", "No", "Cancel"}), log[0].spec.buttons);
    EXPECT_EQ(AlertLevel::Caution, log[0].spec.level);
    EXPECT_EQ(2, log[0].answer);
    EXPECT_EQ(1, log[1].answer);
    EXPECT_EQ("third", log[2].spec.title);
    TBPlat::Test::ClearAlertLog();
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
}

TEST_F(TBPlatBackendHeadless, MalformedAlertsFailWithAReason)
{
    AlertSpec noButtons = ThreeButtons("none");
    noButtons.buttons.clear();
    AlertSpec badDefault = ThreeButtons("default");
    // One past the end: three buttons have the indices 0 to 2.
    badDefault.defaultIndex = 3;
    AlertSpec badCancel = ThreeButtons("cancel");
    badCancel.cancelIndex = -2;
    for (AlertSpec const& spec : {noButtons, badDefault, badCancel})
    {
        // 77 is no button's index; finding it unchanged shows that a failed alert leaves the
        // output alone.
        int32_t pressed = 77;
        EXPECT_EQ(1u, Alert(spec, pressed)) << spec.title;
        EXPECT_EQ(77, pressed);
        EXPECT_FALSE(LastError().empty());
    }
    // An answer naming no button fails rather than inventing one.
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(5));
    int32_t pressed = 77;
    EXPECT_EQ(1u, Alert(ThreeButtons("bad answer"), pressed));
    EXPECT_EQ(77, pressed);
    // Neither the malformed alerts nor the one with the bad answer leave a record.
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
}

TEST_F(TBPlatBackendHeadless, AlertsFromManyThreadsAreAllAnswered)
{
    constexpr int kThreads = 8;
    // Sized before the threads start, and each thread writes only its own element, so the vector
    // needs no lock.
    std::vector<int32_t> answers(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [i, &answers]
            {
                AlertSpec spec = ThreeButtons("thread " + std::to_string(i));
                // The defaults run 0, 1, 2, 0, 1, 2, 0, 1, so an answer delivered to the wrong
                // thread can be noticed. No answers are pushed, as it would be open which thread
                // takes which.
                spec.defaultIndex = i % 3;
                int32_t pressed = -1;
                EXPECT_EQ(0u, Alert(spec, pressed));
                answers[size_t(i)] = pressed;
            });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(i % 3, answers[size_t(i)]);
    // Only the count is checked, since the order in which the threads reach the log is not fixed.
    EXPECT_EQ(size_t(kThreads), TBPlat::Test::AlertLog().size());
}

TEST_F(TBPlatBackendHeadless, MenusTakePushedRowsElseAreDismissedAndAreLogged)
{
    std::vector<MenuRow> const rows = {{"Cut", true}, {"Copy \xc3\xa9", false}, {"Paste", true}};
    struct Case
    {
        // Rows count from 1 and 0 means dismissed, unlike alert buttons, which count from 0.
        int32_t pushed; // -1: none
        int32_t chosen;
    };
    Case const cases[] = {
        {-1, 0},                         // nobody answers: dismissed
        {0, 0},  {1, 1}, {3, 3}, {2, 0}, // a disabled row cannot be chosen
    };
    int32_t x = 100;
    for (Case const& c : cases)
    {
        // Leaves exactly one record per case to look at.
        TBPlat::Test::ClearMenuLog();
        if (c.pushed >= 0)
        {
            ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(c.pushed));
        }
        int32_t chosen = -7;
        ASSERT_EQ(0u, MenuPopup(rows, x, -20, chosen)) << LastError();
        EXPECT_EQ(c.chosen, chosen) << c.pushed;
        std::vector<TBPlat::Test::MenuRecord> const log = TBPlat::Test::MenuLog();
        ASSERT_EQ(1u, log.size());
        ASSERT_EQ(3u, log[0].rows.size());
        EXPECT_EQ("Copy \xc3\xa9", log[0].rows[1].text);
        EXPECT_FALSE(log[0].rows[1].enabled);
        EXPECT_TRUE(log[0].rows[2].enabled);
        EXPECT_EQ(x, log[0].x);
        EXPECT_EQ(-20, log[0].y);
        EXPECT_EQ(c.chosen, log[0].chosen);
        // A new x for every case, so a record left from an earlier one would not match.
        x += 10;
    }
}

TEST_F(TBPlatBackendHeadless, MenusWithoutRowsOrWithABadAnswerShowNothing)
{
    // No rows: nothing shows, and the pushed answer waits for the next menu.
    ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(1));
    int32_t chosen = -7;
    ASSERT_EQ(0u, MenuPopup({}, 0, 0, chosen));
    EXPECT_EQ(0, chosen);
    EXPECT_TRUE(TBPlat::Test::MenuLog().empty());
    // This menu takes the 1 pushed before the empty one.
    ASSERT_EQ(0u, MenuPopup({{"One", true}}, 0, 0, chosen));
    EXPECT_EQ(1, chosen);
    TBPlat::Test::ClearMenuLog();

    // An answer that names no row fails rather than inventing one.
    for (int32_t bad : {2, -1})
    {
        // With one row only 0 and 1 are valid, so 2 and -1 lie just outside on either side.
        ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(bad));
        EXPECT_EQ(1u, MenuPopup({{"One", true}}, 0, 0, chosen)) << bad;
        EXPECT_NE(std::string::npos, LastError().find("row")) << LastError();
    }
    EXPECT_TRUE(TBPlat::Test::MenuLog().empty());

    // Menus belong to the main thread.
    uint32_t result = 0;
    std::string reason;
    std::thread(
        [&]
        {
            int32_t off = 0;
            result = MenuPopup({{"One", true}}, 0, 0, off);
            // Copied on the worker right after the call, so the check does not depend on an error
            // text being visible from another thread.
            reason = LastError();
        })
        .join();
    EXPECT_EQ(1u, result);
    EXPECT_NE(std::string::npos, reason.find("main thread")) << reason;
    EXPECT_TRUE(TBPlat::Test::MenuLog().empty());
}

TEST_F(TBPlatBackendHeadless, InjectedTextIsAKeyDownAndUpPerCharacter)
{
    uint64_t const window = WinCreate(WindowStyle::Framed, IRect{0, 0, 50, 50});
    ASSERT_NE(0u, window) << LastError();
    Event e;
    // Drops whatever creating the window queued, so the key events come first below.
    while (Wait(e, 0) == kWaitEvent)
    {
    }
    // e acute, a pair (U+1D11E), a space, a line feed.
    ASSERT_EQ(0u, TBPlat::Test::InjectText(window, "\xc3\xa9\xf0\x9d\x84\x9e \n")) << LastError();
    struct Expected
    {
        // Characters in Latin-1 keep their code, as 0xe9 does; others are 0x1000000 plus the code
        // point, so U+1D11E gives 0x101d11e.
        uint32_t keysym;
        char const* text;
    };
    Expected const expected[] = {
        {0xe9, "\xc3\xa9"}, {0x101d11e, "\xf0\x9d\x84\x9e"}, {0x20, " "}, {0x0a, "\n"}};
    for (Expected const& x : expected)
    {
        for (EventKind kind : {EventKind::KeyDown, EventKind::KeyUp})
        {
            ASSERT_EQ(kWaitEvent, Wait(e, 0));
            EXPECT_EQ(kind, e.kind);
            EXPECT_EQ(window, e.window);
            EXPECT_EQ(x.keysym, e.keysym);
            EXPECT_STREQ(x.text, e.text);
            EXPECT_EQ(0u, e.modifiers);
        }
    }
    // Four characters give eight events and nothing more; the pair counts as one character.
    EXPECT_NE(kWaitEvent, Wait(e, 0));

    // Not UTF-8 (a lone surrogate, a cut sequence, an overlong form): nothing is typed.
    for (std::string const bad : {"a\xed\xa0\x80", "a\xe2\x82", "\xc0\xaf"})
    {
        EXPECT_EQ(1u, TBPlat::Test::InjectText(window, bad));
        EXPECT_NE(std::string::npos, LastError().find("UTF-8")) << LastError();
        // Two of the strings begin with a valid "a"; no event for it shows that the text is
        // refused whole, not typed up to the bad bytes.
        EXPECT_NE(kWaitEvent, Wait(e, 0));
    }
    WinDestroy(window);
}

// A window's minimum holds against every way of sizing it: the program's frame and content
// size, the user's frame, and a minimum larger than the window, which grows it at once.
TEST_F(TBPlatBackendHeadless, NoWayOfSizingMakesAWindowSmallerThanItsMinimum)
{
    uint64_t const window = WinCreate(WindowStyle::Framed, IRect{10, 10, 100, 60});
    ASSERT_NE(0u, window) << LastError();
    TBPlat::Test::WindowState state;
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(window, state));
    EXPECT_EQ(1, state.minWidth);
    EXPECT_EQ(1, state.minHeight);

    // Only the width is below the minimum: 100 grows to 150, while the height of 60 already
    // exceeds 40 and stays.
    ASSERT_EQ(0u, WinSetMinSize(window, 150, 40));
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(window, state));
    EXPECT_EQ((IRect{10, 10, 150, 60}), state.content) << "a smaller window grows to its minimum";
    EXPECT_EQ(150, state.minWidth);
    EXPECT_EQ(40, state.minHeight);

    // The cases run in order on one window, so each starts from the last one's frame: the content
    // size case expects the origin 20, 30 that the frame case set.
    struct Case
    {
        char const* how;
        std::function<uint32_t()> size;
        IRect expected;
    } const cases[] = {
        {"frame",
         [&] {
             // Each dimension is raised by itself and the origin is kept: 90 x 30 becomes 150 x 40
             // at 20, 30.
             return WinSetFrame(window, IRect{20, 30, 90, 30});
         },
         IRect{20, 30, 150, 40}},
        {"content size", [&] { return WinSetContentSize(window, 300, 10); }, IRect{20, 30, 300, 40}},
        {"the user",
         [&] {
             return TBPlat::Test::UserSetFrame(window, IRect{5, 6, 7, 8});
         },
         IRect{5, 6, 150, 40}},
        {"larger",
         [&] {
             return WinSetFrame(window, IRect{5, 6, 400, 300});
         },
         IRect{5, 6, 400, 300}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(0u, c.size()) << LastError();
        Event e;
        while (Wait(e, 0) == kWaitEvent)
        {
            if (e.kind == EventKind::WindowBounds)
            {
                // The reported sizes must respect the minimum too, or a handler would lay out for
                // a size the window never has.
                EXPECT_TRUE(e.rect.w >= 150 && e.rect.h >= 40) << e.rect.w << " x " << e.rect.h;
            }
        }
        ASSERT_EQ(0u, TBPlat::Test::GetWindow(window, state));
        EXPECT_EQ(c.expected, state.content);
    }
    // An id that no window here has: the call reports failure.
    EXPECT_EQ(1u, WinSetMinSize(window + 1000, 1, 1));
    WinDestroy(window);
}

// Uses no fixture, because these calls must run with no layer started. Hooks that return a status
// give 1, while the logs have no status and read as empty.
TEST(TBPlatBackendHeadlessHooks, FailWithoutTheHeadlessBackend)
{
    Shutdown();
    Event e;
    EXPECT_EQ(1u, TBPlat::Test::Inject(e));
    EXPECT_EQ(1u, TBPlat::Test::InjectText(1, "a"));
    EXPECT_EQ(1u, TBPlat::Test::SetWorkArea(IRect{}));
    EXPECT_EQ(1u, TBPlat::Test::PushAlertAnswer(0));
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
    EXPECT_EQ(1u, TBPlat::Test::PushMenuAnswer(0));
    EXPECT_TRUE(TBPlat::Test::MenuLog().empty());
}
