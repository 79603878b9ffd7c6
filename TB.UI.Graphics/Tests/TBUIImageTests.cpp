/*
 * Tests an image object that wraps pixel data and keeps a count of changes: creation, filling,
 * copying in and out, splitting along separator lines, loading from a stream, and weak references.
 * Calls return 0 on success, and failures are also checked through the recorded error id. The
 * count follows changes made through the image's own methods, while writes through GetData leave
 * it alone. Split results are heap objects that the caller has to delete.
 */
#include "TBUIImage.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "Support/TBTestImages.h"
#include "Support/TBTestPng.h"

#include "TBObjectDeleteHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The striped images number their pixels from 0xFF000000 upwards and are far too small to reach
// this value by chance, so only the chosen lines match it.
constexpr u32 kSplit = 0xFFFF00FFu;

// Takes the split's images over into owners, as the caller must.
struct Pieces
{
    // The list's R references only observe, as the last test shows, so without this loop the
    // pieces would leak. It also runs when an ASSERT leaves the test early.
    ~Pieces()
    {
        for (i32 i = 0; i < list.GetCount(); i++)
            delete list[i].Get();
    }
    TBTList<R<TBUIImage>> list;
};

// Distinct pixels, with whole rows (or columns) of the split colour at the given indices.
void MakeStriped(TBUIImage& image, int w, int h, std::vector<int> const& lines, bool rows)
{
    // Create must come first: it allocates the buffer that the pointer below refers to.
    ASSERT_EQ(image.Create(TBVector2(float(w), float(h))), 0u);
    TBUIColor* pixels = image.GetData().GetPixels();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            bool const line = std::find(lines.begin(), lines.end(), rows ? y : x) != lines.end();
            // The low bits hold the pixel's index in the source, so a piece's pixels tell which
            // row and column they were cut from.
            pixels[y * w + x] = TBUIColor(line ? kSplit : 0xFF000000u | u32(y * w + x));
        }
}

class TBUIImageTest : public ::testing::Test
{
protected:
    // Starts each test without an error record, so an id read later comes from that test.
    void SetUp() override { TBTestClearErrors(); }
};
} // namespace

TEST_F(TBUIImageTest, CreateTruncatesAndClearsAndCounts)
{
    TBUIImage image;
    EXPECT_EQ(image.GetChangeCount(), 0u);
    EXPECT_EQ(image.GetSize(), TBVector2(0.0f, 0.0f));
    // White pixels of the same size make the clearing visible. Filling through the data adds
    // nothing to the count, so the 2 expected below comes from Create alone.
    MakeFilled(image.GetData(), 4, 2, 0xFFFFFFFFu);
    ASSERT_EQ(image.Create(TBVector2(4.9f, 2.2f)), 0u);
    EXPECT_EQ(image.GetSize(), TBVector2(4.0f, 2.0f));
    EXPECT_EQ(Pixels(image.GetData()), std::vector<u32>(8, 0u));
    // One for the freeing, one for the creation.
    EXPECT_EQ(image.GetChangeCount(), 2u);
    // NaN and negative sizes give an empty image, not a conversion fault.
    ASSERT_EQ(image.Create(TBVector2(std::nanf(""), -3.0f)), 0u);
    EXPECT_EQ(image.GetData().GetPixels(), nullptr);
    // Two more than before, although the result is empty: Create counts its freeing and its
    // creation whatever the size.
    EXPECT_EQ(image.GetChangeCount(), 4u);
}

TEST_F(TBUIImageTest, FillSetsEveryPixelWithoutBlending)
{
    TBUIImage image;
    // Without pixels Fill fails with 1 and records an error, and as nothing changed the count
    // stays at 0.
    EXPECT_EQ(image.Fill(TBUIColor(0xFF112233u)), 1u);
    EXPECT_EQ(TBTestErrorId(), "Fill.NoImage");
    EXPECT_EQ(image.GetChangeCount(), 0u);

    ASSERT_EQ(image.Create(TBVector2(3.0f, 2.0f)), 0u);
    u32 const before = image.GetChangeCount();
    ASSERT_EQ(image.Fill(TBUIColor(0x80112233u)), 0u);
    EXPECT_EQ(Pixels(image.GetData()), std::vector<u32>(6, 0x80112233u));
    EXPECT_EQ(image.GetChangeCount(), before + 1);
    // Over pixels that are there already: replaced, not blended.
    ASSERT_EQ(image.Fill(TBUIColor(0x01FFFFFFu)), 0u);
    EXPECT_EQ(Pixels(image.GetData()), std::vector<u32>(6, 0x01FFFFFFu));
}

