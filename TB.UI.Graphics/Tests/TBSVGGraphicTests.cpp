/*
 * Feeds small SVG texts to TBSVGGraphic and checks the outcome by three routes: the drawing calls
 * it makes, the tree of points it builds, and the pixels it leaves in an image. ParseText is the
 * way in for all of them. Drawing parses a fragment, paints it into a RecordingPainter and hands
 * back the log, which the table of cases compares as plain text. Tests of limits and broken input
 * read GetRoot and GetBounds after the parse, since shapes read before a failure stay. Error
 * records collect in the shared current TBError, so a test that looks at them clears them before
 * it parses. The peer test renders the same SVG with rsvg-convert and compares the two images
 * channel by channel.
 */
#include "TBSVGGraphic.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include "Support/TBTestPainter.h"
#include "TBError.h"
#include "TBStreamBufferConst.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIPainterGDI_TB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// "%g" keeps six significant digits and drops trailing zeros, so 20.0f logs as "20" and tiny
// rounding errors vanish from the expected texts.
std::string Number(float v)
{
    char text[32];
    snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// Padded to eight digits with alpha first, so a colour of 0 logs as "00000000" and the columns
// stay comparable.
std::string Hex(u32 v)
{
    char text[16];
    snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Writes each drawing call as a line, its points mapped through the painter's transform:
// "F colour x,y ..." for fills, "P colour width x,y ..." for polylines, "T colour text
// l,t,r,b" for texts. Texts measure 10 units a character by 20, whatever the font.
class RecordingPainter : public TBTestPainter
{
public:
    // The colour is read at the moment of the call, so the log shows what Paint had set by then,
    // not what a shape asked for. Returning 0 reports success; Drawing expects Paint to pass on 0.
    u32 FillPolygon(TBPoint2 const* points, int count) override
    {
        log += "F " + Hex(GetColor().GetValue()) + Points(points, count) + "\n";
        return 0;
    }
    u32 DrawPolyline(TBPoint2 const* points, int count, float width) override
    {
        log += "P " + Hex(GetColor().GetValue()) + " " + Number(width) + Points(points, count) + "\n";
        return 0;
    }
    // Unlike the points of the other calls, the rectangle is logged as passed in, without the
    // transform. The line also ends with the alignment after "a", the flags after "w", and the
    // font as family/size, so a plain text with no font shows as "/0".
    u32 DrawText(TBString const& text, TBRect const& rect, int alignment, int flags) override
    {
        log += "T " + Hex(GetColor().GetValue()) + " " + TBTestUTF8(text) + " " + Number(rect.left) + "," +
               Number(rect.top) + "," + Number(rect.right) + "," + Number(rect.bottom) + " a" +
               std::to_string(alignment) + " w" + std::to_string(flags) + " " +
               TBTestUTF8(GetFont().GetFamily()) + "/" + Number(GetFont().GetSize()) + "\n";
        return 0;
    }
    // A fixed size makes text boxes predictable on any machine: "Hi" measures 20 by 20, and the
    // expected box 0,-15,20,5 then has 15 units above the baseline at y 0 and 5 below it.
    u32 MeasureText(TBUIFont const&, TBString const& text, TBVector2& size) override
    {
        size = TBVector2(10.0f * float(text.GetLength()), 20.0f);
        return 0;
    }
    using TBUIPainter::MeasureText;
    TBRect GetBounds() override { return TBRect(0, 0, 100, 100); }

    // Each point brings its own leading space, so callers put none before the list. An empty list
    // adds nothing to the line.
    std::string Points(TBPoint2 const* points, int count)
    {
        std::string out;
        for (int i = 0; i < count; i++)
        {
            // The transform in force at this call is applied here, which turns the nesting of
            // groups into plain final coordinates that a test can compare.
            TBPoint2 const p = GetTransform() * points[i];
            out += " " + Number(p.x) + "," + Number(p.y);
        }
        return out;
    }

    // Grows over the painter's whole life and is not reset, so a separate painter is needed for
    // each drawing that is to be compared.
    std::string log;
};

// Returns Parse's own result, 0 for success and 1 for failure, and leaves the error records for
// the caller to read. A second call on the same graphic replaces what the first one built; several
// tests rely on this and read children[0] again after it.
u32 ParseText(TBSVGGraphic& graphic, std::string const& svg)
{
    TBStreamBufferConst stream(svg.data(), unsigned(svg.size()));
    return graphic.Parse(stream);
}

// The body goes inside an svg root, so a case holds only its shapes. Failures are reported with
// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; the log
// comes back even then, and the caller compares it as well.
std::string Drawing(std::string const& body)
{
    TBSVGGraphic graphic;
    TBTestClearErrors();
    EXPECT_EQ(ParseText(graphic, "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"), 0u) << body;
    RecordingPainter painter;
    EXPECT_EQ(graphic.Paint(painter), 0u);
    // Paint has to undo each state it pushes, or a group's transform would leak into whatever the
    // caller draws next.
    EXPECT_EQ(painter.GetStackDepth(), 0) << body;
    return painter.log;
}

// One row of the drawing table: the label for a failure message, the content of the svg element,
// and the complete expected log. As the whole log is compared, a surplus call fails the row too,
// and an empty string means that nothing at all may be drawn.
struct DrawCase
{
    char const* what;
    char const* body;
    char const* drawn;
};

// The last row shows the order of transforms. The rect spans x 1 to 2; its own translate moves it
// to 2 to 3, the inner group doubles that to 4 to 6, and the outer group shifts it to 14 to 16. In
// y, 1 to 2 only doubles, to 2 to 4. With the outer shift applied before the doubling, x would
// start at 24. Rows without a fill attribute expect opaque black for shapes. In the polygon row
// "bad" and "1,2,3" are dropped because neither is a pair.
DrawCase const kDrawCases[] = {
    {"green rect: one filled outline of 5 points",
     R"S(<rect x="1" y="2" width="3" height="4" fill="#00ff00"/>)S", "F ff00ff00 1,2 4,2 4,6 1,6 1,2\n"},
    {"fill none paints nothing", R"S(<rect x="1" y="2" width="3" height="4" fill="none"/>)S", ""},
    {"names and short forms are no colour",
     R"S(<rect width="1" height="1" fill="red"/><rect width="1" height="1" fill="#0f0"/>)S", ""},
    {"a malformed digit is opaque black", R"S(<rect width="1" height="1" fill="#12x456"/>)S",
     "F ff000000 0,0 1,0 1,1 0,1 0,0\n"},
    {"stroke only: a polyline one wide",
     R"S(<rect x="1" y="1" width="2" height="2" fill="none" stroke="#ff0000"/>)S",
     "P ffff0000 1 1,1 3,1 3,3 1,3 1,1\n"},
    {"fill then stroke", R"S(<rect width="1" height="1" fill="#0000ff" stroke="#00ff00"/>)S",
     "F ff0000ff 0,0 1,0 1,1 0,1 0,0\nP ff00ff00 1 0,0 1,0 1,1 0,1 0,0\n"},
    {"path with line-tos, H, V and Z", R"S(<path d="M 0 0 L 10 0 H 20 V 5 Z"/>)S",
     "F ff000000 0,0 10,0 20,0 20,5\n"},
    {"implicit relative line-tos", R"S(<path d="m 1 1 2 2 3 3"/>)S", "F ff000000 1,1 3,3 6,6\n"},
    {"relative h and v", R"S(<path d="M 1 1 h 4 v 2 l -1 1"/>)S", "F ff000000 1,1 5,1 5,3 4,4\n"},
    {"a new M continues the one list", R"S(<path d="M 0 0 L 1 0 Z M 5 5 L 6 5"/>)S",
     "F ff000000 0,0 1,0 5,5 6,5\n"},
    {"no implicit line-to after Z", R"S(<path d="M 0 0 L 1 0 Z 7 7"/>)S", "F ff000000 0,0 1,0\n"},
    {"Q is skipped, its numbers read as line-tos", R"S(<path d="M 0 0 Q 5 5 10 0"/>)S",
     "F ff000000 0,0 5,5 10,0\n"},
    {"an exponent's e is skipped, never re-read", R"S(<path d="M 0 0 L 1e1 2"/>)S",
     "F ff000000 0,0 1,0 1,2\n"},
    {"matrix with spaces", R"S(<rect width="1" height="1" transform="matrix(1 0 0 1 5 5)"/>)S",
     "F ff000000 5,5 6,5 6,6 5,6 5,5\n"},
    {"matrix with commas is the identity",
     R"S(<rect width="1" height="1" transform="matrix(1,0,0,1,5,5)"/>)S", "F ff000000 0,0 1,0 1,1 0,1 0,0\n"},
    {"translate with a comma", R"S(<rect width="1" height="1" transform="translate(2,3)"/>)S",
     "F ff000000 2,3 3,3 3,4 2,4 2,3\n"},
    {"translate with a space is the identity", R"S(<rect width="1" height="1" transform="translate(2 3)"/>)S",
     "F ff000000 0,0 1,0 1,1 0,1 0,0\n"},
    {"nothing inside pattern",
     R"S(<pattern><rect width="1" height="1" fill="#ff0000"/><g><circle r="3"/></g></pattern><rect width="2" height="2" fill="#0000ff"/>)S",
     "F ff0000ff 0,0 2,0 2,2 0,2 0,0\n"},
    {"style fill and stroke, trimmed",
     R"S(<rect width="1" height="1" style="fill : #102030; stroke:none;x:y:z"/>)S",
     "F ff102030 0,0 1,0 1,1 0,1 0,0\n"},
    {"polygon points across newlines and tabs, closed", "<polygon points=\"0,0\n\t3,0\t3,4 bad 1,2,3\"/>",
     "F ff000000 0,0 3,0 3,4 0,0\n"},
    {"polygon without points closes at the origin", R"S(<polygon points=""/>)S", "F ff000000 0,0\n"},
    {"line keeps the previous shape's fill",
     R"S(<rect width="1" height="1" fill="#ff0000"/><line x1="1" y1="2" x2="3" y2="4"/>)S",
     "F ffff0000 0,0 1,0 1,1 0,1 0,0\nF ffff0000 1,2 3,4\n"},
    {"text in its stroke colour, at its baseline",
     R"S(<text font-family="Serif" font-size="12" stroke="#ff0000">Hi</text>)S",
     "T ffff0000 Hi 0,-15,20,5 a5 w0 Serif/12\n"},
    {"a plain text is drawn without colour", R"S(<text>Hi</text>)S", "T 00000000 Hi 0,-15,20,5 a5 w0 /0\n"},
    {"no text without a fill", R"S(<text style="fill:none" stroke="#ff0000">Hi</text>)S", ""},
    {"the shape's own transform first, then its groups'",
     R"S(<g transform="translate(10,0)"><g transform="matrix(2 0 0 2 0 0)"><rect x="1" y="1" width="1" height="1" transform="translate(1,0)"/></g></g>)S",
     "F ff000000 14,2 16,2 16,4 14,4 14,2\n"},
};

TEST(TBSVGGraphic, DrawsTheSubset)
{
    // EXPECT lets the loop go on after a mismatch, so one run lists every failing row by its
    // label.
    for (DrawCase const& c : kDrawCases)
        EXPECT_EQ(Drawing(c.body), c.drawn) << c.what;
}

TEST(TBSVGGraphic, CircleHas65PointsClosedExactly)
{
    TBSVGGraphic graphic;
    // Attribute numbers accept an exponent, so 1e6 is a million here, while the table above shows
    // that path data does not read 1e1 as ten. The root also lacks the namespace that Drawing
    // adds, and parses all the same.
    ASSERT_EQ(ParseText(graphic, R"S(<svg><circle cx="1e6" cy="3" r="1e6" fill="#00ff00"/></svg>)S"), 0u);
    ASSERT_EQ(graphic.GetRoot().children.GetCount(), 1);
    TBSVGGraphic::Primitive const& circle = *graphic.GetRoot().children[0];
    // 64 steps round the circle and one closing point.
    ASSERT_EQ(circle.points.GetCount(), 65);
    // Compared exactly on purpose. In float arithmetic the sine of a full turn misses zero by
    // about 1.7e-7, which a radius of 1e6 enlarges to about 0.17, so a closing point calculated
    // that way would differ from the first.
    EXPECT_EQ(circle.points[64], circle.points[0]);
    // sin 0, cos 0: the first point lies below the centre; a quarter turn on, to the right.
    EXPECT_EQ(circle.points[0], TBPoint2(1e6f, 3 + 1e6f));
    // Index 16 of 64 is a quarter turn. The tolerance of 1 is one millionth of the radius, enough
    // for float rounding at this size.
    EXPECT_NEAR(circle.points[16].x, 2e6f, 1.0f);
    EXPECT_NEAR(circle.points[16].y, 3.0f, 1.0f);
    EXPECT_EQ(circle.fill.GetValue(), 0xff00ff00u);
}

TEST(TBSVGGraphic, CubicsFlattenAndSmoothOnesReflectTheLastControlPoint)
{
    TBSVGGraphic graphic;
    // The control polygon is 30 long: 10 steps. The S after an L still reflects (10, 10).
    ASSERT_EQ(ParseText(graphic, R"S(<svg><path d="M 0 0 C 0 10 10 10 10 0 L 20 0 S 30 -10 30 0"/></svg>)S"),
              0u);
    // A reference into the graphic's own tree. The later parses replace that tree, so the checks
    // after them go through GetRoot again instead of using p.
    TBTList<TBPoint2> const& p = graphic.GetRoot().children[0]->points;
    // The start, ten curve points, the line's end, ten more curve points: index 0, 1 to 10, 11,
    // and 12 to 21. The second control polygon is only about 24.1 long, which at 3 units a step
    // would give about eight, yet ten steps are expected there as well.
    ASSERT_EQ(p.GetCount(), 1 + 10 + 1 + 10);
    EXPECT_EQ(p[10], TBPoint2(10, 0));
    EXPECT_NEAR(p[5].y, 7.5f, 1e-5f); // B(1/2) = 3/4 of the control height
    EXPECT_EQ(p[11], TBPoint2(20, 0));
    // From (20, 0) with P1 = 2 * (20, 0) - (10, 10) = (30, -10), P2 = (30, -10), P3 = (30, 0).
    float const t = 0.5f;
    // The two middle terms of the cubic at t = 1/2; the end points have y 0 and add nothing. Each
    // term is 3 x 1/4 x 1/2 x -10 = -3.75, so the midpoint, index 11 + 5, lies at y -7.5.
    float const expectY = 3 * (1 - t) * (1 - t) * t * -10 + 3 * (1 - t) * t * t * -10;
    EXPECT_NEAR(p[16].y, expectY, 1e-4f);
    EXPECT_EQ(p[21], TBPoint2(30, 0));

    // A long curve takes a step every 3 units, up to the cap.
    ASSERT_EQ(ParseText(graphic, R"S(<svg><path d="M 0 0 c 0 300 300 300 300 0"/></svg>)S"), 0u);
    // The control polygon has three sides of 300, so 900 / 3 = 300 steps follow the start point.
    EXPECT_EQ(graphic.GetRoot().children[0]->points.GetCount(), 1 + 300);
    ASSERT_EQ(
        ParseText(graphic, R"S(<svg><path d="M 0 0 C 0 10000000 10000000 10000000 10000000 0"/></svg>)S"),
        0u);
    // Sides of 10000000 would ask for ten million steps; the cap keeps one short command from
    // filling memory.
    EXPECT_EQ(graphic.GetRoot().children[0]->points.GetCount(), 1 + TBSVGGraphic::kMaxCurveSteps);
}

// An arc is no parse failure: the result is 0 and only the error record tells of it. The path ends
// where the arc begins, so the later L 7 7 is not read, but the rect after the path still is.
TEST(TBSVGGraphic, ArcStopsThePathWithARecordAndKeepsItsPoints)
{
    TBSVGGraphic graphic;
    TBTestClearErrors();
    ASSERT_EQ(
        ParseText(
            graphic,
            R"S(<svg><path d="M 0 0 L 5 0 A 1 1 0 0 1 9 9 L 7 7"/><rect width="1" height="1"/></svg>)S"),
        0u);
    EXPECT_EQ(TBTestErrorId(), "ParsePath.UnhandledArc");
    ASSERT_EQ(graphic.GetRoot().children.GetCount(), 2);
    TBTList<TBPoint2> const& p = graphic.GetRoot().children[0]->points;
    ASSERT_EQ(p.GetCount(), 2);
    EXPECT_EQ(p[1], TBPoint2(5, 0));
    // The record has to come from the graphic itself. The malformed-input test checks the
    // opposite, that XML errors name another source.
    EXPECT_EQ(std::string(TBError::GetCurrent().GetErrors()[0].source),
              "TB.UI.Graphics/Sources/TBSVGGraphic.cpp");
}

// The bounds have to go through the same chain of transforms as Paint. A graphic that has parsed
// nothing reports empty bounds and still succeeds.
TEST(TBSVGGraphic, BoundsComposeLikePaint)
{
    TBSVGGraphic graphic;
    TBRect bounds;
    ASSERT_EQ(graphic.GetBounds(bounds), 0u);
    EXPECT_EQ(bounds, TBRect::Empty());
    ASSERT_EQ(ParseText(graphic, R"S(<svg><g transform="translate(10,0)"><g transform="matrix(2 0 0 2 0 0)">
        <rect x="1" y="1" width="1" height="1" transform="translate(1,0)"/></g></g>
        <line x1="-1" y1="0" x2="0" y2="3"/></svg>)S"),
              0u);
    // The rect lands on 14 to 16 by 2 to 4. The line from (-1, 0) to (0, 3), moved by 1 in x,
    // covers 0 to 1 by 0 to 3, without the groups it stands outside of. Their union is 0, 0, 16,
    // 4.
    ASSERT_EQ(graphic.GetBounds(bounds), 0u);
    // The line keeps the rect's transform.
    EXPECT_EQ(bounds, TBRect(0, 0, 16, 4));

    // A copy is deep and keeps the bounds.
    TBSVGGraphic copy(graphic);
    // Copy construction and assignment are separate code paths, so each gets its own object.
    TBSVGGraphic assigned;
    assigned = graphic;
    // Empties the source after both copies are made. Copies that shared its shapes would now draw
    // nothing or read freed memory.
    ASSERT_EQ(ParseText(graphic, "<svg/>"), 0u);
    ASSERT_EQ(copy.GetBounds(bounds), 0u);
    EXPECT_EQ(bounds, TBRect(0, 0, 16, 4));
    RecordingPainter a, b;
    copy.Paint(a);
    assigned.Paint(b);
    EXPECT_EQ(a.log, "F ff000000 14,2 16,2 16,4 14,4 14,2\nF ff000000 0,0 1,3\n");
    EXPECT_EQ(b.log, a.log);
}

// Broken XML fails the parse with 1, yet shapes completed before the break stay and count towards
// the bounds. A caller that wants all or nothing has to look at the result.
TEST(TBSVGGraphic, MalformedInputFailsWithTheParsersRecordAndKeepsWhatWasRead)
{
    struct Case
    {
        char const* what;
        char const* svg;
        // How many shapes with points should be left after the failure.
        int shapes;
    };
    Case const cases[] = {
        {"truncated", R"S(<svg><rect x="0" y="0" width="2" height="2"/><rect x="1)S", 1},
        {"not well-formed", R"S(<svg><rect x="0" y="0" width="2" height="2"/><g></svg>)S", 1},
        {"empty", "", 0},
        {"not XML", "\x89PNG\r\n", 0},
    };
    for (Case const& c : cases)
    {
        TBSVGGraphic graphic;
        TBTestClearErrors();
        EXPECT_EQ(ParseText(graphic, c.svg), 1u) << c.what;
        EXPECT_NE(TBTestErrorId(), "(no error)") << c.what;
        // The first record has to name a source other than TBSVGGraphic: the reader's own error is
        // kept and not hidden behind one from the graphic.
        EXPECT_EQ(std::string(TBError::GetCurrent().GetErrors()[0].source).find("TBSVGGraphic"),
                  std::string::npos)
            << c.what;
        int count = 0;
        // Children without points are skipped, as an opened group is a child too: the row with the
        // unclosed g would otherwise count two. The comparison adds 1 when true and 0 when false.
        for (int i = 0; i < graphic.GetRoot().children.GetCount(); i++)
            count += graphic.GetRoot().children[i]->points.GetCount() > 0;
        EXPECT_EQ(count, c.shapes) << c.what;
        TBRect bounds;
        ASSERT_EQ(graphic.GetBounds(bounds), 0u);
        EXPECT_EQ(bounds, c.shapes ? TBRect(0, 0, 2, 2) : TBRect::Empty()) << c.what;
    }
}

// One graphic serves all three parts, which also shows that a failed parse does not spoil it for
// the next one.
TEST(TBSVGGraphic, LimitsFailTheParse)
{
    TBSVGGraphic graphic;
    // 300 curves of 4096 steps each pass the point budget.
    std::string path = "M 0 0";
    // Each control polygon is at least 3000000 long and so reaches the step cap; 300 x 4096 gives
    // 1228800 points, and no single curve is out of bounds by itself.
    for (int i = 0; i < 300; i++)
        path += " C 0 1000000 1000000 1000000 1000000 0";
    TBTestClearErrors();
    EXPECT_EQ(ParseText(graphic, "<svg><rect width=\"1\" height=\"1\"/><path d=\"" + path + "\"/></svg>"),
              1u);
    EXPECT_EQ(TBTestErrorId(), "Parse.TooManyPoints");
    // The record carries the limit as its first argument, so a message can state it.
    EXPECT_EQ(TBTestErrorArg(0), std::to_string(TBSVGGraphic::kMaxPoints));
    // The rect before it stays.
    ASSERT_GE(graphic.GetRoot().children.GetCount(), 1);
    EXPECT_EQ(graphic.GetRoot().children[0]->points.GetCount(), 5);

    // Nesting beyond the group limit fails too (the XML reader or the group stack).
    std::string deep = "<svg>";
    // The groups are all closed again, so the text is well-formed and only its depth can make the
    // parse fail.
    for (int i = 0; i < 300; i++)
        deep += "<g>";
    for (int i = 0; i < 300; i++)
        deep += "</g>";
    deep += "</svg>";
    TBTestClearErrors();
    EXPECT_EQ(ParseText(graphic, deep), 1u);
    EXPECT_NE(TBTestErrorId(), "(no error)");

    // Numbers beyond the float range are clamped.
    ASSERT_EQ(ParseText(graphic, R"S(<svg><rect x="1e300" y="-1e300" width="nan" height="inf"/></svg>)S"),
              0u);
    // A rect's points run round the outline, so index 0 is its corner at x, y and index 2 the
    // opposite one.
    TBTList<TBPoint2> const& p = graphic.GetRoot().children[0]->points;
    EXPECT_EQ(p[0], TBPoint2(1e7f, -1e7f));
    // A width of nan counts as 0, which leaves x at 1e7. The infinite height is clamped to 1e7,
    // and -1e7 + 1e7 gives 0.
    EXPECT_EQ(p[2], TBPoint2(1e7f, 0.0f));
}

// ---------------------------------------------------------------------------------------------
// Against the peer renderer

struct Probe
{
    // Pixel position counted from the top left, looked up as y * w + x. Both images must hold
    // exactly the given colour there, so a probe belongs inside a flat area, away from edges that
    // the renderers may blend differently.
    int x;
    int y;
    u32 colour;
};

struct PeerCase
{
    char const* file;
    std::vector<Probe> probes;
};

// Built on the first call and kept until the program ends, so the reference stays valid for the
// loop that walks it.
std::vector<PeerCase> const& PeerCases()
{
    static std::vector<PeerCase> const cases = {
        {"rects.svg", {{30, 20, 0xff2060c0}, {80, 60, 0xffc03020}}},
        {"circles.svg", {{40, 45, 0xffe0a010}, {98, 30, 0xff1080e0}}},
        {"polygon.svg", {{50, 40, 0xff30a050}}},
        {"paths.svg", {{40, 15, 0xff7030a0}, {35, 70, 0xff20a0a0}}},
        {"curves.svg", {{30, 80, 0xffd04080}, {110, 35, 0xff4080d0}}},
        {"groups.svg", {{25, 15, 0xff806020}, {72, 34, 0xff208080}, {40, 66, 0xffa02060}}},
        {"style.svg", {{15, 20, 0xffa040c0}, {75, 55, 0xff40c0a0}}},
        {"pattern.svg", {{40, 30, 0xff3050f0}}},
    };
    return cases;
}

// The environment variable wins over the macro of the same name, which lets a built test run
// against a source tree in another place. The macro has to come from the build.
std::string SupportFile(std::string const& name)
{
    char const* root = getenv("TB_SOURCE_DIR");
    return std::string(root ? root : TB_SOURCE_DIR) + "/TB.UI.Graphics/Tests/Support/SVG/" + name;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, which
// the parser rejects, so the peer test still fails and does not compare nothing.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returned as int, so that the difference of two channels can be negative before abs is taken.
int Channel(u32 v, int shift)
{
    return int((v >> shift) & 0xffu);
}

TEST(TBSVGGraphicPeer, MatchesThePeerRenderer)
{
    // The peer is part of the set-up: without it this test fails, it never passes unchecked.
    ASSERT_EQ(TBTestTempDir::Run("command -v rsvg-convert >/dev/null"), 0) << "rsvg-convert is not installed";
    TBTestTempDir dir;
    for (PeerCase const& c : PeerCases())
    {
        // Adds the file name to every failure inside the loop, including those that name no file
        // themselves.
        SCOPED_TRACE(c.file);
        std::string const png = dir.File(std::string(c.file) + ".png");
        // The paths are quoted for the shell, so blanks in them do no harm. The white background
        // matches the fill given to our own image below; any other would count as a difference in
        // every uncovered pixel.
        ASSERT_EQ(TBTestTempDir::Run("rsvg-convert --background-color=white -o '" + png + "' '" +
                                     SupportFile(c.file) + "'"),
                  0);
        TBUIImageData peer;
        ASSERT_EQ(peer.LoadFile(TBString::FromBytes(png.c_str(), TBString::kEncodingUTF8)), 0u);
        int const w = peer.GetWidth(), h = peer.GetHeight();
        ASSERT_GT(w, 0);

        std::string const svg = ReadFile(SupportFile(c.file));
        TBSVGGraphic graphic;
        TBTestClearErrors();
        ASSERT_EQ(ParseText(graphic, svg), 0u);
        // Needed beside the result, since a parse can succeed and still leave a record, as the arc
        // test shows.
        EXPECT_EQ(TBTestErrorId(), "(no error)");
        TBUIImage ours;
        // The peer decides the size, so both pixel arrays have the same length and one index
        // serves both.
        ASSERT_EQ(ours.Create(TBVector2(float(w), float(h))), 0u);
        ASSERT_EQ(ours.Fill(TBUIColor(0xffffffffu)), 0u);
        {
            TBUIPainterGDI_TB painter(&ours);
            EXPECT_EQ(graphic.Paint(painter), 0u);
        }

        TBUIColor const* a = peer.GetPixels();
        TBUIColor const* b = ours.GetData().GetPixels();
        // Stays 1 only while every peer pixel is opaque white. Without this check two empty images
        // would agree perfectly and the test would pass.
        int blank = 1, worst = 0;
        long total = 0;
        for (int i = 0; i < w * h; i++)
        {
            blank &= a[i].GetValue() == 0xffffffffu;
            for (int shift = 0; shift < 32; shift += 8)
            {
                int const d = std::abs(Channel(a[i].GetValue(), shift) - Channel(b[i].GetValue(), shift));
                total += d;
                worst = std::max(worst, d);
            }
        }
        EXPECT_FALSE(blank);
        for (Probe const& p : c.probes)
        {
            // Compared as hex text, so a failure prints readable colours instead of decimal words.
            // Checking the peer too tells a wrong probe apart from a wrong rendering.
            EXPECT_EQ(Hex(a[p.y * w + p.x].GetValue()), Hex(p.colour)) << "peer at " << p.x << "," << p.y;
            EXPECT_EQ(Hex(b[p.y * w + p.x].GetValue()), Hex(p.colour)) << "ours at " << p.x << "," << p.y;
        }
        // The worst single channel of any pixel may differ by 48 of 255, while the mean over all
        // four channels may not pass 1. A small misplaced area can slip under the mean but not
        // under the first limit.
        EXPECT_LE(worst, 48);
        double const mean = double(total) / (4.0 * w * h);
        EXPECT_LE(mean, 1.0);
        RecordProperty(std::string(c.file) + ".worst", worst);
        RecordProperty(std::string(c.file) + ".mean", std::to_string(mean));
        // Only a notice, printed from half the allowed worst value or about a third of the mean;
        // it shows a drift before it fails the test.
        if (worst > 24 || mean > 0.3)
            printf("%s: worst %d, mean %.3f\n", c.file, worst, mean);
    }
}
} // namespace

namespace
{
// Scales nested past the float range give infinite and NaN points; painting must stay defined
// (the sanitizer build checks the conversions) and draw nothing outside the image.
TEST(TBSVGGraphic, NestedHugeScalesPaintSafely)
{
    // Eight nested scales of 1e7 multiply to 1e56. The sixth level reaches 1e42, past the float
    // maximum of about 3.4e38, and infinity times a zero in the matrix then gives NaN. The matrix
    // uses spaces because one with commas would be read as the identity.
    std::string svg = "<svg>";
    for (int i = 0; i < 8; i++)
        svg += "<g transform=\"matrix(10000000 0 0 -10000000 10000000 0)\">";
    svg += "<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\" fill=\"#ff0000\" stroke=\"#00ff00\"/>"
           "<path d=\"M 0 0 L 1 0 L 0 1\" fill=\"#0000ff\"/>";
    for (int i = 0; i < 8; i++)
        svg += "</g>";
    svg += "<rect x=\"0\" y=\"0\" width=\"2\" height=\"2\" fill=\"#000000\"/></svg>";
    TBSVGGraphic graphic;
    ASSERT_EQ(ParseText(graphic, svg), 0u);
    TBUIImage image;
    ASSERT_EQ(image.Create(TBVector2(8, 8)), 0u);
    ASSERT_EQ(image.Fill(TBUIColor(0xffffffffu)), 0u);
    TBUIPainterGDI_TB painter(&image);
    EXPECT_EQ(graphic.Paint(painter), 0u);
    // The groups have to be popped even when their transforms are no longer finite, or the last
    // rect would inherit them.
    EXPECT_EQ(painter.GetStackDepth(), 0);
    // The last rect, outside every group, is drawn where it belongs.
    EXPECT_EQ(image.GetData().GetPixels()[1 * 8 + 1].GetValue(), 0xff000000u);
    // Pixel (5, 5) lies outside the 2 by 2 rect, so it stays white unless one of the overflowing
    // shapes spilled into the image.
    EXPECT_EQ(image.GetData().GetPixels()[5 * 8 + 5].GetValue(), 0xffffffffu);
}
} // namespace
