/*
 * Checks how containers place their children, work out minimum sizes and carry out postponed
 * layout. Marking a container dirty posts a request, and TBEventSource::ProcessPosted plays the
 * main loop that delivers it, so the tests alternate between changing a tree and draining the
 * queue. Small layouts and a widget that count calls or disturb the process take the place of real
 * ones. The later tests reach the limits on passes and depth, where unfinished work has to remain
 * as a new request, and check who deletes children and layouts.
 */
#include "TBWUIContainer.h"
#include "TBWUILayout.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

namespace
{
// A layout that gives every child the same size and reports a fixed minimum; counts its calls
// and the deletions of its instances.
int gLayoutsDeleted = 0;
// The call counters let a test tell a cached answer from a fresh one. The deletion count is global
// because it has to be readable after the instance is gone.
class CountingLayout : public TBWUILayout
{
    TB_CLASS(CountingLayout, TBWUILayout)
public:
    ~CountingLayout() override { gLayoutsDeleted++; }
    u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) override
    {
        layouts++;
        for (i32 i = 0; i < children.GetCount(); i++)
            children[i]->SetRect(rect);
        return 0;
    }
    u32 GetMinSize(TBTList<R<TBWUIWidget>> const&, TBVector2& size) override
    {
        minSizes++;
        // size is read before it is written, so the result also shows what the container passed
        // in: had it passed (0, 0), the answer would be (0, 0).
        size = TBVector2(size.x / 100.0f, size.y / 100.0f); // (10000, 10000) in gives (100, 100)
        return 0;
    }
    u32 GetMinSize(float width, TBTList<R<TBWUIWidget>> const&, TBVector2& size) override
    {
        widthMinSizes++;
        // The height falls as the width grows, so answers for two widths cannot be mistaken for
        // each other: 200 gives (200, 5) and 100 would give (100, 10).
        size = TBVector2(width, 1000.0f / width);
        return 0;
    }
    int layouts = 0;
    int minSizes = 0;
    int widthMinSizes = 0;
};

// A child whose minimum size changes with every rectangle it gets: the container above it never
// settles.
class RestlessWidget : public TBWUITestWidget
{
    TB_CLASS(RestlessWidget, TBWUITestWidget)
public:
    using TBWUITestWidget::TBWUITestWidget;
    void OnRectChanged() override
    {
        m_rectChanges++;
        // The mark arrives while the container above is still placing this widget, so the pass
        // that should settle the tree leaves it dirty again.
        InvalidateLayout();
    }
};

class TBWUIContainerTest : public ::testing::Test
{
protected:
    // The queue is shared by the whole process, so a request left over from one test would
    // otherwise be delivered during the next.
    void SetUp() override { TBEventSource::ProcessPosted(); }
    void TearDown() override { TBEventSource::ProcessPosted(); }
};

TEST_F(TBWUIContainerTest, DirtyMarksBeforeTheLoopRunPostOneRequest)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    // Requests posted by the construction are drained before the counter starts watching, so that
    // it sees only those of the three marks below.
    TBEventSource::ProcessPosted();
    TBWUITestEventCounter counter;
    counter.Watch(top.Get(), TBWUIContainer::EventLayoutRequest());
    top->SetLayoutDirty(false);
    top->SetLayoutDirty(true);
    // Adding a child marks the parent too. This third mark must join the request already waiting,
    // whichever argument the earlier marks had.
    new TBWUITestWidget(u"a", R<TBWUIContainer>(top));
    TBEventSource::ProcessPosted();
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(top->IsLayoutPending());
    EXPECT_EQ(top->m_layouts, 1);
}

