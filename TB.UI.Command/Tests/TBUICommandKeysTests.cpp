// Keyboard shortcuts and typed demo codes, from documents in temporary files.
#include "TBUICommand.h"
#include "TBUICommandTestCommands.h"
#include "TBPlatform.h"
#include "TBWUIKeyboard.h"
#include "TBWUIWidget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace
{
// The loaders take a URL, so each XML text goes into a temporary file that is removed after the
// test.
class KeyMaps : public TBUICommandTest
{
protected:
    void TearDown() override
    {
        for (std::string const& path : m_files)
            unlink(path.c_str());
        TBUICommandTest::TearDown();
    }

    TBString File(std::string const& xml)
    {
        char name[] = "/tmp/TBUICommandKeys.XXXXXX";
        int fd = mkstemp(name);
        // mkstemp() leaves the new file open, but only its name is needed here.
        if (fd >= 0)
            close(fd);
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before a loader opens it.
        std::ofstream(name) << xml;
        m_files.push_back(name);
        return TBString::FromBytes(name, 0);
    }

    // Each key has to give the same result, so a last key that fails needs a call of its own.
    static void Type(char const* text, u32 result = 0)
    {
        for (char const* c = text; *c; c++)
            EXPECT_EQ(TBUICommand::TypeDemoCode(char16_t(*c)), result) << *c;
    }

private:
    std::vector<std::string> m_files;
};
} // namespace

TEST_F(KeyMaps, OverlappingCodesBothStartOnTheLastKey)
{
    TBUICommand::_LoadDemoCodes(
        File("<Demos><Demo Code=\"abc\">TBTestCmdA</Demo>"
             "<Demo Code=\"Xabc\">TBTestCmdB</Demo><Other Code=\"q\">TBTestCmdB</Other>"
             "</Demos>"));
    // The shortest code has 3 characters and the longest 4. After "xab" the only tail long enough
    // is "XAB", which is no code. The final "C" makes "xabC", whose last three characters match
    // "ABC" and whose four match "XABC", so the shorter code starts first.
    Type("xa");
    EXPECT_EQ(TakeJournal(), "");
    Type("b");
    EXPECT_EQ(TakeJournal(), "");
    Type("C");
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA, Start:TBTestCmdB, "
                             "End:TBTestCmdB, Delete:TBTestCmdB");
    // The typed characters stay: the code matches again when typed again.
    Type("abc");
    // The buffer is now "Cabc": its last three characters match again, while "CABC" is no code.
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA");
    // This code belongs to an element that is not named Demo, so it was never stored.
    Type("q");
    EXPECT_EQ(TakeJournal(), "");
}

// Upper-casing changes only the "t" here. The accented letter in the document stays lower case, so
// typing its capital form does not match, while "T" and "t" are equal.
TEST_F(KeyMaps, NonAsciiLettersCompareAsTyped)
{
    TBUICommand::_LoadDemoCodes(File("<Demos><Demo Code=\"\xc3\xa9t\xc3\xa9\">TBTestCmdA</Demo></Demos>"));
    for (char16_t c : {u'\u00c9', u't', u'\u00c9'})
        EXPECT_EQ(TBUICommand::TypeDemoCode(c), 0u);
    EXPECT_EQ(TakeJournal(), "");
    for (char16_t c : {u'\u00e9', u'T', u'\u00e9'})
        EXPECT_EQ(TBUICommand::TypeDemoCode(c), 0u);
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA");
}

TEST_F(KeyMaps, NoCodesOrAFailingCommand)
{
    // Without a Demo element the shortest length stays above the longest, and the matcher stops
    // before any lookup.
    TBUICommand::_LoadDemoCodes(File("<Demos><Other Code=\"a\">TBTestCmdA</Other></Demos>"));
    Type("aaaa");
    // The cut-off document fails to parse after the old codes were dropped, so typing still starts
    // nothing.
    TBUICommand::_LoadDemoCodes(File("<Demos><Demo"));
    Type("aaaa");
    EXPECT_EQ(TakeJournal(), "");
    TBUICommand::_LoadDemoCodes(File("<Demos><Demo Code=\"zz\">TBNoSuchCommand</Demo></Demos>"));
    // One "z" is shorter than the code. The second completes it, and the unknown class makes
    // StartCommand() fail, which comes back as 1.
    Type("z");
    Type("z", 1);
    EXPECT_STREQ(ErrorId(), "StartCommand");
}

