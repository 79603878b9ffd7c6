// The skinned multi-line edit in a headless window: keys pressed and text typed through the
// window, hard line breaks and surrogate pairs stepped as one, the moves that walk the wrapped
// lines, scrolling to the caret, the clipboard and the context menu, focus, the mouse, and what it
// paints (skin, selection, caret) by pixel probes.
#include "../../TB.UI.Graphics/Tests/Support/TBTestClusterWords.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestFreetype.h"
#include "TBFreetype.h"
#include "TBSettings.h"
#include "TBTestString.h"
#include "TBTextCluster.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPImage.h"
#include "TBUIPScrollBar.h"
#include "TBUIPSkinTestSupport.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestEdits.h"
#include "TBUIPTestKeys.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestShot.h"
#include "TBTimerEvent.h"
#include "TBWUIShell.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace TBUIPTestKeys;

using TBUIPSkinTest::kFieldFill;
constexpr u32 kWhiteField = 0xFFFFFFFFu;
constexpr u32 kMainColor = 0xFFE01010u;
constexpr u32 kSelection = 0xFFDFDFDFu;

class TBUIPBMTextEditTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ffe01010");
        TBUIPRootFixture::SetUp();
        (void)TBWUIShell::SetClipboard(TBString());
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    }

    TBUIPBMTextEdit* Make(std::u16string const& text, TBRect const& rect = TBRect(10, 5, 190, 95))
    {
        TBUIPBMTextEdit* edit = Add(new TBUIPBMTextEdit(u"text", R<TBWUIContainer>(root)), rect);
        edit->SetText(TBTestText(text));
        root->SetLayoutDirty(true);
        Pump();
        return edit;
    }

    void Stroke(TBUIPTestKeys::Stroke const& s)
    {
        ASSERT_EQ(0u, Send(window->GetWindowRef(), s)) << TBPlat::LastError();
        Pump();
    }
    void Strokes(std::vector<TBUIPTestKeys::Stroke> const& strokes)
    {
        for (TBUIPTestKeys::Stroke const& s : strokes)
            Stroke(s);
    }

    static void Focus(TBUIPBMTextEdit* edit) { TBWUIWidget::SetFocus(R<TBWUIWidget>(edit)); }

    // The index where each visual line starts, from the caret points.
    static std::vector<i32> LineStarts(TBUIPBMTextEdit* edit)
    {
        std::vector<i32> starts{0};
        i32 const length = edit->GetText().GetLength();
        for (i32 i = 1; i <= length; i++)
            if (edit->GetCaretPoint(i).y > edit->GetCaretPoint(i - 1).y)
                starts.push_back(i);
        return starts;
    }
};
} // namespace