TEST_F(TBWUIContainerTest, DirtyClimbsWhileParentsAreSizedByContent)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestContainer* fixed = new TBWUITestContainer(u"fixed", R<TBWUIContainer>(top));
    TBWUITestContainer* inner = new TBWUITestContainer(u"inner", R<TBWUIContainer>(fixed));
    // With this off, the size of fixed does not depend on its content, so a change inside it
    // cannot matter to top and the climb ends at fixed.
    fixed->m_sizedByContent = false;
    TBEventSource::ProcessPosted();
    ASSERT_FALSE(top->IsLayoutPending() || fixed->IsLayoutPending() || inner->IsLayoutPending());
    inner->SetLayoutDirty(true);
    EXPECT_TRUE(inner->IsLayoutPending());
    EXPECT_TRUE(fixed->IsLayoutPending());
    EXPECT_FALSE(top->IsLayoutPending());
    TBEventSource::ProcessPosted();
    // With false the mark stays on inner and does not climb, although inner is sized by its
    // content.
    inner->SetLayoutDirty(false);
    EXPECT_FALSE(fixed->IsLayoutPending());
}

// Without a layout, one child's minimum becomes the container's own, and asking for a width of 50
// changes nothing in it.
TEST_F(TBWUIContainerTest, MinimumSizeWithoutLayoutFollowsASingleChild)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    EXPECT_EQ(top->GetMinSize(), TBVector2(0, 0));
    TBWUITestWidget* a = new TBWUITestWidget(u"a", R<TBWUIContainer>(top));
    a->m_minSize = TBVector2(30, 40);
    EXPECT_EQ(top->GetMinSize(), TBVector2(30, 40));
    EXPECT_EQ(top->GetMinSize(50), TBVector2(30, 40));
    TBWUITestWidget* b = new TBWUITestWidget(u"b", R<TBWUIContainer>(top));
    b->m_minSize = TBVector2(1, 1);
    // Two children without a layout: the last value stays.
    EXPECT_EQ(top->GetMinSize(), TBVector2(30, 40));
    EXPECT_EQ(top->GetMinSize(50), TBVector2(30, 40));
}

// The plain minimum has one cache and the minimum for a width is cached by that width. A repeated
// question must not reach the layout, while a new width or a dirty mark must.
TEST_F(TBWUIContainerTest, MinimumSizesAreCachedPerWidth)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    CountingLayout* layout = new CountingLayout;
    top->SetLayout(R<TBWUILayout>(layout));
    EXPECT_EQ(top->GetMinSize(), TBVector2(100, 100));
    EXPECT_EQ(top->GetMinSize(), TBVector2(100, 100));
    EXPECT_EQ(layout->minSizes, 1);
    EXPECT_EQ(top->GetMinSize(200), TBVector2(200, 5));
    EXPECT_EQ(top->GetMinSize(200), TBVector2(200, 5));
    EXPECT_EQ(layout->widthMinSizes, 1);
    // Only x is compared, because the height is 1000 / 300, which has no exact float value.
    EXPECT_EQ(top->GetMinSize(300).x, 300);
    EXPECT_EQ(layout->widthMinSizes, 2);
    // One mark drops both kinds of answer: the plain count goes from 1 to 2 and the count for
    // widths from 2 to 3, although 300 had been asked before.
    top->SetLayoutDirty(false);
    (void)top->GetMinSize();
    (void)top->GetMinSize(300);
    EXPECT_EQ(layout->minSizes, 2);
    EXPECT_EQ(layout->widthMinSizes, 3);
}

TEST_F(TBWUIContainerTest, InvisibleContainersStayPending)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestContainer* hidden = new TBWUITestContainer(u"hidden", R<TBWUIContainer>(top));
    TBWUITestWidget* leaf = new TBWUITestWidget(u"leaf", R<TBWUIContainer>(hidden));
    // The flag alone is changed and nothing is marked dirty by it, which is why the test calls
    // UpdateLayout itself once the container is shown again.
    hidden->m_visible = false;
    top->SetRect(TBRect(0, 0, 80, 60));
    TBEventSource::ProcessPosted();
    EXPECT_TRUE(hidden->IsLayoutPending());
    EXPECT_EQ(hidden->m_layouts, 0);
    EXPECT_TRUE(leaf->GetRect() == TBRect::Empty());
    // hidden is still pending here, yet it does not count as long as it is invisible; otherwise
    // the tree would never be reported as settled.
    EXPECT_FALSE(TBWUIContainer::NeedsLayout(R<TBWUIContainer>(top)));
    // Shown and laid out by someone: the whole subtree gets its place.
    hidden->m_visible = true;
    EXPECT_TRUE(TBWUIContainer::NeedsLayout(R<TBWUIContainer>(top)));
    top->UpdateLayout();
    EXPECT_FALSE(hidden->IsLayoutPending());
    EXPECT_TRUE(hidden->GetRect() == TBRect(0, 0, 80, 60));
    EXPECT_TRUE(leaf->GetRect() == TBRect(0, 0, 80, 60));
}

