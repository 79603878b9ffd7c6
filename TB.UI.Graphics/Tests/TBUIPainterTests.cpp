/*
 * Tests the device-independent part of the painter through small subclasses that count hook calls
 * or record drawing calls instead of producing pixels. State changes go in through the setters,
 * the pushes and Pop, and the tests look at the resulting clip, transform and hook counts. The
 * helpers for stretched images, text, glossy fills and highlights are checked by the simpler calls
 * they break down into. ApplyState has to come before anything that depends on the clip, which is
 * empty until then.
 */
#include "TBUIPainter.h"

#include "TBFreetype.h"
#include "TBUIImage.h"
#include "Support/TBTestFreetype.h"
#include "Support/TBTestPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Counts the hooks and answers with the results the test sets.
class CountingPainter : public TBTestPainter
{
public:
    // The counter goes up before the result is returned, so a hook that is set to fail is still
    // counted.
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
    // These bounds are the clip as long as nothing is pushed, and the expected rectangles below
    // build on them.
    TBRect GetBounds() override { return TBRect(0.0f, 0.0f, 100.0f, 50.0f); }

    int transformChanges = 0;
    int clipChanges = 0;
    int colorChanges = 0;
    // Zero means success. Other values make the painter's calls report 1, whatever the value was.
    int transformResult = 0;
    int clipResult = 0;
};
} // namespace

TEST(TBUIPainterTest, ColourChangesCallTheHookOnlyWhenTheColourChanges)
{
    CountingPainter p;
    EXPECT_EQ(p.GetColor().GetValue(), 0u);
    // A new painter already has colour 0, so this is no change and the hook stays silent.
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
    // Runs both hooks once and sets the clip from GetBounds.
    ASSERT_EQ(p.ApplyState(), 0u);
    EXPECT_EQ(p.transformChanges, 1);
    EXPECT_EQ(p.clipChanges, 1);
    EXPECT_EQ(p.GetClip(), TBRect(0.0f, 0.0f, 100.0f, 50.0f));
    // Edges count as inside, so the rectangles meant to be invisible start at 101 and 51, one unit
    // past the bounds of 100 by 50.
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
    // The transform hook runs first, and its failure ends ApplyState before the clip hook is
    // reached.
    p.transformResult = 1;
    EXPECT_EQ(p.ApplyState(), 1u);
    EXPECT_EQ(p.clipChanges, 0);
    p.transformResult = 0;
    // The hook's 3 comes back as 1: the hook's own number is not passed on.
    p.clipResult = 3;
    EXPECT_EQ(p.ApplyState(), 1u);
    EXPECT_EQ(p.clipChanges, 1);
}

namespace
{
// Records the image transfers with the transform they were asked under.
class ImageRecorder : public CountingPainter
{
public:
    struct Call
    {
        // Source is in image pixels; dest is in the coordinates of the transform stored beside it,
        // so the two must be read together.
        TBRect source, dest;
        TBTransform2 transform;
        TBVector2 imageSize;
    };
    // Declaring this one overload would hide the others of the base class, so the using
    // declaration below brings them back.
    u32 DrawImage(R<TBUIImage> const& image, TBRect const& source, TBRect const& dest, int,
                  TBUIColor const&) override
    {
        // The transform is copied at the time of the call, because a helper may change it and put
        // it back before the test looks.
        calls.push_back({source, dest, GetTransform(), image ? image->GetSize() : TBVector2()});
        return 0;
    }
    using TBUIPainter::DrawImage;
    std::vector<Call> calls;
};

// Turns the out parameter of MakeScale into a return value, so that a scale can be written inside
// a push.
TBTransform2 Scale(float s)
{
    TBTransform2 t;
    TBTransform2::MakeScale(TBVector2(s, s), t);
    return t;
}
} // namespace