// Hard breaks and surrogate pairs are one step for every key; a pair before, inside and after the
// moved-over text never splits.
TEST_F(TBUIPBMTextEditTest, KeyTableStepsOverBreaksAndPairs)
{
    struct Case
    {
        char const* name;
        std::u16string text;
        i32 anchor;
        i32 caret;
        std::vector<TBUIPTestKeys::Stroke> strokes;
        std::u16string result;
        i32 resultAnchor;
        i32 resultCaret;
    };
    std::u16string const g = u"\U0001D11E";
    Case const cases[] = {
        {"Return in the middle", u"abcd", -1, 2, {Press(kReturn)}, u"ab\n\u200Bcd", -1, 4},
        {"Backspace after a break", u"ab\n\u200Bcd", -1, 4, {Press(kBackspace)}, u"abcd", -1, 2},
        {"Delete before a break", u"ab\n\u200Bcd", -1, 2, {Press(kDelete)}, u"abcd", -1, 2},
        {"Left over a break", u"ab\n\u200Bcd", -1, 4, {Press(kLeft)}, u"ab\n\u200Bcd", -1, 2},
        {"Right over a break", u"ab\n\u200Bcd", -1, 2, {Press(kRight)}, u"ab\n\u200Bcd", -1, 4},
        {"Shift+Left over a break", u"ab\n\u200Bcd", -1, 4, {Press(kLeft, kShift)}, u"ab\n\u200Bcd", 4, 2},
        {"Return over a selection", u"abcd", 1, 3, {Press(kReturn)}, u"a\n\u200Bd", -1, 3},
        {"Backspace over a pair", u"a" + g + u"b", -1, 3, {Press(kBackspace)}, u"ab", -1, 1},
        {"Delete before a pair", u"a" + g + u"b", -1, 1, {Press(kDelete)}, u"ab", -1, 1},
        {"Right over a pair",
         g + u"\n\u200B" + g,
         -1,
         0,
         {Press(kRight), Press(kRight)},
         g + u"\n\u200B" + g,
         -1,
         4},
        {"Left over a pair then a break",
         g + u"\n\u200B" + g,
         -1,
         6,
         {Press(kLeft), Press(kLeft)},
         g + u"\n\u200B" + g,
         -1,
         2},
        {"A typed pair", u"ab", -1, 1, {Typed("\xF0\x9D\x84\x9E")}, u"a" + g + u"b", -1, 3},
        {"Typed text replaces the selection", u"ab\n\u200Bcd", 1, 5, {Typed("\xC3\xA9")}, u"a\u00e9d", -1, 2},
        {"Ctrl+Left", u"ab cd", -1, 5, {Press(kLeft, kCtrl), Press(kLeft, kCtrl)}, u"ab cd", -1, 0},
        {"Ctrl+Right", u"ab cd", -1, 0, {Press(kRight, kCtrl), Press(kRight, kCtrl)}, u"ab cd", -1, 5},
        {"Shift+Ctrl+Left", u"ab cd", -1, 5, {Press(kLeft, kCtrl | kShift)}, u"ab cd", 5, 3},
        {"Shift+Ctrl+Right", u"ab cd", -1, 0, {Press(kRight, kCtrl | kShift)}, u"ab cd", 0, 2},
        {"Ctrl+A", u"ab\n\u200Bcd", -1, 2, {Ctrl('a')}, u"ab\n\u200Bcd", 0, 6},
        {"Ctrl+A on nothing", u"", -1, 0, {Ctrl('a')}, u"", -1, 0},
        {"Space", u"ab", -1, 1, {Press(' ')}, u"a b", -1, 2},
        {"Other names", u"ab", -1, 1, {Press(kBackspace, kShift), Press(0xff09)}, u"ab", -1, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TBUIPBMTextEdit* edit = Make(c.text);
        Focus(edit);
        edit->SetSelection(c.anchor, c.caret);
        Strokes(c.strokes);
        EXPECT_TRUE(TBTestUTF16(edit->GetText()) == c.result) << TBTestUTF8(edit->GetText());
        EXPECT_EQ(edit->GetAnchor(), c.resultAnchor);
        EXPECT_EQ(edit->GetCaret(), c.resultCaret);
        delete edit;
    }
}

// Home, End, Up and Down walk the caret points of the wrapped lines.
TEST_F(TBUIPBMTextEditTest, MovesWalkTheWrappedLines)
{
    std::u16string const text =
        u"one two three four five six seven eight nine ten \U0001D11E eleven\n\u200Btwelve";
    TBUIPBMTextEdit* edit = Make(text, TBRect(10, 10, 110, 190));
    std::vector<i32> const starts = LineStarts(edit);
    ASSERT_GE(starts.size(), 4u) << "the text wraps in the narrow field";
    i32 const length = i32(text.size());
    Focus(edit);

    // Home on the second visual line goes to its first index, End to its last.
    edit->SetSelection(-1, starts[1] + 2);
    Stroke(Press(kHome));
    EXPECT_EQ(edit->GetCaret(), starts[1]);
    EXPECT_EQ(edit->GetAnchor(), -1);
    Stroke(Press(kEnd));
    EXPECT_EQ(edit->GetCaret(), starts[2] - 1);
    Stroke(Press(kHome, kShift));
    EXPECT_EQ(edit->GetAnchor(), starts[2] - 1);
    EXPECT_EQ(edit->GetCaret(), starts[1]);

    // Home after the hard break lands after the U+200B, never between the two units.
    i32 const afterBreak = length - 6;
    edit->SetSelection(-1, length);
    Stroke(Press(kHome));
    EXPECT_EQ(edit->GetCaret(), afterBreak);
    Stroke(Press(kEnd));
    EXPECT_EQ(edit->GetCaret(), length);

    // Up and Down keep the column: the index at or left of the caret's x on the next line.
    edit->SetSelection(-1, starts[1] + 2);
    float const x = edit->GetCaretPoint(starts[1] + 2).x;
    Stroke(Press(kDown));
    i32 const down = edit->GetCaret();
    EXPECT_GE(down, starts[2]);
    EXPECT_LT(down, starts[3]);
    EXPECT_LE(edit->GetCaretPoint(down).x, x);
    EXPECT_TRUE(down + 1 >= starts[3] || edit->GetCaretPoint(down + 1).x > x);
    Stroke(Press(kUp));
    i32 const up = edit->GetCaret();
    EXPECT_GE(up, starts[1]);
    EXPECT_LE(up, starts[1] + 2);
    Stroke(Press(kDown, kShift));
    EXPECT_EQ(edit->GetAnchor(), up);
    EXPECT_GE(edit->GetCaret(), starts[2]);
    EXPECT_LE(edit->GetCaret(), down);

    // Up on the first line goes to 0; Down on the last line to the end.
    edit->SetSelection(-1, 2);
    Stroke(Press(kUp));
    EXPECT_EQ(edit->GetCaret(), 0);
    edit->SetSelection(-1, afterBreak + 1);
    Stroke(Press(kDown));
    EXPECT_EQ(edit->GetCaret(), length);

    // No step stops inside the pair: walk Down then Up through every line from every column.
    for (i32 from = 0; from <= length; from++)
    {
        for (u32 key : {kDown, kUp, kHome, kEnd})
        {
            edit->SetSelection(-1, from);
            Stroke(Press(key));
            i32 const caret = edit->GetCaret();
            ASSERT_FALSE(caret > 0 && caret < length && text[size_t(caret)] >= 0xDC00 &&
                         text[size_t(caret)] <= 0xDFFF)
                << from << " " << key;
            ASSERT_FALSE(caret > 0 && caret < length && text[size_t(caret)] == 0x200B &&
                         text[size_t(caret) - 1] == u'\n')
                << from << " " << key;
        }
    }
}

// Two empty lines in a row keep their own lines through a relayout of another width.
TEST_F(TBUIPBMTextEditTest, EmptyLinesSurviveARelayout)
{
    TBUIPBMTextEdit* edit = Make(u"top");
    Focus(edit);
    edit->SetSelection(-1, 3);
    Strokes({Press(kReturn), Press(kReturn), Press(kReturn), Typed("end")});
    EXPECT_TRUE(TBTestUTF16(edit->GetText()) == u"top\n\u200B\n\u200B\n\u200Bend");
    for (TBRect const& rect : {TBRect(10, 5, 190, 95), TBRect(10, 10, 120, 150)})
    {
        Add(edit, rect);
        root->SetLayoutDirty(true);
        Pump();
        std::vector<i32> const starts = LineStarts(edit);
        EXPECT_EQ(starts, (std::vector<i32>{0, 4, 6, 8})) << rect.GetWidth();
        // Up from the end visits each empty line.
        edit->SetSelection(-1, 11);
        Stroke(Press(kUp));
        EXPECT_EQ(edit->GetCaret(), 7);
        Stroke(Press(kUp));
        EXPECT_EQ(edit->GetCaret(), 5);
        Stroke(Press(kUp));
        EXPECT_EQ(edit->GetCaret(), 0);
    }
}

// The view follows the caret; the scroll stays within 0 and the end of the text.
TEST_F(TBUIPBMTextEditTest, ScrollsToKeepTheCaretLineInView)
{
    TBUIPBMTextEdit* edit = Make(u"", TBRect(10, 10, 190, 70));
    Focus(edit);
    for (int i = 0; i < 12; i++)
        Strokes({Typed("line"), Press(kReturn)});
    Stroke(Typed("last"));
    float const height = edit->GetRect().GetHeight();
    i32 const length = edit->GetText().GetLength();
    float const end = edit->GetCaretPoint(length).y + 3.0f;
    EXPECT_GT(edit->GetScroll(), 0.0f);
    EXPECT_FLOAT_EQ(edit->GetScroll(), end - height);
    // Up keeps the caret's line inside the view, and Ctrl+A, Left brings the top back.
    for (int i = 0; i < 12; i++)
    {
        Stroke(Press(kUp));
        float const caret = edit->GetCaretPoint(edit->GetCaret()).y;
        EXPECT_GE(caret - edit->GetLineHeight() - edit->GetScroll(), 0.0f - 3.0f) << i;
        EXPECT_LE(caret + 3.0f - edit->GetScroll(), height) << i;
        EXPECT_GE(edit->GetScroll(), 0.0f);
    }
    EXPECT_EQ(edit->GetScroll(), 0.0f);
    // A deletion that shortens the text pulls the view back to its end.
    edit->SetSelection(0, length);
    Stroke(Press(kBackspace));
    EXPECT_EQ(edit->GetScroll(), 0.0f);
}

// An attached scroll bar follows the view, and moving it (the wheel over the field, here) scrolls
// the view within the text.
TEST_F(TBUIPBMTextEditTest, AScrollBarFollowsAndScrollsTheView)
{
    TBUIPBMTextEdit* edit = Make(u"", TBRect(10, 5, 170, 65));
    TBUIPScrollBar* bar = Add(new TBUIPScrollBar(u"bar", R<TBWUIContainer>(root)), TBRect(172, 5, 190, 65));
    edit->SetScrollBar(R<TBUIPScrollBar>(bar));
    Focus(edit);
    for (int i = 0; i < 10; i++)
        Strokes({Typed("line"), Press(kReturn)});
    float const height = edit->GetRect().GetHeight();
    float const end = edit->GetCaretPoint(edit->GetText().GetLength()).y + 3.0f;
    EXPECT_FLOAT_EQ(bar->GetContentLength(), end);
    EXPECT_FLOAT_EQ(bar->GetVisibleLength(), height);
    EXPECT_GT(edit->GetScroll(), 0.0f);
    EXPECT_FLOAT_EQ(bar->GetPosition(), edit->GetScroll());

    // The wheel over the field goes to the bar, whose move scrolls the view up to the top.
    float const before = edit->GetScroll();
    Mouse(TBPlat::EventKind::MouseWheel, 60, 30, 0, 1);
    EXPECT_LT(edit->GetScroll(), before);
    for (int i = 0; i < 1000 && edit->GetScroll() > 0.0f; i++)
        Mouse(TBPlat::EventKind::MouseWheel, 60, 30, 0, 1);
    EXPECT_EQ(edit->GetScroll(), 0.0f);
    EXPECT_EQ(bar->GetPosition(), 0.0f);
    for (int i = 0; i < 1000 && edit->GetScroll() < end - height; i++)
        Mouse(TBPlat::EventKind::MouseWheel, 60, 30, 0, -1);
    EXPECT_FLOAT_EQ(edit->GetScroll(), end - height);

    // Detached, the bar no longer moves the view.
    edit->SetScrollBar(R<TBUIPScrollBar>());
    bar->OnWheel(TBPoint2(), 1.0f);
    EXPECT_FLOAT_EQ(edit->GetScroll(), end - height);
}

// Copy, cut and paste through the shell's clipboard; the failures change nothing.
TEST_F(TBUIPBMTextEditTest, ClipboardKeysRoundTripEveryText)
{
    TBUIPBMTextEdit* edit = Make(u"ab\n\u200Bcd");
    TBUIPTestEvents events;
    events.Listen(edit, TBUIPBMTextEdit::EventTextChanged());
    Focus(edit);
    TBString clip;

    // Cut without a selection empties the field, the caret at 0.
    edit->SetSelection(-1, 2);
    Stroke(Ctrl('x'));
    EXPECT_TRUE(edit->GetText().IsEmpty());
    EXPECT_EQ(edit->GetCaret(), 0);
    ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
    EXPECT_TRUE(TBTestUTF16(clip) == u"ab\n\u200Bcd");
    EXPECT_EQ(events.Count("TextChanged"), 1);

    // Paste twice, then copy the selected break back.
    Strokes({Ctrl('v'), Ctrl('v')});
    EXPECT_TRUE(TBTestUTF16(edit->GetText()) == u"ab\n\u200Bcdab\n\u200Bcd");
    EXPECT_EQ(edit->GetCaret(), 12);
    edit->SetSelection(1, 4);
    Stroke(Ctrl('c'));
    ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
    EXPECT_TRUE(TBTestUTF16(clip) == u"b\n\u200B");

    // An empty clipboard pastes nothing and keeps the selection.
    (void)TBWUIShell::SetClipboard(TBString());
    events.names.clear();
    Stroke(Ctrl('v'));
    EXPECT_EQ(edit->GetAnchor(), 1);
    EXPECT_EQ(edit->GetCaret(), 4);
    EXPECT_TRUE(events.names.empty());

    // A 1 MB text and a lone non-BMP character come back whole.
    std::u16string big;
    while (big.size() < (1u << 20))
        big += u"text \U0001D11E \u00e9\u4e2d\n\u200B";
    for (std::u16string const& original : {big, std::u16string(u"\U0001D11E")})
    {
        edit->SetText(TBTestText(original));
        Strokes({Ctrl('a'), Ctrl('c'), Press(kDelete)});
        EXPECT_TRUE(edit->GetText().IsEmpty());
        Stroke(Ctrl('v'));
        EXPECT_TRUE(TBTestUTF16(edit->GetText()) == original);
        EXPECT_EQ(edit->GetCaret(), i32(original.size()));
    }
}

TEST_F(TBUIPBMTextEditTest, ContextMenuRunsTheChosenCommand)
{
    TBUIPBMTextEdit* edit = Make(u"ab cd");
    Focus(edit);
    struct Case
    {
        int32_t row;
        std::u16string text;
        i32 anchor;
        i32 caret;
        std::u16string clip;
    };
    Case const cases[] = {
        {0, u"ab cd", 3, 5, u"x"}, {1, u"ab ", -1, 3, u"cd"}, {2, u"ab cd", 3, 5, u"cd"},
        {3, u"ab x", -1, 4, u"x"}, {4, u"ab cd", 0, 5, u"x"},
    };
    for (Case const& c : cases)
    {
        edit->SetText(u"ab cd");
        edit->SetSelection(3, 5);
        (void)TBWUIShell::SetClipboard(u"x");
        TBPlat::Test::ClearMenuLog();
        ASSERT_EQ(0u, TBPlat::Test::PushMenuAnswer(c.row));
        Later(1000);
        Click(60, 40, 3);
        std::vector<TBPlat::Test::MenuRecord> const shown = TBPlat::Test::MenuLog();
        ASSERT_EQ(1u, shown.size());
        ASSERT_EQ(4u, shown[0].rows.size());
        EXPECT_EQ("Select All", shown[0].rows[3].text);
        for (TBPlat::MenuRow const& row : shown[0].rows)
            EXPECT_TRUE(row.enabled);
        EXPECT_TRUE(TBTestUTF16(edit->GetText()) == c.text) << c.row;
        EXPECT_EQ(edit->GetAnchor(), c.anchor) << c.row;
        EXPECT_EQ(edit->GetCaret(), c.caret) << c.row;
        TBString clip;
        ASSERT_EQ(0u, TBWUIShell::GetClipboard(clip));
        EXPECT_TRUE(TBTestUTF16(clip) == c.clip) << c.row;
    }
}

// Focus selects everything without an event; losing it fires TextKillFocus, takes an open
// editor's text back without TextChanged, and keeps the caret.
TEST_F(TBUIPBMTextEditTest, FocusAndTheFloatingEditor)
{
    TBUIPBMTextEdit* edit = Make(u"abc");
    TBUIPTestEvents events;
    events.Listen(edit, TBUIPBMTextEdit::EventTextChanged());
    events.Listen(edit, TBUIPBMTextEdit::EventTextKillFocus());
    Focus(edit);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(edit->GetAnchor(), 0);
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_TRUE(events.names.empty());
    Stroke(Typed("x"));
    EXPECT_TRUE(TBTestUTF16(edit->GetText()) == u"x");
    EXPECT_EQ(events.names, std::vector<std::string>{"TextChanged"});

    TBUIPFloatingEditor* editor = new TBUIPFloatingEditor(
        edit->GetRect(), 4, edit->GetFont(), TBUIColor(kWhiteField), TBUIColor(0xFF000000u),
        R<TBWUIContainer>(root), R<TBWUIWidget>(edit), 0, false, 0);
    editor->SetText(u"from the editor");
    edit->SetFloatingEditor(R<TBUIPFloatingEditor>(editor));
    Stroke(Typed("ignored"));
    events.names.clear();
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    Pump();
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_TRUE(TBTestUTF16(edit->GetText()) == u"from the editor");
    EXPECT_TRUE(!edit->GetFloatingEditor());
    EXPECT_EQ(events.names, std::vector<std::string>{"TextKillFocus"});
    EXPECT_EQ(edit->GetCaret(), 1);

    // Disabled: no keys.
    Focus(edit);
    edit->SetEnabled(false);
    Stroke(Typed("q"));
    EXPECT_TRUE(TBTestUTF16(edit->GetText()) == u"from the editor");
}

// The mouse maps points through the caret points: a click on a line, a drag across lines, a
// double click on a word before a hard break.
TEST_F(TBUIPBMTextEditTest, MouseSelectsOverLines)
{
    TBUIPBMTextEdit* edit = Make(u"ab cd\n\u200Bef gh");
    Focus(edit);
    TBRect const& r = edit->GetRect();
    TBPoint2 const c = edit->GetCaretPoint(3);
    TBPoint2 const g = edit->GetCaretPoint(10);
    float const up = edit->GetLineHeight() / 2.0f;
    Later(1000);
    Click(int(r.left + c.x + 1), int(r.top + c.y - up));
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_EQ(edit->GetAnchor(), -1);
    // A point left of the second line's text is the start of that line, after the break.
    Later(1000);
    Click(int(r.left + 2), int(r.top + g.y - up));
    EXPECT_EQ(edit->GetCaret(), 7);
    Later(1000);
    Mouse(TBPlat::EventKind::MouseDown, int(r.left + c.x + 1), int(r.top + c.y - up));
    Mouse(TBPlat::EventKind::MouseDrag, int(r.left + c.x + 1), int(r.top + c.y - up));
    Mouse(TBPlat::EventKind::MouseDrag, int(r.left + g.x + 1), int(r.top + g.y - up));
    Mouse(TBPlat::EventKind::MouseDrag, int(r.left + g.x + 1), int(r.top + g.y - up));
    Mouse(TBPlat::EventKind::MouseUp, int(r.left + g.x + 1), int(r.top + g.y - up));
    EXPECT_EQ(edit->GetAnchor(), 3);
    EXPECT_EQ(edit->GetCaret(), 10);

    // A double click on "cd": the break follows and a space comes later, so the selection ends
    // after the whole break; with no space later it runs to the end.
    for (std::u16string const& text :
         {std::u16string(u"ab cd\n\u200Bef gh"), std::u16string(u"ab cd\n\u200Befgh")})
    {
        edit->SetText(TBTestText(text));
        Later(1000);
        TBPoint2 const d = edit->GetCaretPoint(4);
        Click(int(r.left + d.x + 1), int(r.top + d.y - up));
        Later(100);
        Click(int(r.left + d.x + 1), int(r.top + d.y - up));
        EXPECT_EQ(edit->GetAnchor(), 3);
        EXPECT_EQ(edit->GetCaret(), text.find(u' ', 4) != std::u16string::npos ? 7 : i32(text.size()));
    }
}

// The skin by pixel probes: the field image when idle, white with the main colour's frame when
// focused, the selection's highlight, the caret in the text colour, the ghost label.
TEST_F(TBUIPBMTextEditTest, PaintsTheSkinSelectionAndCaret)
{
    TBUIPBMTextEdit* edit = Make(u"ab\n\u200Bcd");
    root->Render();
    EXPECT_EQ(Pixel(100, 60), kFieldFill);
    EXPECT_EQ(TBTestUTF8(edit->GetStyleValue(edit->GetStyleClass(), u"background-color")), "00ffffff");
    Focus(edit);
    edit->SetSelection(0, 2);
    root->Render();
    EXPECT_EQ(Pixel(100, 60), kWhiteField);
    EXPECT_EQ(Pixel(10, 50), kMainColor);
    EXPECT_EQ(Pixel(189, 50), kMainColor);
    TBRect const& r = edit->GetRect();
    TBPoint2 const a = edit->GetCaretPoint(0);
    TBPoint2 const b = edit->GetCaretPoint(2);
    // The highlight lies above the baseline; the second line has none.
    int const mid = int(r.top + a.y - 3);
    bool highlighted = false;
    for (int x = int(r.left + a.x); x < int(r.left + b.x); x++)
        highlighted = highlighted || Pixel(x, mid) == kSelection;
    EXPECT_TRUE(highlighted);
    TBPoint2 const d = edit->GetCaretPoint(6);
    EXPECT_EQ(Pixel(int(r.left + d.x + 3), int(r.top + d.y - 3)), kWhiteField);
    // The caret after "d", one pixel wide in the text colour.
    edit->SetSelection(-1, 6);
    root->Render();
    EXPECT_EQ(Pixel(int(r.left + d.x), int(r.top + d.y - 2)), 0xFF666666u);
    EXPECT_EQ(Pixel(int(r.left + d.x + 1), int(r.top + d.y - 2)), kWhiteField);

    // An empty field without the focus shows its ghost label.
    edit->SetText(u"");
    edit->SetGhostLabel(u"Title here");
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    Pump();
    root->Render();
    bool ghost = false;
    for (int x = 20; x < 80; x++)
        for (int y = 18; y < 34; y++)
            ghost = ghost || (Pixel(x, y) != kFieldFill && Pixel(x, y) != kWhiteField);
    EXPECT_TRUE(ghost);
}

TEST_F(TBUIPBMTextEditTest, PreferredSizeAndAttributes)
{
    TBUIPBMTextEdit* edit = Make(u"");
    TBVector2 zero(1000, 1000);
    edit->MeasureText(edit->GetFont(), u"0", zero);
    TBVector2 const size = edit->GetMinSize();
    EXPECT_FLOAT_EQ(size.x, zero.x * 20 + 15);
    EXPECT_FLOAT_EQ(size.y, zero.y * 4 + 15);
    TBXmlDom element;
    element.attributes.Set(u"VisibleChars", u"5");
    element.attributes.Set(u"Lines", u"2");
    element.attributes.Set(u"GhostLabel", u"Notes");
    ASSERT_EQ(0u, edit->Init(element));
    EXPECT_EQ(edit->GetVisibleChars(), 5);
    EXPECT_EQ(edit->GetLines(), 2);
    EXPECT_EQ(TBTestUTF8(edit->GetGhostLabel()), "Notes");
    TBVector2 const smaller = edit->GetMinSize();
    EXPECT_FLOAT_EQ(smaller.x, zero.x * 5 + 15);
    EXPECT_FLOAT_EQ(smaller.y, zero.y * 2 + 15);
}

namespace
{
// The glyph engine's caret points of the whole text in the edit's text area: what the edit's
// lines, laid out piece by piece and edit by edit, must give.
std::vector<TBPoint2> WholeLayout(TBUIPBMTextEdit* edit)
{
    TBRect const margins = edit->GetMargins();
    TBRect const& r = edit->GetRect();
    TBRect const area(margins.left, margins.top, r.GetWidth() - margins.right,
                      r.GetHeight() - margins.bottom);
    TBTList<TBPoint2> points;
    EXPECT_EQ(0u, TBFreetype::GetInstance().GetCaretPositions(edit->GetText(), edit->GetFont(), area, 5, true,
                                                              points));
    return std::vector<TBPoint2>(&points[0], &points[0] + points.GetCount());
}

// Every index's caret point against the whole layout; the first index that differs, or -1.
i32 FirstDifference(TBUIPBMTextEdit* edit)
{
    std::vector<TBPoint2> const whole = WholeLayout(edit);
    i32 const length = edit->GetText().GetLength();
    if (i32(whole.size()) != length + 1)
        return 0;
    for (i32 i = 0; i <= length; i++)
    {
        TBPoint2 const p = edit->GetCaretPoint(i);
        if (p.x != whole[size_t(i)].x || p.y != whole[size_t(i)].y)
            return i;
    }
    return -1;
}

// Words of every length, accents, double spaces and hard breaks, for texts that wrap often.
std::u16string Prose(u32 seed, size_t units)
{
    static char16_t const* const words[] = {
        u"a ",        u"wrapped ", u"caret ",     u"lines  ",  u"\u00e9t\u00e9 ",
        u"paragraph", u"x ",       u"selection ", u"\n\u200B", u"longerwordthanaline ",
        u"to ",       u"of "};
    std::u16string text;
    while (text.size() < units)
    {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 12];
    }
    return text;
}
} // namespace