// Gives its children a wider rectangle on every call.
class GrowingLayout : public TBWUILayout
{
    TB_CLASS(GrowingLayout, TBWUILayout)
public:
    u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const&) override
    {
        calls++;
        // The call count is the right edge, so calls 1, 2 and 3 give widths 1, 2 and 3 and no two
        // passes place a child alike.
        for (i32 i = 0; i < children.GetCount(); i++)
            children[i]->SetRect(TBRect(0, 0, float(calls), 1));
        return 0;
    }
    u32 GetMinSize(TBTList<R<TBWUIWidget>> const&, TBVector2& size) override
    {
        size = TBVector2(0, 0);
        return 0;
    }
    int calls = 0;
};

TEST_F(TBWUIContainerTest, UpdateLayoutStopsAfterItsPassesAndLeavesARequest)
{
    // box places inner anew on every pass; inner's restless child then makes box dirty again.
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestContainer* box = new TBWUITestContainer(u"box", R<TBWUIContainer>(top));
    TBWUITestContainer* inner = new TBWUITestContainer(u"inner", R<TBWUIContainer>(box));
    RestlessWidget* restless = new RestlessWidget(u"r", R<TBWUIContainer>(inner));
    top->m_sizedByContent = false;
    top->SetRect(TBRect(0, 0, 10, 10));
    TBEventSource::ProcessPosted();
    // Without a layout on box the tree settles even with the restless child in it, so what happens
    // below is due to the growing rectangles.
    ASSERT_FALSE(TBWUIContainer::NeedsLayout(R<TBWUIContainer>(top)));

    gLayoutsDeleted = 0;
    box->SetLayout(R<TBWUILayout>(new CountingLayout));
    GrowingLayout* growing = new GrowingLayout;
    box->SetLayout(R<TBWUILayout>(growing));
    EXPECT_EQ(gLayoutsDeleted, 1); // the replaced layout is gone
    // Settling the tree has already moved the widget, so only the difference from here on belongs
    // to the passes being counted.
    int changesBefore = restless->m_rectChanges;
    box->SetLayoutDirty(false);
    top->UpdateLayout();
    EXPECT_EQ(growing->calls, TBWUIContainer::kMaxLayoutPasses);
    EXPECT_EQ(restless->m_rectChanges - changesBefore, TBWUIContainer::kMaxLayoutPasses);
    // A request is left for the main loop, which comes back for more passes.
    EXPECT_TRUE(TBEventSource::HasPosted());
    TBEventSource::ProcessPosted();
    // This is a lower bound, since one drain may run more than one round of passes.
    EXPECT_GE(growing->calls, 2 * TBWUIContainer::kMaxLayoutPasses);

    // Taking the layout away ends the growth, so the tree can settle again and leaves no endless
    // request to the next test.
    box->SetLayout(R<TBWUILayout>());
    TBEventSource::ProcessPosted();
    TBEventSource::ProcessPosted();
    EXPECT_FALSE(TBWUIContainer::NeedsLayout(R<TBWUIContainer>(top)));
}

