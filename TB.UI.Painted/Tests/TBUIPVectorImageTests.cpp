// The vector image: an SVG drawing stretched into the widget against the peer renderer, the
// fit modes, the attributes through the published setters, and reading the source once (a
// source that fails is not tried again, a new one is read once), counted at a loopback server.
#include "Support/TBHttpTestServer.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBStreamCallback.h"
#include "TBUIImageData.h"
#include "TBUIPTestScene.h"
#include "TBUIPVectorImage.h"
#include "TBUIPainterGDI_TB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::string SupportFile(std::string const& name)
{
    char const* root = getenv("TB_SOURCE_DIR");
    return std::string(root ? root : TB_SOURCE_DIR) + "/TB.UI.Painted/Tests/Support/" + name;
}

int Channel(u32 v, int shift)
{
    return int((v >> shift) & 0xffu);
}

// 40 x 20: red on the left half, blue on the right.
constexpr char kHalves[] =
    R"(<svg width="40" height="20"><rect x="0" y="0" width="20" height="20" fill="#e01010"/>
    <rect x="20" y="0" width="20" height="20" fill="#2030d0"/></svg>)";

class TBUIPVectorImageTest : public TBUIPSceneTest
{
protected:
    TBUIPVectorImage* Make(TBUIPScene& scene, std::string const& source, char16_t const* mode = nullptr)
    {
        TBUIPVectorImage* image = new TBUIPVectorImage(u"v", R<TBWUIContainer>(scene.Root()));
        image->SetSource(Text(source));
        if (mode)
            image->SetMode(mode);
        return image;
    }

    std::string WriteSvg(std::string const& name, std::string const& svg)
    {
        std::string const path = m_folder.File(name);
        std::ofstream(path, std::ios::binary) << svg;
        return "file://" + path;
    }

    // The requests the server has had, less the ones that asked for this count.
    int Requests(TBHttpTest::TBHttpTestServer const& server)
    {
        m_countRequests++;
        TBObjectDeleteHandler<TBStream> stream;
        EXPECT_EQ(TBStreamAccess::OpenRead(Text(server.Url("/count")), stream, R<TBStreamCallback>()), 0u);
        if (!stream)
            return -1;
        char buffer[32] = {};
        u32 got = 0;
        EXPECT_EQ(stream->Read(buffer, sizeof buffer - 1, &got), 0u);
        buffer[got] = 0;
        return std::atoi(buffer) - m_countRequests;
    }

    int m_countRequests = 0;
};
} // namespace

TEST_F(TBUIPVectorImageTest, StretchedDrawingMatchesThePeerRenderer)
{
    // The peer is part of the set-up: without it this test fails, it never passes unchecked.
    ASSERT_EQ(TBTestTempDir::Run("command -v rsvg-convert >/dev/null"), 0) << "rsvg-convert is not installed";
    struct Probe
    {
        int x, y;
        u32 colour;
    };
    // The document is 80 x 60 and its first rect covers it: its bounds fill the widget.
    std::vector<Probe> const probes = {{4, 4, 0xfff0e8d0},
                                       {150, 85, 0xfff0e8d0},
                                       {40, 25, 0xff2060c0},
                                       {116, 30, 0xffc03020},
                                       {80, 70, 0xff30a050}};
    int const w = 160, h = 90;
    std::string const png = m_folder.File("peer.png");
    ASSERT_EQ(TBTestTempDir::Run("rsvg-convert --background-color=white -w " + std::to_string(w) + " -h " +
                                 std::to_string(h) + " -o '" + png + "' '" + SupportFile("VectorImage.svg") +
                                 "'"),
              0);
    TBUIImageData peer;
    ASSERT_EQ(peer.LoadFile(Text(png)), 0u);
    ASSERT_EQ(peer.GetWidth(), w);
    ASSERT_EQ(peer.GetHeight(), h);

    TBUIPScene scene(w, h);
    TBUIPVectorImage* image = Make(scene, "file://" + SupportFile("VectorImage.svg"));
    EXPECT_EQ(image->GetMode(), TBString(u"Stretch"));
    scene.Render();
    ASSERT_TRUE(image->IsLoaded());
    ASSERT_EQ(image->GetRect().GetWidth(), float(w));

    TBUIColor const* a = peer.GetPixels();
    int blank = 1, worst = 0;
    long total = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            u32 const theirs = a[y * w + x].GetValue();
            u32 const ours = scene.Pixel(x, y);
            blank &= theirs == 0xffffffffu;
            for (int shift = 0; shift < 32; shift += 8)
            {
                int const d = std::abs(Channel(theirs, shift) - Channel(ours, shift));
                total += d;
                worst = std::max(worst, d);
            }
        }
    EXPECT_FALSE(blank);
    for (Probe const& p : probes)
    {
        EXPECT_EQ(a[p.y * w + p.x].GetValue(), p.colour) << "peer at " << p.x << "," << p.y;
        EXPECT_EQ(scene.Pixel(p.x, p.y), p.colour) << "ours at " << p.x << "," << p.y;
    }
    EXPECT_LE(worst, 48);
    EXPECT_LE(double(total) / (4.0 * w * h), 1.0);
}

