// The vector graphics widget: the drawing language scaled into the widget, read back from the
// presented pixels, the points it hands to the painter, bad scales and colours, and clicks that
// pass through it.
#include "TBStreamBufferConst.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBUIPVectorGraphics.h"
#include "TBUIPainterGDI_TB.h"
#include "TBXmlParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
TBXmlDom Drawing(std::string const& xml)
{
    TBXmlDom root;
    TBStreamBufferConst stream(xml.data(), unsigned(xml.size()));
    EXPECT_EQ(TBXmlParser::Parse(stream, root), 0u) << xml;
    return root;
}

// Records every polyline and polygon, then draws it.
class RecordingPainter : public TBUIPainterGDI_TB
{
    TB_CLASS(RecordingPainter, TBUIPainterGDI_TB)
public:
    using TBUIPainterGDI_TB::TBUIPainterGDI_TB;

    u32 DrawPolyline(TBPoint2 const* points, int count, float width) override
    {
        polylines.push_back(std::vector<TBPoint2>(points, points + count));
        widths.push_back(width);
        return TBUIPainterGDI_TB::DrawPolyline(points, count, width);
    }
    u32 FillPolygon(TBPoint2 const* points, int count) override
    {
        polygons.push_back(std::vector<TBPoint2>(points, points + count));
        return TBUIPainterGDI_TB::FillPolygon(points, count);
    }

    std::vector<std::vector<TBPoint2>> polylines;
    std::vector<float> widths;
    std::vector<std::vector<TBPoint2>> polygons;
};

class TBUIPVectorGraphicsTest : public TBUIPSceneTest
{
protected:
    // A widget filling a scene of the size, initialised from the drawing.
    TBUIPVectorGraphics* Make(TBUIPScene& scene, std::string const& xml)
    {
        TBUIPVectorGraphics* graphics = new TBUIPVectorGraphics(u"v", R<TBWUIContainer>(scene.Root()));
        EXPECT_EQ(graphics->Init(Drawing(xml)), 0u);
        return graphics;
    }
};
} // namespace

TEST_F(TBUIPVectorGraphicsTest, ScaleMapsTheDrawingSpaceOntoTheRectangle)
{
    TBUIPScene scene(200, 200);
    TBUIPVectorGraphics* graphics = Make(scene, R"(<TBUIPVectorGraphics ScaleX="100" ScaleY="50">
        <Color>ffe01010</Color><Disc X="50" Y="25" R="2"/></TBUIPVectorGraphics>)");
    EXPECT_EQ(graphics->GetScaleX(), 100.0f);
    EXPECT_EQ(graphics->GetScaleY(), 50.0f);
    scene.Render();
    ASSERT_EQ(graphics->GetRect().GetWidth(), 200.0f);
    // (50, 25) at (100, 100); the radius 2 becomes 4 across and 8 down.
    EXPECT_EQ(scene.Pixel(100, 100), kRed);
    EXPECT_EQ(scene.Pixel(102, 100), kRed);
    EXPECT_EQ(scene.Pixel(100, 106), kRed);
    EXPECT_EQ(scene.Pixel(105, 100), kWhite);
    EXPECT_EQ(scene.Pixel(100, 110), kWhite);
    // An ellipse of those radii: about 100 pixels, the inner ones fully red.
    std::vector<u32> const pixels = scene.Pixels();
    int const ink = int(pixels.size()) - TBUIPCountNear(pixels, kWhite);
    EXPECT_GT(ink, 90);
    EXPECT_LT(ink, 125);
    EXPECT_GT(TBUIPCountNear(pixels, kRed), 60);
    // Elsewhere nothing.
    EXPECT_EQ(scene.Pixel(20, 20), kWhite);
    EXPECT_EQ(scene.Pixel(180, 180), kWhite);
}