TEST_F(TBUIImageTest, SetDataCopiesAndCopyToGivesThePixelsBack)
{
    TBUIImageData data;
    MakeFilled(data, 5, 3, 0xFF00FF00u);
    // Index 7 is column 2 of row 1 in this image of width 5; one odd pixel shows that the contents
    // are copied and not just the size.
    data.GetPixels()[7] = TBUIColor(0x12345678u);
    TBUIImage image;
    ASSERT_EQ(image.SetData(data), 0u);
    EXPECT_EQ(image.GetChangeCount(), 2u);
    // Overwriting the source afterwards proves that the image holds its own copy and not the
    // caller's buffer.
    data.GetPixels()[7] = TBUIColor(0u);
    EXPECT_EQ(image.GetData().GetPixels()[7].GetValue(), 0x12345678u);

    TBUIImageData back;
    ASSERT_EQ(image.CopyTo(back), 0u);
    EXPECT_EQ(Pixels(back), Pixels(image.GetData()));
    TBUIImageData viaData;
    ASSERT_EQ(viaData.CopyFrom(image), 0u);
    EXPECT_EQ(Pixels(viaData), Pixels(image.GetData()));

    // Its own pixels set again stay.
    ASSERT_EQ(image.SetData(image.GetData()), 0u);
    EXPECT_EQ(image.GetData().GetPixels()[7].GetValue(), 0x12345678u);
    TBUIImage other;
    ASSERT_EQ(back.CopyTo(other), 0u);
    EXPECT_EQ(Pixels(other.GetData()), Pixels(image.GetData()));
}

TEST_F(TBUIImageTest, SplitVerticallyCutsAlongWholeRows)
{
    TBUIImage image;
    MakeStriped(image, 10, 7, {3, 4}, true);
    // Taken after the setup, so the later comparison covers the split alone.
    u32 const count = image.GetChangeCount();
    Pieces pieces;
    ASSERT_EQ(image.SplitVertically(TBUIColor(kSplit), pieces.list), 0u);
    ASSERT_EQ(pieces.list.GetCount(), 3);
    EXPECT_EQ(pieces.list[0]->GetSize(), TBVector2(10.0f, 3.0f));
    // Nothing lies between the adjacent separators 3 and 4, yet the gap still yields an entry, an
    // empty image of size 0 by 0. Callers can't assume that each piece has pixels.
    EXPECT_EQ(pieces.list[1]->GetSize(), TBVector2(0.0f, 0.0f));
    EXPECT_EQ(pieces.list[2]->GetSize(), TBVector2(10.0f, 2.0f));
    // Each piece holds the rows it came from.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(pieces.list[2]->GetData().GetPixels()[y * 10 + x].GetValue(),
                      0xFF000000u | u32((y + 5) * 10 + x));
    // Index 29 is the last pixel of row 2, so the first piece runs right up to the separator at
    // row 3.
    EXPECT_EQ(pieces.list[0]->GetData().GetPixels()[29].GetValue(), 0xFF000000u | 29u);
    // The image itself is unchanged.
    EXPECT_EQ(image.GetChangeCount(), count);
    EXPECT_EQ(image.GetSize(), TBVector2(10.0f, 7.0f));
}