// Typing, breaks, deletions over lines, pastes and texts set from outside lay out again only the
// lines around the change; the caret points stay those of a layout of the whole text.
TEST_F(TBUIPBMTextEditTest, EditsKeepTheLayoutOfTheWholeText)
{
    TBUIPBMTextEdit* edit = Make(Prose(7, 900), TBRect(10, 5, 150, 95));
    Focus(edit);
    ASSERT_GT(LineStarts(edit).size(), 20u) << "the text wraps on many lines";
    ASSERT_EQ(FirstDifference(edit), -1);
    u32 seed = 11;
    auto const next = [&seed](u32 range)
    {
        seed = seed * 1103515245u + 12345u;
        return i32((seed >> 16) % range);
    };
    for (int step = 0; step < 60; step++)
    {
        i32 const length = edit->GetText().GetLength();
        i32 const at = next(u32(length + 1));
        int const kind = step % 6;
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind << " at " << at);
        if (kind == 0)
        {
            edit->SetSelection(-1, at);
            Strokes({Typed("Mid"), Press(' ')});
        }
        else if (kind == 1)
        {
            edit->SetSelection(-1, at);
            Stroke(Press(kReturn));
        }
        else if (kind == 2)
        {
            // Over one line and into the next.
            edit->SetSelection(at, std::min(length, at + 40 + next(40)));
            Stroke(Press(kBackspace));
        }
        else if (kind == 3)
        {
            (void)TBWUIShell::SetClipboard(TBTestText(Prose(seed, 70)));
            edit->SetSelection(-1, at);
            Stroke(Ctrl('v'));
        }
        else if (kind == 4)
        {
            // Backspace at a line's start joins it to the line before.
            std::vector<i32> const starts = LineStarts(edit);
            edit->SetSelection(-1, starts[size_t(next(u32(starts.size())))]);
            Strokes({Press(kBackspace), Press(kBackspace)});
        }
        else
        {
            std::u16string text = TBTestUTF16(edit->GetText());
            text.insert(size_t(at), u"set  from outside ");
            edit->SetText(TBTestText(text));
        }
        ASSERT_EQ(FirstDifference(edit), -1) << TBTestUTF8(edit->GetText());
    }
    // Another width lays everything out again.
    Add(edit, TBRect(10, 5, 120, 95));
    root->SetLayoutDirty(true);
    Pump();
    EXPECT_EQ(FirstDifference(edit), -1);
    // Emptied and typed into again.
    Strokes({Ctrl('a'), Press(kDelete), Typed("again")});
    EXPECT_TRUE(TBTestUTF16(edit->GetText()) == u"again");
    EXPECT_EQ(FirstDifference(edit), -1);
}

