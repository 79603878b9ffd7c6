// The turning, scaling and shifting containers through the root: the angles of the layout, the
// content size of a turned bounding box, the transforms' numbers, and paint and pick through
// the same transform (a click on a turned or scaled child finds it where it is drawn).
#include "TBUIPContainerRotate.h"
#include "TBUIPContainerScalable.h"
#include "TBUIPContainerTranslate.h"
#include "TBUIPScrollTestSupport.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Kind = TBPlat::EventKind;

class TBUIPContainerTransformTest : public TBUIPScrollFixture
{
protected:
    // A container under the root at the rectangle, its content of the given size holding a red
    // block over the content's left half and a blue one over its right half.
    template <class C> C* Make(TBRect const& rect, TBVector2 const& contentSize)
    {
        C* container = Add(new C(TBTestString(UniqueName()), R<TBWUIContainer>(root)), rect);
        TBUIPTestContent* layout = new TBUIPTestContent;
        layout->content = contentSize;
        container->SetLayout(R<TBWUILayout>(layout));
        float const half = contentSize.x / 2.0f;
        left = Child(container, layout, u"left", TBRect(0, 0, half, contentSize.y), kRed);
        right = Child(container, layout, u"right", TBRect(half, 0, contentSize.x, contentSize.y), kBlue);
        return container;
    }

    TBUIPTestBlock* Child(TBWUIContainer* container, TBUIPTestContent* layout, char16_t const* name,
                          TBRect const& rect, u32 color)
    {
        TBUIPTestBlock* block = new TBUIPTestBlock(name, R<TBWUIContainer>(container));
        block->color = TBUIColor(color);
        layout->places.Set(name, rect);
        block->SetRect(rect);
        return block;
    }

