// The painted image: the five stretch modes and the quarter turns probed with asymmetric
// pictures, the odd-width natural size, alpha, hover picture, placeholder, reflection, loading in
// the background and the locations it accepts.
#include "TBUIPImage.h"
#include "TBTestWaitUntil.h"
#include "TBUIPTestScene.h"
#include "TBUIPainterGDI_TB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace
{
// A colour of its own for every column of a picture up to 256 wide.
u32 ColumnColour(int x)
{
    // Red rises and green falls with the column, so a shift by one column shows: column 0 is
    // 0xFF00FF40, column 90 is 0xFF5AA540. From 256 on, the shifted values would run into the
    // neighbouring channels.
    return 0xFF000000u | (u32(x) << 16) | (u32(255 - x) << 8) | 0x40u;
}

// Writes small pictures into the test's folder and shows them in a widget that fills the scene, so
// that tests can compare single pixels with exact colours.
class TBUIPImageTest : public TBUIPSceneTest
{
protected:
    // One image widget filling a root of the size, initialised from the attributes.
    TBUIPImage* Show(TBUIPScene& scene,
                     std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
    {
        TBUIPImage* image = new TBUIPImage(u"i", R<TBWUIContainer>(scene.Root()));
        EXPECT_EQ(image->Init(TBUIPElement(u"TBUIPImage", attributes)), 0u);
        // Rendering here lets callers probe pixels at once; after a later change to the widget
        // they must render again.
        scene.Render();
        return image;
    }

    // Every row is the same, so a probe at any height tells which picture column landed there. The
    // result is the file's location, ready to be used as an ImageURL.
    std::string Columns(std::string const& name, int width, int height)
    {
        std::vector<u32> argb;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                argb.push_back(ColumnColour(x));
        return WritePng(name, width, height, argb);
    }

    // 20 x 10: blue columns 0-4, yellow columns 15-19, between them red above green.
    std::string Banded()
    {
        std::vector<u32> argb;
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 20; x++)
                argb.push_back(x < 5 ? kBlue : x >= 15 ? kYellow : y < 5 ? kRed : kGreen);
        return WritePng("banded.png", 20, 10, argb);
    }

    // A point in scene pixels and the exact colour expected there; the points keep clear of the
    // edges between colours, where scaling could blend them.
    struct Probe
    {
        int x, y;
        u32 colour;
    };
};
} // namespace

