// The drill-down tree over an in-memory source: a table of clicks and double clicks (expander
// zone, path rows, rows below the last), Click on every change of the selection, rename on a slow
// second click typed into the real floating editor, the minimum size, and painting that asks the
// source only for the rows in view, and the attached scroll bar.
#include "TBUIPFloatingEditor.h"
#include "TBUIPRowTestSupport.h"
#include "TBUIPScrollTestSupport.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTree.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// One object of the hierarchy: a name and owned children.
class Node : public TBObject
{
    TB_CLASS(Node, TBObject)
public:
    explicit Node(std::string n) : name(std::move(n)) {}
    Node* Add(std::string const& n)
    {
        children.push_back(std::make_unique<Node>(n));
        return children.back().get();
    }
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
};

class Source : public TBUIPTreeSource
{
    TB_CLASS(Source, TBUIPTreeSource)
public:
    TBString GetText(R<TBObject> const& object) override
    {
        Node* node = static_cast<Node*>(object.Get());
        return node ? TBTestString(node->name) : TBString();
    }
    void GetChildren(R<TBObject> const& object, TBTList<R<TBObject>>& out) override
    {
        childQuestions++;
        if (Node* node = static_cast<Node*>(object.Get()))
            for (auto const& c : node->children)
                out.Add(R<TBObject>(c.get()));
    }
    void Prepare(R<TBObject> const& object) override
    {
        prepared.push_back(static_cast<Node*>(object.Get())->name);
    }
    void SetText(R<TBObject> const& object, TBString const& text) override
    {
        renames.push_back(static_cast<Node*>(object.Get())->name + "=" + std::string(TBTestUTF8(text)));
        static_cast<Node*>(object.Get())->name = TBTestUTF8(text);
    }
    std::vector<std::string> prepared;
    std::vector<std::string> renames;
    int childQuestions = 0;
};

class TBUIPTreeTest : public TBUIPRootFixture
{
protected:
    static constexpr float kTop = 10.0f;

    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        top.reset(new Node("top"));
        Node* a = top->Add("A");
        a->Add("A1");
        a->Add("A2");
        top->Add("B");
        top->Add("C")->Add("C1");
        tree = Add(new TBUIPTree(u"tree", R<TBWUIContainer>(root)), TBRect(10.0f, kTop, 190.0f, 100.0f));
        source = new Source;
        tree->SetSource(source);
        Reset();
        events.Listen(tree, TBUIPWidget::EventClick());
        Pump();
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBUIPRootFixture::TearDown();
    }

    void Reset()
    {
        TBTList<R<TBObject>> path;
        path.Add(R<TBObject>(top.get()));
        tree->SetPath(path);
        tree->SetSelected(R<TBObject>());
    }
    // The middle of a row; row 4, below the last, just under its top so that it stays in the
    // window.
    int RowY(int row) const
    {
        return int(kTop + (float(row) + (row == 4 ? 0.1f : 0.5f)) * tree->GetRowHeight());
    }
    // Beyond the expander zone, or in it (window x).
    static constexpr int kText = 120;
    static constexpr int kExpander = 12;

    std::string Path() const
    {
        std::string out;
        for (i32 i = 0; i < tree->GetPath().GetCount(); i++)
            out += (i ? "/" : "") + static_cast<Node*>(tree->GetPath()[i].Get())->name;
        return out;
    }
    std::string Selected() const
    {
        Node* node = static_cast<Node*>(tree->GetSelected().Get());
        return node ? node->name : "-";
    }
    int Clicks()
    {
        int const n = int(events.names.size());
        events.names.clear();
        return n;
    }

    std::unique_ptr<Node> top;
    TBUIPTree* tree = nullptr;
    Source* source = nullptr;
    TBUIPEventNames events;
};
} // namespace