TEST_F(TBUIPVectorImageTest, ModesPlaceTheDrawing)
{
    struct Probe
    {
        int x, y;
        u32 colour;
    };
    struct Case
    {
        char16_t const* mode;
        std::vector<Probe> probes;
    };
    // The 40 x 20 drawing in a 100 x 100 widget.
    Case const cases[] = {
        // Every pixel covered.
        {u"Stretch", {{2, 2, kRed}, {48, 97, kRed}, {52, 2, kBlue}, {97, 97, kBlue}}},
        // 100 x 50, centred: rows 25 to 74.
        {u"Fit", {{50, 20, kWhite}, {10, 27, kRed}, {90, 72, kBlue}, {50, 80, kWhite}}},
        // 200 x 100, centred: columns -50 to 149, the halves meet at 50.
        {u"Fill", {{2, 2, kRed}, {48, 97, kRed}, {52, 2, kBlue}, {97, 97, kBlue}}},
        // Any other mode: the document's own coordinates.
        {u"None",
         {{2, 2, kRed}, {18, 18, kRed}, {22, 2, kBlue}, {38, 18, kBlue}, {42, 2, kWhite}, {2, 22, kWhite}}},
    };
    std::string const url = WriteSvg("halves.svg", kHalves);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(c.mode)));
        TBUIPScene scene(100, 100);
        Make(scene, url, c.mode);
        scene.Render();
        for (Probe const& p : c.probes)
            EXPECT_EQ(scene.Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    // Fill's halves meet at the centre column.
    TBUIPScene scene(100, 100);
    Make(scene, url, u"Fill");
    scene.Render();
    EXPECT_EQ(scene.Pixel(49, 50), kRed);
    EXPECT_EQ(scene.Pixel(50, 50), kBlue);
}

TEST_F(TBUIPVectorImageTest, PlacementRefusesWhatHasNoSize)
{
    TBTransform2 t;
    TBRect const bounds(0.0f, 0.0f, 40.0f, 20.0f);
    EXPECT_TRUE(TBUIPVectorImage::GetPlacement(u"Stretch", bounds, TBVector2(80.0f, 10.0f), t));
    EXPECT_EQ(t * TBPoint2(40.0f, 20.0f), TBPoint2(80.0f, 10.0f));
    // The bounds' corner goes to the rectangle's.
    EXPECT_TRUE(TBUIPVectorImage::GetPlacement(u"Stretch", TBRect(10.0f, 5.0f, 30.0f, 15.0f),
                                               TBVector2(40.0f, 40.0f), t));
    EXPECT_EQ(t * TBPoint2(10.0f, 5.0f), TBPoint2(0.0f, 0.0f));
    EXPECT_EQ(t * TBPoint2(30.0f, 15.0f), TBPoint2(40.0f, 40.0f));
    struct Case
    {
        TBRect bounds;
        TBVector2 size;
    };
    float const inf = std::numeric_limits<float>::infinity();
    Case const refused[] = {
        {bounds, TBVector2(0.0f, 10.0f)},
        {bounds, TBVector2(10.0f, -1.0f)},
        {TBRect(1.0f, 1.0f, -1.0f, -1.0f), TBVector2(10.0f, 10.0f)}, // nothing read
        {TBRect(0.0f, 0.0f, 0.0f, 5.0f), TBVector2(10.0f, 10.0f)},
        {TBRect(0.0f, 0.0f, inf, 5.0f), TBVector2(10.0f, 10.0f)},
    };
    for (Case const& c : refused)
        for (char16_t const* mode : {u"Stretch", u"Fit", u"Fill", u"Other"})
            EXPECT_FALSE(TBUIPVectorImage::GetPlacement(mode, c.bounds, c.size, t))
                << TBTestUTF8(TBString(mode)) << " " << c.size.x << " x " << c.size.y;
    // A scale beyond the floats: only the drawing's own coordinates are still a place.
    for (char16_t const* mode : {u"Stretch", u"Fit", u"Fill"})
        EXPECT_FALSE(TBUIPVectorImage::GetPlacement(mode, TBRect(0.0f, 0.0f, 1e-30f, 1e-30f),
                                                    TBVector2(1e30f, 1e30f), t))
            << TBTestUTF8(TBString(mode));
    EXPECT_TRUE(TBUIPVectorImage::GetPlacement(u"Other", TBRect(0.0f, 0.0f, 1e-30f, 1e-30f),
                                               TBVector2(1e30f, 1e30f), t));
    EXPECT_EQ(t * TBPoint2(3.0f, 4.0f), TBPoint2(3.0f, 4.0f));
}

