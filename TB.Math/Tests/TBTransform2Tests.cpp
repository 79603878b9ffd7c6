/*
 * Tests the transform's makers, product, mapping, inverse and bounding rectangle. Make builds a
 * matrix from literal cells, Product recomputes a product with plain loops, and ExpectNear
 * compares two matrices cell by cell, so the product operator is not checked against itself.
 * Tolerance 0 is used where the float results are exact, and a small one where sines, cosines or
 * rounding come in.
 */
#include "TBTransform2.h"

#include "TBError.h"

#include "TBTestFloats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using TBTestFloats::kPi;

// Takes at most nine values in row-major order; a shorter list leaves the remaining cells as in
// the identity.
TBTransform2 Make(std::initializer_list<float> m)
{
    TBTransform2 t;
    float* f[9] = {&t.m0, &t.m1, &t.m2, &t.m3, &t.m4, &t.m5, &t.m6, &t.m7, &t.m8};
    int i = 0;
    for (float v : m)
        *f[i++] = v;
    return t;
}

// Independent reference: the row-major 3 x 3 product a x b.
TBTransform2 Product(TBTransform2 const& a, TBTransform2 const& b)
{
    float const A[9] = {a.m0, a.m1, a.m2, a.m3, a.m4, a.m5, a.m6, a.m7, a.m8};
    float const B[9] = {b.m0, b.m1, b.m2, b.m3, b.m4, b.m5, b.m6, b.m7, b.m8};
    float C[9];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
        {
            float s = 0.0f;
            // Cell (r, c) is row r of a times column c of b: for r = 2 and c = 0 it sums a.m6 *
            // b.m0, a.m7 * b.m3 and a.m8 * b.m6, which is m6.
            for (int k = 0; k < 3; k++)
                s += A[r * 3 + k] * B[k * 3 + c];
            C[r * 3 + c] = s;
        }
    return Make({C[0], C[1], C[2], C[3], C[4], C[5], C[6], C[7], C[8]});
}

// With eps 0 the cells must be equal, though 0 and -0 still match; a failure names the cell.
void ExpectNear(TBTransform2 const& a, TBTransform2 const& b, float eps)
{
    float const A[9] = {a.m0, a.m1, a.m2, a.m3, a.m4, a.m5, a.m6, a.m7, a.m8};
    float const B[9] = {b.m0, b.m1, b.m2, b.m3, b.m4, b.m5, b.m6, b.m7, b.m8};
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(A[i], B[i], eps) << "m" << i;
}
} // namespace

TEST(TBTransform2Test, DefaultIsTheIdentity)
{
    TBTransform2 t;
    ExpectNear(t, Make({1, 0, 0, 0, 1, 0, 0, 0, 1}), 0.0f);
    EXPECT_EQ(t * TBPoint2(3.5f, -2.0f), TBPoint2(3.5f, -2.0f));
}

TEST(TBTransform2Test, MakersFillTheDocumentedCells)
{
    // The nines make a cell that a maker forgets to write show up. Reusing t then checks that each
    // maker clears what the one before it wrote.
    TBTransform2 t = Make({9, 9, 9, 9, 9, 9, 9, 9, 9});
    TBTransform2::MakeTranslation(TBVector2(3, -4), t);
    ExpectNear(t, Make({1, 0, 0, 0, 1, 0, 3, -4, 1}), 0.0f);
    TBTransform2::MakeScale(TBVector2(2, 5), t);
    ExpectNear(t, Make({2, 0, 0, 0, 5, 0, 0, 0, 1}), 0.0f);
    TBTransform2::MakeRotation(TBVector2(0.6f, 0.8f), t);
    ExpectNear(t, Make({0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1}), 0.0f);
}

TEST(TBTransform2Test, PointsAndVectors)
{
    // The linear and translation cells all differ, so mixing up two of them changes a result: (1,
    // 0) maps to (13, 16) as a point but to (2, 3) as a vector.
    TBTransform2 t = Make({2, 3, 0, 5, 7, 0, 11, 13, 1});
    struct Case
    {
        float x, y;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {-2.5f, 4}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(t * TBPoint2(c.x, c.y), TBPoint2(c.x * 2 + c.y * 5 + 11, c.x * 3 + c.y * 7 + 13));
        EXPECT_EQ(t * TBVector2(c.x, c.y), TBVector2(c.x * 2 + c.y * 5, c.x * 3 + c.y * 7));
    }
}

TEST(TBTransform2Test, ProductAppliesTheLeftTransformFirst)
{
    TBTransform2 translate, scale, rotate;
    TBTransform2::MakeTranslation(TBVector2(10, 20), translate);
    TBTransform2::MakeScale(TBVector2(2, 3), scale);
    TBTransform2::MakeRotation(TBVector2::FromAngle(kPi / 2), rotate);

    // The product changes its left operand, so it is built in a copy and translate stays usable
    // below.
    TBTransform2 ts = translate;
    ts *= scale;
    // Translate first, then scale: (1, 1) -> (11, 21) -> (22, 63).
    EXPECT_EQ(ts * TBPoint2(1, 1), TBPoint2(22, 63));
    TBTransform2 st = scale;
    st *= translate;
    // Scale first, then translate: (1, 1) -> (2, 3) -> (12, 23).
    EXPECT_EQ(st * TBPoint2(1, 1), TBPoint2(12, 23));

    // A quarter turn maps the x axis onto y (y pointing down on screen).
    TBPoint2 p = rotate * TBPoint2(1, 0);
    // The cosine of a float close to pi / 2 is not exactly 0, hence the tolerance.
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    // The nested loops take all sixteen ordered pairs, each transform with itself included; the
    // last entry mixes scale, shear and translation.
    const TBTransform2 chain[] = {translate, scale, rotate, Make({1.5f, -0.5f, 0, 0.25f, 2, 0, -3, 7, 1})};
    for (TBTransform2 const& a : chain)
        for (TBTransform2 const& b : chain)
        {
            TBTransform2 c = a;
            c *= b;
            ExpectNear(c, Product(a, b), 1e-5f);
            // Mapping through the product equals mapping through a, then b.
            TBPoint2 q = b * (a * TBPoint2(0.75f, -1.25f));
            TBPoint2 r = c * TBPoint2(0.75f, -1.25f);
            EXPECT_NEAR(q.x, r.x, 1e-4f);
            EXPECT_NEAR(q.y, r.y, 1e-4f);
        }
}