TEST_F(TBUIPTreeTest, ClicksAndDoubleClicksAsATable)
{
    struct Action
    {
        int row;
        int x;
        bool twice; // a double click: two clicks 0.2 s apart
    };
    struct Case
    {
        char const* what;
        std::vector<Action> actions;
        char const* path;
        char const* selected;
        int clicks;
    } const cases[] = {
        {"expander of a child without children appends it", {{2, kExpander, false}}, "top/B", "B", 1},
        {"expander of a child with children", {{1, kExpander, false}}, "top/A", "A", 1},
        {"a click beside the expander selects only", {{1, kText, false}}, "top", "A", 1},
        {"double click on a child without children selects only", {{2, kText, true}}, "top", "B", 1},
        {"double click on a child with children appends it", {{3, kText, true}}, "top/C", "C", 1},
        {"below the last row clears the selection", {{1, kText, false}, {4, kText, false}}, "top", "-", 2},
        {"below the last row with nothing selected", {{4, kText, false}}, "top", "-", 0},
        {"the last path row keeps the path", {{0, kText, false}}, "top", "top", 1},
        {"a path row cuts the path back to it",
         {{1, kExpander, false}, {1, kExpander, false}, {0, kText, false}},
         "top",
         "top",
         2},
        {"a double click on a path row cuts the path",
         {{1, kExpander, false}, {0, kText, true}},
         "top",
         "top",
         2},
        {"the same row again fires nothing", {{2, kText, false}, {2, kText, false}}, "top", "B", 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        Clicks();
        for (Action const& a : c.actions)
        {
            Later(1100);
            Click(a.x, RowY(a.row));
            if (a.twice)
            {
                Later(200);
                Click(a.x, RowY(a.row));
            }
        }
        EXPECT_EQ(Path(), c.path);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(Clicks(), c.clicks);
        // Never an editor from these.
        EXPECT_EQ(tree->GetEditor(), nullptr);
    }
}

TEST_F(TBUIPTreeTest, TheExpanderZoneIsHalfARowPlusThePathImage)
{
    TBUIImage arrow;
    ASSERT_EQ(arrow.LoadResource(TBUIPTree::kPathRowImage), 0u);
    ASSERT_GT(arrow.GetSize().x, 0.0f);
    float const zone = tree->GetRowHeight() * 0.5f + arrow.GetSize().x;
    float const y = 2.5f * tree->GetRowHeight();
    tree->OnClick(TBPoint2(zone - 0.1f, y));
    EXPECT_EQ(Path(), "top/B");
    Reset();
    tree->OnClick(TBPoint2(zone, y));
    EXPECT_EQ(Path(), "top");
    EXPECT_EQ(Selected(), "B");
}

TEST_F(TBUIPTreeTest, ASlowSecondClickRenamesThroughTheSource)
{
    Later(1100);
    Click(kText, RowY(2));
    ASSERT_EQ(Selected(), "B");
    // 0.4 s and 1.1 s: no editor.
    for (u32 ms : {400u, 1100u})
    {
        Later(ms);
        Click(kText, RowY(2));
        EXPECT_EQ(tree->GetEditor(), nullptr) << ms;
    }
    // 0.7 s: the editor with the object's text, over the row right of the expander room.
    Later(700);
    Click(kText, RowY(2));
    TBUIPFloatingEditor* editor = tree->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(TBTestUTF8(editor->GetText()), "B");
    TBPlat::IRect content;
    ASSERT_EQ(0u, TBPlat::WinContent(editor->GetWindow()->GetWindowRef(), content));
    float const rh = tree->GetRowHeight();
    TBRect const expected = TBWUIWidget::ToScreen(
        R<TBWUIWidget>(root.Get()), TBRect(10.0f + rh, kTop + 2.0f * rh, 190.0f, kTop + 3.0f * rh));
    EXPECT_EQ(content.x, int(expected.left) + 1);
    EXPECT_EQ(content.y, int(expected.top) + 1);
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "Bee"));
    TBPlat::Event e;
    e.kind = TBPlat::EventKind::KeyDown;
    e.window = editor->GetWindow()->GetWindowRef();
    e.keysym = 0xff0d;
    ASSERT_EQ(0u, TBPlat::Test::Inject(e));
    Pump();
    // The window then loses the focus too: still one commit.
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_EQ(tree->GetEditor(), nullptr);
    EXPECT_EQ(source->renames, std::vector<std::string>{"B=Bee"});

    // "Editable" "false": never an editor.
    ASSERT_EQ(tree->Init(TBUIPElement(u"TBUIPTree", {{u"Editable", u"false"}})), 0u);
    EXPECT_FALSE(tree->IsEditable());
    Later(1100);
    Click(kText, RowY(2));
    Later(700);
    Click(kText, RowY(2));
    EXPECT_EQ(tree->GetEditor(), nullptr);
    // Only exactly "true" turns it on; no attribute leaves it.
    ASSERT_EQ(tree->Init(TBUIPElement(u"TBUIPTree", {{u"Editable", u"True"}})), 0u);
    EXPECT_FALSE(tree->IsEditable());
    ASSERT_EQ(tree->Init(TBUIPElement(u"TBUIPTree", {{u"Editable", u"true"}})), 0u);
    EXPECT_TRUE(tree->IsEditable());
    ASSERT_EQ(tree->Init(TBUIPElement(u"TBUIPTree", {})), 0u);
    EXPECT_TRUE(tree->IsEditable());
    // The tree deletes an editor still open when it goes.
    Later(1100);
    Click(kText, RowY(2));
    Later(700);
    Click(kText, RowY(2));
    R<TBUIPFloatingEditor> watched(tree->GetEditor());
    ASSERT_TRUE(!!watched);
    delete tree;
    EXPECT_FALSE(!!watched);
}

