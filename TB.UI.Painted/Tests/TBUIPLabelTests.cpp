// The painted label: the ellipsis (drawn as a plain label of the shortened text would be), whole
// code points, alignment letters, the measured sizes and their cache, hover colour, underline
// and shadow.
#include "TBUIFontMeasurer.h"
#include "TBUIPLabel.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestWidgets.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The element that Init reads in the tests below. A test names only the attributes it is about, as
// name and value pairs.
TBXmlDom LabelElement(std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
{
    return TBUIPElement(u"TBUIPLabel", attributes);
}

// Well-formed UTF-16: every high surrogate followed by a low one and no low one alone.
bool WellFormed(TBString const& text)
{
    char16_t const* u = text.GetChars();
    int const n = text.GetLength();
    for (int i = 0; i < n; i++)
    {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF)
        {
            // The bound is tested before u[i + 1] is read, so a high surrogate in last place fails
            // here and nothing is read past the text.
            if (i + 1 >= n || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half just checked. Without this the next turn would meet it as a
            // lone low surrogate and refuse every valid pair.
            i++;
        }
        else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF)
            return false;
    }
    return true;
}

// A painted container whose text measurer counts its calls.
class CountingMeasurer : public TBUIFontMeasurer
{
    TB_CLASS(CountingMeasurer, TBUIFontMeasurer)
public:
    explicit CountingMeasurer(R<TBUIFontMeasurer> const& inner) : m_inner(inner) {}
    u32 MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size) override
    {
        // Counted before the call is passed on, so a measure that fails counts as well. The size
        // goes through untouched: it carries the box in and the measured size out.
        calls++;
        return m_inner->MeasureText(font, text, size);
    }
    int calls = 0;

private:
    R<TBUIFontMeasurer> m_inner;
};

// Puts a counting measurer between the scene and a label. A label created under this group gets
// its measurer here, while Width asks the root's measurer directly, so the measures a test makes
// for itself are not counted.
class MeasuringGroup : public TBUIPContainer
{
    TB_CLASS(MeasuringGroup, TBUIPContainer)
public:
    MeasuringGroup(TBString const& name, R<TBWUIContainer> const& parent, CountingMeasurer* measurer)
        : TBUIPContainer(name, parent), m_measurer(measurer)
    {
    }
    R<TBUIFontMeasurer> GetFontMeasurer() override { return R<TBUIFontMeasurer>(m_measurer); }

private:
    // Not owned: the measurer is a local of the test and must outlive the group.
    CountingMeasurer* m_measurer;
};

class TBUIPLabelTest : public TBUIPSceneTest
{
protected:
    // The width of a text in the label's font, by the root's measurer.
    static float Width(TBUIPScene& scene, TBUIPLabel* label, TBString const& text)
    {
        // The size is both input and output: the width given is the box to measure in, and the
        // call replaces it with that of the text. 10000 is far wider than the scenes here.
        TBVector2 size(10000.0f, 0.0f);
        // EXPECT and not ASSERT, because ASSERT can only stand in a function that returns void.
        EXPECT_EQ(scene.Root()->GetFontMeasurer()->MeasureText(label->GetFont(), text, size), 0u);
        return size.x;
    }

    // The pixels of a root showing one label of a text, as configured.
    static std::vector<u32> Render(int width, TBString const& text, char16_t const* ellipsis)
    {
        // A new scene for each picture, so that no setting or earlier paint of one carries over
        // into the other and two results can be compared pixel by pixel.
        TBUIPScene scene(width, 30);
        TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
        label->SetText(text);
        label->SetEllipsis(ellipsis);
        scene.Render();
        return scene.Pixels();
    }
};
} // namespace