TEST(TBUIPainterTest, StateStackNarrowsTheClipAndPopRestores)
{
    CountingPainter p;
    ASSERT_EQ(p.ApplyState(), 0u);
    // The clip pushed next is given in local coordinates and is moved by this translation: 0..20
    // becomes 10..30 across and 5..25 down.
    ASSERT_EQ(p.PushTranslation(TBVector2(10.0f, 5.0f)), 0u);
    ASSERT_EQ(p.PushClip(TBRect(0.0f, 0.0f, 20.0f, 20.0f)), 0u);
    EXPECT_EQ(p.GetClip(), TBRect(10.0f, 5.0f, 30.0f, 25.0f));
    // A second clip only narrows further, in device pixels.
    ASSERT_EQ(p.PushClip(TBRect(-100.0f, 10.0f, 5.0f, 100.0f)), 0u);
    // The second clip maps to (-90, 15, 15, 105). Its intersection with (10, 5, 30, 25) is (10,
    // 15, 15, 25), so the far left and bottom edges cannot widen the clip.
    EXPECT_EQ(p.GetClip(), TBRect(10.0f, 15.0f, 15.0f, 25.0f));
    EXPECT_EQ(p.GetStackDepth(), 3);
    ASSERT_EQ(p.Pop(), 0u);
    EXPECT_EQ(p.GetClip(), TBRect(10.0f, 5.0f, 30.0f, 25.0f));
    ASSERT_EQ(p.Pop(), 0u);
    // The translation is still on the stack here, yet the clip is back to the full bounds: a
    // translation alone does not move the clip already in force.
    EXPECT_EQ(p.GetClip(), TBRect(0.0f, 0.0f, 100.0f, 50.0f));
    EXPECT_EQ(p.GetTransform().m6, 10.0f);
    ASSERT_EQ(p.Pop(), 0u);
    EXPECT_EQ(p.GetStackDepth(), 0);
    EXPECT_EQ(p.GetClip(), TBRect(0.0f, 0.0f, 100.0f, 50.0f));
    // With the stack empty the transform is back to no translation and a scale of 1.
    EXPECT_EQ(p.GetTransform().m6, 0.0f);
    EXPECT_EQ(p.GetTransform().m0, 1.0f);
    // Pop of an empty stack changes nothing and calls no hook.
    int const before = p.transformChanges;
    EXPECT_EQ(p.Pop(), 0u);
    EXPECT_EQ(p.transformChanges, before);
}

TEST(TBUIPainterTest, PushedTransformAppliesFirst)
{
    CountingPainter p;
    ASSERT_EQ(p.ApplyState(), 0u);
    ASSERT_EQ(p.PushTranslation(TBVector2(10.0f, 5.0f)), 0u);
    ASSERT_EQ(p.PushTransform(Scale(2.0f)), 0u);
    // The scale, pushed last, acts on the point first: (1, 1) becomes (2, 2) and then (12, 7). The
    // other order would give (22, 12).
    TBPoint2 const q = p.GetTransform() * TBPoint2(1.0f, 1.0f);
    EXPECT_EQ(q, TBPoint2(12.0f, 7.0f));
    // The pixel size is the length of one device pixel in local units, so a scale of 2 gives 0.5.
    EXPECT_EQ(p.GetPixelSize(), TBVector2(0.5f, 0.5f));
    ASSERT_EQ(p.Pop(), 0u);
    EXPECT_EQ(p.GetPixelSize(), TBVector2(1.0f, 1.0f));
}

TEST(TBUIPainterTest, PushesReportFailingHooks)
{
    CountingPainter p;
    ASSERT_EQ(p.ApplyState(), 0u);
    p.clipResult = 1;
    // A push whose hook fails still leaves its entry on the stack. The Pop after it reports the
    // failing hook, which a Pop of an empty stack would not call, so a caller must pop even after
    // a failed push.
    EXPECT_EQ(p.PushClip(TBRect(0.0f, 0.0f, 5.0f, 5.0f)), 1u);
    EXPECT_EQ(p.Pop(), 1u);
    p.clipResult = 0;
    // The transform hook's 2 is likewise reported as 1, and once the hook succeeds again the Pop
    // does too.
    p.transformResult = 2;
    EXPECT_EQ(p.PushTranslation(TBVector2(1.0f, 1.0f)), 1u);
    p.transformResult = 0;
    EXPECT_EQ(p.Pop(), 0u);
}