// Texts set whole are laid out in one pass over the units from each character's glyph; what that
// pass leaves to the glyph engine (a line of a thousand units and more) the engine lays out from
// the line's start. Either way the lines are the engine's layout of the whole text: characters of
// other faces, ones that take no room, pairs and lone halves, spaces past the edge, words wider
// than the field, and fields narrower than a glyph.
TEST_F(TBUIPBMTextEditTest, OpensTextsAsTheEngineLaysThemOut)
{
    std::u16string const odd =
        u"tab\there \u4e2d\u6587 \u0645\u0631\u062d\u0628\u0627 zero\u200B\u200Dwidth "
        u"\uFEFF\U0001D11E\U0001F600 lone\xD834 half \xDC1E x\u0301 \u00e9t\u00e9      "
        u"spaces\n\u200B\n\u200B \u00a0after AVAWAY To Ty Wa LT P. F, r. \"Yo\" ";
    std::u16string const word(1500, u'w');
    std::u16string const invisible(1300, u'\u200B');
    struct Case
    {
        char const* name;
        std::u16string text;
        float width;
    };
    Case const cases[] = {
        {"odd characters", odd + Prose(21, 600) + odd, 180},
        {"a word wider than the field and a thousand units", Prose(22, 300) + word + u" " + Prose(23, 300),
         180},
        {"a line of a thousand units that take no room",
         Prose(24, 200) + u"a" + invisible + u"b " + Prose(25, 300), 180},
        {"a field narrower than a glyph", odd + Prose(26, 300), 18},
        {"a field of no width", Prose(27, 200) + odd, 10},
        {"a wide field", Prose(28, 3000) + odd + word, 400},
        {"breaks first and last", u"\n\u200B\n\u200B" + Prose(29, 500) + u"\n\u200B", 120},
    };
    TBUIPBMTextEdit* edit = Make(u"");
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Add(edit, TBRect(10, 5, 10 + c.width, 95));
        root->SetLayoutDirty(true);
        Pump();
        // From the empty text: a text of its own, not an edit of the last one.
        edit->SetText(TBString());
        edit->SetText(TBTestText(c.text));
        ASSERT_TRUE(TBTestUTF16(edit->GetText()) == c.text);
        EXPECT_EQ(FirstDifference(edit), -1);
    }
}

