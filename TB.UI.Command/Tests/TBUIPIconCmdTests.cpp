// The command icon: a click starts its command and highlights it, a second click ends it and
// Ended fires once; another command's modal run disables it; a refused command's icon is hidden
// at construction and after an authorization change; a handler may delete the icon.
#include "TBPlatform.h"
#include "TBUICommandTestCommands.h"
#include "TBUIPIconCmd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace
{
class EndedCounter : public TBObject
{
    TB_CLASS(EndedCounter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        calls++;
        if (deleteIcon)
            icon.Delete();
    }
    int calls = 0;
    bool deleteIcon = false;
    R<TBUIPIconCmd> icon;
};

class TBUIPIconCmdTest : public TBUICommandTest
{
protected:
    void SetUp() override
    {
        TBUICommandTest::SetUp();
        TBPlat::Shutdown();
        ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u);
    }
    void TearDown() override
    {
        TBUICommandTest::TearDown();
        TBPlat::Shutdown();
    }

    // Made by name as a layout makes it, without a parent.
    static TBUIPIconCmd* Icon(char16_t const* command)
    {
        R<TBUIPIconCmd> icon;
        icon.SafeSet(R<TBObject>(TBWUIWidget::Create(u"TBUIPIconCmd", command, R<TBWUIContainer>())));
        EXPECT_TRUE(!!icon);
        return icon.Get();
    }

    static void Click(TBUIPIconCmd* icon) { icon->OnClick(TBPoint2(1.0f, 1.0f)); }
};
} // namespace

TEST_F(TBUIPIconCmdTest, ClicksStartAndEndTheCommand)
{
    TBObjectDeleteHandler<TBUIPIconCmd> icon(Icon(u"TBTestCmdA"));
    EXPECT_TRUE(icon->IsVisible());
    EXPECT_EQ(TBTestUTF8(icon->GetTitle()), "TBTestCmdA");
    EXPECT_EQ(TBTestUTF8(icon->GetDescription(TBPoint2())), "TBTestCmdA");
    EndedCounter ended;
    icon->Connect(R<TBObject>(&ended), TBUIPIconCmd::EventEnded(), &EndedCounter::On, R<TBObject>());

    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::StateCurrent;
    Click(icon.Get());
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA");
    EXPECT_TRUE(icon->IsHighlighted());
    EXPECT_EQ(ended.calls, 0);
    // The second click ends it: the highlight goes and Ended fires once.
    Click(icon.Get());
    EXPECT_EQ(TakeJournal(), "End:TBTestCmdA, Delete:TBTestCmdA");
    EXPECT_FALSE(icon->IsHighlighted());
    EXPECT_EQ(ended.calls, 1);
    // Later changes fire nothing more.
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_EQ(ended.calls, 1);
    // A command that ends at once never highlights.
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::StateEnded;
    Click(icon.Get());
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA");
    EXPECT_FALSE(icon->IsHighlighted());
    EXPECT_EQ(ended.calls, 1);
}

TEST_F(TBUIPIconCmdTest, AnotherModalCommandDisablesIt)
{
    TBObjectDeleteHandler<TBUIPIconCmd> a(Icon(u"TBTestCmdA"));
    TBObjectDeleteHandler<TBUIPIconCmd> b(Icon(u"TBTestCmdB"));
    TBTestCommandScriptOf(u"TBTestCmdB").state = TBUICommand::StateModal;
    Click(b.Get());
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdB");
    // The other icon is disabled; the running one stays enabled and highlighted.
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_TRUE(b->IsHighlighted());
    EXPECT_FALSE(a->IsHighlighted());
    Current()->SetState(TBUICommand::StateEnded);
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_FALSE(b->IsHighlighted());
    // A command that is current but not modal leaves the others enabled.
    TBTestCommandScriptOf(u"TBTestCmdB").state = TBUICommand::StateCurrent;
    Click(b.Get());
    EXPECT_TRUE(a->IsEnabled());
    // Disabled during another modal run, then started itself: enabled while it runs.
    Current()->SetState(TBUICommand::StateModal);
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_FALSE(a->IsEnabled());
    Current()->SetState(TBUICommand::StateEnded);
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::StateCurrent;
    a->SetEnabled(false);
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    a->SetEnabled(true);
    Click(a.Get());
    a->SetEnabled(false);
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(a->IsHighlighted());
}

TEST_F(TBUIPIconCmdTest, ARefusedCommandsIconIsHidden)
{
    char path[] = "/tmp/TBUIPIconCmdAuth.XXXXXX";
    int const fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "<Commands><Command ACL=\"cmd-acl\">TBTestCmdACL</Command></Commands>";
    TBObjectDeleteHandler<TBUIPIconCmd> free(Icon(u"TBTestCmdACL"));
    EXPECT_TRUE(free->IsVisible());
    ASSERT_EQ(TBUICommand::_LoadAuthorization(TBString::FromBytes(path, TBString::EncodingUTF8)), 0u);
    unlink(path);
    // The client is offline: the expression is refused.
    TBObjectDeleteHandler<TBUIPIconCmd> refused(Icon(u"TBTestCmdACL"));
    EXPECT_FALSE(refused->IsVisible());
    EXPECT_TRUE(free->IsVisible());
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventAuthorizationChange(), R<TBObject>());
    EXPECT_FALSE(free->IsVisible());
    TBUICommand::ClearAuthorizationForTesting();
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventAuthorizationChange(), R<TBObject>());
    EXPECT_TRUE(refused->IsVisible());
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST_F(TBUIPIconCmdTest, AHandlerMayDeleteTheIconOnEnded)
{
    EndedCounter ended;
    ended.deleteIcon = true;
    TBUIPIconCmd* icon = Icon(u"TBTestCmdA");
    ended.icon = icon;
    icon->Connect(R<TBObject>(&ended), TBUIPIconCmd::EventEnded(), &EndedCounter::On, R<TBObject>());
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::StateCurrent;
    Click(icon);
    ASSERT_TRUE(!!ended.icon);
    Current()->SetState(TBUICommand::StateEnded);
    EXPECT_EQ(ended.calls, 1);
    EXPECT_FALSE(ended.icon);
    // The commands' events no longer reach it.
    TBUICommand::GetEventSource()->Fire(TBUICommand::EventRunningChange(), R<TBObject>());
    EXPECT_EQ(ended.calls, 1);
}