TEST_F(TBUIPVectorGraphicsTest, ShapesInDocumentOrder)
{
    // A colour of 0: ink of any colour (an outline's edge is blended with the white).
    struct Probe
    {
        int x, y;
        u32 colour;
    };
    struct Case
    {
        char const* drawing; // children of a 100 x 100 drawing on a 100 x 100 widget
        std::vector<Probe> probes;
    };
    Case const cases[] = {
        // A polygon fills, even with a point list that is not closed.
        {R"(<Color>ff2030d0</Color><Polygon><Point X="10" Y="10"/><Point X="90" Y="10"/>
            <Point X="10" Y="90"/></Polygon>)",
         {{20, 20, kBlue}, {60, 20, kBlue}, {80, 80, kWhite}}},
        // A disc is filled, a circle of width 0 still draws its outline and leaves the inside.
        {R"(<Color>ff10c020</Color><Disc X="30" Y="30" R="10"/>
            <Color>ffe01010</Color><Circle X="70" Y="70" R="10" W="0"/>)",
         {{30, 30, kGreen}, {70, 70, kWhite}, {80, 70, 0}, {70, 80, 0}, {60, 70, 0}, {75, 75, kWhite}}},
        // A polyline of width 1 along a row; a later colour applies to what follows only.
        {R"(<Color>ffe0d030</Color><Polyline W="1"><Point X="10" Y="50"/><Point X="90" Y="50"/></Polyline>
            <Color>ff2030d0</Color><Disc X="50" Y="80" R="5"/>)",
         {{50, 50, kYellow}, {50, 45, kWhite}, {50, 80, kBlue}}},
        // Unknown elements and points outside shapes are skipped; a colour that is not one
        // keeps the one before.
        {R"(<Color>ff2030d0</Color><Rect X="0" Y="0"/><Color>nothex</Color>
            <Polygon><Point X="0" Y="0"/><Point X="40" Y="0"/><Point X="40" Y="40"/><Point X="0" Y="40"/></Polygon>
            <Polygon/><Polyline W="3"/>)",
         {{20, 20, kBlue}, {60, 60, kWhite}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.drawing);
        TBUIPScene scene(100, 100);
        Make(scene, std::string("<TBUIPVectorGraphics ScaleX=\"100\" ScaleY=\"100\">") + c.drawing +
                        "</TBUIPVectorGraphics>");
        scene.Render();
        for (Probe const& p : c.probes)
            if (p.colour == 0)
                EXPECT_NE(scene.Pixel(p.x, p.y), kWhite) << p.x << "," << p.y;
            else
                EXPECT_EQ(scene.Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST_F(TBUIPVectorGraphicsTest, PointsHandedToThePainter)
{
    TBUIPScene scene(200, 100);
    TBUIPVectorGraphics* graphics = Make(scene, R"(<TBUIPVectorGraphics ScaleX="10" ScaleY="10">
        <Circle X="5" Y="5" R="2" W="0"/><Disc X="1" Y="2" R="1"/>
        <Polyline W="2.5"><Point X="1" Y="1"/><Point X="2" Y="3"/></Polyline></TBUIPVectorGraphics>)");
    graphics->SetRect(TBRect(0.0f, 0.0f, 200.0f, 100.0f));
    TBObjectDeleteHandler<TBUIImage> image(new TBUIImage);
    ASSERT_EQ(image->Create(TBVector2(200.0f, 100.0f)), 0u);
    ASSERT_EQ(image->Fill(TBUIColor(kWhite)), 0u);
    RecordingPainter painter{R<TBUIImage>(image.Get())};
    // Without a "Color" element the painter's colour is used.
    painter.SetColor(TBUIColor(kBlue));
    graphics->Paint(painter);

    ASSERT_EQ(painter.polylines.size(), 2u);
    // The circle: 65 points, the last exactly the first, width 0 as given.
    std::vector<TBPoint2> const& circle = painter.polylines[0];
    ASSERT_EQ(circle.size(), 65u);
    EXPECT_EQ(circle.front(), circle.back());
    EXPECT_EQ(painter.widths[0], 0.0f);
    // Centre (100, 50), radii 40 across and 20 down; a quarter turn is 16 steps, clockwise on
    // screen.
    EXPECT_FLOAT_EQ(circle[0].x, 140.0f);
    EXPECT_FLOAT_EQ(circle[0].y, 50.0f);
    EXPECT_NEAR(circle[16].x, 100.0f, 1e-4);
    EXPECT_NEAR(circle[16].y, 70.0f, 1e-4);
    for (TBPoint2 const& p : circle)
    {
        float const dx = (p.x - 100.0f) / 40.0f;
        float const dy = (p.y - 50.0f) / 20.0f;
        EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 1e-5);
    }
    // The disc: 64 points.
    ASSERT_EQ(painter.polygons.size(), 1u);
    EXPECT_EQ(painter.polygons[0].size(), 64u);
    EXPECT_FLOAT_EQ(painter.polygons[0][0].x, 40.0f);
    EXPECT_FLOAT_EQ(painter.polygons[0][0].y, 20.0f);
    // The polyline, scaled, with its width.
    std::vector<TBPoint2> const expected = {TBPoint2(20.0f, 10.0f), TBPoint2(40.0f, 30.0f)};
    EXPECT_EQ(painter.polylines[1], expected);
    EXPECT_EQ(painter.widths[1], 2.5f);
    EXPECT_EQ(image->GetData().GetPixels()[20 * 200 + 20].GetValue(), kBlue);
}