TEST(TBUIPainterTest, NonFiniteRectanglesAreNotVisible)
{
    CountingPainter p;
    ASSERT_EQ(p.ApplyState(), 0u);
    // Comparisons with NaN are false, so a check that merely looks for a rectangle lying outside
    // the clip would take this one for visible.
    float const nan = std::nanf("");
    EXPECT_FALSE(p.IsRectVisible(TBRect(nan, 0.0f, 10.0f, 10.0f)));
    TBTransform2 t;
    // Here the rectangle is finite and the NaN enters through the transform, so the mapped
    // rectangle has to be checked as well.
    t.m0 = nan;
    ASSERT_EQ(p.PushTransform(t), 0u);
    EXPECT_FALSE(p.IsRectVisible(TBRect(0.0f, 0.0f, 10.0f, 10.0f)));
    ASSERT_EQ(p.Pop(), 0u);
    // A huge rectangle is cut to the clip: visible.
    EXPECT_TRUE(p.IsRectVisible(TBRect(-1e30f, -1e30f, 1e30f, 1e30f)));
}

TEST(TBUIPainterTest, ColourClearsThePatternAndFontChangesCallTheHook)
{
    CountingPainter p;
    TBUIImage image;
    p.SetColor(TBUIColor(0xFF102030u));
    p.SetPattern(&image, TBTransform2());
    EXPECT_TRUE(p.HasPattern());
    // Compares addresses: the painter hands out the image's own data, not a copy.
    EXPECT_EQ(p.GetPatternData(), &image.GetData());
    // The same colour still clears the pattern.
    p.SetColor(TBUIColor(0xFF102030u));
    EXPECT_FALSE(p.HasPattern());
    EXPECT_EQ(p.GetPatternData(), nullptr);
    // One call for the first colour and one for the repeated colour that cleared the pattern;
    // SetPattern itself does not count as a colour change.
    EXPECT_EQ(p.colorChanges, 2);
    // HasPattern tells that a pattern is set, not that it can be loaded. For an image that cannot
    // be found it stays true while GetPatternData gives null, so users of the data must check the
    // pointer.
    p.SetPatternURL(u"#Missing/Nothing.png", TBTransform2());
    EXPECT_TRUE(p.HasPattern());
    {
        TBError::ReentryProtection quiet;
        EXPECT_EQ(p.GetPatternData(), nullptr);
    }

    int changes = 0;
    // Counts through a reference, so the total lives in the test's own variable.
    class FontCounter : public TBTestPainter
    {
    public:
        explicit FontCounter(int& c) : count(c) {}
        int OnFontChanged() override { return ++count, 0; }
        TBRect GetBounds() override { return TBRect(0.0f, 0.0f, 1.0f, 1.0f); }
        int& count;
    } f(changes);
    f.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
    // An equal font is no change, while a different style at the same name and size is one.
    f.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
    EXPECT_EQ(changes, 1);
    f.SetFont(TBUIFont(u"Arial MT Std", 12.0f, TBUIFont::Bold));
    EXPECT_EQ(changes, 2);
}