TEST_F(TBUIPVectorImageTest, AttributesGoThroughThePublishedSetters)
{
    std::string const url = WriteSvg("halves.svg", kHalves);
    TBUIPScene scene(100, 100);
    TBWUIWidget* widget = TBWUIWidget::Create(u"TBUIPVectorImage", u"v", R<TBWUIContainer>(scene.Root()));
    R<TBUIPVectorImage> image;
    image.SafeSet(R<TBObject>(widget));
    ASSERT_TRUE(!!image);
    TBXmlDom const element = TBUIPElement(
        u"TBUIPVectorImage", {{u"Source", Text(url).GetChars()}, {u"Mode", u"Fit"}, {u"Other", u"x"}});
    ASSERT_EQ(image->Init(element), 0u);
    EXPECT_EQ(image->GetSource(), Text(url));
    EXPECT_EQ(image->GetMode(), TBString(u"Fit"));
    EXPECT_EQ(image->SetAttribute(u"Mode", u"Fill"), 0u);
    EXPECT_EQ(image->GetMode(), TBString(u"Fill"));
    EXPECT_EQ(image->GetMinSize(), TBVector2(0.0f, 0.0f));
    EXPECT_EQ(image->GetMinSize(50.0f), TBVector2(0.0f, 0.0f));
    scene.Render();
    EXPECT_EQ(scene.Pixel(49, 50), kRed);
    EXPECT_EQ(scene.Pixel(50, 50), kBlue);
}

TEST_F(TBUIPVectorImageTest, SourceIsReadOnceAndAFailingOneIsNotRetried)
{
    TBHttpTest::TBHttpTestServer server;
    ASSERT_TRUE(server.Start());
    int const start = Requests(server);

    TBUIPScene scene(100, 100);
    TBUIPVectorImage* image = Make(scene, server.Url("/status?code=404&body=gone"));
    // The caller's records are its own: reading the source leaves them as they were.
    TBError::Set(__FILE__, __LINE__, "Caller.Record");
    scene.Root()->RequestRedraw();
    scene.Render();
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "Caller.Record");
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_TRUE(image->IsLoaded());
    int const failed = Requests(server) - start;
    EXPECT_GE(failed, 1);
    for (int i = 0; i < 3; i++)
    {
        image->RequestRedraw();
        scene.Render();
    }
    EXPECT_EQ(Requests(server) - start, failed) << "the failing source was read again";
    for (u32 p : scene.Pixels())
        ASSERT_EQ(p, kWhite);

    // Setting the same source again changes nothing; a new one is read once and drawn.
    image->SetSource(Text(server.Url("/status?code=404&body=gone")));
    scene.Render();
    EXPECT_EQ(Requests(server) - start, failed);
    image->SetSource(
        Text(server.Url("/status?code=200&type=image/svg%2Bxml&body=" + TBHttpTest::PercentEncode(kHalves))));
    EXPECT_FALSE(image->IsLoaded());
    for (int i = 0; i < 3; i++)
    {
        image->RequestRedraw();
        scene.Render();
    }
    EXPECT_EQ(Requests(server) - start, failed + 1);
    EXPECT_EQ(scene.Pixel(10, 50), kRed);
    EXPECT_EQ(scene.Pixel(90, 50), kBlue);
}

TEST_F(TBUIPVectorImageTest, BadDrawingsDrawWhatWasRead)
{
    struct Case
    {
        char const* svg;
        u32 atLeft, atRight; // (10, 50) and (90, 50) stretched over 100 x 100
    };
    Case const cases[] = {
        // Cut off: the first rect was read, the bounds are its own.
        {R"(<svg><rect x="0" y="0" width="10" height="10" fill="#e01010"/><rect x="10" y="0" wid)", kRed,
         kRed},
        // An arc ends its path; what came before it stays.
        {R"(<svg><rect x="0" y="0" width="10" height="10" fill="#2030d0"/>
             <path fill="#e01010" d="M 10 0 L 20 0 L 20 10 L 10 10 Z M 0 0 A 5 5 0 0 1 10 10"/></svg>)",
         kBlue, kRed},
        // Not XML at all: nothing.
        {"this is no drawing", kWhite, kWhite},
    };
    int n = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.svg);
        TBUIPScene scene(100, 100);
        TBUIPVectorImage* image = Make(scene, WriteSvg("bad" + std::to_string(n++) + ".svg", c.svg));
        scene.Render();
        EXPECT_TRUE(image->IsLoaded());
        EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
        EXPECT_EQ(scene.Pixel(10, 50), c.atLeft);
        EXPECT_EQ(scene.Pixel(90, 50), c.atRight);
    }
    // Without a source nothing is read or drawn.
    TBUIPScene scene(20, 20);
    TBUIPVectorImage* image = new TBUIPVectorImage(u"v", R<TBWUIContainer>(scene.Root()));
    scene.Render();
    EXPECT_FALSE(image->IsLoaded());
    for (u32 p : scene.Pixels())
        ASSERT_EQ(p, kWhite);
}