TEST_F(KeyMaps, ShortcutsGoToTheCurrentCommandThenTheControllerThenTheMap)
{
    ASSERT_EQ(
        TBUICommand::_LoadShortcuts(File("<Shortcuts><Shortcut Key=\"Ctrl+Z\">TBTestCmdB</Shortcut>"
                                         "<Shortcut>TBTestCmdA</Shortcut><Shortcut Key=\"F2\"></Shortcut>"
                                         "</Shortcuts>")),
        0u);
    bool handled = false;
    EXPECT_EQ(TBUICommand::RunShortcut(u"Ctrl+Z", handled), 0u);
    EXPECT_TRUE(handled);
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdB, End:TBTestCmdB, Delete:TBTestCmdB");
    // An element without "Key" is stored under the empty key name.
    EXPECT_EQ(TBUICommand::RunShortcut(u"", handled), 0u);
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdA, End:TBTestCmdA, Delete:TBTestCmdA");
    // F2 is in the map with an empty command name and F3 is not in it; neither counts as handled.
    for (char16_t const* key : {u"F2", u"F3"})
    {
        EXPECT_EQ(TBUICommand::RunShortcut(key, handled), 0u);
        EXPECT_FALSE(handled);
    }

    // The main controller is a command registered by the application.
    TBObjectDeleteHandler<TBUICommand> controller(TBUICommand::Create(u"TBDecoEditor"));
    TBUICommand::GetCurrentObjects().Set(TBString(u"TBMainController"), R<TBObject>(controller.Get()));
    // With this state the command stays current after its start, so RunShortcut() asks it first.
    TBTestCommandScriptOf(u"TBTestCmdA").state = TBUICommand::kStateCurrent;
    ASSERT_EQ(TBUICommand::StartCommand(u"TBTestCmdA"), 0u);
    TakeJournal();

    // The current command takes the key, so neither the controller nor the mapped TBTestCmdB sees
    // it.
    TBTestCommandScriptOf(u"TBTestCmdA").handlesShortcut = true;
    EXPECT_EQ(TBUICommand::RunShortcut(u"Ctrl+Z", handled), 0u);
    EXPECT_TRUE(handled);
    EXPECT_EQ(TakeJournal(), "Shortcut:TBTestCmdA:Ctrl+Z");

    TBTestCommandScriptOf(u"TBTestCmdA").handlesShortcut = false;
    TBTestCommandScriptOf(u"TBDecoEditor").handlesShortcut = true;
    EXPECT_EQ(TBUICommand::RunShortcut(u"Ctrl+Z", handled), 0u);
    EXPECT_EQ(TakeJournal(), "Shortcut:TBTestCmdA:Ctrl+Z, Shortcut:TBDecoEditor:Ctrl+Z");

    // An error of the current command ends the search at once and is returned, not reported.
    TBTestCommandScriptOf(u"TBTestCmdA").shortcutResult = 1;
    EXPECT_EQ(TBUICommand::RunShortcut(u"Ctrl+Z", handled), 1u);
    EXPECT_STREQ(ErrorId(), "OnShortcut.Scripted");
    // The table is process-wide, while the controller belongs to this test.
    TBUICommand::GetCurrentObjects().Remove(TBString(u"TBMainController"));
}

TEST_F(KeyMaps, AKeyOfAWindowWithNothingFocusedReachesTheShortcuts)
{
    ASSERT_EQ(TBUICommand::_LoadShortcuts(
                  File("<Shortcuts><Shortcut Key=\"Ctrl+Z\">TBTestCmdB</Shortcut></Shortcuts>")),
              0u);
    TBUICommand::InstallKeyboardHooks();
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    TBPlat::Event key;
    key.kind = TBPlat::EventKind::KeyDown;
    // The letter with the command modifier has to arrive as the key name "Ctrl+Z" to be found in
    // the map.
    key.keysym = 'z';
    key.text[0] = 'z';
    key.modifiers = TBPlat::kModCommand;
    TBWUIKeyboard::OnKeyboardEvent(R<TBWUIWidget>(), key);
    EXPECT_EQ(TakeJournal(), "Start:TBTestCmdB, End:TBTestCmdB, Delete:TBTestCmdB");
    // Key up never reaches the shortcuts.
    key.kind = TBPlat::EventKind::KeyUp;
    TBWUIKeyboard::OnKeyboardEvent(R<TBWUIWidget>(), key);
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(KeyMaps, AMissingShortcutDocumentFailsOnce)
{
    EXPECT_EQ(TBUICommand::_LoadShortcuts(u"/nonexistent/KeyboardShortcuts.xml"), 1u);
    // Starts as true to show that RunShortcut() resets it even when nothing takes the key.
    bool handled = true;
    // The failed load counts as done, so this key finds an empty map and gives no second error.
    EXPECT_EQ(TBUICommand::RunShortcut(u"Ctrl+Z", handled), 0u);
    EXPECT_FALSE(handled);
}
