// The automation hooks: the recorder's lines (UTF-8, one per call), the close record of a widget's
// path, and the window's close handling on the headless backend, with and without a recorder.
#include "TBGlobalLock.h"
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamTestSupport.h"
#include "TBWUIAutomation.h"
#include "TBWUITestWidgets.h"
#include "TBWUIWindow.h"

#include <gtest/gtest.h>

namespace
{

std::string Line(std::string const& path)
{
    return "{ var widget= replay.GetWidget( '" + path +
           "' ); replay.GetAutomator( widget ).Close( widget ); }\n";
}

class TBWUIAutomationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        TBSettings::SetReading(false);
        TBEventSource::ProcessPosted();
    }
    void TearDown() override
    {
        TBWUIAutomation::SetRecorderForTesting(R<TBWUIAutomation>());
        TBEventSource::ProcessPosted();
        TBPlat::Shutdown();
        TBSettings::SetReading(true);
    }

    // A recorder that writes to memory, installed in the slot.
    TBStreamBufferMemory& Record()
    {
        TBStreamBufferMemory* memory = new TBStreamBufferMemory;
        m_recorder.SetObject(new TBWUIAutomation(memory));
        TBWUIAutomation::SetRecorderForTesting(R<TBWUIAutomation>(m_recorder.Get()));
        return *memory;
    }

    static void Pump()
    {
        TBPlat::Event e;
        while (TBPlat::Wait(e, 0) == TBPlat::kWaitEvent)
            (void)TBPlat::Dispatch(e);
        TBEventSource::ProcessPosted();
    }

    TBObjectDeleteHandler<TBWUIAutomation> m_recorder;
};

TEST_F(TBWUIAutomationTest, NothingRunsUntilAHookInstallsIt)
{
    EXPECT_FALSE(TBWUIAutomation::GetRecorder());
    EXPECT_FALSE(TBWUIAutomation::GetReplayer());
    EXPECT_EQ(TBWUIAutomation::GetListeners().GetCount(), 0);

    TBWUIAutomation replay(nullptr);
    TBWUIAutomation::SetReplayerForTesting(R<TBWUIAutomation>(&replay));
    EXPECT_EQ(TBWUIAutomation::GetReplayer().Get(), &replay);
    TBWUIAutomation::SetReplayerForTesting(R<TBWUIAutomation>());

    // A recorder that goes empties its slot: nothing writes to a deleted stream.
    TBStreamBufferMemory& memory = Record();
    EXPECT_EQ(TBWUIAutomation::GetRecorder().Get(), m_recorder.Get());
    EXPECT_EQ(memory.GetSize64(), 0u);
    m_recorder.SetObject(nullptr);
    EXPECT_FALSE(TBWUIAutomation::GetRecorder());
    TBWUITestContainer top(u"Main", R<TBWUIContainer>());
    EXPECT_EQ(TBWUIAutomation::RecordClose(R<TBWUIWidget>(&top)), 0u);
}

TEST_F(TBWUIAutomationTest, WriteLineWritesUTF8AndPassesFailuresUp)
{
    TBStreamBufferMemory& memory = Record();
    ASSERT_EQ(m_recorder->WriteLine(TBTestString("caf\xc3\xa9 \xe2\x82\xac")), 0u);
    ASSERT_EQ(m_recorder->WriteLine(TBString()), 0u);
    EXPECT_EQ(TBTestBytes(memory), "caf\xc3\xa9 \xe2\x82\xac\n\n");

    // The text and its line end are two writes: either failing fails the line.
    for (int failAt : {1, 2})
    {
        TBWUIAutomation failing(new TBTestFailingWriter(failAt));
        TBTestClearErrors();
        EXPECT_EQ(failing.WriteLine(u"x"), 1u) << failAt;
        EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
    }
    TBWUIAutomation replay(nullptr);
    EXPECT_EQ(replay.WriteLine(u"x"), 1u);
    EXPECT_EQ(TBTestErrorId(), "WriteLine.NoOutput");
}

TEST_F(TBWUIAutomationTest, RecordCloseWritesTheWidgetPathWithBackslashesDoubled)
{
    TBWUITestContainer top(u"Main", R<TBWUIContainer>());
    struct Case
    {
        char16_t const* name;
        std::string path;
    } const cases[] = {
        {u"", "Main"}, // the top-level widget itself
        {u"plain", "Main/plain"},
        {u"back\\slash", "Main/back\\\\slash"},
        {u"it's \"quoted\"", "Main/it's \"quoted\""},
        // The path writes "/" in a name as "\/"; that backslash is doubled too.
        {u"a/b", "Main/a\\\\/b"},
    };
    for (Case const& c : cases)
    {
        TBStreamBufferMemory& memory = Record();
        TBObjectDeleteHandler<TBWUITestWidget> child;
        R<TBWUIWidget> widget(&top);
        if (c.name[0])
        {
            child.SetObject(new TBWUITestWidget(c.name, R<TBWUIContainer>(&top)));
            widget = R<TBWUIWidget>(child.Get());
        }
        ASSERT_EQ(TBWUIAutomation::RecordClose(widget), 0u) << c.path;
        EXPECT_EQ(TBTestBytes(memory), Line(c.path));
    }
    TBStreamBufferMemory& memory = Record();
    EXPECT_EQ(TBWUIAutomation::RecordClose(R<TBWUIWidget>()), 0u);
    EXPECT_EQ(memory.GetSize64(), 0u);
}

TEST_F(TBWUIAutomationTest, ClosingAWindowRecordsItAndStillPostsClose)
{
    TBWUIWindow* window = new TBWUIWindow(u"Main", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    TBObjectDeleteHandler<TBWUIWindow> owner(window);
    TBWUITestEventCounter closes;
    closes.Watch(window, TBWUIWindow::EventClose());
    window->SetVisible(true);
    uint64_t const ref = window->GetWindowRef();

    // Without a recorder the close goes on as usual.
    ASSERT_EQ(0u, TBPlat::Test::UserClose(ref));
    Pump();
    EXPECT_EQ(closes.count, 1);

    TBStreamBufferMemory& memory = Record();
    ASSERT_EQ(0u, TBPlat::Test::UserClose(ref));
    Pump();
    EXPECT_EQ(closes.count, 2);
    EXPECT_EQ(TBTestBytes(memory), Line("Main"));

    // A recorder that cannot write does not keep the window from closing.
    TBWUIAutomation failing(new TBTestFailingWriter(1));
    TBWUIAutomation::SetRecorderForTesting(R<TBWUIAutomation>(&failing));
    ASSERT_EQ(0u, TBPlat::Test::UserClose(ref));
    Pump();
    EXPECT_EQ(closes.count, 3);
}

} // namespace