TEST(TBUIPainterTest, StretchFromString)
{
    // The text is a comma-separated list of fixed/weight pairs. Empty text is a valid empty list,
    // but a trailing comma leaves an empty last piece, which is an error. Pieces parsed before the
    // bad one stay in the list: "4/1,1/2/3,5/0" yields 4/1, fails on "1/2/3" and does not go on to
    // 5/0.
    struct Case
    {
        char16_t const* text;
        u32 result;
        std::vector<std::pair<float, float>> pairs;
        char const* badPiece; // the error's argument when it fails
    } const cases[] = {
        {u"10/0,1/1,10/0", 0, {{10.0f, 0.0f}, {1.0f, 1.0f}, {10.0f, 0.0f}}, nullptr},
        {u"", 0, {}, nullptr},
        {u"2.5/0.5", 0, {{2.5f, 0.5f}}, nullptr},
        {u"10,1/1", 1, {}, "10"},
        {u"10/0,", 1, {{10.0f, 0.0f}}, ""},
        {u"4/1,1/2/3,5/0", 1, {{4.0f, 1.0f}}, "1/2/3"},
    };
    for (Case const& c : cases)
    {
        // Errors of an earlier case would otherwise still be there when the id and argument are
        // checked below.
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBTList<TBUIPainter::Stretch> list;
        EXPECT_EQ(TBUIPainter::Stretch::FromString(c.text, list), c.result) << TBTestUTF8(c.text);
        ASSERT_EQ(size_t(list.GetCount()), c.pairs.size()) << TBTestUTF8(c.text);
        for (i32 i = 0; i < list.GetCount(); i++)
        {
            // The number before the slash is the fixed size, the one after it the weight.
            EXPECT_EQ(list[i].fixed, c.pairs[size_t(i)].first);
            EXPECT_EQ(list[i].weight, c.pairs[size_t(i)].second);
        }
        if (c.badPiece)
        {
            EXPECT_EQ(TBTestErrorId(), "Stretch.FromString.BadFormat");
            EXPECT_EQ(TBTestErrorArg(0), c.badPiece);
        }
    }
}

TEST(TBUIPainterTest, StretchedImageSegments)
{
    TBUIImage image;
    ASSERT_EQ(image.Create(TBVector2(21.0f, 21.0f)), 0u);
    // The fixed sizes 10 + 1 + 10 add up to the image's width of 21, and the single row below
    // takes its full height.
    TBUIPainter::Stretch const h[] = {{10.0f, 0.0f}, {1.0f, 1.0f}, {10.0f, 0.0f}};
    TBUIPainter::Stretch const v[] = {{21.0f, 0.0f}};
    struct Case
    {
        char const* name;
        TBUIPainter::Stretch const* horizontal;
        int count;
        float width;
        // One entry per segment, from left to right. Source edges are in image pixels, and
        // destWidth is the width drawn.
        std::vector<float> sourceLeft, sourceRight, destWidth;
    };
    TBUIPainter::Stretch const fixedOnly[] = {{10.0f, 0.0f}, {1.0f, 0.0f}, {10.0f, 0.0f}};
    TBUIPainter::Stretch const twoWeights[] = {{0.0f, 1.0f}, {0.0f, 1.0f}};
    TBUIPainter::Stretch const negative[] = {{10.0f, 0.0f}, {-5.0f, 1.0f}, {10.0f, 0.0f}};
    // A segment gets its fixed size plus its share, by weight, of the room left over. For the
    // first case that is 100 - 21 = 79, so the middle becomes 1 + 79 = 80. With the negative size
    // the fixed sum is 15, the rest 85, and the middle -5 + 85 = 80. Two equal weights in 25 get
    // 12.5, floored to 12, which leaves one pixel uncovered. In 15 the middle would be 1 - 6 = -5
    // and is held at 0, while the outer parts keep 10 apiece and run past the rectangle.
    Case const cases[] = {
        {"weighted middle", h, 3, 100.0f, {0, 10, 11}, {10, 11, 21}, {10, 80, 10}},
        // Without weights the fixed sizes stay (no NaN from 0 / 0).
        {"weights add up to 0", fixedOnly, 3, 100.0f, {0, 10, 11}, {10, 11, 21}, {10, 1, 10}},
        // Snapping floors each share.
        {"snapped shares", twoWeights, 2, 25.0f, {0, 0}, {0, 0}, {12, 12}},
        // A picture smaller than its fixed part: the negative middle is cut as nothing.
        {"negative fixed size", negative, 3, 100.0f, {0, 10, 10}, {10, 10, 20}, {10, 80, 10}},
        // A rectangle smaller than the fixed parts: the middle gets nothing, not less.
        {"no room", h, 3, 15.0f, {0, 10, 11}, {10, 11, 21}, {10, 0, 10}},
    };
    for (Case const& c : cases)
    {
        ImageRecorder p;
        ASSERT_EQ(p.ApplyState(), 0u);
        p.DrawImageStretched(&image, TBRect(0.0f, 0.0f, c.width, 21.0f), c.horizontal, c.count, v, 1);
        // One row makes one call per column, and a segment of zero width is still passed on.
        ASSERT_EQ(p.calls.size(), size_t(c.count)) << c.name;
        // Adds up the expected widths, so a segment must start where the one before it ends,
        // without gap or overlap.
        float x = 0.0f;
        for (size_t i = 0; i < p.calls.size(); i++)
        {
            ImageRecorder::Call const& call = p.calls[i];
            EXPECT_EQ(call.source.left, c.sourceLeft[i]) << c.name << " " << i;
            EXPECT_EQ(call.source.right, c.sourceRight[i]) << c.name << " " << i;
            EXPECT_EQ(call.dest.left, x) << c.name << " " << i;
            EXPECT_EQ(call.dest.GetWidth(), c.destWidth[i]) << c.name << " " << i;
            EXPECT_EQ(call.dest.GetHeight(), 21.0f) << c.name;
            x += c.destWidth[i];
        }
    }
    // A null image draws nothing.
    ImageRecorder p;
    ASSERT_EQ(p.ApplyState(), 0u);
    p.DrawImageStretched(R<TBUIImage>(), TBRect(0.0f, 0.0f, 50.0f, 50.0f), h, 3, v, 1);
    EXPECT_TRUE(p.calls.empty());
}

