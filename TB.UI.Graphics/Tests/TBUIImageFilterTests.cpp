/*
 * Checks the two image filters, gray and multiply, against slow per-channel reference formulas
 * written out here. A test fills a small image, works out the expected pixels from it, applies the
 * filter in place and compares. The expected values must be taken before Apply, since the source
 * pixels are gone afterwards. The multiply filter reads its colour from a settings object shared
 * beyond the test, so the fixture saves those strings and puts them back.
 */
#include "TBUIImageFilter.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "Support/TBTestImages.h"

#include "TBSettings.h"
#include "TBUIImageData.h"
#include "TBUIImageFilterGray.h"
#include "TBUIImageFilterMultiply.h"
#include "TBUIImageFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Pixels of every kind: black, white, the channel extremes, alpha 0 and 255, and a spread.
void MakeVaried(TBUIImageData& image)
{
    // A failed ASSERT here returns from this helper only; the calling test would go on with the
    // image as it is.
    ASSERT_EQ(image.Create(16, 9), 0u);
    u32 const fixed[] = {0xFF000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0x80FF0000u, 0x0100FF00u, 0xFE0000FFu};
    // A fixed seed gives the same pixels in each run, and the u32 arithmetic wraps by definition.
    u32 state = 1;
    for (int i = 0; i < 16 * 9; i++)
    {
        state = state * 1664525u + 1013904223u;
        image.GetPixels()[i] = TBUIColor(i < 6 ? fixed[i] : state);
    }
}

// The three colour channels share one value and alpha passes through. The largest sum, 765, gives
// 765 / 6 + 127 = 254, so g fits in its byte and the shifts can't spill into a neighbour.
u32 ReferenceGray(u32 p)
{
    u32 const g = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 6 + 127;
    return (p & 0xFF000000u) | g << 16 | g << 8 | g;
}

// Alpha is multiplied like the colours. Shifting by 8 divides by 256, not 255, so even 255 * 255
// gives 254 and a factor of 255 is not an identity.
u32 ReferenceMultiply(u32 p, u32 c)
{
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((p >> shift) & 0xFF) * ((c >> shift) & 0xFF)) >> 8) << shift;
    return out;
}

// The caller of Create owns the filter; an unknown name gives a null pointer, so only known names
// may be dereferenced directly.
std::unique_ptr<TBUIImageFilter> Filter(char16_t const* name)
{
    return std::unique_ptr<TBUIImageFilter>(TBUIImageFilter::Create(name));
}

class TBUIImageFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBTestClearErrors();
        m_style = TBSettings::Get(u"Config", u"Style");
        m_saved = m_style->strings;
    }
    void TearDown() override { m_style->strings = m_saved; }
    // Null removes the key while an empty string stores an empty value, so both ways of having no
    // colour can be tested.
    void SetMainColor(char16_t const* text)
    {
        if (text)
            m_style->strings.Set(u"MainColor", text);
        else
            m_style->strings.Remove(u"MainColor");
    }

private:
    TBSettings* m_style = nullptr;
    TBTDictionary<TBString, TBString> m_saved;
};
} // namespace

TEST_F(TBUIImageFilterTest, RegistryCreatesTheFiltersByExactName)
{
    std::unique_ptr<TBUIImageFilter> gray = Filter(u"TBUIImageFilterGray");
    std::unique_ptr<TBUIImageFilter> multiply = Filter(u"TBUIImageFilterMultiply");
    ASSERT_NE(gray, nullptr);
    ASSERT_NE(multiply, nullptr);
    EXPECT_EQ(gray->GetType(), TBUIImageFilterGray::GetClassType());
    EXPECT_EQ(multiply->GetType(), TBUIImageFilterMultiply::GetClassType());
    EXPECT_EQ(Filter(u"TBUIImageFilterGrey"), nullptr);
    EXPECT_EQ(Filter(u"tbuiimagefiltergray"), nullptr);
    EXPECT_EQ(Filter(u""), nullptr);
    // The three failed lookups above report through null alone and leave no error record.
    EXPECT_EQ(TBTestErrorId(), "(no error)");
}

TEST_F(TBUIImageFilterTest, NoImageFormatIsRegistered)
{
    EXPECT_EQ(TBUIImageFormat::Create(u"TBUIImageFormatJPEG"), nullptr);
    EXPECT_EQ(TBUIImageFormat::Create(u"TBUIImageFormatPNG"), nullptr);
    EXPECT_EQ(TBUIImageFormat::GetJPEG(), nullptr);
}

TEST_F(TBUIImageFilterTest, GrayMatchesThePerPixelRule)
{
    TBUIImageData image;
    MakeVaried(image);
    std::vector<u32> expected;
    for (u32 p : Pixels(image))
        expected.push_back(ReferenceGray(p));
    EXPECT_EQ(Filter(u"TBUIImageFilterGray")->Apply(image), 0u);
    EXPECT_EQ(Pixels(image), expected);
    // Black becomes 127, white 254, alpha kept.
    EXPECT_EQ(image.GetPixels()[0].GetValue(), 0xFF7F7F7Fu);
    EXPECT_EQ(image.GetPixels()[1].GetValue(), 0xFFFEFEFEu);
    // A fully transparent pixel still has its colour channels converted.
    EXPECT_EQ(image.GetPixels()[2].GetValue(), 0x00FEFEFEu);
}

TEST_F(TBUIImageFilterTest, MultiplyUsesTheMainColourOrItsDefault)
{
    struct
    {
        char16_t const* setting;
        u32 color;
    } const cases[] = {
        {nullptr, 0xFFCCCCCCu},
        {u"", 0xFFCCCCCCu},
        {u"ff808040", 0xFF808040u},
        {u"7f00ff00", 0x7F00FF00u},
        // Not a colour: the default, and no record left behind.
        {u"zz", 0xFFCCCCCCu},
        {u"ffcccccc00", 0xFFCCCCCCu},
    };
    for (auto const& c : cases)
    {
        // Set before Apply in each round, which also replaces the value left by the round before.
        SetMainColor(c.setting);
        TBUIImageData image;
        MakeVaried(image);
        std::vector<u32> expected;
        for (u32 p : Pixels(image))
            expected.push_back(ReferenceMultiply(p, c.color));
        // An error already pending must survive the filter, including the cases where the setting
        // can't be parsed and the default is used.
        TBError::Set(__FILE__, __LINE__, "Caller.Error");
        EXPECT_EQ(Filter(u"TBUIImageFilterMultiply")->Apply(image), 0u);
        EXPECT_EQ(Pixels(image), expected) << std::hex << c.color;
        EXPECT_EQ(TBTestErrorId(), "Caller.Error");
    }
    // A white opaque pixel under the default: alpha 254, 203 in each colour channel.
    SetMainColor(nullptr);
    TBUIImageData white;
    MakeFilled(white, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(Filter(u"TBUIImageFilterMultiply")->Apply(white), 0u);
    EXPECT_EQ(white.GetPixels()[0].GetValue(), 0xFECBCBCBu);
}

TEST_F(TBUIImageFilterTest, EmptyImagesAreLeftAlone)
{
    for (char16_t const* name : {u"TBUIImageFilterGray", u"TBUIImageFilterMultiply"})
    {
        // Never created, so it has no pixel buffer; both filters must report success without
        // touching the null pointer.
        TBUIImageData image;
        EXPECT_EQ(Filter(name)->Apply(image), 0u);
        EXPECT_EQ(image.GetPixels(), nullptr);
    }
}
