// The script view: breakpoint toggling by the line under the pointer with its two events, the
// gutters, the cursor, the highlight and the code and comment styling, in pixels and in the
// texts drawn.
#include "TBBoxing.h"
#include "TBUIImageCache.h"
#include "TBUIPRowTestSupport.h"
#include "TBUIPContainerScrollable.h"
#include "TBUIPScriptView.h"
#include "TBUIPScrollTestSupport.h"
#include "TBWUILayoutGrid.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The events of a script view with their boxed lines, as "Add 3".
class Breakpoints : public TBObject
{
    TB_CLASS(Breakpoints, TBObject)
public:
    explicit Breakpoints(TBUIPScriptView* view)
    {
        view->Connect(R<TBObject>(this), TBUIPScriptView::EventAddBreakpoint(), &Breakpoints::_On,
                      R<TBObject>());
        view->Connect(R<TBObject>(this), TBUIPScriptView::EventRemoveBreakpoint(), &Breakpoints::_On,
                      R<TBObject>());
    }
    std::vector<std::string> heard;

private:
    void _On(R<TBObject> const&, TBEvent const& event, R<TBObject> const& argument)
    {
        std::string const name = TBTestUTF8(TBString(event.GetName()));
        heard.push_back(name.substr(name.find("::") + 2) + " " +
                        std::to_string(TBBoxing<int>::Unbox(argument)));
    }
};

std::vector<TBUInteger> BreakpointLines(TBUIPScriptView const& view)
{
    std::vector<TBUInteger> lines;
    for (i32 i = 0; i < view.GetBreakpoints().GetCount(); i++)
        lines.push_back(view.GetBreakpoints().GetKey(i));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class TBUIPScriptViewTest : public TBUIPSceneTest
{
};
} // namespace

TEST_F(TBUIPScriptViewTest, ClicksToggleTheBreakpointOfTheLineUnderThePointer)
{
    TBUIPScene scene(200, 150);
    TBUIPScriptView* view = new TBUIPScriptView(u"script", R<TBWUIContainer>(scene.Root()));
    Breakpoints events(view);
    TBUIPEventNames clicks;
    clicks.Listen(view, TBUIPWidget::EventClick());
    scene.Render();
    // Line 0 is the first, numbered 1 in the gutter; a point on a line's lower edge belongs to
    // the next line.
    struct Case
    {
        int y;
        char const* heard;
    } const cases[] = {{0, "AddBreakpoint 0"},    {14, "RemoveBreakpoint 0"}, {15, "AddBreakpoint 1"},
                       {44, "AddBreakpoint 2"},   {30, "RemoveBreakpoint 2"}, {149, "AddBreakpoint 9"},
                       {16, "RemoveBreakpoint 1"}};
    for (Case const& c : cases)
    {
        events.heard.clear();
        scene.Click(60, c.y);
        ASSERT_EQ(events.heard.size(), 1u) << c.y;
        EXPECT_EQ(events.heard[0], c.heard) << c.y;
    }
    EXPECT_EQ(BreakpointLines(*view), std::vector<TBUInteger>{9});
    // The base click handling does not run: no Click, no slow second click.
    EXPECT_TRUE(clicks.names.empty());
}

TEST_F(TBUIPScriptViewTest, DefaultsAndSetters)
{
    TBUIPScriptView view(u"script", R<TBWUIContainer>());
    EXPECT_EQ(view.GetMinSize(), TBVector2(10.0f, 10.0f));
    EXPECT_FALSE(view.IsCommentStyling());
    EXPECT_EQ(view.GetLineNumberWidth(), 0.0f);
    EXPECT_EQ(view.GetLineHeight(), 15.0f);
    EXPECT_EQ(view.GetBreakpointWidth(), 18.0f);
    EXPECT_EQ(view.GetCurrentLine(), 0);
    EXPECT_EQ(view.GetCommentFont().GetFlags(), i32(TBUIFont::Italic));
    EXPECT_TRUE(view.GetCommentFont().GetFamily() == view.GetCodeFont().GetFamily());
    EXPECT_EQ(view.GetCommentFont().GetSize(), view.GetCodeFont().GetSize());
    view.SetContentSize(TBVector2(300.0f, 450.0f));
    EXPECT_EQ(view.GetMinSize(), TBVector2(300.0f, 450.0f));
    // Both gutter pictures are resources, found with their backslash names.
    for (char16_t const* url : {TBUIPScriptView::kBreakpointImage, TBUIPScriptView::kCursorImage})
    {
        R<TBUIImage> image;
        EXPECT_EQ(TBUIImageCache::GetInstance().GetImage(url, image, false, false), 0u)
            << TBTestUTF8(TBString(url));
        EXPECT_TRUE(!!image);
    }
}