TEST(TBTransform2Test, InverseOfScaleAndGeneralTransforms)
{
    // GetInverse2 does not write m2, m5 and m8, so their expected values come from out's
    // constructor.
    TBTransform2 scale, out;
    TBTransform2::MakeScale(TBVector2(2, 4), scale);
    ASSERT_EQ(scale.GetInverse2(out), 0u);
    ExpectNear(out, Make({0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 1}), 0.0f);

    // A pure translation, a quarter turn with a translation, and a general matrix with determinant
    // 1.5 * 2 + 0.5 * 0.25 = 3.125.
    const TBTransform2 cases[] = {
        Make({1, 0, 0, 0, 1, 0, 5, -6, 1}),
        Make({0, 1, 0, -1, 0, 0, 3, 4, 1}),
        Make({1.5f, -0.5f, 0, 0.25f, 2, 0, -3, 7, 1}),
    };
    for (TBTransform2 const& t : cases)
    {
        TBTransform2 inv;
        ASSERT_EQ(t.GetInverse2(inv), 0u);
        TBTransform2 both = t;
        both *= inv;
        ExpectNear(both, TBTransform2(), 1e-5f);
        // The same round trip through point mapping: t first, then its inverse, must bring the
        // point back.
        TBPoint2 p = inv * (t * TBPoint2(2.5f, -8));
        EXPECT_NEAR(p.x, 2.5f, 1e-4f);
        EXPECT_NEAR(p.y, -8.0f, 1e-4f);
    }
}

TEST(TBTransform2Test, SingularInverseFailsAndLeavesOutUntouched)
{
    // Each determinant is exactly 0 in floats, the last one as 1 * 4 - 2 * 2.
    const TBTransform2 cases[] = {
        Make({2, 0, 0, 0, 0, 0, 0, 0, 1}), // scale with a 0 factor
        Make({0, 0, 0, 0, 0, 0, 4, 5, 1}), // all linear cells 0
        Make({1, 2, 0, 2, 4, 0, 0, 0, 1}), // parallel rows
    };
    for (TBTransform2 const& t : cases)
    {
        // No cell holds a value that the identity has in the same place, so a reset of out would
        // show as well as a partial write.
        TBTransform2 out = Make({9, 8, 7, 6, 5, 4, 3, 2, 1});
        TBTransform2 const before = out;
        EXPECT_EQ(t.GetInverse2(out), 1u);
        ExpectNear(out, before, 0.0f);
        TBError const& e = TBError::GetCurrent();
        // The count must be 1 in each round of the loop, so entries from earlier rounds may not
        // pile up.
        ASSERT_EQ(e.GetErrors().GetCount(), 1);
        EXPECT_STREQ(e.GetErrors()[0].id, "GetInverse2.Null");
        EXPECT_EQ(e.GetErrors()[0].args.GetCount(), 0);
        EXPECT_NE(strstr(e.GetErrors()[0].source, "TBTransform2"), nullptr);
    }
    // A tiny but non-zero determinant is inverted: there is no tolerance.
    TBTransform2 tiny, out;
    // The determinant is about 1e-20, small but well within float range, and so is its reciprocal.
    TBTransform2::MakeScale(TBVector2(1e-10f, 1e-10f), tiny);
    EXPECT_EQ(tiny.GetInverse2(out), 0u);
}

TEST(TBTransform2Test, BoundingRectOfMappedCorners)
{
    TBTransform2 t;
    TBTransform2::MakeTranslation(TBVector2(5, 5), t);
    EXPECT_EQ(t.GetBoundingRect(TBRect(0, 0, 10, 20)), TBRect(5, 5, 15, 25));

    TBTransform2 r;
    TBTransform2::MakeRotation(TBVector2(0, 1), r); // quarter turn, exact
    // The turn maps (x, y) to (-y, x), so (10, 20) lands on (-20, 10) and the width and height
    // trade places.
    EXPECT_EQ(r.GetBoundingRect(TBRect(0, 0, 10, 20)), TBRect(-20, 0, 0, 10));

    TBTransform2 flip;
    TBTransform2::MakeScale(TBVector2(-1, -2), flip);
    // Negative factors swap the sides: left 1 becomes right -1, and right 3 becomes left -3.
    EXPECT_EQ(flip.GetBoundingRect(TBRect(1, 1, 3, 4)), TBRect(-3, -8, -1, -2));

    TBTransform2 eighth;
    TBTransform2::MakeRotation(TBVector2::FromAngle(kPi / 4), eighth);
    TBRect b = eighth.GetBoundingRect(TBRect(-1, -1, 1, 1));
    // The corners lie sqrt(2) from the origin, and an eighth turn puts them on the axes.
    EXPECT_NEAR(b.left, -std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(b.right, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(b.top, -std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(b.bottom, std::sqrt(2.0f), 1e-5f);

    // An empty source rectangle still maps its four corners.
    EXPECT_EQ(TBTransform2().GetBoundingRect(TBRect(4, 4, 2, 2)), TBRect(2, 2, 4, 4));
}