TEST_F(TBUIImageTest, SplitHorizontallyCutsAlongWholeColumns)
{
    TBUIImage image;
    MakeStriped(image, 8, 3, {2}, false);
    Pieces pieces;
    ASSERT_EQ(image.SplitHorizontally(TBUIColor(kSplit), pieces.list), 0u);
    ASSERT_EQ(pieces.list.GetCount(), 2);
    EXPECT_EQ(pieces.list[0]->GetSize(), TBVector2(2.0f, 3.0f));
    // Column 2 is dropped, leaving columns 0 to 1 on the left and 3 to 7 on the right.
    EXPECT_EQ(pieces.list[1]->GetSize(), TBVector2(5.0f, 3.0f));
    EXPECT_EQ(pieces.list[1]->GetData().GetPixels()[0].GetValue(), 0xFF000000u | 3u);
    // Index 5 starts the second row of the 5-wide piece, which is column 3 of row 1 in the source:
    // 1 * 8 + 3 = 11. It would be wrong if the copy used one width for both images.
    EXPECT_EQ(pieces.list[1]->GetData().GetPixels()[5].GetValue(), 0xFF000000u | 11u);
}

TEST_F(TBUIImageTest, SplitEdgeCases)
{
    // A colour that fills no whole row: the whole image.
    TBUIImage image;
    MakeStriped(image, 4, 5, {}, true);
    // Index 8 is the first pixel of row 2; the other three in that row differ, so the row doesn't
    // separate.
    image.GetData().GetPixels()[8] = TBUIColor(kSplit);
    Pieces whole;
    ASSERT_EQ(image.SplitVertically(TBUIColor(kSplit), whole.list), 0u);
    ASSERT_EQ(whole.list.GetCount(), 1);
    EXPECT_EQ(Pixels(whole.list[0]->GetData()), Pixels(image.GetData()));

    // One pixel high: one piece of height 1, even when that row is all split colour.
    TBUIImage thin;
    MakeStriped(thin, 6, 1, {0}, true);
    Pieces one;
    ASSERT_EQ(thin.SplitVertically(TBUIColor(kSplit), one.list), 0u);
    ASSERT_EQ(one.list.GetCount(), 1);
    EXPECT_EQ(one.list[0]->GetSize(), TBVector2(6.0f, 1.0f));

    // Row 0 never separates; a separator as the last row leaves no piece after it.
    TBUIImage edges;
    MakeStriped(edges, 3, 4, {0, 3}, true);
    Pieces cut;
    ASSERT_EQ(edges.SplitVertically(TBUIColor(kSplit), cut.list), 0u);
    ASSERT_EQ(cut.list.GetCount(), 1);
    // Rows 0 to 2 form the piece, with row 0 kept although it is all split colour, and row 3 is
    // dropped.
    EXPECT_EQ(cut.list[0]->GetSize(), TBVector2(3.0f, 3.0f));
}

TEST_F(TBUIImageTest, LoadReadsThroughTheDataWithoutCounting)
{
    TBTestPngImage png;
    png.width = 3;
    png.height = 2;
    // PNG colour type 6 is RGBA, four samples a pixel, so 3 by 2 pixels take the 24 samples below.
    png.colorType = 6;
    png.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // Declared before the stream so that the bytes outlive it.
    std::string const data = TBTestPngEncode(png);
    TBStreamBufferConst stream(data.data(), unsigned(data.size()));
    TBUIImage image;
    ASSERT_EQ(image.Load(stream), 0u);
    EXPECT_EQ(image.GetChangeCount(), 0u);
    EXPECT_EQ(image.GetSize(), TBVector2(3.0f, 2.0f));
    // Samples arrive as red 1, green 2, blue 3, alpha 4 and are stored with alpha in the top byte.
    EXPECT_EQ(image.GetData().GetPixels()[0].GetValue(), 0x04010203u);

    EXPECT_EQ(image.LoadResource(u"NoSuchImage.png"), 1u);
    EXPECT_EQ(TBTestErrorId(), "Open.NotFound");
}

// An observer of a deleted image reads null.
TEST_F(TBUIImageTest, ObserversSeeTheImageGo)
{
    // On the heap so that it can be deleted while the reference is still in scope.
    TBUIImage* image = new TBUIImage();
    R<TBUIImage> ref(image);
    EXPECT_EQ(ref.Get(), image);
    delete image;
    EXPECT_EQ(ref.Get(), nullptr);
}
