/*
 * Checks that drawing an 8-bit coverage mask through DrawMask gives bit for bit the pixels that
 * DrawImage gives for a white image holding the same values as alpha. Two targets start from
 * identical contents, get the same clip and translation, receive one drawing apiece and are then
 * compared. A second test checks that DrawMask refuses a scaling or turning transform and leaves
 * the target alone. The contents come from a generator with fixed seeds, so a failing case repeats
 * on the next run.
 */
#include "TBUIPainterGDI_TB.h"

#include "TBUIImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int kSize = 24;

// A small repeatable generator: the cases need mixed coverage, not good randomness.
struct Lcg
{
    u32 state;
    u32 Next()
    {
        // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The
        // shift drops the low bits, the weakest ones of such a generator, and leaves a 24-bit
        // result.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// A target of kSize x kSize pixels of the given kind: opaque, transparent, or of mixed alpha.
void Fill(TBUIImage& image, int kind, u32 seed)
{
    // A fatal assertion leaves just this function, not the test that called it.
    ASSERT_EQ(image.Create(TBVector2(float(kSize), float(kSize))), 0u);
    Lcg lcg{seed};
    TBUIColor* p = image.GetData().GetPixels();
    for (int i = 0; i < kSize * kSize; i++)
    {
        u32 const rgb = lcg.Next() & 0x00FFFFFFu;
        // Transparent pixels keep their random colour bits, so the comparison also sees changes to
        // colour under zero alpha.
        u32 const alpha = kind == 0 ? 0xFFu : kind == 1 ? 0u : (lcg.Next() & 0xFFu);
        p[i] = TBUIColor((alpha << 24) | rgb);
    }
}

} // namespace

// Every coverage mask blends exactly as the image of opaque white at that alpha does through
// DrawImage: mask widths through the four-at-a-time and the edge paths, covers of 0 and 255,
// tinted and untinted colours, opaque, transparent and mixed targets, clips and whole-pixel or
// fractional translations.
TEST(TBUIPainterGDI_TBMaskTest, MasksBlendAsTheirImagesDo)
{
    u32 const colors[] = {0xFF000000u, 0x80FF4010u, 0xFFFFFFFFu, 0xFF10E0A0u, 0x01020304u};
    TBRect const clips[] = {TBRect(0.0f, 0.0f, float(kSize), float(kSize)), TBRect(3.0f, 2.5f, 9.5f, 20.0f)};
    TBVector2 const shifts[] = {TBVector2(0.0f, 0.0f), TBVector2(2.5f, 1.0f), TBVector2(-0.25f, 3.75f)};
    Lcg lcg{7};
    int cases = 0;
    for (int width = 1; width <= 11; width++)
        for (u32 color : colors)
            for (int kind = 0; kind < 3; kind++)
                for (TBRect const& clip : clips)
                    for (TBVector2 const& shift : shifts)
                    {
                        int const height = 1 + int(lcg.Next() % 9);
                        std::vector<u8> mask(size_t(width * height));
                        for (u8& m : mask)
                        {
                            // About half of the values are forced to 0 or 255, the ends where
                            // blending is likely to take a shortcut; the others are random bytes.
                            u32 const r = lcg.Next() % 4;
                            m = r == 0 ? 0 : r == 1 ? 255 : u8(lcg.Next());
                        }
                        TBUIImageData data;
                        ASSERT_EQ(data.Create(width, height), 0u);
                        for (int i = 0; i < width * height; i++)
                            data.GetPixels()[i] = TBUIColor((u32(mask[size_t(i)]) << 24) | 0x00FFFFFFu);
                        TBUIImage glyph;
                        ASSERT_EQ(glyph.SetData(data), 0u);

                        TBUIImage viaMask, viaImage;
                        u32 const seed = lcg.Next();
                        // The shared seed gives both targets the same pixels, so a later
                        // difference can come only from the drawing.
                        Fill(viaMask, kind, seed);
                        Fill(viaImage, kind, seed);
                        TBUIPainterGDI_TB a(&viaMask);
                        TBUIPainterGDI_TB b(&viaImage);
                        for (TBUIPainterGDI_TB* p : {&a, &b})
                        {
                            ASSERT_EQ(p->PushClip(clip), 0u);
                            ASSERT_EQ(p->PushTranslation(shift), 0u);
                        }
                        // Positions run from -3 to 16 before the shift, so a mask can stick out on
                        // the left and top, and on the right too: 16 + 11 is past 24.
                        TBPoint2 const at(float(lcg.Next() % 20) - 3.0f, float(lcg.Next() % 20) - 3.0f);
                        // The mask rows are packed, width bytes apart.
                        ASSERT_TRUE(a.DrawMask(mask.data(), width, width, height, at, TBUIColor(color)));
                        b.DrawImage(&glyph, TBRect(0.0f, 0.0f, float(width), float(height)),
                                    TBRect(at.x, at.y, at.x + float(width), at.y + float(height)), 0,
                                    TBUIColor(color));
                        TBUIColor const* p = viaMask.GetData().GetPixels();
                        TBUIColor const* q = viaImage.GetData().GetPixels();
                        for (int i = 0; i < kSize * kSize; i++)
                            ASSERT_EQ(p[i].GetValue(), q[i].GetValue())
                                << "pixel " << i << " width " << width << " colour " << std::hex << color
                                << " kind " << kind;
                        cases++;
                    }
    // Guards the loops themselves: 990 combinations must have been compared.
    EXPECT_EQ(cases, 11 * 5 * 3 * 2 * 3);
}

// A transform that scales or turns is left to the image path: nothing is drawn.
TEST(TBUIPainterGDI_TBMaskTest, ScaledOrTurnedTransformsDrawNoMask)
{
    u8 const mask[4] = {255, 255, 255, 255};
    TBTransform2 scale, turn;
    TBTransform2::MakeScale(TBVector2(2.0f, 2.0f), scale);
    TBTransform2::MakeRotation(TBVector2(0.0f, 1.0f), turn);
    for (TBTransform2 const& t : {scale, turn})
    {
        TBUIImage image;
        Fill(image, 0, 3);
        // The values are copied before the painter exists, as it draws straight into the image.
        std::vector<u32> before;
        for (int i = 0; i < kSize * kSize; i++)
            before.push_back(image.GetData().GetPixels()[i].GetValue());
        TBUIPainterGDI_TB painter(&image);
        ASSERT_EQ(painter.PushTransform(t), 0u);
        // The false result tells the caller to draw another way. Under the scale of 2 the mask
        // would cover 8 to 12 on both axes, well inside the target.
        EXPECT_FALSE(painter.DrawMask(mask, 2, 2, 2, TBPoint2(4.0f, 4.0f), TBUIColor(0xFF000000u)));
        for (int i = 0; i < kSize * kSize; i++)
            ASSERT_EQ(image.GetData().GetPixels()[i].GetValue(), before[size_t(i)]);
    }
}