// Words wider than the field break between characters as the engine breaks them, never before a
// combining mark or a variation selector or next to a joiner: over text areas 1 to 160 pixels
// wide, for the text set whole (one pass over the units) and after an edit inside it (the engine
// from the line before the change).
TEST_F(TBUIPBMTextEditTest, WordsBreakBetweenCharactersAsTheEngineBreaksThem)
{
    TBUIPBMTextEdit* edit = Make(u"");
    TBRect const margins = edit->GetMargins();
    // The characters' text, and which of its indexes begin a character.
    struct Joined
    {
        std::u16string text;
        std::vector<bool> begins;
    };
    auto const join = [](std::vector<std::u16string> const& characters)
    {
        Joined joined;
        for (std::u16string const& character : characters)
        {
            joined.begins.resize(joined.text.size(), false);
            joined.begins.push_back(true);
            joined.text += character;
        }
        joined.begins.resize(joined.text.size() + 1, true);
        return joined;
    };
    for (TBTestClusterWord const& c : TBTestClusterWords())
    {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> more = c.characters;
        more.insert(more.begin() + std::ptrdiff_t(more.size() / 2), more[more.size() / 2]);
        Joined const whole = join(c.characters);
        Joined const edited = join(more);
        auto const check = [&](Joined const& expected)
        {
            ASSERT_TRUE(TBTestUTF16(edit->GetText()) == expected.text);
            ASSERT_EQ(FirstDifference(edit), -1);
            for (i32 start : LineStarts(edit))
                ASSERT_TRUE(expected.begins[size_t(start)])
                    << "a line starts inside a character at " << start;
        };
        for (int width = 1; width <= 160; width++)
        {
            SCOPED_TRACE(width);
            Add(edit, TBRect(10, 5, 10 + margins.left + margins.right + float(width), 95));
            root->SetLayoutDirty(true);
            Pump();
            edit->SetText(TBString());
            edit->SetText(TBTestText(whole.text));
            ASSERT_NO_FATAL_FAILURE(check(whole));
            edit->SetText(TBTestText(edited.text));
            ASSERT_NO_FATAL_FAILURE(check(edited));
        }
    }
}

