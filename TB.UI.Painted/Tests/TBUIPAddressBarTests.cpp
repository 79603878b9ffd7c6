// The address bar: the path split below the root, the levels and their locations laid out by
// a paint, the highlight of the level under the pointer, and clicks that change the current
// path.
#include "TBUIPAddressBar.h"
#include "TBUIImage.h"
#include "TBUIPTestScene.h"
#include "TBUIStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr char16_t kRoot[] = u"tbcm://doc/name";

// Counts the selection events and ignores their arguments.
struct Selections : public TBObject
{
    TB_CLASS(Selections, TBObject)
public:
    void OnChanged(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    int count = 0;
};

class TBUIPAddressBarTest : public TBUIPSceneTest
{
protected:
    // Connects before setting the path, so an event fired by SetCurrent would be counted too. No
    // root is set here: tests that skip SetRoot rely on the bar's default root matching kRoot.
    TBUIPAddressBar* Make(TBUIPScene& scene, TBString const& current)
    {
        TBUIPAddressBar* bar = new TBUIPAddressBar(u"bar", R<TBWUIContainer>(scene.Root()));
        bar->Connect(R<TBObject>(&selections), TBUIPAddressBar::EventSelectionChanged(),
                     &Selections::OnChanged, R<TBObject>());
        bar->SetCurrent(current);
        return bar;
    }

