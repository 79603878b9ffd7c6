// The in-memory backend's work area and alerts, and its test hooks.
#include "TBPlatform.h"
#include "TBPlatformTest.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TBPlat;

namespace
{

class TBPlatBackendHeadless : public testing::Test
{
protected:
    void SetUp() override
    {
        Shutdown();
        ASSERT_EQ(0u, Init(Backend::Headless)) << LastError();
    }
    void TearDown() override { Shutdown(); }
};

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
    EXPECT_GT(area.w, 0);
    EXPECT_GT(area.h, 0);
    IRect const set{10, 22, 1280, 700};
    ASSERT_EQ(0u, TBPlat::Test::SetWorkArea(set));
    ASSERT_EQ(0u, WorkArea(area));
    EXPECT_EQ(set, area);
}

TEST_F(TBPlatBackendHeadless, AlertsTakePushedAnswersElseTheDefaultAndAreLogged)
{
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(2));
    ASSERT_EQ(0u, TBPlat::Test::PushAlertAnswer(1));
    int32_t pressed = -1;
    ASSERT_EQ(0u, Alert(ThreeButtons("first"), pressed));
    EXPECT_EQ(2, pressed);
    ASSERT_EQ(0u, Alert(ThreeButtons("second"), pressed));
    EXPECT_EQ(1, pressed);
    AlertSpec other = ThreeButtons("third");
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
    badDefault.defaultIndex = 3;
    AlertSpec badCancel = ThreeButtons("cancel");
    badCancel.cancelIndex = -2;
    for (AlertSpec const& spec : {noButtons, badDefault, badCancel})
    {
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
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
}

TEST_F(TBPlatBackendHeadless, AlertsFromManyThreadsAreAllAnswered)
{
    constexpr int kThreads = 8;
    std::vector<int32_t> answers(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [i, &answers]
            {
                AlertSpec spec = ThreeButtons("thread " + std::to_string(i));
                spec.defaultIndex = i % 3;
                int32_t pressed = -1;
                EXPECT_EQ(0u, Alert(spec, pressed));
                answers[size_t(i)] = pressed;
            });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(i % 3, answers[size_t(i)]);
    EXPECT_EQ(size_t(kThreads), TBPlat::Test::AlertLog().size());
}

TEST(TBPlatBackendHeadlessHooks, FailWithoutTheHeadlessBackend)
{
    Shutdown();
    Event e;
    EXPECT_EQ(1u, TBPlat::Test::Inject(e));
    EXPECT_EQ(1u, TBPlat::Test::SetWorkArea(IRect{}));
    EXPECT_EQ(1u, TBPlat::Test::PushAlertAnswer(0));
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
}