TEST_F(TBUIPImageTest, StretchModesPlaceThePicture)
{
    TBString const quadrants = Text(QuadrantPng("q.png", 20, 10));
    TBString const banded = Text(Banded());
    struct Case
    {
        char const* what;
        TBString url;
        char16_t const* stretch;
        char16_t const* rotate;
        int width, height;
        std::vector<Probe> probes;
    };
    // The 20 x 10 picture fitted into 40 x 40 doubles to 40 x 20 and fills rows 10 to 29, so rows
    // 5 and 35 stay white. Turned by a quarter it fills columns 10 to 29 instead. Fill doubles the
    // banded picture to 40 x 20 for a 20 x 20 widget and cuts 10 pixels from either side, which
    // are just the blue and yellow bands; Full squeezes them in.
    Case const cases[] = {
        {"full",
         quadrants,
         u"Full",
         u"0",
         40,
         40,
         {{5, 5, kRed}, {35, 5, kGreen}, {5, 35, kBlue}, {35, 35, kYellow}}},
        {"fit, letterboxed",
         quadrants,
         u"AspectRatio",
         u"0",
         40,
         40,
         {{5, 5, kWhite}, {5, 12, kRed}, {35, 12, kGreen}, {35, 28, kYellow}, {5, 35, kWhite}}},
        {"fit, a quarter turn clockwise",
         quadrants,
         u"Fit",
         u"1",
         40,
         40,
         {{25, 5, kRed},
          {25, 35, kGreen},
          {15, 5, kBlue},
          {15, 35, kYellow},
          {5, 20, kWhite},
          {35, 20, kWhite}}},
        {"fit, half a turn", quadrants, u"Fit", u"2", 40, 40, {{5, 12, kYellow}, {35, 28, kRed}}},
        {"fit, three quarters", quadrants, u"Fit", u"-1", 40, 40, {{15, 35, kRed}, {25, 5, kYellow}}},
        {"fill crops the sides",
         banded,
         u"Fill",
         u"0",
         20,
         20,
         {{0, 0, kRed}, {19, 0, kRed}, {0, 19, kGreen}, {19, 19, kGreen}}},
        {"full keeps the sides", banded, u"Full", u"0", 20, 20, {{0, 0, kBlue}, {19, 19, kYellow}}},
    };
    for (Case const& c : cases)
    {
        TBUIPScene scene(c.width, c.height);
        Show(scene, {{u"ImageURL", c.url.GetChars()}, {u"Stretch", c.stretch}, {u"Rotate", c.rotate}});
        for (Probe const& p : c.probes)
            EXPECT_EQ(scene.Pixel(p.x, p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST_F(TBUIPImageTest, NoneModeKeepsThePictureSizeWithTheOddPixelLeft)
{
    struct Case
    {
        int widget, picture;
        char16_t const* align;
        int firstColumnAt; // where picture column 0 lands
    };
    // Centred, column 0 lands at half the difference in width, rounded up: 101 - 100 gives 1, 100
    // - 103 gives -1 and 100 - 101 gives 0. Aligned left it stays at 0, aligned right it takes the
    // whole difference of 10.
    Case const cases[] = {
        {101, 100, u"", 1},  // one pixel wider: the left margin takes it
        {100, 103, u"", -1}, // three narrower: drawn at its own width, cut by one on the left
        {100, 100, u"", 0},   {104, 100, u"", 2}, {110, 100, u"L", 0},
        {110, 100, u"r", 10}, {100, 101, u"", 0},
    };
    for (Case const& c : cases)
    {
        TBUIPScene scene(c.widget, 10);
        Show(scene, {{u"ImageURL",
                      Text(Columns("c" + std::to_string(c.picture) + ".png", c.picture, 10)).GetChars()},
                     {u"Stretch", u"None"},
                     {u"Align", c.align}});
        for (int x = 0; x < c.widget; x++)
        {
            // Going back from the widget's x to the picture's column checks the margins too: a
            // column outside the picture must show the white background.
            int const column = x - c.firstColumnAt;
            u32 const expected = column >= 0 && column < c.picture ? ColumnColour(column) : kWhite;
            ASSERT_EQ(scene.Pixel(x, 5), expected) << c.widget << " wide, picture " << c.picture << ", align "
                                                   << TBTestUTF8(c.align) << ", x " << x;
        }
    }
}

TEST_F(TBUIPImageTest, NineSliceSegmentsAndTheirSize)
{
    TBString const url = Text(Columns("n.png", 100, 40));
    TBUIPScene scene(120, 60);
    TBUIPImage* image = Show(scene, {{u"ImageURL", url.GetChars()}, {u"Stretch", u"10,10,10,10"}});
    ASSERT_EQ(image->GetStretchMode(), i32(TBUIPImage::StretchSegments));
    // Turns the painter's list into plain pairs, which can be compared as a whole with the
    // expected segments.
    auto segments = [](TBTList<TBUIPainter::Stretch> const& list)
    {
        std::vector<std::pair<float, float>> out;
        for (int i = 0; i < list.GetCount(); i++)
            out.push_back({list[i].fixed, list[i].weight});
        return out;
    };
    using Segments = std::vector<std::pair<float, float>>;
    // The margins of 10 leave 100 - 20 = 80 columns and 40 - 20 = 20 rows for the middle. Weight 0
    // marks a segment that keeps its size, weight 1 the one that stretches.
    EXPECT_EQ(segments(image->GetColumns()), (Segments{{10, 0}, {80, 1}, {10, 0}}));
    EXPECT_EQ(segments(image->GetRows()), (Segments{{10, 0}, {20, 1}, {10, 0}}));
    // Only the segments of weight 0 count towards the smallest size: 10 + 10 either way.
    EXPECT_EQ(image->GetMinSize().x, 20.0f);
    EXPECT_EQ(image->GetMinSize().y, 20.0f);
    // The fixed columns keep their pixels: the right edge shows the picture's last columns.
    EXPECT_EQ(scene.Pixel(0, 30), ColumnColour(0));
    // In a widget 120 wide the right margin covers x 110 to 119, which must show picture columns
    // 90 to 99 unscaled.
    EXPECT_EQ(scene.Pixel(119, 30), ColumnColour(99));
    EXPECT_EQ(scene.Pixel(110, 30), ColumnColour(90));

    // The first and third numbers are the side margins, the second and fourth those at the top and
    // bottom. A margin of 0 adds no segment, so the columns shrink to a single stretching one.
    ASSERT_EQ(image->SetStretch(u"0,5,0,5"), 0u);
    EXPECT_EQ(segments(image->GetColumns()), (Segments{{100, 1}}));
    EXPECT_EQ(segments(image->GetRows()), (Segments{{5, 0}, {30, 1}, {5, 0}}));

    // Four margins are needed; three are refused with a result of 1 and an error record.
    EXPECT_EQ(image->SetStretch(u"1,2,3"), 1u);
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "SetStretch.MalformedExpression");
    EXPECT_EQ(image->Init(TBUIPElement(u"TBUIPImage", {{u"Stretch-Cols", u"4/0,x"}})), 1u);
    TBError::GetCurrent().GetErrors().RemoveAll();
    // Each entry is a size and a weight. The column of 10 has weight 1 and may shrink away, which
    // leaves 4 as the smallest width; the single row gives 3.
    ASSERT_EQ(
        image->Init(TBUIPElement(u"TBUIPImage", {{u"Stretch-Cols", u"4/0,10/1"}, {u"Stretch-Rows", u"3/0"}})),
        0u);
    EXPECT_EQ(image->GetMinSize().x, 4.0f);
    EXPECT_EQ(image->GetMinSize().y, 3.0f);
}

TEST_F(TBUIPImageTest, SizesForAWidthKeepTheAspect)
{
    TBString const url = Text(QuadrantPng("wide.png", 200, 100));
    TBUIPScene scene(50, 50);
    TBUIPImage* image = Show(scene, {{u"ImageURL", url.GetChars()}, {u"Stretch", u"AspectRatio"}});
    struct Case
    {
        float width;
        float x, y;
    };
    // A narrower width scales the height with it, 50 giving 50 x 25. A wider one does not enlarge
    // the picture: 300 still gives 200 x 100.
    for (Case const c :
         {Case{50.0f, 50.0f, 25.0f}, Case{300.0f, 200.0f, 100.0f}, Case{200.0f, 200.0f, 100.0f}})
    {
        TBVector2 const size = image->GetMinSize(c.width);
        EXPECT_EQ(size.x, c.x) << c.width;
        EXPECT_EQ(size.y, c.y) << c.width;
    }
    // A quarter turn swaps the sides.
    image->SetRotate(1);
    EXPECT_EQ(image->GetMinSize().x, 100.0f);
    EXPECT_EQ(image->GetMinSize().y, 200.0f);
    // The width limit applies to the turned picture: 100 x 200 limited to 50 becomes 50 x 100.
    EXPECT_EQ(image->GetMinSize(50.0f).x, 50.0f);
    EXPECT_EQ(image->GetMinSize(50.0f).y, 100.0f);
    // Full mode: the natural size whatever the width.
    image->SetRotate(0);
    image->SetStretchMode(TBUIPImage::StretchFull);
    EXPECT_EQ(image->GetMinSize(50.0f).x, 200.0f);
}

TEST_F(TBUIPImageTest, AlphaScalesEveryPixelsAlpha)
{
    // The alphas run from opaque down to 1, the value that the scaling rounds away to nothing.
    std::vector<u32> argb = {0xFFE01010u, 0xC810C020u, 0x802030D0u, 0x01E0D030u};
    TBString const url = Text(WritePng("a.png", 2, 2, argb));
    for (int alpha : {255, 128, 0, 300})
    {
        // This image has no container, so the delete handler owns it.
        TBObjectDeleteHandler<TBUIPImage> image(new TBUIPImage(u"i", R<TBWUIContainer>()));
        ASSERT_EQ(image->Init(TBUIPElement(u"TBUIPImage", {{u"ImageURL", url.GetChars()},
                                                           {u"Alpha", TBString::FromInt(alpha).GetChars()}})),
                  0u);
        image->SetRect(TBRect(0.0f, 0.0f, 2.0f, 2.0f));
        // Painted on a transparent picture, the alpha shows as it is.
        TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
        ASSERT_EQ(canvas->Create(TBVector2(2.0f, 2.0f)), 0u);
        {
            // The inner scope ends the painter before the canvas pixels are read.
            TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
            image->Paint(painter);
        }
        // Above 255 counts as 255: the picture as it is.
        int const applied = std::min(alpha, 255);
        TBUIColor const* pixels = canvas->GetData().GetPixels();
        for (int i = 0; i < 4; i++)
        {
            // Alpha 0xC8 at 128 gives 200 * 128 >> 8 = 100, while the colour bits stay as they
            // were. At 255 the shift would turn 255 into 254, so full alpha is expected to leave
            // the pixel untouched.
            u32 const a = ((argb[size_t(i)] >> 24) * u32(applied)) >> 8;
            u32 const expected = applied == 255 ? argb[size_t(i)] : (a << 24) | (argb[size_t(i)] & 0xFFFFFFu);
            // Once the alpha is 0 the colour bits no longer matter, so only the alpha is compared.
            // That happens to alpha 1 at 128, since 128 >> 8 is 0.
            if (expected >> 24 == 0)
                EXPECT_EQ(pixels[i].GetAlpha(), 0u) << alpha << " pixel " << i;
            else
                EXPECT_EQ(pixels[i].GetValue(), expected) << alpha << " pixel " << i;
        }
    }
}

TEST_F(TBUIPImageTest, HoverPictureForAPickableImage)
{
    TBString const red = Text(WritePng("red.png", 2, 2, std::vector<u32>(4, kRed)));
    TBString const green = Text(WritePng("green.png", 2, 2, std::vector<u32>(4, kGreen)));
    struct Case
    {
        char16_t const* pickable;
        char16_t const* clickable;
        u32 hovered;
    };
    // The hover picture ignores the alpha.
    Case const cases[] = {{u"true", u"false", kGreen}, {u"false", u"false", 0}, {u"false", u"true", 0}};
    for (Case const& c : cases)
    {
        TBUIPScene scene(20, 20);
        TBUIPImage* image = Show(scene, {{u"ImageURL", red.GetChars()},
                                         {u"ImageOverURL", green.GetChars()},
                                         {u"Alpha", u"128"},
                                         {u"Pickable", c.pickable},
                                         {u"Clickable", c.clickable}});
        // The faded colour is taken from the screen before the pointer moves in, and serves as the
        // expected colour where hovering must change nothing.
        u32 const faded = scene.Pixel(10, 10);
        EXPECT_NE(faded, kRed);
        scene.Mouse(TBPlat::EventKind::MouseMove, 10, 10);
        scene.Render();
        // Not pickable: never hit, so never hovered (clickable alone does not make it hit).
        EXPECT_EQ(scene.Pixel(10, 10), c.hovered ? c.hovered : faded) << TBTestUTF8(c.pickable);
        EXPECT_EQ(image->IsHovered(), c.hovered != 0);
    }
}

TEST_F(TBUIPImageTest, ClicksOnlyWhenClickablePressAndReleaseAlways)
{
    TBString const red = Text(WritePng("red.png", 2, 2, std::vector<u32>(4, kRed)));
    for (bool clickable : {false, true})
    {
        TBUIPScene scene(20, 20);
        TBUIPImage* image =
            Show(scene, {{u"ImageURL", red.GetChars()}, {u"Clickable", clickable ? u"true" : u"false"}});
        // Logs the event names in the order they arrive, so one comparison checks the order, the
        // number and the absence of events.
        struct Counter : public TBObject
        {
            TB_CLASS(Counter, TBObject)
        public:
            void On(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
            {
                names.push_back(event.GetName());
            }
            std::vector<TBString> names;
        } counter;
        for (TBEvent const& e :
             {TBUIPWidget::EventClick(), TBUIPWidget::EventPressed(), TBUIPWidget::EventReleased()})
            image->Connect(R<TBObject>(&counter), e, &Counter::On, R<TBObject>());
        scene.Click(10, 10);
        std::vector<TBString> expected = {u"TBUIPWidget::Pressed", u"TBUIPWidget::Released"};
        // Click comes last, after Released, and only for a clickable image.
        if (clickable)
            expected.push_back(u"TBUIPWidget::Click");
        EXPECT_EQ(counter.names, expected) << clickable;
    }
}

TEST_F(TBUIPImageTest, NothingToShowUnlessAPlaceholder)
{
    TBString const green = Text(WritePng("green.png", 2, 2, std::vector<u32>(4, kGreen)));
    TBUIPScene scene(20, 20);
    TBUIPImage* image = Show(scene, {});
    EXPECT_EQ(image->GetMinSize().x, 0.0f);
    EXPECT_EQ(image->GetMinSize().y, 0.0f);
    for (u32 p : scene.Pixels())
        ASSERT_EQ(p, kWhite);
    // The repository's placeholder needs the repository client: nothing, and no record.
    ASSERT_EQ(image->Init(TBUIPElement(u"TBUIPImage", {{u"Placeholder", u"true"}})), 0u);
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), kWhite);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    image->SetPlaceholderURL(green);
    scene.Render();
    EXPECT_EQ(scene.Pixel(10, 10), kGreen);
    // A picture of its own replaces it; a location that does not load brings it back.
    ASSERT_EQ(image->SetImageURL(Text(QuadrantPng("q.png", 4, 4))), 0u);
    scene.Render();
    EXPECT_EQ(scene.Pixel(2, 2), kRed);
    // A well-formed location whose file is missing still returns 0 and leaves no error record; the
    // widget just falls back to the placeholder.
    ASSERT_EQ(image->SetImageURL(Text("file://" + m_folder.File("missing.png"))), 0u);
    scene.Render();
    EXPECT_EQ(scene.Pixel(2, 2), kGreen);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST_F(TBUIPImageTest, SizeInTheLocationLaysOutBeforeABackgroundLoad)
{
    std::string const file = QuadrantPng("late.png", 8, 6);
    TBUIPScene scene(64, 48);
    TBUIPImage* image = new TBUIPImage(u"i", R<TBWUIContainer>(scene.Root()));
    // The size part differs from the file's 8 x 6 on purpose: a smallest size of 64 x 48 can then
    // only come from the location, before anything is loaded.
    ASSERT_EQ(image->SetImageURL(Text(file + ";64,48")), 0u);
    EXPECT_EQ(image->GetImageURL(), Text(file));
    EXPECT_TRUE(image->IsAsync());
    EXPECT_EQ(image->GetMinSize().x, 64.0f);
    EXPECT_EQ(image->GetMinSize().y, 48.0f);
    (void)image->GetImage();
    EXPECT_TRUE(image->IsPending());
    // The cache's worker loads it; its event on the main thread makes the widget ask again.
    ASSERT_TRUE(TBTestWaitUntil(
        [&]
        {
            // Settling on each poll gives the main thread the chance to handle the load's event.
            TBUIPScene::Settle();
            return !image->IsPending();
        }));
    scene.Render();
    // Scaled eightfold, the quadrants meet at x 32 and y 24, so these two probes lie well inside
    // the first and the last one.
    EXPECT_EQ(scene.Pixel(2, 2), kRed);
    EXPECT_EQ(scene.Pixel(60, 44), kYellow);
}

TEST_F(TBUIPImageTest, LocationsAndTheirSizePart)
{
    TBUIPScene scene(20, 20);
    TBUIPImage* image = new TBUIPImage(u"i", R<TBWUIContainer>(scene.Root()));
    // A raw path with a space and a non-ASCII letter after "file://".
    ASSERT_EQ(mkdir(m_folder.File("Démo pics").c_str(), 0700), 0);
    std::string const url = QuadrantPng("Démo pics/a b.png", 6, 4);
    ASSERT_EQ(image->SetImageURL(Text(url)), 0u);
    EXPECT_EQ(image->GetImageSize().x, 6.0f);
    EXPECT_EQ(image->GetImageSize().y, 4.0f);
    EXPECT_TRUE(!!image->GetImage());

    struct Case
    {
        std::string text;
        std::string url;
        u32 result;
    };
    // Even when the size part is refused, the location before it is kept. In ";a;5,5" the later
    // semicolon splits off the size, and the leading one stays part of the location.
    Case const cases[] = {
        {url + ";64", url, 1}, // one number is no size
        {url + ";1,2,3", url, 1},
        {"#Icons/ButtonN.png", "#Icons/ButtonN.png", 0},
        {";a;5,5", ";a", 0}, // the first character never splits
    };
    for (Case const& c : cases)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        // Without this reset the second case could pass on the location left by the first, as both
        // expect the same one.
        ASSERT_EQ(image->SetImageURL(u"#reset"), 0u);
        EXPECT_EQ(image->SetImageURL(Text(c.text)), c.result) << c.text;
        EXPECT_EQ(image->GetImageURL(), Text(c.url)) << c.text;
        if (c.result)
        {
            EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "SetImageURL.InvalidURL");
            // The record names the whole text as given, with its size part, not the shortened
            // location.
            EXPECT_EQ(TBError::GetCurrent().GetErrors()[0].args[0], Text(c.text));
        }
    }
    // "Image" names an application resource.
    ASSERT_EQ(image->SetImage(u"Icons/ButtonH.png"), 0u);
    EXPECT_EQ(image->GetImageURL(), TBString(u"#Icons/ButtonH.png"));
    // A size part made the widget load in the background from then on.
    EXPECT_TRUE(image->IsAsync());
    EXPECT_EQ(TBUIPImage::GetCachedImageSize(image->GetImageURL()).x, 24.0f);
    // A name that already carries a scheme is kept as it is, without the leading # that marks a
    // resource.
    ASSERT_EQ(image->SetImage(u"tbcm://app/x.png"), 0u);
    EXPECT_EQ(image->GetImageURL(), TBString(u"tbcm://app/x.png"));
}

TEST_F(TBUIPImageTest, ReflectionFadesOutBelowAFittedPicture)
{
    TBString const url = Text(QuadrantPng("q.png", 20, 10));
    TBUIPScene scene(40, 40);
    Show(scene, {{u"ImageURL", url.GetChars()}, {u"Stretch", u"AspectRatio"}, {u"Reflexion", u"4"}});
    // The picture fills rows 10 to 29; its four bottom rows, mirrored, grey and fading, are
    // drawn twice as tall from row 31.
    EXPECT_EQ(scene.Pixel(5, 30), kWhite);
    // This column lies in the picture's blue lower left quadrant, so three equal channels prove
    // that the reflection has lost its colour.
    u32 const top = scene.Pixel(5, 31);
    EXPECT_NE(top, kWhite);
    EXPECT_EQ(top & 0xFF, (top >> 8) & 0xFF);
    EXPECT_EQ(top & 0xFF, (top >> 16) & 0xFF);
    u32 const lower = scene.Pixel(5, 35);
    // Over the white background a larger value means a fainter reflection, so it must grow further
    // down.
    EXPECT_GT(lower & 0xFF, top & 0xFF);
    EXPECT_EQ(scene.Pixel(5, 38), kWhite);
}