TEST(TBUIPainterTest, TextUnderAScaleDrawsAtDeviceResolution)
{
    TBTestEngine();
    // Uses EXPECT throughout, since a fatal assertion returns without a value and would not
    // compile in a lambda that returns the calls.
    auto glyphs = [](float scale)
    {
        ImageRecorder p;
        EXPECT_EQ(p.ApplyState(), 0u);
        p.SetColor(TBUIColor(0xFF000000u));
        p.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
        EXPECT_EQ(p.PushTransform(Scale(scale)), 0u);
        // Taken after the push, so the difference counts just what DrawText does.
        int const before = p.transformChanges;
        EXPECT_EQ(p.DrawText(u"H", TBRect(0.0f, 0.0f, 40.0f, 20.0f), TBAlignLeft | TBAlignTop, 0), 0u);
        // Taken out and put back: two more calls of the hook when scaled.
        EXPECT_EQ(p.transformChanges - before, scale == 1.0f ? 0 : 2);
        // The caller's transform must be in force again after the text is drawn.
        EXPECT_EQ(p.GetTransform().m0, scale);
        EXPECT_EQ(p.calls.size(), 1u);
        return p.calls;
    };
    std::vector<ImageRecorder::Call> const one = glyphs(1.0f);
    std::vector<ImageRecorder::Call> const two = glyphs(2.0f);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    // The glyph comes from a font twice the size, drawn under a transform without scale.
    EXPECT_EQ(two[0].transform.m0, 1.0f);
    EXPECT_EQ(two[0].transform.m4, 1.0f);
    // Glyph images have whole pixel sizes, so twice the height holds only to within a pixel or
    // two. The next check makes sure that the glyph really grew.
    EXPECT_NEAR(two[0].imageSize.y, 2.0f * one[0].imageSize.y, 2.0f);
    EXPECT_GT(two[0].imageSize.y, one[0].imageSize.y + 5.0f);
    // As the scale is taken out, dest is already in device pixels and doubles with it.
    EXPECT_NEAR(two[0].dest.top, 2.0f * one[0].dest.top, 2.0f);

    // A transform that flattens the text draws nothing.
    ImageRecorder flat;
    ASSERT_EQ(flat.ApplyState(), 0u);
    flat.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
    TBTransform2 squash;
    // A vertical scale of 0 leaves no height for a font to be made at. DrawText treats this as
    // success with nothing to draw, not as an error.
    TBTransform2::MakeScale(TBVector2(1.0f, 0.0f), squash);
    ASSERT_EQ(flat.PushTransform(squash), 0u);
    EXPECT_EQ(flat.DrawText(u"H", TBRect(0.0f, 0.0f, 40.0f, 20.0f), TBAlignLeft | TBAlignTop, 0), 0u);
    EXPECT_TRUE(flat.calls.empty());
}