TEST_F(TBUIPLabelTest, EllipsizedLabelDrawsLikeAPlainLabelOfTheShortenedText)
{
    TBString const text(u"abcdefghijklmnopqrst");
    int const width = 120;
    TBUIPScene scene(width, 30);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    label->SetText(text);
    // The text has to overflow, or no mode would shorten it and the comparisons below would say
    // nothing about the ellipsis.
    ASSERT_GT(Width(scene, label, text), float(width));

    // What each mode must show, found here from the measurer alone: the longest kept part
    // whose text with "..." fits.
    auto longestEnd = [&]
    {
        // Counts down from one character less than the whole, so the first text that fits is also
        // the longest. Cutting at any unit is fine because the text is plain ASCII.
        for (int n = text.GetLength() - 1; n >= 0; n--)
            if (Width(scene, label, text.Mid(0, n) + u"...") <= float(width))
                return text.Mid(0, n) + u"...";
        // Reached when not even the bare ellipsis fits: it is shown all the same, wider than the
        // box.
        return TBString(u"...");
    };
    auto longestStart = [&]
    {
        // The same search for the tail. With 20 letters and n = 5, Mid(15, -1) takes everything
        // from index 15 on, which is "pqrst".
        for (int n = text.GetLength() - 1; n >= 0; n--)
            if (Width(scene, label, u"..." + text.Mid(text.GetLength() - n, -1)) <= float(width))
                return u"..." + text.Mid(text.GetLength() - n, -1);
        return TBString(u"...");
    };
    struct Case
    {
        char16_t const* mode;
        TBString expected;
    };
    Case const cases[] = {{u"End", longestEnd()}, {u"Start", longestStart()}};
    for (Case const& c : cases)
    {
        label->SetEllipsis(c.mode);
        EXPECT_EQ(label->GetShownText(float(width)), c.expected) << TBTestUTF8(c.mode);
        // Two checks on the pixels: the shortened label must look like a plain label of the
        // expected text, and must differ from the label that is not shortened. The second keeps
        // the first from passing when the mode has no effect on the drawing.
        std::vector<u32> const shortened = Render(width, text, c.mode);
        EXPECT_EQ(shortened, Render(width, c.expected, u"None")) << TBTestUTF8(c.mode);
        EXPECT_NE(shortened, Render(width, text, u"None")) << TBTestUTF8(c.mode);
    }
    // Middle: the result drawn plainly looks the same too.
    label->SetEllipsis(u"Middle");
    // The expected text is not worked out here as it was for the other modes. The label's own
    // answer is taken, and only its fit and its drawing are checked; the next test covers which
    // characters go.
    TBString const middle = label->GetShownText(float(width));
    EXPECT_LE(Width(scene, label, middle), float(width));
    EXPECT_EQ(Render(width, text, u"Middle"), Render(width, middle, u"None"));
}

TEST_F(TBUIPLabelTest, MiddleDropsTheMiddleCharacterFirst)
{
    TBUIPScene scene(200, 30);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    label->SetText(u"abcdef");
    label->SetEllipsis(u"Middle");
    // abcdef loses its d first (abc...ef), then abcef its c (ab...ef), then abef its e.
    float const two = Width(scene, label, u"ab...ef");
    // Both longer candidates must be wider than the box, so that stopping at "ab...ef" is forced
    // by the width.
    ASSERT_LT(two, Width(scene, label, u"abcdef"));
    ASSERT_LT(two, Width(scene, label, u"abc...ef"));
    // The box is exactly as wide as the text, so the limit is inclusive. One pixel less, below,
    // must cost one more character.
    EXPECT_EQ(label->GetShownText(two), TBString(u"ab...ef"));
    ASSERT_LT(Width(scene, label, u"ab...f"), two);
    EXPECT_EQ(label->GetShownText(two - 1.0f), TBString(u"ab...f"));
}