TEST_F(TBUIPTreeTest, OneTimerForAllTrees)
{
    TBUIPTree* other =
        Add(new TBUIPTree(u"other", R<TBWUIContainer>(root)), TBRect(0.0f, 96.0f, 10.0f, 100.0f));
    (void)other;
    Later(1100);
    Click(kText, RowY(2));
    // A click on another tree in between restarts the timer of both.
    Later(300);
    other->OnClick(TBPoint2(1.0f, 1.0f));
    Later(400);
    Click(kText, RowY(2));
    EXPECT_EQ(tree->GetEditor(), nullptr);
}

TEST_F(TBUIPTreeTest, MinimumSizeAndHover)
{
    float const rh = tree->GetRowHeight();
    EXPECT_EQ(tree->GetMinSize(), TBVector2(200.0f, 12.0f * rh));
    tree->SetVisibleRows(-1);
    EXPECT_EQ(tree->GetMinSize(), TBVector2(200.0f, 4.0f * rh));
    tree->SetMinimumWidth(120.0f);
    tree->SetPath(TBTList<R<TBObject>>());
    EXPECT_EQ(tree->GetMinSize(), TBVector2(120.0f, 0.0f));
    // Hover: any row, -1 on leaving; no base events.
    tree->OnMoveOver(TBPoint2(5.0f, 3.5f * rh));
    EXPECT_EQ(tree->GetHoveredRow(), 3);
    tree->OnLeave();
    EXPECT_EQ(tree->GetHoveredRow(), -1);
    EXPECT_EQ(Clicks(), 0);
    // Without a source: clicks change nothing, painting draws no row.
    tree->SetSource(nullptr);
    Reset();
    tree->OnClick(TBPoint2(5.0f, 1.5f * rh));
    EXPECT_EQ(Path(), "top");
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 180.0f, 90.0f));
    tree->Paint(painter);
    EXPECT_TRUE(painter.texts.empty());
}