// A text laid out on many narrow lines and painted costs its length, whatever characters it is
// made of: four times the text reads about four times the code points of the character
// boundaries (going back over a run of flags at every break read sixteen times).
TEST_F(TBUIPBMTextEditTest, WrappingCostsTheTextsLength)
{
    TBUIPBMTextEdit* edit = Make(u"");
    TBRect const margins = edit->GetMargins();
    for (float width : {20.0f, 200.0f})
    {
        Add(edit, TBRect(10, 5, 10 + margins.left + margins.right + width, 95));
        root->SetLayoutDirty(true);
        Pump();
        for (TBTestClusterWord const& word : TBTestClusterWords())
        {
            SCOPED_TRACE(std::string(word.name) + " in " + std::to_string(int(width)) + " px");
            std::u16string once;
            for (std::u16string const& character : word.characters)
                once += character;
            u64 reads[2] = {0, 0};
            size_t lines[2] = {0, 0};
            for (int round = 0; round < 2; round++)
            {
                std::u16string text;
                for (int i = 0; i < (round == 0 ? 100 : 400); i++)
                    text += once;
                edit->SetText(TBString());
                u64 const before = TBTextCluster::ReadsForTesting();
                edit->SetText(TBTestText(text));
                root->Render();
                reads[round] = TBTextCluster::ReadsForTesting() - before;
                lines[round] = LineStarts(edit).size();
            }
            // The premise: many lines, four times as many for four times the text.
            EXPECT_GE(lines[0], 10u);
            EXPECT_GE(lines[1], 4 * lines[0] - 4);
            EXPECT_LT(double(reads[1]), 4.5 * double(reads[0])) << reads[0] << " then " << reads[1];
        }
    }
}

