#include "TBUIPainter.h"

#include "TBFreetype.h"
#include "TBUIImage.h"

#include <gtest/gtest.h>

namespace
{
// Counts the hooks and answers with the results the test sets.
class CountingPainter : public TBUIPainter
{
public:
    u32 DrawImage(R<TBUIImage> const&, TBRect const&, TBRect const&, int, TBUIColor const&) override
    {
        return 0;
    }
    u32 DrawLine(TBPoint2 const&, TBPoint2 const&, float) override { return 0; }
    int OnTransformChanged() override
    {
        transformChanges++;
        return transformResult;
    }
    int OnClipChanged() override
    {
        clipChanges++;
        return clipResult;
    }
    int OnColorChanged() override
    {
        colorChanges++;
        return 0;
    }
    TBRect GetBounds() override { return TBRect(0.0f, 0.0f, 100.0f, 50.0f); }

    int transformChanges = 0;
    int clipChanges = 0;
    int colorChanges = 0;
    int transformResult = 0;
    int clipResult = 0;
};
} // namespace

TEST(TBUIPainterTest, ColourChangesCallTheHookOnlyWhenTheColourChanges)
{
    CountingPainter p;
    EXPECT_EQ(p.GetColor().GetValue(), 0u);
    p.SetColor(TBUIColor(0u));
    EXPECT_EQ(p.colorChanges, 0);
    p.SetColor(TBUIColor(0xFF102030u));
    p.SetColor(TBUIColor(0xFF102030u));
    EXPECT_EQ(p.colorChanges, 1);
    EXPECT_EQ(p.GetColor().GetValue(), 0xFF102030u);
}

TEST(TBUIPainterTest, InitialStateClipsToTheBounds)
{
    CountingPainter p;
    // Before the state is applied the clip is empty: nothing is visible.
    EXPECT_FALSE(p.IsRectVisible(TBRect(10.0f, 10.0f, 20.0f, 20.0f)));
    ASSERT_EQ(p.ApplyState(), 0u);
    EXPECT_EQ(p.transformChanges, 1);
    EXPECT_EQ(p.clipChanges, 1);
    EXPECT_EQ(p.GetClip(), TBRect(0.0f, 0.0f, 100.0f, 50.0f));
    struct Case
    {
        TBRect rect;
        bool visible;
    } const cases[] = {
        {TBRect(10.0f, 10.0f, 20.0f, 20.0f), true},
        {TBRect(-10.0f, -10.0f, 0.0f, 0.0f), true}, // touches the corner
        {TBRect(101.0f, 0.0f, 120.0f, 10.0f), false},
        {TBRect(0.0f, 51.0f, 10.0f, 60.0f), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(p.IsRectVisible(c.rect), c.visible) << c.rect.left << "," << c.rect.top;
}

TEST(TBUIPainterTest, AFailingHookFailsApplyState)
{
    CountingPainter p;
    p.transformResult = 1;
    EXPECT_EQ(p.ApplyState(), 1u);
    EXPECT_EQ(p.clipChanges, 0);
    p.transformResult = 0;
    p.clipResult = 3;
    EXPECT_EQ(p.ApplyState(), 1u);
    EXPECT_EQ(p.clipChanges, 1);
}