namespace
{
// Records the fills and gradients of the composite helpers.
class FillRecorder : public CountingPainter
{
public:
    struct Call
    {
        char kind; // 'r' FillRect, 'v' vertical gradient
        TBRect rect;
        // For a gradient these are the top and bottom colours; for a plain fill a is the fill
        // colour and b stays 0.
        u32 a, b;
    };
    u32 FillRect(TBRect const& rect) override
    {
        // FillRect gets no colour argument, so the painter's current colour is stored at the
        // moment of the call.
        calls.push_back({'r', rect, GetColor().GetValue(), 0});
        return 0;
    }
    u32 FillGradientVertical(TBRect const& rect, TBUIColor const& top, TBUIColor const& bottom) override
    {
        calls.push_back({'v', rect, top.GetValue(), bottom.GetValue()});
        return 0;
    }
    std::vector<Call> calls;
};
} // namespace

TEST(TBUIPainterTest, GlossyFillsAndHighlights)
{
    TBRect const rect(0.0f, 10.0f, 50.0f, 30.0f);
    TBUIColor const a(0xFF000000u), b(0xFFFFFFFFu);
    // ApplyState is not needed here: the helpers pass on their fills without looking at the clip.
    FillRecorder p;
    // This form is given both colours; the one used further down takes a single base colour and
    // derives the two from it.
    p.FillGlossy(rect, &a, b);
    ASSERT_EQ(p.calls.size(), 3u);
    EXPECT_EQ(p.calls[0].kind, 'r');
    // The rectangle runs from 10 to 30. One row at the top is filled plain, the gradient covers
    // the ten rows from 11 to 21, and the lower half from 20 to 30 is plain again. Row 20 belongs
    // to both, and the plain fill wins because it comes last.
    EXPECT_EQ(p.calls[0].rect, TBRect(0.0f, 10.0f, 50.0f, 11.0f));
    EXPECT_EQ(p.calls[0].a, 0xFF000000u);
    EXPECT_EQ(p.calls[1].kind, 'v');
    EXPECT_EQ(p.calls[1].rect, TBRect(0.0f, 11.0f, 50.0f, 21.0f));
    EXPECT_EQ(p.calls[1].a, a.Interpolate(b, 0.75f).GetValue());
    EXPECT_EQ(p.calls[1].b, a.Interpolate(b, 0.25f).GetValue());
    EXPECT_EQ(p.calls[2].rect, TBRect(0.0f, 20.0f, 50.0f, 30.0f));
    EXPECT_EQ(p.calls[2].a, 0xFF000000u);

    // A light base keeps itself as the second colour; a dark one mixes half way to white.
    struct Case
    {
        u32 base;
        u32 second;
    } const cases[] = {
        {0xFFE0E0E0u, 0xFFE0E0E0u},
        {0xFF202020u, TBUIColor(0xFF202020u).Interpolate(TBUIColor(0xFFFFFFFFu), 0.5f).GetValue()},
    };
    for (Case const& c : cases)
    {
        FillRecorder q;
        q.FillGlossy(rect, TBUIColor(c.base));
        TBUIColor const base(c.base);
        // The first colour is not the base itself but the base moved by 0.15 towards its contrast
        // colour.
        TBUIColor const first = base.Interpolate(base.GetContrastColor(), 0.15f);
        ASSERT_EQ(q.calls.size(), 3u);
        EXPECT_EQ(q.calls[0].a, first.GetValue());
        EXPECT_EQ(q.calls[1].a, first.Interpolate(TBUIColor(c.second), 0.75f).GetValue());
    }

    FillRecorder selected, hover, neither;
    // With both flags set, selection decides: the given base colour is ignored and the glossy fill
    // runs between 0xFF000080 and white. Hovering alone also gives a glossy fill, and without
    // either flag nothing is drawn.
    selected.DrawHighlight(TBUIColor(0xFF808080u), rect, true, true);
    hover.DrawHighlight(TBUIColor(0xFFE0E0E0u), rect, false, true);
    neither.DrawHighlight(TBUIColor(0xFF808080u), rect, false, false);
    ASSERT_EQ(selected.calls.size(), 3u);
    EXPECT_EQ(selected.calls[0].a, 0xFF000080u);
    EXPECT_EQ(selected.calls[1].a,
              TBUIColor(0xFF000080u).Interpolate(TBUIColor(0xFFFFFFFFu), 0.75f).GetValue());
    ASSERT_EQ(hover.calls.size(), 3u);
    EXPECT_TRUE(neither.calls.empty());
}