TEST_F(TBUIPLabelTest, ShorteningNeverSplitsASurrogatePair)
{
    TBUIPScene scene(200, 30);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    // Pairs at both ends and across the middle unit, so that the first step of every mode
    // meets one.
    TBString const text(u"\U0001D400ab\U0001D401cd\U0001D402");
    // Three pairs of two units and four letters. The middle unit, index 5, is the low half of the
    // second pair, so a cut counted in units would split it.
    ASSERT_EQ(text.GetLength(), 10);
    label->SetText(text);
    float const full = Width(scene, label, text);
    for (char16_t const* mode : {u"End", u"Start", u"Middle"})
    {
        label->SetEllipsis(mode);
        // Starts one pixel short of the full width, so that something has to go and the ellipsis
        // is required at every step. Going down to 0 pixel by pixel takes each mode through its
        // successive cuts, to the point where nothing of the text fits.
        for (float width = full - 1.0f; width >= 0.0f; width -= 1.0f)
        {
            TBString const shown = label->GetShownText(width);
            ASSERT_TRUE(WellFormed(shown)) << TBTestUTF8(mode) << " at " << width;
            ASSERT_TRUE(shown.Find(TBString(u"...")) >= 0) << TBTestUTF8(mode) << " at " << width;
        }
    }
    // Nothing fits: "..." alone at the end.
    label->SetText(u"abcdef");
    label->SetEllipsis(u"End");
    EXPECT_EQ(label->GetShownText(1.0f), TBString(u"..."));
}

TEST_F(TBUIPLabelTest, NoneOrAWideBoxNeverShortens)
{
    TBUIPScene scene(200, 30);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    label->SetText(u"abcdefghij");
    // No mode has been set yet, so this also fixes the default: a new label gives its whole text,
    // even for a box of 5.
    EXPECT_EQ(label->GetShownText(5.0f), TBString(u"abcdefghij"));
    label->SetEllipsis(u"end"); // case counts: still None
    EXPECT_EQ(label->GetEllipsis(), i32(TBUIPLabel::EllipsisNone));
    label->SetEllipsis(u"End");
    EXPECT_EQ(label->GetShownText(10000.0f), TBString(u"abcdefghij"));
    EXPECT_NE(label->GetShownText(5.0f), TBString(u"abcdefghij"));
}

TEST_F(TBUIPLabelTest, AlignLettersStandAnywhere)
{
    TBUIPScene scene(200, 30);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    struct Case
    {
        char16_t const* text;
        i32 align;
    };
    // The letters add up, in either case and in any place: R gives 2, br gives 10, so b adds 8,
    // and T with L gives 5. "left-bottom" gives 13 because the t in its words counts beside l and
    // b, 5 + 8. The label is shared by all cases, so the zeros also show that an Align without a
    // known letter clears the earlier value.
    Case const cases[] = {{u"br", 10}, {u"", 0}, {u"left-bottom", 13}, {u"TL", 5}, {u"xyz", 0}, {u"R", 2}};
    for (Case const& c : cases)
    {
        ASSERT_EQ(label->Init(LabelElement({{u"Align", c.text}})), 0u);
        EXPECT_EQ(label->GetAlign(), c.align) << TBTestUTF8(c.text);
    }
}

TEST_F(TBUIPLabelTest, TitleLinesAndTheNaturalSize)
{
    TBUIPScene scene(200, 80);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    // The title holds a backslash and an n, four characters in all. Init turns the two into one
    // line break, which leaves three.
    ASSERT_EQ(label->Init(LabelElement({{u"Title", u"a\\nb"}})), 0u);
    EXPECT_EQ(label->GetText(), TBString(u"a\nb"));
    // A new box for each measure, since the call overwrites the one it is given.
    TBVector2 one(10000.0f, 10000.0f);
    ASSERT_EQ(scene.Root()->GetFontMeasurer()->MeasureText(label->GetFont(), u"a", one), 0u);
    TBVector2 const size = label->GetMinSize();
    // One and a half lines tells two lines from one without depending on the exact line spacing.
    // The checks below then ask for exactly what the measurer gives for both lines.
    EXPECT_GT(size.y, one.y * 1.5f);
    TBVector2 both(10000.0f, 10000.0f);
    ASSERT_EQ(scene.Root()->GetFontMeasurer()->MeasureText(label->GetFont(), u"a\nb", both), 0u);
    EXPECT_EQ(size.x, both.x);
    EXPECT_EQ(size.y, both.y);
}