    static TBXmlDom Element(std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
    {
        TBXmlDom element;
        element.name = u"Container";
        for (auto const& a : attributes)
            element.attributes.Set(a.first, a.second);
        return element;
    }

    TBUIPTestBlock* left = nullptr;
    TBUIPTestBlock* right = nullptr;
};

TEST_F(TBUIPContainerTransformTest, RotateAnglesFromTheLayout)
{
    TBUIPContainerRotate* rotate = Make<TBUIPContainerRotate>(TBRect(0, 0, 100, 100), TBVector2(100, 100));
    struct Case
    {
        char16_t const* rotate;
        char16_t const* angle;
        float degrees;
    } const cases[] = {
        {u"custom", u"450", 90.0f},          {u"custom", u"-200", 160.0f},  {u"custom", u"180", 180.0f},
        {u"custom", u"181", -179.0f},        {u"custom", u"-540", -180.0f}, {u"custom", u"30", 30.0f},
        {u"upside", u"90", 30.0f},           {u"custom", nullptr, 0.0f},    {u"clockwise", nullptr, 90.0f},
        {u"anticlockwise", nullptr, -90.0f},
    };
    for (Case const& c : cases)
    {
        TBXmlDom element = Element({{u"Rotate", c.rotate}});
        if (c.angle)
            element.attributes.Set(u"Angle", c.angle);
        ASSERT_EQ(0u, rotate->Init(element));
        EXPECT_NEAR(c.degrees, rotate->GetAngle() * 180.0f / 3.1415927f, 1e-4f) << TBTestUTF8(c.rotate);
    }
    EXPECT_EQ(1.5707964f,
              [&]
              {
                  (void)rotate->Init(Element({{u"Rotate", u"clockwise"}}));
                  return rotate->GetAngle();
              }());
    // "RotateBB" is only ever switched on; the widget's own attributes are not read.
    struct Flag
    {
        char16_t const* value;
        bool on;
    } const flags[] = {{u"false", false}, {u"1", true}, {u"false", true}};
    for (Flag const& f : flags)
    {
        ASSERT_EQ(0u, rotate->Init(Element({{u"RotateBB", f.value}, {u"style", u"no style at all"}})));
        EXPECT_EQ(f.on, rotate->IsRotatingBoundingBox()) << TBTestUTF8(f.value);
    }
}

TEST_F(TBUIPContainerTransformTest, RotateBoundingBoxSizesAndTheTransformsNumbers)
{
    TBUIPContainerRotate* rotate = Make<TBUIPContainerRotate>(TBRect(0, 0, 200, 100), TBVector2(60, 20));
    ASSERT_EQ(0u, rotate->Init(Element({{u"Rotate", u"clockwise"}, {u"RotateBB", u"true"}})));
    TBVector2 const content = rotate->GetContainerSize();
    EXPECT_NEAR(100.0f, content.x, 1e-3f);
    EXPECT_NEAR(50.0f, content.y, 1e-3f);
    // The minimum is the turned box of the content's minimum.
    TBVector2 const min = rotate->GetMinSize();
    EXPECT_NEAR(20.0f, min.x, 1e-3f);
    EXPECT_NEAR(60.0f, min.y, 1e-3f);
    // The content's centre lands on the container's, on whole pixels.
    TBTransform2 const t = rotate->GetTransform(content);
    TBPoint2 const centre = t * TBPoint2(content.x / 2, content.y / 2);
    EXPECT_NEAR(100.0f, centre.x, 1.0f);
    EXPECT_NEAR(50.0f, centre.y, 1.0f);
    EXPECT_EQ(std::floor(t.m6), t.m6);
    EXPECT_EQ(std::floor(t.m7), t.m7);

    // Half-turned: the bounding box of the own aspect is the whole container again.
    ASSERT_EQ(0u, rotate->Init(Element({{u"Rotate", u"custom"}, {u"Angle", u"180"}})));
    EXPECT_NEAR(200.0f, rotate->GetContainerSize().x, 1e-2f);

    // Sides of zero give the own size, never a division by zero.
    for (TBRect const& r : {TBRect(0, 0, 200, 0), TBRect(0, 0, 0, 100), TBRect(0, 0, 0, 0)})
    {
        rotate->SetRect(r);
        TBVector2 const size = rotate->GetContainerSize();
        EXPECT_EQ(TBVector2(r.GetWidth(), r.GetHeight()), size);
        TBVector2 const turned = rotate->GetMinSize();
        EXPECT_TRUE(std::isfinite(turned.x) && std::isfinite(turned.y));
    }
}

TEST_F(TBUIPContainerTransformTest, ATurnedChildIsDrawnAndClickedWhereItShows)
{
    // Clockwise, the content's left half (red) comes to the top, its right half (blue) below.
    TBUIPContainerRotate* rotate = Make<TBUIPContainerRotate>(TBRect(50, 0, 150, 100), TBVector2(100, 100));
    ASSERT_EQ(0u, rotate->Init(Element({{u"Rotate", u"clockwise"}})));
    Render();
    EXPECT_EQ(kRed, Pixel(100, 20));
    EXPECT_EQ(kBlue, Pixel(100, 80));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(40, 50));
    // Root (60, 10) is container (10, 10), content (10, 90): the left block's lower corner.
    Later(2000);
    Click(60, 10);
    EXPECT_EQ((std::vector<std::string>{"left:Pressed(10,90)"}), Calls("left:Pressed"));
    EXPECT_TRUE(Calls("right:").empty());
    TBPoint2 local;
    // Root (140, 90) is container (90, 90), content (90, 10): the right block at (40, 10).
    EXPECT_EQ(right, root->Pick(TBPoint2(140, 90), local).Get());
    EXPECT_NEAR(40.0f, local.x, 1e-3f);
    EXPECT_NEAR(10.0f, local.y, 1e-3f);

    // A child rectangle maps by its corners, unsorted: the turn swaps left and right.
    TBRect r(0, 0, 50, 100);
    rotate->ToParent(r);
    EXPECT_NEAR(150.0f, r.left, 1e-3f);
    EXPECT_NEAR(25.0f, r.top, 1e-3f);
    EXPECT_NEAR(50.0f, r.right, 1e-3f);
    EXPECT_NEAR(75.0f, r.bottom, 1e-3f);
}