TEST(TBUIPainterTest, ShadowedAndOutlinedTextPlaces)
{
    TBTestEngine();
    ImageRecorder p;
    ASSERT_EQ(p.ApplyState(), 0u);
    p.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
    TBRect const rect(0.0f, 0.0f, 40.0f, 20.0f);
    ASSERT_EQ(p.DrawTextShadowed(u"H", rect, TBUIColor(0xFF000000u), TBUIColor(0x80FFFFFFu),
                                 TBAlignLeft | TBAlignTop),
              0u);
    // One glyph gives one call per pass. The shadow comes first, one unit right and down, so that
    // the text lands on top of it.
    ASSERT_EQ(p.calls.size(), 2u);
    EXPECT_EQ(p.calls[0].dest.left, p.calls[1].dest.left + 1.0f);
    EXPECT_EQ(p.calls[0].dest.top, p.calls[1].dest.top + 1.0f);
    // The text colour stays set afterwards; the earlier colour is not put back.
    EXPECT_EQ(p.GetColor().GetValue(), 0xFF000000u);

    // Drops the two calls above, so the indices below start at the outline's first copy.
    p.calls.clear();
    // An offset of one device pixel is 2 local units here, and 2 * 0.5 = 1 in the recorded
    // rectangles, which are in device pixels because text is drawn with the scale taken out.
    ASSERT_EQ(p.PushTransform(Scale(0.5f)), 0u); // pixel size 2: offsets of one device pixel
    ASSERT_EQ(p.DrawTextOutline(u"H", TBRect(0.0f, 0.0f, 80.0f, 40.0f), TBAlignLeft | TBAlignTop), 0u);
    ASSERT_EQ(p.calls.size(), 4u);
    // The copies come in the order right, left, down, up. The last two are not moved sideways, so
    // they give the centre's x directly, and the mean of their tops gives its y.
    float const dx[] = {1.0f, -1.0f, 0.0f, 0.0f};
    float const dy[] = {0.0f, 0.0f, 1.0f, -1.0f};
    // The four copies lie around the place of the third and fourth's average.
    float const cx = p.calls[2].dest.left, cy = (p.calls[2].dest.top + p.calls[3].dest.top) * 0.5f;
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(p.calls[size_t(i)].dest.left, cx + dx[i]) << i;
        EXPECT_EQ(p.calls[size_t(i)].dest.top, cy + dy[i]) << i;
    }
}