// Characters typed at the end of 10 MB of text, a break, a deletion: the text, the caret, the
// view at the end and the layout of the last paragraph are right, and the field paints its last
// lines as the last paragraph alone would.
TEST_F(TBUIPBMTextEditTest, TypesAtTheEndOfTenMegabytes)
{
    std::u16string const paragraph = Prose(3, 400) + u"\n\u200B";
    std::u16string const last = Prose(5, 600);
    std::u16string text;
    text.reserve(5u << 20);
    while (text.size() + paragraph.size() + last.size() < (5u << 20))
        text += paragraph;
    text += last;
    ASSERT_GE(text.size() * 2, 10000000u);
    TBUIPBMTextEdit* edit = Make(text);
    Focus(edit);
    i32 const length = i32(text.size());
    edit->SetSelection(-1, length);
    Strokes({Typed("xyz"), Press(kReturn), Typed("end"), Press(kBackspace)});
    root->Render();
    std::u16string const tail = u"xyz\n\u200Ben";
    i32 const now = length + i32(tail.size());
    TBString const typed = edit->GetText();
    ASSERT_EQ(typed.GetLength(), now);
    EXPECT_TRUE(std::u16string(typed.GetChars() + length, tail.size()) == tail);
    EXPECT_EQ(edit->GetCaret(), now);
    EXPECT_FLOAT_EQ(edit->GetScroll(), edit->GetCaretPoint(now).y + 3.0f - edit->GetRect().GetHeight());

    // The last paragraph laid out on its own: the same xs, its lines as far apart.
    std::u16string const lastParagraph = last + tail;
    i32 const from = now - i32(lastParagraph.size());
    TBRect const margins = edit->GetMargins();
    TBRect const& r = edit->GetRect();
    TBRect const area(margins.left, margins.top, r.GetWidth() - margins.right,
                      r.GetHeight() - margins.bottom);
    TBTList<TBPoint2> alone;
    ASSERT_EQ(0u, TBFreetype::GetInstance().GetCaretPositions(TBTestText(lastParagraph), edit->GetFont(),
                                                              area, 5, true, alone));
    ASSERT_GT(alone[i32(lastParagraph.size())].y, alone[0].y) << "the paragraph wraps";
    float const first = edit->GetCaretPoint(from).y;
    EXPECT_GT(first, 100000.0f);
    for (i32 i = 0; i <= i32(lastParagraph.size()); i++)
    {
        TBPoint2 const p = edit->GetCaretPoint(from + i);
        ASSERT_EQ(p.x, alone[i].x) << i;
        // Far down the float's steps are a quarter pixel.
        ASSERT_NEAR(p.y - first, alone[i].y - alone[0].y, 0.5f) << i;
    }
}

// A long text scrolled to its end paints the lines in view as its last paragraph alone does: the
// paint finds the first line in view by itself. (Not as far down as 10 MB, where the float steps
// of the line positions are coarser than a glyph's.)
TEST_F(TBUIPBMTextEditTest, PaintsTheLinesInViewOfALongText)
{
    std::u16string const last = Prose(5, 600);
    std::u16string text;
    while (text.size() < 100000)
        text += Prose(u32(text.size()), 400) + u"\n\u200B";
    text += last;
    TBUIPBMTextEdit* edit = Make(text);
    Focus(edit);
    auto const capture = [this]()
    {
        std::vector<uint32_t> argb;
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_EQ(0u, TBPlat::WinCapture(window->GetWindowRef(), argb, w, h));
        return argb;
    };
    std::vector<std::vector<uint32_t>> shown;
    for (std::u16string const& t : {text, last})
    {
        edit->SetText(TBTestText(t));
        edit->SetSelection(-1, i32(t.size()));
        Stroke(Press(kEnd));
        root->Render();
        ASSERT_GT(edit->GetScroll(), 0.0f) << "taller than the field";
        shown.push_back(capture());
    }
    EXPECT_TRUE(shown[0] == shown[1]);
}