TEST_F(TBUIPScriptViewTest, GuttersCursorHighlightAndCode)
{
    TBUIPScene scene(240, 120);
    TBUIPScriptView* view = new TBUIPScriptView(u"script", R<TBWUIContainer>(scene.Root()));
    view->SetLineNumberWidth(30.0f);
    view->SetLineCount(5);
    view->SetCurrentLine(2);
    TBTList<TBUIPScriptView::CodeBlock> blocks;
    blocks.Add(TBUIPScriptView::CodeBlock{TBRect(0.0f, 0.0f, 150.0f, 15.0f), u"local x = 1", 0});
    blocks.Add(TBUIPScriptView::CodeBlock{TBRect(0.0f, 15.0f, 150.0f, 30.0f), u"-- a comment", 1});
    blocks.Add(TBUIPScriptView::CodeBlock{TBRect(0.0f, 30.0f, 150.0f, 45.0f), u"print(x)", 0});
    view->SetCodeBlocks(blocks);
    scene.Click(100, 50); // line 3
    scene.Render();
    TBUIPSaveShot(scene, 240, 120, "TBUIPScriptView.png");
    // The number gutter in its grey, the breakpoint gutter in its own from x = 30 to 48.
    EXPECT_EQ(scene.Pixel(28, 100), 0xFFE5E5E5u);
    EXPECT_EQ(scene.Pixel(31, 100), 0xFFCCCCCCu);
    EXPECT_EQ(scene.Pixel(47, 100), 0xFFCCCCCCu);
    // The breakpoint's red disc beside line 3 (y 45..63), the cursor's yellow beside line 2
    // (y 15..33).
    EXPECT_EQ(scene.Pixel(39, 54) & 0xFFFFFFu, 0xE02020u);
    EXPECT_EQ(scene.Pixel(39, 24) & 0xFFFFFFu, 0xF0C010u);
    EXPECT_EQ(scene.Pixel(39, 84), 0xFFCCCCCCu);
    // Dark number glyphs in the gutter's first five lines only.
    auto dark = [&](int x0, int x1, int y0, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                count += (scene.Pixel(x, y) & 0xFFu) < 0xB0u ? 1 : 0;
        return count;
    };
    EXPECT_GT(dark(0, 30, 0, 15), 3);
    EXPECT_GT(dark(0, 30, 60, 75), 3);
    // The gutter font fits a line: nothing below the fifth number's line.
    EXPECT_EQ(dark(0, 30, 75, 120), 0);
    EXPECT_GT(dark(48, 240, 0, 15), 10);

    TBUIPRecordingPainter plain(TBRect(0.0f, 0.0f, 240.0f, 120.0f));
    view->Paint(plain);
    std::vector<std::string> texts;
    for (auto const& t : plain.texts)
        texts.push_back(t.text + "@" + std::to_string(int(t.rect.left)) + "," +
                        std::to_string(int(t.rect.top)) + "#" + TBTestUTF8(TBString::Hex32(t.color)));
    // Numbers from 1, code moved right by both gutters; without comment styling every block is
    // in the code colour.
    std::vector<std::string> const expected = {"1@0,0#ff7f7f7f",
                                               "2@0,15#ff7f7f7f",
                                               "3@0,30#ff7f7f7f",
                                               "4@0,45#ff7f7f7f",
                                               "5@0,60#ff7f7f7f",
                                               "local x = 1@48,0#ff000000",
                                               "-- a comment@48,15#ff000000",
                                               "print(x)@48,30#ff000000"};
    EXPECT_EQ(texts, expected);
    view->SetCommentStyling(true);
    TBUIPRecordingPainter styled(TBRect(0.0f, 0.0f, 240.0f, 120.0f));
    view->Paint(styled);
    ASSERT_EQ(styled.texts.size(), 8u);
    EXPECT_EQ(styled.texts[6].color, 0xFF999999u);
    EXPECT_EQ(styled.texts[7].color, 0xFF000000u);

    // The highlight in green, moved right by the gutters.
    view->SetHighlight(0, TBRect(0.0f, 90.0f, 20.0f, 100.0f));
    scene.Render();
    EXPECT_EQ(scene.Pixel(50, 95), 0xFF00FF00u);
    EXPECT_NE(scene.Pixel(70, 95), 0xFF00FF00u);
}