// Texts wider than any measuring box: each mode keeps the most that fits with the ellipsis in
// view, found in a number of measures that grows with the logarithm of the length.
TEST_F(TBUIPLabelTest, ATextWiderThanAnyBoxIsCutToTheLongestThatFits)
{
    TBUIPScene scene(200, 30);
    CountingMeasurer measurer(scene.Root()->GetFontMeasurer());
    MeasuringGroup* group = new MeasuringGroup(u"g", R<TBWUIContainer>(scene.Root()), &measurer);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(group));
    TBString const xs = TBTestString(std::string(1000, 'x'));
    TBString pairs;
    // 1500 code points that take one and two units in turn, 2250 units in all, so that an index
    // counted in units and one counted in code points soon drift apart.
    for (int i = 0; i < 1500; i++)
        pairs += i % 2 ? TBString(u"\U0001D400") : TBString(u"y");
    struct Case
    {
        char16_t const* mode;
        TBString text;
    } const cases[] = {{u"End", xs}, {u"Start", xs}, {u"Middle", xs}, {u"End", pairs}, {u"Middle", pairs}};
    float const width = 100.0f;
    for (Case const& c : cases)
    {
        label->SetText(c.text);
        label->SetEllipsis(c.mode);
        // What is kept of the text with k code points: the same rule, measured plainly.
        std::u16string const text(c.text.GetChars(), size_t(c.text.GetLength()));
        // The unit index at which each code point begins, with the length of the text as a last
        // entry. A y, a pair and a y give 0, 1, 3, 4 and a count of 3.
        std::vector<size_t> starts;
        for (size_t i = 0; i < text.size(); i += (text[i] >= 0xD800 && text[i] <= 0xDBFF) ? 2 : 1)
            starts.push_back(i);
        starts.push_back(text.size());
        size_t const count = starts.size() - 1;
        auto kept = [&](size_t k)
        {
            // How many of the k kept code points stand before the ellipsis. Middle gives the odd
            // one to the front: k = 5 keeps 3 and 2, k = 4 keeps 2 and 2.
            size_t const head = c.mode == std::u16string(u"End")     ? k
                                : c.mode == std::u16string(u"Start") ? 0
                                                                     : k - k / 2;
            // For End the tail is empty: k - head is 0, and starts[count] is the length of the
            // text, a position substr still accepts. This is why the extra entry is needed.
            std::u16string const shown =
                text.substr(0, starts[head]) + u"..." + text.substr(starts[count - (k - head)]);
            return TBString(shown.c_str());
        };
        // A plain walk upwards, one code point at a time, as the reference for the label's faster
        // search. It ends at the first text that is too wide, which the bound of 100 below places
        // far from the end of the text.
        size_t longest = 0;
        while (Width(scene, label, kept(longest + 1)) <= width)
            longest++;
        ASSERT_GT(longest, 2u) << TBTestUTF8(c.mode);
        ASSERT_LT(longest, 100u) << TBTestUTF8(c.mode);
        (void)label->GetMinSize();
        // Set to zero after GetMinSize has measured the new text, so that only the measures made
        // for the shortening are counted.
        measurer.calls = 0;
        TBString const shown = label->GetShownText(width);
        EXPECT_EQ(TBTestUTF8(kept(longest)), TBTestUTF8(shown)) << TBTestUTF8(c.mode);
        EXPECT_TRUE(WellFormed(shown)) << TBTestUTF8(c.mode);
        // Halving 1500 code points takes 11 steps, as 2 to the 11th is 2048, which leaves one
        // measure to spare. A walk like the one above could not keep to this.
        EXPECT_LE(measurer.calls, 12) << TBTestUTF8(c.mode);
    }
    // Deleted by hand because the measurer was declared after the scene and so is destroyed before
    // it. Left in the scene, the group would keep a pointer to a measurer that is gone.
    delete group;
}