// The caret stands on its own line's rows, on every line and scrolled: the rows that change in
// its column when the blink hides it lie between its line's top and the next line's, and there
// are more than half of them. The lines' step is the caret points', and the first line starts at
// the text area's top.
TEST_F(TBUIPBMTextEditTest, TheCaretStaysOnTheRowsOfItsLine)
{
    TBUIPBMTextEdit* edit =
        Make(u"ab\n\u200Bcd\n\u200Bef\n\u200Bgh\n\u200Bij\n\u200Bkl", TBRect(10, 5, 190, 65));
    Focus(edit);
    TBRect const& r = edit->GetRect();
    TBRect const margins = edit->GetMargins();
    float const step = edit->GetCaretPoint(6).y - edit->GetCaretPoint(2).y;
    ASSERT_GT(step, 4.0f);
    edit->SetSelection(-1, 0);
    for (int line = 0; line < 6; line++)
    {
        SCOPED_TRACE("line " + std::to_string(line));
        // After the line's last letter, by the keys, which scroll the line into view.
        if (line > 0)
            Stroke(Press(kDown));
        Stroke(Press(kEnd));
        i32 const caret = edit->GetCaret();
        ASSERT_EQ(caret, 4 * line + 2);
        ASSERT_TRUE(edit->IsCaretShown());
        root->Render();
        TBUIPTestShot const shown = TBUIPTestShot::Of(window->GetWindowRef());
        edit->GetBlinkTimerForTesting()->Fire(TBTimerEvent::EventTimeout(), R<TBObject>());
        ASSERT_FALSE(edit->IsCaretShown());
        root->Render();
        TBUIPTestShot const hidden = TBUIPTestShot::Of(window->GetWindowRef());
        float const top = r.top + margins.top + float(line) * step - edit->GetScroll();
        int const x = int(r.left + edit->GetCaretPoint(caret).x);
        int first = kHeight, last = -1;
        for (int y = 0; y < kHeight; y++)
            if (shown.At(x, y) != hidden.At(x, y))
            {
                first = std::min(first, y);
                last = std::max(last, y);
            }
        // Scrolled by a fraction, the line's first and last rows are shared with its neighbours.
        EXPECT_GE(first, int(std::floor(top)))
            << "rows " << first << ".." << last << ", the line's from " << top;
        EXPECT_LT(last, int(std::ceil(top + step)))
            << "rows " << first << ".." << last << ", the line's from " << top;
        EXPECT_GT(float(last - first + 1), step * 0.5f) << "rows " << first << ".." << last;
    }
    EXPECT_GT(edit->GetScroll(), 0.0f);
}

// A deletion that brings two pieces together (a break before a mark included) leaves caret and
// anchor on whole characters and out of breaks after every key, the caret after the character
// made: the next letter goes after it.
TEST_F(TBUIPBMTextEditTest, ADeletionThatJoinsLeavesTheCaretAfterTheCharacter)
{
    for (TBUIPTestJoin const& c : TBUIPTestJoins())
    {
        TBUIPBMTextEdit* edit = Make(u"");
        Focus(edit);
        TBUIPTestJoinIn(
            *edit, c, [this](TBUIPTestKeys::Stroke const& s) { Stroke(s); }, true);
        delete edit;
    }
}

// A selected line's highlight stands on the rows its caret covers: not on the descenders of the
// line above, and under its own; a point on those rows is on that line. Each line alone, then
// all three, on lines of descenders.
TEST_F(TBUIPBMTextEditTest, TheSelectionStaysOnTheRowsOfItsLine)
{
    TBUIPBMTextEdit* edit = Make(u"gjpqy\n\u200Bgjpqy\n\u200Bgjpqy");
    Focus(edit);
    TBRect const& r = edit->GetRect();
    auto const shot = [&](i32 anchor, i32 caret, bool caretShown)
    { return TBUIPTestEditShot(*edit, *root.Get(), *window.Get(), anchor, caret, caretShown); };
    auto const rows = [&](TBUIPTestShot const& a, TBUIPTestShot const& b)
    { return TBUIPTestShot::ChangedRows(a, b, int(r.left), int(r.right)); };
    struct Case
    {
        i32 anchor;
        i32 caret;
        // The lines whose caret rows the highlight covers.
        i32 firstLine;
        i32 lastLine;
    };
    Case const cases[] = {{0, 5, 0, 0}, {7, 12, 1, 1}, {14, 19, 2, 2}, {0, 19, 0, 2}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.anchor) + ".." + std::to_string(c.caret));
        TBUIPTestShot const plain = shot(-1, c.caret, false);
        TBUIPTestShot const selected = shot(c.anchor, c.caret, false);
        std::pair<int, int> const highlight = rows(plain, selected);
        // The caret after each line's last letter shows the rows of that line.
        i32 const ends[] = {5, 12, 19};
        std::pair<int, int> const first =
            rows(shot(-1, ends[c.firstLine], false), shot(-1, ends[c.firstLine], true));
        std::pair<int, int> const last =
            rows(shot(-1, ends[c.lastLine], false), shot(-1, ends[c.lastLine], true));
        ASSERT_GE(first.second, first.first);
        EXPECT_EQ(highlight.first, first.first)
            << "highlight " << highlight.first << ".." << highlight.second;
        EXPECT_EQ(highlight.second, last.second)
            << "highlight " << highlight.first << ".." << highlight.second;
        // A point on any of those rows is on that line.
        for (i32 line = c.firstLine; line <= c.lastLine; line++)
        {
            i32 const third = 7 * line + 2;
            std::pair<int, int> const own = rows(shot(-1, ends[line], false), shot(-1, ends[line], true));
            for (int y = own.first; y <= own.second; y++)
                EXPECT_EQ(
                    edit->GetIndexAt(TBPoint2(edit->GetCaretPoint(third).x + 1.0f, float(y) + 0.5f - r.top)),
                    third)
                    << "row " << y;
        }
    }
}