TEST_F(TBUIPVectorGraphicsTest, ScalesThatAreNoSizeDrawNothing)
{
    char const* const scales[][2] = {
        {"0", "10"}, {"10", "-1"}, {"nan", "10"}, {"10", "inf"}, {"1e-45", "10"}};
    for (auto const& s : scales)
    {
        SCOPED_TRACE(std::string(s[0]) + " x " + s[1]);
        TBUIPScene scene(60, 60);
        Make(scene,
             std::string("<TBUIPVectorGraphics ScaleX=\"") + s[0] + "\" ScaleY=\"" + s[1] +
                 "\"><Color>ffe01010</Color><Polygon><Point X=\"0\" Y=\"0\"/><Point X=\"10\" Y=\"0\"/>"
                 "<Point X=\"0\" Y=\"10\"/></Polygon><Disc X=\"1\" Y=\"1\" R=\"5\"/></TBUIPVectorGraphics>");
        scene.Render();
        EXPECT_EQ(TBUIPCountNear(scene.Pixels(), kWhite), 60 * 60);
    }
    // Without the attributes the space is 1 x 1.
    TBUIPScene scene(60, 60);
    TBUIPVectorGraphics* graphics = Make(scene, R"(<TBUIPVectorGraphics><Color>ffe01010</Color>
        <Disc X="0.5" Y="0.5" R="0.25"/></TBUIPVectorGraphics>)");
    EXPECT_EQ(graphics->GetScaleX(), 1.0f);
    scene.Render();
    EXPECT_EQ(scene.Pixel(30, 30), kRed);
    EXPECT_EQ(scene.Pixel(5, 5), kWhite);
    // A zero-sized widget paints without failing.
    graphics->SetRect(TBRect(0.0f, 0.0f, 0.0f, 0.0f));
    TBObjectDeleteHandler<TBUIImage> image(new TBUIImage);
    ASSERT_EQ(image->Create(TBVector2(4.0f, 4.0f)), 0u);
    TBUIPainterGDI_TB painter{R<TBUIImage>(image.Get())};
    graphics->Paint(painter);
    EXPECT_EQ(painter.GetStackDepth(), 0);
}

TEST_F(TBUIPVectorGraphicsTest, SetXmlReplacesTheDrawingAndMinimumSizeIsZero)
{
    TBUIPScene scene(50, 50);
    TBUIPVectorGraphics* graphics = Make(scene, R"(<TBUIPVectorGraphics ScaleX="50" ScaleY="50">
        <Color>ffe01010</Color><Disc X="10" Y="10" R="5"/></TBUIPVectorGraphics>)");
    EXPECT_EQ(graphics->GetMinSize(), TBVector2(0.0f, 0.0f));
    EXPECT_EQ(graphics->GetMinSize(100.0f), TBVector2(0.0f, 0.0f));
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), kRed);
    graphics->SetXml(Drawing(R"(<Drawing><Color>ff2030d0</Color><Disc X="40" Y="40" R="5"/></Drawing>)"));
    // The redraw was requested: the next frame shows the new drawing only.
    EXPECT_TRUE(TBEventSource::HasPosted());
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), kWhite);
    EXPECT_EQ(scene.Pixel(40, 40), kBlue);
    EXPECT_EQ(graphics->GetXml().name, TBString(u"Drawing"));
}

// Made by name from a layout, the widget lies over a block and never takes the mouse.
class TBUIPVectorGraphicsRootTest : public TBUIPRootFixture
{
};

TEST_F(TBUIPVectorGraphicsRootTest, ClicksPassThroughToTheWidgetBelow)
{
    TBUIPTestBlock* block = Block(u"below", TBRect(0, 0, 200, 100), kGreen);
    TBUIPWidget* graphics =
        TBUIPWidget::Cast(TBWUIWidget::Create(u"TBUIPVectorGraphics", u"over", R<TBWUIContainer>(root)));
    ASSERT_NE(graphics, nullptr);
    ASSERT_EQ(graphics->Init(Drawing(R"(<TBUIPVectorGraphics ScaleX="2" ScaleY="1">
        <Color>ffe01010</Color><Disc X="1" Y="0.5" R="0.5"/></TBUIPVectorGraphics>)")),
              0u);
    Add(graphics, TBRect(0, 0, 200, 100));
    Pump();
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(Pixel(100, 50), kRed);
    EXPECT_EQ(Pixel(5, 5), kGreen);
    EXPECT_FALSE(graphics->HitTest(TBPoint2(100.0f, 50.0f)));
    Later(2000);
    Click(100, 50);
    std::vector<std::string> const clicks = Calls("below:OnClick");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], "below:OnClick(100,50)");
    (void)block;
}