TEST_F(TBUIPLabelTest, MeasuredSizesAreCachedUntilTheTextOrWrapChanges)
{
    TBUIPScene scene(200, 80);
    CountingMeasurer measurer(scene.Root()->GetFontMeasurer());
    MeasuringGroup* group = new MeasuringGroup(u"g", R<TBWUIContainer>(scene.Root()), &measurer);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(group));
    label->SetText(u"one two three four five");
    (void)label->GetMinSize();
    (void)label->GetMinSize();
    EXPECT_EQ(measurer.calls, 1);
    // Not wrapping: the width is not looked at.
    (void)label->GetMinSize(40.0f);
    EXPECT_EQ(measurer.calls, 1);
    // From here on the width matters: the first question for 40 measures, the second is answered
    // from the cache, and 400 measures again.
    label->SetWrap(true);
    TBVector2 const narrow = label->GetMinSize(40.0f);
    (void)label->GetMinSize(40.0f);
    EXPECT_EQ(measurer.calls, 2);
    TBVector2 const wide = label->GetMinSize(400.0f);
    EXPECT_EQ(measurer.calls, 3);
    EXPECT_GT(narrow.y, wide.y);
    // Setting an equal text keeps the cached size, so the count stays at 3. Only a text that
    // differs, as below, costs a new measure.
    label->SetText(u"one two three four five");
    (void)label->GetMinSize(400.0f);
    EXPECT_EQ(measurer.calls, 3);
    label->SetText(u"six");
    (void)label->GetMinSize(400.0f);
    EXPECT_EQ(measurer.calls, 4);
    // The group must go before the measurer it points to, which leaves scope ahead of the scene.
    delete group;
}

// A word longer than the line (a URL in an installer's failure) breaks inside, so that all of it
// shows: a wrapping label narrower than the word draws as much ink as the word on one line of a
// label wide enough, over several lines, and measures as many.
TEST_F(TBUIPLabelTest, AWordLongerThanTheLineBreaksInsideAndShowsWhole)
{
    TBString const url(u"https://tb-install.s3.eu-west-1.amazonaws.com/release/1.0/data.bin");
    int const width = 120;
    int const height = 200;
    // The darkness of the text on the root's white.
    auto ink = [](std::vector<u32> const& pixels)
    {
        long sum = 0;
        // White adds 0 and black 765, so the sum depends on how much is drawn and not on where.
        // That makes one long line comparable with several short ones.
        for (u32 p : pixels)
            sum += 3 * 255 - long((p >> 16) & 0xFF) - long((p >> 8) & 0xFF) - long(p & 0xFF);
        return sum;
    };
    // The rows that hold text.
    auto inkRows = [](std::vector<u32> const& pixels, int rowWidth)
    {
        int rows = 0;
        // The pixels are one flat run of rows, so the caller has to give the true width of the
        // scene. A row counts once if any pixel in it, leaving out the top byte, is not white.
        for (size_t y = 0; y * size_t(rowWidth) < pixels.size(); y++)
            rows += std::any_of(pixels.begin() + long(y) * rowWidth, pixels.begin() + long(y + 1) * rowWidth,
                                [](u32 p) { return (p & 0xFFFFFFu) != 0xFFFFFFu; })
                        ? 1
                        : 0;
        return rows;
    };

    TBUIPScene wide(1000, 40);
    TBUIPLabel* one = new TBUIPLabel(u"l", R<TBWUIContainer>(wide.Root()));
    one->SetText(url);
    // The word must fit on one line of the wide scene, so that its ink is complete, and be more
    // than three times as wide as the narrow one, so that it needs at least four lines there.
    ASSERT_LT(Width(wide, one, url), 1000.0f);
    ASSERT_GT(Width(wide, one, url), 3.0f * float(width));
    wide.Render();
    long const whole = ink(wide.Pixels());
    ASSERT_GT(whole, 0);

    TBUIPScene narrow(width, height);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(narrow.Root()));
    label->SetText(url);
    label->SetWrap(true);
    narrow.Render();
    std::vector<u32> const pixels = narrow.Pixels();
    // The same glyphs, only on other lines: the ink differs at most where neighbours overlapped.
    EXPECT_NEAR(double(ink(pixels)), double(whole), 0.03 * double(whole));
    int const lineRows = inkRows(wide.Pixels(), 1000);
    // Gaps between lines hold no ink and are not counted, so the rows grow with the number of
    // lines that hold text. A word cut off after its first line would stay near lineRows.
    EXPECT_GT(inkRows(pixels, width), 3 * lineRows);

    TBVector2 const measured = label->GetMinSize(float(width));
    TBVector2 const single = label->GetMinSize();
    EXPECT_LE(measured.x, float(width));
    // 3 times 0.8 is 2.4 single heights, a loose lower bound for the four or more lines that the
    // width demands.
    EXPECT_GT(measured.y, 3.0f * single.y * 0.8f);
}