// The code font fits the line pitch: a line of tall and descending glyphs draws nothing on the
// empty lines above and below it.
TEST_F(TBUIPScriptViewTest, EachCodeLineStaysWithinItsLinePitch)
{
    TBUIPScene scene(200, 90);
    TBUIPScriptView* view = new TBUIPScriptView(u"script", R<TBWUIContainer>(scene.Root()));
    float const pitch = view->GetLineHeight();
    TBTList<TBUIPScriptView::CodeBlock> blocks;
    for (int line : {1, 3})
        blocks.Add(TBUIPScriptView::CodeBlock{
            TBRect(0.0f, pitch * float(line), 150.0f, pitch * float(line + 1)), u"\u00c9Hgjpqy(|)", 0});
    view->SetCodeBlocks(blocks);
    scene.Render();
    auto ink = [&](int line)
    {
        int count = 0;
        for (int y = int(pitch * float(line)); y < int(pitch * float(line + 1)); y++)
            for (int x = 20; x < 200; x++)
                count += (scene.Pixel(x, y) & 0xFFu) < 0xE0u ? 1 : 0;
        return count;
    };
    EXPECT_GT(ink(1), 20);
    EXPECT_GT(ink(3), 20);
    for (int line : {0, 2, 4})
        EXPECT_EQ(ink(line), 0) << line;
}

TEST_F(TBUIPScriptViewTest, NoNumberGutterAndNoBreakpointGutter)
{
    TBUIPScriptView view(u"script", R<TBWUIContainer>());
    view.SetRect(TBRect(0.0f, 0.0f, 200.0f, 100.0f));
    view.SetLineCount(4);
    // A width of 0 or less: no numbers, and the breakpoint gutter starts at that x.
    for (float width : {0.0f, -6.0f})
    {
        view.SetLineNumberWidth(width);
        TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 200.0f, 100.0f));
        view.Paint(painter);
        EXPECT_TRUE(painter.texts.empty());
        ASSERT_EQ(painter.fills.size(), 1u);
        EXPECT_EQ(painter.fills[0], TBRect(width, 0.0f, width + 18.0f, 100.0f));
    }
    // A current line of -1 draws no cursor; 0 draws it one line above the first.
    view.SetLineNumberWidth(0.0f);
    view.SetCurrentLine(-1);
    TBUIPRecordingPainter none(TBRect(0.0f, 0.0f, 200.0f, 100.0f));
    view.Paint(none);
    EXPECT_TRUE(none.images.empty());
    view.SetCurrentLine(0);
    TBUIPRecordingPainter above(TBRect(0.0f, 0.0f, 200.0f, 100.0f));
    view.Paint(above);
    ASSERT_EQ(above.images.size(), 1u);
    EXPECT_EQ(above.images[0], TBRect(0.0f, -15.0f, 18.0f, 3.0f));
}

// Inside a scrollable container scrolled by ten lines, the click still toggles the line drawn
// under the pointer, and its mark shows there.
TEST_F(TBUIPScriptViewTest, ClicksInAScrolledContainerToggleTheLineDrawnThere)
{
    // The scene's root gives each child its whole area: the container, made last, lies over
    // the bar that drives it.
    TBUIPScene scene(200, 150);
    TBUIPScrollBar* bar = new TBUIPScrollBar(u"bar", R<TBWUIContainer>(scene.Root()));
    TBUIPContainerScrollable* scroll =
        new TBUIPContainerScrollable(u"scroll", R<TBWUIContainer>(scene.Root()));
    scroll->SetVerticalBar(R<TBUIPScrollBar>(bar));
    TBUIPTestContent* content = new TBUIPTestContent;
    content->content = TBVector2(200, 600);
    scroll->SetLayout(R<TBWUILayout>(content));
    TBUIPScriptView* view = new TBUIPScriptView(u"script", R<TBWUIContainer>(scroll));
    view->SetContentSize(TBVector2(200, 600));
    content->places.Set(u"script", TBRect(0, 0, 200, 600));
    view->SetRect(TBRect(0, 0, 200, 600));
    Breakpoints events(view);
    scene.Render();
    float const line = view->GetLineHeight();
    ASSERT_EQ(scroll->SetScrollOffset(TBVector2(0, 10 * line)), 0u);
    ASSERT_EQ(scroll->GetScrollOffset().y, 10 * line);
    scene.Render();
    // The row numbered 15 (line 14) is drawn from 4 lines below the container's top.
    int const y = int(4.5f * line);
    int const gutter = int(view->GetBreakpointWidth() * 0.5f);
    u32 const before = scene.Pixel(gutter, y);
    scene.Click(60, y);
    ASSERT_EQ(events.heard, std::vector<std::string>{"AddBreakpoint 14"});
    EXPECT_EQ(BreakpointLines(*view), std::vector<TBUInteger>{14});
    scene.Render();
    int marked = 0;
    for (int x = 0; x < int(view->GetBreakpointWidth()); x++)
        for (int dy = int(4 * line) + 1; dy < int(5 * line) - 1; dy++)
            marked += scene.Pixel(x, dy) != before ? 1 : 0;
    EXPECT_GT(marked, 0);
    events.heard.clear();
    scene.Click(60, y);
    EXPECT_EQ(events.heard, std::vector<std::string>{"RemoveBreakpoint 14"});
    EXPECT_TRUE(BreakpointLines(*view).empty());
}