    // The centre of a rectangle: a label from 1 to 29 vertically is hit at y = 15.
    static TBPoint2 Inside(TBRect const& r)
    {
        return TBPoint2((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // Part of the fixture, so each test starts again at 0, while the bars made within one test add
    // to the same count.
    Selections selections;
};
} // namespace

TEST_F(TBUIPAddressBarTest, ThePathSplitsIntoItsComponentsBelowTheRoot)
{
    struct Case
    {
        char16_t const* root;
        char16_t const* current;
        std::vector<std::string> names;
    };
    // Covers a path outside the root, one equal to it, and slashes that are trailing or doubled,
    // which must not yield empty components. With an empty root the whole path is split.
    Case const cases[] = {
        {kRoot, u"", {}},
        {kRoot, u"tbcm://doc/other/a", {}},
        {kRoot, kRoot, {}},
        {kRoot, u"tbcm://doc/name/", {}},
        {kRoot, u"tbcm://doc/name/a/b", {"a", "b"}},
        {kRoot, u"tbcm://doc/name2/a", {}}, // a sibling of the root is not below it
        {kRoot, u"tbcm://doc/name//a", {"a"}},
        {u"tbcm://doc/", u"tbcm://doc/a/b/c", {"a", "b", "c"}},
        {u"", u"x/y", {"x", "y"}},
        {u"", u"/", {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.root) + " " + TBTestUTF8(c.current));
        TBUIPScene scene(300, 30);
        TBUIPAddressBar* bar = Make(scene, c.current);
        // The root changes after the current path, so the split has to follow the present root and
        // not the one in force when the path was set.
        bar->SetRoot(c.root);
        EXPECT_EQ(TBTestUTF8List(bar->SplitPath()), c.names);
    }
}

TEST_F(TBUIPAddressBarTest, APaintLaysOutTheLevelsWithTheirLocations)
{
    struct Case
    {
        char16_t const* root;
        char16_t const* current;
        std::vector<std::string> names;
        std::vector<std::string> paths;
    };
    // The first level is "All" and stands for the root itself, even with an empty current path.
    // The last case checks that a root ending in a slash is joined without doubling it.
    Case const cases[] = {
        {kRoot, u"", {"All"}, {"tbcm://doc/name"}},
        {kRoot,
         u"tbcm://doc/name/a/b",
         {"All", "a", "b"},
         {"tbcm://doc/name", "tbcm://doc/name/a", "tbcm://doc/name/a/b"}},
        {u"tbcm://doc/",
         u"tbcm://doc/a/b",
         {"All", "a", "b"},
         {"tbcm://doc/", "tbcm://doc/a", "tbcm://doc/a/b"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.current));
        TBUIPScene scene(300, 30);
        TBUIPAddressBar* bar = Make(scene, c.current);
        bar->SetRoot(c.root);
        // Levels are a product of painting, so callers have to render before they read rectangles.
        EXPECT_EQ(bar->GetLevels().GetCount(), 0) << "before the first paint";
        scene.Render();
        TBTList<TBUIPAddressBar::Level> const& levels = bar->GetLevels();
        // Has to stop the case on a mismatch, since the loop indexes the expected names and paths
        // by the level count.
        ASSERT_EQ(levels.GetCount(), int(c.names.size()));
        for (int i = 0; i < levels.GetCount(); i++)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(TBTestUTF8(levels[i].name), c.names[size_t(i)]);
            EXPECT_EQ(TBTestUTF8(levels[i].path), c.paths[size_t(i)]);
            // The scene is 30 high, so labels keep one pixel free at the top and at the bottom.
            EXPECT_EQ(levels[i].labelRect.top, 1.0f);
            EXPECT_EQ(levels[i].labelRect.bottom, 29.0f);
            bool const last = i == levels.GetCount() - 1;
            EXPECT_EQ(!levels[i].separatorRect, last) << "a separator after every level but the last";
            if (!last)
            {
                EXPECT_EQ(levels[i].separatorRect.left, levels[i].labelRect.right);
                // The 12 wide picture plus 2. A label ending at 30 would have its separator from
                // 30 to 44 and the next label starting at 48.
                EXPECT_EQ(levels[i].separatorRect.GetWidth(), 12.0f + 2.0f);
                EXPECT_EQ(levels[i + 1].labelRect.left, levels[i].separatorRect.right + 4.0f);
            }
        }
        EXPECT_EQ(levels[0].labelRect.left, 4.0f);
    }
}

TEST_F(TBUIPAddressBarTest, AClickOnALabelSelectsItsLocation)
{
    TBUIPScene scene(300, 30);
    TBUIPAddressBar* bar = Make(scene, u"tbcm://doc/name/a/b");
    scene.Render();
    // A copy, because the next paint lays the levels out again while these rectangles are still
    // needed.
    TBTList<TBUIPAddressBar::Level> const levels = bar->GetLevels();
    ASSERT_EQ(levels.GetCount(), 3);

    // A separator, or past the last level: nothing.
    TBPoint2 const separator = Inside(levels[0].separatorRect);
    scene.Click(int(separator.x), int(separator.y));
    TBPoint2 const past(levels[2].labelRect.right + 20, 15);
    // Moves the clock on so that the two clicks lie well apart in time.
    TBTimer::SetClock(TBTimer::GetClock() + 2000);
    scene.Click(int(past.x), int(past.y));
    // Also shows that SetCurrent in Make fired nothing, since the handler was already connected
    // then.
    EXPECT_EQ(selections.count, 0);
    EXPECT_EQ(TBTestUTF8(bar->GetCurrent()), "tbcm://doc/name/a/b");

    // "a", then "All".
    TBPoint2 const a = Inside(levels[1].labelRect);
    // Calls the handler directly, while the other clicks in this test go through the scene's mouse
    // events.
    bar->OnClick(a);
    EXPECT_EQ(selections.count, 1);
    EXPECT_EQ(TBTestUTF8(bar->GetCurrent()), "tbcm://doc/name/a");
    // The path is now one level shorter. Rendering refreshes the levels, "All" and "a", before the
    // next rectangle is read.
    scene.Render();
    EXPECT_EQ(bar->GetLevels().GetCount(), 2);
    TBPoint2 const all = Inside(bar->GetLevels()[0].labelRect);
    scene.Click(int(all.x), int(all.y));
    EXPECT_EQ(selections.count, 2);
    EXPECT_EQ(TBTestUTF8(bar->GetCurrent()), "tbcm://doc/name");
}

TEST_F(TBUIPAddressBarTest, HoverHighlightsTheLabelAndItsSeparatorOrTheSeparatorAlone)
{
    TBUIPScene scene(300, 30);
    TBUIPAddressBar* bar = Make(scene, u"tbcm://doc/name/a/b");
    bar->SetBackgroundColor(TBUIColor(0xFF4060A0u));
    scene.Render();
    TBTList<TBUIPAddressBar::Level> const levels = bar->GetLevels();
    ASSERT_EQ(levels.GetCount(), 3);
    // Probes clear of the text and the separator picture: near the top left of each rectangle.
    auto labelProbe = [&](int i) { return scene.Pixel(int(levels[i].labelRect.left) + 2, 3); };
    auto separatorProbe = [&](int i) { return scene.Pixel(int(levels[i].separatorRect.left) + 1, 3); };
    // Sampled before the pointer arrives, as the reference for all later comparisons.
    u32 const plainLabel = labelProbe(1);
    u32 const plainSeparator = separatorProbe(1);
    EXPECT_EQ(labelProbe(0), plainLabel);

    TBPoint2 const label = Inside(levels[1].labelRect);
    // The point (2, 2) lies left of the first label, which starts at x = 4, so the pointer enters
    // the bar outside all levels first.
    scene.Mouse(TBPlat::EventKind::MouseMove, 2, 2);
    scene.Mouse(TBPlat::EventKind::MouseMove, int(label.x), int(label.y));
    EXPECT_EQ(bar->GetHoveredLevel(), 1);
    EXPECT_EQ(bar->GetHoveredPart(), TBUIPAddressBar::PartLabel);
    scene.Render();
    EXPECT_NE(labelProbe(1), plainLabel);
    EXPECT_NE(separatorProbe(1), plainSeparator);
    // The highlight must stay with the hovered level and not spill over to its neighbour.
    EXPECT_EQ(labelProbe(0), plainLabel);

    TBPoint2 const separator = Inside(levels[1].separatorRect);
    scene.Mouse(TBPlat::EventKind::MouseMove, int(separator.x), int(separator.y));
    EXPECT_EQ(bar->GetHoveredPart(), TBUIPAddressBar::PartSeparator);
    scene.Render();
    // Moving from the label to its separator has to take the label's highlight away again while
    // the separator keeps one.
    EXPECT_EQ(labelProbe(1), plainLabel);
    EXPECT_NE(separatorProbe(1), plainSeparator);

    bar->OnLeave();
    // -1 means that no level is hovered.
    EXPECT_EQ(bar->GetHoveredLevel(), -1);
    scene.Render();
    EXPECT_EQ(separatorProbe(1), plainSeparator);
}

TEST_F(TBUIPAddressBarTest, TheSizeAndTheSharedLook)
{
    TBUIPScene scene(300, 30);
    TBUIPAddressBar* bar = Make(scene, u"");
    // Passed in as the available size and overwritten with the measured one.
    TBVector2 x4(1000.0f, 1000.0f);
    bar->MeasureText(TBUIStyle::GetDefaultFont(1), u"XXXX", x4);
    // The minimum does not depend on the path: the width of four X's, and the text height plus 8.
    EXPECT_EQ(bar->GetMinSize(), TBVector2(x4.x, x4.y + 8.0f));
    EXPECT_EQ(TBTestUTF8(bar->GetStyleClass()), "addressbar");
    EXPECT_EQ(bar->GetStyleColor(u"addressbar", u"border-color").GetAlpha(), 0xFFu);
    R<TBUIImage> const separator = TBUIPAddressBar::GetSeparatorImage();
    ASSERT_TRUE(!!separator);
    // This is the 12 that the separator width of 12 + 2 in the layout test builds on.
    EXPECT_EQ(separator->GetSize(), TBVector2(12, 12));
    scene.Render();
    // The border in the style's colour.
    EXPECT_TRUE(
        TBUIPNear(scene.Pixel(150, 0), bar->GetStyleColor(u"addressbar", u"border-color").GetValue()));
}