TEST_F(TBUIPLabelTest, HoveredPickableLabelDrawsInTheHighlightColour)
{
    struct Case
    {
        char16_t const* pickable;
        char16_t const* highlight; // "" keeps the level's
        u32 expected;
    };
    // Level 0 draws black; a label without its own hover colour keeps navy.
    Case const cases[] = {
        {u"true", u"ff10c020", kGreen}, {u"true", u"", 0xFF000080u}, {u"false", u"ff10c020", 0xFF000000u}};
    for (Case const& c : cases)
    {
        TBUIPScene scene(200, 40);
        TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
        std::vector<std::pair<char16_t const*, char16_t const*>> attributes = {{u"Pickable", c.pickable},
                                                                               {u"Title", u"HHHH"}};
        // The attribute is left out rather than given as empty, so the label keeps the hover
        // colour of its level.
        if (*c.highlight)
            attributes.push_back({u"TextColorHighlight", c.highlight});
        ASSERT_EQ(label->Init(LabelElement(attributes)), 0u);
        // The pointer is moved onto the label before the only render, so the picture already shows
        // the hover state.
        scene.Mouse(TBPlat::EventKind::MouseMove, 100, 20);
        EXPECT_EQ(label->IsHovered(), TBString(c.pickable) == u"true");
        scene.Render();
        std::vector<u32> const pixels = scene.Pixels();
        EXPECT_GT(TBUIPCountNear(pixels, c.expected), 0) << TBTestUTF8(c.highlight);
        // The other two colours must be absent altogether: the highlight replaces the text colour
        // and is not drawn along with it.
        for (u32 other : {kGreen, 0xFF000080u, 0xFF000000u})
        {
            if (other != c.expected)
            {
                EXPECT_EQ(TBUIPCountNear(pixels, other), 0) << TBTestUTF8(c.highlight);
            }
        }
    }
}

TEST_F(TBUIPLabelTest, HyperlinkUnderlinesOnlyWhileHovered)
{
    TBUIPScene scene(200, 40);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    ASSERT_EQ(label->Init(LabelElement({{u"Hyperlink", u"true"}, {u"Title", u"link"}})), 0u);
    scene.Mouse(TBPlat::EventKind::MouseMove, 100, 20);
    scene.Render();
    // Not pickable: never hovered, never underlined.
    EXPECT_EQ(label->GetStyleValue(u"widget", u"font-underlined"), TBString(u"false"));
    // Being pickable is not enough without a pointer event, so the pointer moves again, by one
    // pixel, and the label can take the hover this time.
    label->SetPickable(true);
    scene.Mouse(TBPlat::EventKind::MouseMove, 101, 20);
    scene.Render();
    EXPECT_EQ(label->GetStyleValue(u"widget", u"font-underlined"), TBString(u"true"));
    // The underline has to reach the font the label hands out, not only the style value.
    EXPECT_TRUE(label->GetFont().GetFlags() & TBUIFont::Underlined);
    // Outside the 200 by 40 scene, so the hover ends and the underline has to go with it.
    scene.Mouse(TBPlat::EventKind::MouseMove, 300, 80);
    scene.Render();
    EXPECT_EQ(label->GetStyleValue(u"widget", u"font-underlined"), TBString(u"false"));
}