TEST_F(TBWUIContainerTest, DeletingAContainerDeletesItsChildrenAndItsLayout)
{
    gLayoutsDeleted = 0;
    TBWUITestContainer* top = new TBWUITestContainer(u"top", R<TBWUIContainer>());
    TBWUITestContainer* mid = new TBWUITestContainer(u"mid", R<TBWUIContainer>(top));
    // These references do not keep their widgets alive; they turn false when the object is
    // deleted, which is how the test sees the deletion reach every level.
    R<TBWUIWidget> a(new TBWUITestWidget(u"a", R<TBWUIContainer>(mid)));
    R<TBWUIWidget> b(new TBWUITestWidget(u"b", R<TBWUIContainer>(top)));
    R<TBWUIWidget> midRef(mid);
    mid->SetLayout(R<TBWUILayout>(new CountingLayout));
    top->SetLayout(R<TBWUILayout>(new CountingLayout));
    delete top;
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(midRef);
    EXPECT_EQ(gLayoutsDeleted, 2);
}

TEST_F(TBWUIContainerTest, TreesBuiltDeeperThanTheLimitAreLaidOutToItAndDestroyed)
{
    // Far deeper than a layout file may nest.
    constexpr int kDepth = 3000;
    TBWUITestContainer* top = new TBWUITestContainer(u"top", R<TBWUIContainer>());
    TBTList<R<TBWUIContainer>> chain;
    chain.Add(R<TBWUIContainer>(top));
    // Each container is the only child of the one before, so chain[i] lies i levels below top and
    // chain[kDepth] is the deepest.
    for (int i = 0; i < kDepth; i++)
        chain.Add(R<TBWUIContainer>(new TBWUITestContainer(u"c", chain[chain.GetCount() - 1])));
    top->SetRect(TBRect(0, 0, 5, 5));
    // One call reaches to the limit below it ...
    top->UpdateLayout();
    EXPECT_TRUE(chain[TBWUIMaxDepth]->GetRect() == TBRect(0, 0, 5, 5));
    EXPECT_FALSE(chain[TBWUIMaxDepth]->IsLayoutPending());
    EXPECT_TRUE(chain[TBWUIMaxDepth + 1]->GetRect() == TBRect(0, 0, 5, 5));
    // The container just past the limit was given its rectangle by its parent but did not lay out
    // its own child, so it stays pending and the one below it is still empty.
    EXPECT_TRUE(chain[TBWUIMaxDepth + 1]->IsLayoutPending());
    EXPECT_TRUE(chain[TBWUIMaxDepth + 2]->GetRect() == TBRect::Empty());
    // ... and the requests of the deeper containers carry it on from there.
    TBEventSource::ProcessPosted();
    EXPECT_TRUE(chain[kDepth]->GetRect() == TBRect(0, 0, 5, 5));
    EXPECT_FALSE(TBWUIContainer::NeedsLayout(R<TBWUIContainer>(top)));
    delete top;
    for (i32 i = 0; i < chain.GetCount(); i++)
        ASSERT_FALSE(chain[i]) << i;
    // Runs whatever is still queued now that the containers are gone.
    TBEventSource::ProcessPosted();
}

TEST_F(TBWUIContainerTest, StyleChangeRelayoutsTheParentAndToParentAddsTheOrigin)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestContainer* inner = new TBWUITestContainer(u"inner", R<TBWUIContainer>(top));
    TBEventSource::ProcessPosted();
    TBObjectDeleteHandler<TBUIStyle> style(new TBUIStyle);
    EXPECT_EQ(inner->SetStyle(R<TBUIStyle>(style)), 0u);
    // A new style can change the space inner needs, so the parent has to place its children again.
    // The style itself stays on inner, and top keeps the default.
    EXPECT_TRUE(top->IsLayoutPending());
    EXPECT_EQ(inner->GetStyle().Get(), style.Get());
    EXPECT_EQ(top->GetStyle().Get(), TBUIStyle::GetDefault());
    inner->SetRect(TBRect(3, 4, 13, 14));
    TBRect r(1, 1, 2, 2);
    // The origin of inner is (3, 4), so (1, 1, 2, 2) becomes (4, 5, 5, 6). The size below is the
    // extent without the origin: 13 - 3 by 14 - 4.
    inner->ToParent(r);
    EXPECT_TRUE(r == TBRect(4, 5, 5, 6));
    EXPECT_EQ(inner->GetContainerSize(), TBVector2(10, 10));
}

} // namespace