// A line longer than the box, as in a debugger's narrow pane: the view is as wide as its code,
// so a scrolling container's horizontal bar reaches the end of the line, and nothing of the
// line is drawn outside the container's box at either end of the scroll.
TEST_F(TBUIPScriptViewTest, LongLinesAreClippedAndTheHorizontalScrollReachesThem)
{
    TBUIPScene scene(240, 80);
    auto* placement = new TBUIPTestPlacement;
    scene.Root()->SetLayout(R<TBWUILayout>(placement));
    TBUIPScrollBar* bar = new TBUIPScrollBar(u"bar", R<TBWUIContainer>(scene.Root()));
    placement->places.Set(u"bar", TBRect(10, 60, 150, 70));
    TBUIPContainerScrollable* scroll =
        new TBUIPContainerScrollable(u"scroll", R<TBWUIContainer>(scene.Root()));
    placement->places.Set(u"scroll", TBRect(10, 10, 150, 55));
    scroll->SetHorizontalBar(R<TBUIPScrollBar>(bar));
    auto* grid = new TBWUILayoutGrid;
    grid->SetMargin(TBUILayoutGrid::Margins());
    grid->SetInset(TBUILayoutGrid::Margins());
    scroll->SetLayout(R<TBWUILayout>(grid));
    TBUIPScriptView* view = new TBUIPScriptView(u"script", R<TBWUIContainer>(scroll));
    (void)grid->SetCell(u"script", 15, 0, 0, 1, 1, TBUILayoutGrid::Margins());
    grid->SetColumnWeight(0, 1.0f);
    grid->SetRowWeight(0, 1.0f);
    view->SetLineNumberWidth(24.0f);
    view->SetLineCount(2);
    view->SetCurrentLine(-1);
    TBTList<TBUIPScriptView::CodeBlock> blocks;
    blocks.Add(
        TBUIPScriptView::CodeBlock{TBRect(4, 0, 100, 15), u"local sun = Light(\"the one long line\")", 0});
    blocks.Add(TBUIPScriptView::CodeBlock{TBRect(4, 15, 100, 30), u"end", 0});
    view->SetCodeBlocks(blocks);
    scene.Render();

    // The whole line fits in the view's own width, which the bar spans.
    TBVector2 const measured = view->MeasureTextOrGlyphs(view->GetCodeFont(), blocks[0].text);
    ASSERT_GT(measured.x, 140.0f);
    float const x0 = view->GetLineNumberWidth() + view->GetBreakpointWidth();
    EXPECT_GE(view->GetMinSize().x, x0 + 4.0f + measured.x);
    EXPECT_GE(view->GetRect().GetWidth(), x0 + 4.0f + measured.x);
    EXPECT_EQ(bar->GetContentLength(), view->GetRect().GetWidth());
    EXPECT_EQ(bar->GetVisibleLength(), 140.0f);

    // Ink of the code (dark pixels) in the first line's rows, by column of the window.
    auto inked = [&](int left, int right)
    {
        int count = 0;
        for (int y = 10; y < 25; y++)
            for (int x = left; x < right; x++)
                count += (scene.Pixel(x, y) & 0xFFu) < 0x60u && ((scene.Pixel(x, y) >> 8) & 0xFFu) < 0x60u;
        return count;
    };
    EXPECT_GT(inked(10 + int(x0), 150), 20);
    EXPECT_EQ(inked(150, 240), 0);
    // Scrolled to the end: the line's last characters fill the right of the box, and still
    // nothing is drawn beside it.
    ASSERT_EQ(scroll->SetScrollOffset(TBVector2(10000.0f, 0.0f)), 0u);
    scene.Render();
    EXPECT_EQ(scroll->GetScrollOffset().x, view->GetRect().GetWidth() - 140.0f);
    EXPECT_EQ(bar->GetPosition(), scroll->GetScrollOffset().x);
    EXPECT_GT(inked(110, 150), 20);
    EXPECT_EQ(inked(150, 240), 0);
    EXPECT_EQ(inked(0, 10), 0);
}