TEST_F(TBUIPLabelTest, WrappingLabelLosesItsShadow)
{
    // Level 60: white text with a black shadow; on the root's white only the shadow shows.
    for (bool wrap : {false, true})
    {
        TBUIPScene scene(200, 40);
        TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
        ASSERT_EQ(
            label->Init(LabelElement({{u"Level", u"60"}, {u"Title", u"HHH"}, {u"Wrap", wrap ? u"1" : u"0"}})),
            0u);
        scene.Render();
        std::vector<u32> const pixels = scene.Pixels();
        // Only the low byte is looked at. White text on white leaves it at 0xFF, so a value below
        // 0x80 can come only from the black shadow.
        bool const dark = std::any_of(pixels.begin(), pixels.end(), [](u32 p) { return (p & 0xFF) < 0x80; });
        EXPECT_EQ(dark, !wrap);
    }
}

TEST_F(TBUIPLabelTest, InitFailsOnlyForBadHighlightColoursAndStyles)
{
    TBUIPScene scene(200, 40);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    struct Case
    {
        char16_t const* name;
        char16_t const* value;
        u32 result;
    };
    // The first three values contain a character that is no hex digit, and Init fails. An unknown
    // ellipsis mode or a Hyperlink that is neither true nor false is let through with 0.
    Case const cases[] = {
        {u"TextColorHighlight", u"fg000000", 1},
        {u"style", u"color-highlight: nope", 1},
        {u"style", u"color: 12x", 1},
        {u"TextColor", u"ff0000ff", 0},
        {u"Ellipsis", u"Sideways", 0},
        {u"Hyperlink", u"maybe", 0},
    };
    for (Case const& c : cases)
    {
        // Emptied for each case, so that the record at index 0 below belongs to this Init and not
        // to an earlier one.
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(label->Init(LabelElement({{c.name, c.value}})), c.result) << TBTestUTF8(c.name);
        if (c.result)
        {
            ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
            EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "ParseHex.BadFormat");
        }
    }
    // Set by the TextColor case and still there after two more Inits on the same label: an Init
    // without the attribute leaves the colour alone.
    EXPECT_EQ(label->GetTextColor().GetValue(), 0xFF0000FFu);
    EXPECT_EQ(label->GetShadowColor().GetValue(), 0xFFFFFFFFu);

    // The inline style: colour, alignment, wrap and level 1.
    ASSERT_EQ(label->Init(LabelElement({{u"style", u"color: ff112233; align: right; wrap: true"}})), 0u);
    EXPECT_EQ(label->GetTextColor().GetValue(), 0xFF112233u);
    // The style's "right" gives 2 alone. Read letter by letter, as the Align attribute is, its t
    // would have added to the value.
    EXPECT_EQ(label->GetAlign(), 2);
    EXPECT_TRUE(label->IsWrap());
    EXPECT_EQ(label->GetLevel(), 1);
}

TEST_F(TBUIPLabelTest, DoubleClickAlwaysFiresItsEvent)
{
    TBUIPScene scene(200, 40);
    TBUIPLabel* label = new TBUIPLabel(u"l", R<TBWUIContainer>(scene.Root()));
    struct Counter : public TBObject
    {
        TB_CLASS(Counter, TBObject)
    public:
        void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
        int count = 0;
    } counter;
    label->Connect(R<TBObject>(&counter), TBUIPWidget::EventDoubleClick(), &Counter::On, R<TBObject>());
    // The handler is connected while double clicks are not enabled on the label. OnDoubleClick is
    // then called directly, and each of the two calls must still reach the handler.
    EXPECT_FALSE(label->IsDoubleClickEnabled());
    label->OnDoubleClick(TBPoint2());
    label->OnDoubleClick(TBPoint2());
    EXPECT_EQ(counter.count, 2);
}