TEST_F(TBUIPContainerTransformTest, ScalableFitsTheDesignSizeByItsAlignment)
{
    // Not under the root: the numbers of the transform for a 400 x 400 container.
    TBObjectDeleteHandler<TBUIPContainerScalable> alone(
        new TBUIPContainerScalable(u"s", R<TBWUIContainer>()));
    TBUIPTestContent* layout = new TBUIPTestContent;
    layout->content = TBVector2(100, 50);
    alone->SetLayout(R<TBWUILayout>(layout));
    alone->SetRect(TBRect(0, 0, 400, 400));
    alone->LayoutChildren();
    EXPECT_EQ(TBVector2(100, 50), alone->GetDesignSize());
    EXPECT_EQ(TBVector2(100, 50), alone->GetContainerSize());
    EXPECT_EQ(TBVector2(0, 0), alone->GetMinSize());
    EXPECT_EQ(TBVector2(100, 50), alone->GetMinSize(10.0f));
    struct Case
    {
        char16_t const* align;
        char16_t const* fix;
        float scale;
        float x;
        float y;
    } const cases[] = {
        {nullptr, nullptr, 4.0f, 0.0f, 100.0f}, {u"B", nullptr, 4.0f, 0.0f, 200.0f},
        {u"T", u"true", 1.0f, 150.0f, 0.0f},    {u"LB", u"true", 1.0f, 0.0f, 350.0f},
        {u"", u"true", 1.0f, 0.0f, 0.0f},       {nullptr, u"false", 4.0f, 0.0f, 100.0f},
    };
    for (Case const& c : cases)
    {
        std::vector<std::pair<char16_t const*, char16_t const*>> attributes;
        attributes.emplace_back(u"Align", c.align ? c.align : u"");
        if (c.fix)
            attributes.emplace_back(u"Fixscale", c.fix);
        TBXmlDom element = Element(attributes);
        if (!c.align)
            element.attributes.Remove(u"Align");
        alone->SetAlign(TBAlignCenter);
        ASSERT_EQ(0u, alone->Init(element));
        TBTransform2 const t = alone->GetTransform();
        EXPECT_EQ(c.scale, t.m0) << TBTestUTF8(c.align ? c.align : u"-");
        EXPECT_EQ(c.scale, t.m4);
        EXPECT_EQ(c.x, t.m6) << TBTestUTF8(c.align ? c.align : u"-");
        EXPECT_EQ(c.y, t.m7) << TBTestUTF8(c.align ? c.align : u"-");
    }
    // The widget's own attributes apply after the container's.
    EXPECT_EQ(0u, alone->Init(Element({{u"class", u"fancy"}})));
    EXPECT_EQ(TBString(u"fancy"), alone->GetStyleClass());

    // An empty design draws untransformed.
    layout->content = TBVector2(0, 30);
    alone->SetLayoutDirty(false);
    alone->LayoutChildren();
    TBTransform2 const identity = alone->GetTransform();
    EXPECT_EQ(1.0f, identity.m0);
    EXPECT_EQ(0.0f, identity.m6);
    EXPECT_EQ(0.0f, identity.m7);
}

TEST_F(TBUIPContainerTransformTest, ScalableDrawsClippedAndPicksThroughItsScale)
{
    // Design 50 x 20 in 200 x 100: x4 to 200 x 80, centred: from y 10 to 90.
    TBUIPContainerScalable* scalable =
        Make<TBUIPContainerScalable>(TBRect(0, 0, 200, 100), TBVector2(50, 20));
    Render();
    EXPECT_EQ(0xFFFFFFFFu, Pixel(50, 5));
    EXPECT_EQ(kRed, Pixel(50, 12));
    EXPECT_EQ(kRed, Pixel(98, 88));
    EXPECT_EQ(kBlue, Pixel(102, 50));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(150, 95));
    TBPoint2 local;
    EXPECT_EQ(right, root->Pick(TBPoint2(180, 50), local).Get());
    EXPECT_EQ(TBPoint2(20, 10), local);
    EXPECT_TRUE(!root->Pick(TBPoint2(50, 5), local));
    // Kept 1:1 when it would grow.
    scalable->SetFixScale(true);
    Render();
    EXPECT_EQ(0xFFFFFFFFu, Pixel(50, 45));
    EXPECT_EQ(kRed, Pixel(76, 41));
    EXPECT_EQ(kBlue, Pixel(124, 59));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(126, 50));
}

TEST_F(TBUIPContainerTransformTest, TranslateDrawsItsContentOneOwnHeightBelow)
{
    TBUIPContainerTranslate* translate =
        Make<TBUIPContainerTranslate>(TBRect(0, 10, 100, 40), TBVector2(100, 30));
    EXPECT_EQ(TBVector2(0, 0), translate->GetMinSize());
    EXPECT_EQ(TBVector2(0, 0), translate->GetMinSize(50.0f));
    Render();
    EXPECT_EQ(TBVector2(100, 30), translate->GetContainerSize());
    EXPECT_EQ(0xFFFFFFFFu, Pixel(20, 20));
    EXPECT_EQ(kRed, Pixel(20, 45));
    EXPECT_EQ(kBlue, Pixel(80, 65));
    TBPoint2 local;
    EXPECT_EQ(left, root->Pick(TBPoint2(20, 45), local).Get());
    EXPECT_EQ(TBPoint2(20, 5), local);
    TBRect r(0, 0, 10, 10);
    translate->ToParent(r);
    EXPECT_EQ(TBRect(0, 40, 10, 50), r);
}
} // namespace