TEST_F(TBUIPTreeTest, PaintsAndPreparesOnlyTheRowsInView)
{
    for (int i = 0; i < 2000; i++)
        top->Add("n" + std::to_string(i))->Add("x");
    float const rh = tree->GetRowHeight();
    tree->SetSelected(R<TBObject>(top->children[4].get()));
    source->prepared.clear();
    source->childQuestions = 0;
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 180.0f, 90.0f));
    tree->Paint(painter);
    int const rows = int(std::ceil(90.0f / rh));
    ASSERT_EQ(int(painter.texts.size()), rows);
    EXPECT_EQ(painter.texts[0].text, "top");
    EXPECT_EQ(painter.texts[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(painter.texts[1].text, "A");
    EXPECT_EQ(painter.texts[1].color, 0xFF808080u);
    EXPECT_EQ(int(source->prepared.size()), rows);
    // Once for the child rows, once per painted child for its expander.
    EXPECT_EQ(source->childQuestions, rows);
    // Text right of the path image, and of half a row and the path image for a child.
    TBUIImage arrow;
    ASSERT_EQ(arrow.LoadResource(TBUIPTree::kPathRowImage), 0u);
    EXPECT_EQ(painter.texts[0].rect.left, 1.0f + arrow.GetSize().x);
    EXPECT_EQ(painter.texts[1].rect.left, 1.0f + 0.5f * rh + arrow.GetSize().x);
    EXPECT_EQ(painter.texts[1].rect, TBRect(painter.texts[1].rect.left, rh, 180.0f, 2.0f * rh - 1.0f));
}

TEST_F(TBUIPTreeTest, Pixels)
{
    tree->SetSelected(R<TBObject>(top->children[1].get()));
    tree->OnMoveOver(TBPoint2(50.0f, 3.5f * tree->GetRowHeight()));
    ASSERT_EQ(0u, root->Render());
    std::vector<uint32_t> argb;
    int32_t w = 0, h = 0;
    ASSERT_EQ(0u, TBPlat::WinCapture(window->GetWindowRef(), argb, w, h));
    TBUIPSaveCapture(argb, w, h, "TBUIPTree.png");
    float const rh = tree->GetRowHeight();
    // The path row glossy grey at its lower half, the selected child navy, an ordinary child on
    // white, the outline grey mixed with white.
    auto lower = [](u32 base)
    {
        TBUIColor const c(base);
        return c.Interpolate(c.GetContrastColor(), 0.15f).GetValue() | 0xFF000000u;
    };
    EXPECT_EQ(Pixel(185, int(kTop + 0.8f * rh)), lower(0xFF808080u));
    EXPECT_EQ(Pixel(185, int(kTop + 2.8f * rh)), lower(0xFF000080u));
    EXPECT_EQ(Pixel(185, int(kTop + 1.8f * rh)), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(100, int(kTop)),
              TBUIColor(0xFF808080u).Interpolate(TBUIColor(0xFFFFFFFFu), 0.5f).GetValue());
    // The expander of A (it has children) drawn in grey; none beside B.
    int expanderA = 0, expanderB = 0;
    int const left = 11 + int(std::ceil(rh * 0.5f));
    for (int x = left; x < left + 11; x++)
    {
        for (int y = int(kTop + rh) + 1; y < int(kTop + 2.0f * rh) - 1; y++)
            expanderA += Pixel(x, y) != 0xFFFFFFFFu ? 1 : 0;
        for (int y = int(kTop + 2.0f * rh) + 1; y < int(kTop + 3.0f * rh) - 1; y++)
            expanderB += Pixel(x, y) != 0xFFFFFFFFu && Pixel(x, y) != Pixel(185, y) ? 1 : 0;
    }
    EXPECT_GT(expanderA, 10);
    EXPECT_EQ(expanderB, 0);
}

namespace
{
class TBUIPTreeScrollTest : public TBUIPScrollFixture
{
};
} // namespace

TEST_F(TBUIPTreeScrollTest, TheBarFollowsTheRowsDragAndWheelScrollAndTheOffsetStaysInRange)
{
    Node top("top");
    for (int i = 0; i < 40; i++)
        top.Add("n" + std::to_string(i));
    Node* small = top.children[3].get();
    small->Add("s0");
    TBUIPTree* tree =
        Add(new TBUIPTree(u"tree", R<TBWUIContainer>(root)), TBRect(10.0f, 10.0f, 180.0f, 100.0f));
    tree->SetSource(new Source);
    TBTList<R<TBObject>> path;
    path.Add(R<TBObject>(&top));
    tree->SetPath(path);
    TBUIPScrollBar* bar = Bar(TBRect(180.0f, 10.0f, 190.0f, 100.0f), true, 0.0f, 0.0f);
    ASSERT_EQ(0u, tree->SetScrollBar(R<TBUIPScrollBar>(bar)));
    Pump();
    float const rh = tree->GetRowHeight();
    float const end = 41.0f * rh - 90.0f;
    EXPECT_EQ(bar->GetContentLength(), 41.0f * rh);
    EXPECT_EQ(bar->GetVisibleLength(), 90.0f);

    // Dragging the thumb moves the rows painted.
    DragThumb(bar, 20);
    float const dragged = bar->GetPosition();
    EXPECT_GT(dragged, 0.0f);
    EXPECT_EQ(tree->GetScrollOffset(), dragged);
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 170.0f, 90.0f));
    tree->Paint(painter);
    int const first = int(std::floor(dragged / rh));
    ASSERT_GE(first, 1);
    EXPECT_EQ(TBUIPFirstTextInView(painter), "n" + std::to_string(first - 1));
    // Hit tests follow: the middle of the top row in view is that row.
    EXPECT_EQ(tree->RowAt(TBPoint2(5.0f, float(first) * rh - dragged + 0.5f * rh)), first);

    // The wheel over the tree goes through the bar and stops at the end.
    Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, -1);
    EXPECT_GT(tree->GetScrollOffset(), dragged);
    EXPECT_EQ(tree->GetScrollOffset(), bar->GetPosition());
    tree->SetScrollOffset(end - 0.5f);
    for (int i = 0; i < 3; i++)
        Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, -1);
    EXPECT_EQ(tree->GetScrollOffset(), end);
    EXPECT_EQ(bar->GetPosition(), end);
    Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, 1);
    EXPECT_LT(tree->GetScrollOffset(), end);
    EXPECT_EQ(tree->GetScrollOffset(), bar->GetPosition());

    // Offsets set from outside are kept in [0, content - visible], the bar with them.
    struct Case
    {
        float set;
        float kept;
    } const cases[] = {{1.0e6f, end}, {-50.0f, 0.0f}, {2.5f * rh, 2.5f * rh}, {std::nanf(""), 0.0f}};
    for (Case const& c : cases)
    {
        tree->SetScrollOffset(c.set);
        EXPECT_EQ(tree->GetScrollOffset(), c.kept) << c.set;
        EXPECT_EQ(bar->GetPosition(), c.kept) << c.set;
    }

    // Drilling into a short branch: the range shrinks and the offset falls back into it.
    tree->SetScrollOffset(end);
    path.Add(R<TBObject>(small));
    tree->SetPath(path);
    EXPECT_EQ(bar->GetContentLength(), 3.0f * rh);
    EXPECT_EQ(tree->GetScrollOffset(), 0.0f);
    EXPECT_EQ(bar->GetPosition(), 0.0f);

    // Detached: the wheel no longer scrolls, and the offset goes back to 0.
    ASSERT_EQ(0u, tree->SetScrollBar(R<TBUIPScrollBar>()));
    tree->SetPath(TBTList<R<TBObject>>(path));
    Mouse(TBPlat::EventKind::MouseWheel, 100, 50, 0, -1);
    EXPECT_EQ(tree->GetScrollOffset(), 0.0f);
    tree->SetScrollOffset(30.0f);
    EXPECT_EQ(tree->GetScrollOffset(), 0.0f);
    // The nodes go before the tree.
    tree->SetSource(nullptr);
}
