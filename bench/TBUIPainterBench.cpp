// The software painter against cairo on the same 1920 x 1080 white target: opaque and 50 %
// rectangle fills, an anti-aliased even-odd star, an anti-aliased 75 % polygon, a picture with
// alpha drawn 1:1, at 50 % and scaled up and down (bilinear on both sides), and 1,000 glyphs of
// text, which cairo lays out (cairo_scaled_font_text_to_glyphs) and draws with its own FreeType
// face of the same font file at the same pixel size. Each pair runs in turns over several rounds
// and the ratio is that of the two minima, of processor time: every run is single-threaded.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"

// URL access to the fonts, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kFontSize = 12.0f;
constexpr char const* kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr int kGlyphs = 1000;
constexpr int kLineLength = 100;
// Fill colour 0x3366CC, opaque or at 50 %.
constexpr u32 kOpaque = 0xFF3366CCu;
constexpr u32 kHalf = 0x803366CCu;
constexpr double kR = 0x33 / 255.0, kG = 0x66 / 255.0, kB = 0xCC / 255.0;

struct Ours
{
    TBUIImage image;
    TBUIPainterGDI_TB* painter;
    Ours()
    {
        if (image.Create(TBVector2(kWidth, kHeight)) || image.Fill(TBUIColor(0xFFFFFFFFu)))
            abort();
        painter = new TBUIPainterGDI_TB(&image);
    }
};

struct Theirs
{
    cairo_surface_t* surface;
    cairo_t* cr;
    Theirs()
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
};

Ours& OursTarget()
{
    static Ours& o = *new Ours();
    return o;
}

Theirs& TheirsTarget()
{
    static Theirs& t = *new Theirs();
    return t;
}

// {10/3}: ten points, each joined to the third one on, so the edges cross and the even-odd
// rule leaves holes.
std::vector<TBPoint2> Star(float side)
{
    std::vector<TBPoint2> points;
    float const r = side * 0.5f;
    for (int i = 0; i < 10; i++)
    {
        float const a = float(i * 3) * 2.0f * float(M_PI) / 10.0f;
        points.push_back(TBPoint2(100.0f + r + r * std::sin(a), 100.0f + r - r * std::cos(a)));
    }
    return points;
}

void FillOurs(benchmark::State& state, u32 color)
{
    float const side = float(state.range(0));
    TBUIPainterGDI_TB& p = *OursTarget().painter;
    p.SetColor(TBUIColor(color));
    for (auto _ : state)
        p.FillRect(TBRect(100.0f, 100.0f, 100.0f + side, 100.0f + side));
    state.SetItemsProcessed(state.iterations() * i64(side * side));
}

void FillCairo(benchmark::State& state, double alpha)
{
    double const side = double(state.range(0));
    cairo_t* cr = TheirsTarget().cr;
    cairo_set_source_rgba(cr, kR, kG, kB, alpha);
    for (auto _ : state)
    {
        cairo_rectangle(cr, 100, 100, side, side);
        cairo_fill(cr);
    }
    cairo_surface_flush(TheirsTarget().surface);
    state.SetItemsProcessed(state.iterations() * i64(side * side));
}

void OpaqueFill(benchmark::State& state)
{
    FillOurs(state, kOpaque);
}
void OpaqueFillCairo(benchmark::State& state)
{
    FillCairo(state, 1.0);
}
void HalfFill(benchmark::State& state)
{
    FillOurs(state, kHalf);
}
void HalfFillCairo(benchmark::State& state)
{
    FillCairo(state, 128.0 / 255.0);
}

void StarFill(benchmark::State& state)
{
    std::vector<TBPoint2> const star = Star(float(state.range(0)));
    TBUIPainterGDI_TB& p = *OursTarget().painter;
    p.SetColor(TBUIColor(kOpaque));
    for (auto _ : state)
        p.FillPolygon(star.data(), int(star.size()));
}

void StarFillCairo(benchmark::State& state)
{
    std::vector<TBPoint2> const star = Star(float(state.range(0)));
    cairo_t* cr = TheirsTarget().cr;
    cairo_set_source_rgb(cr, kR, kG, kB);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (auto _ : state)
    {
        cairo_move_to(cr, star[0].x, star[0].y);
        for (size_t i = 1; i < star.size(); i++)
            cairo_line_to(cr, star[i].x, star[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_surface_flush(TheirsTarget().surface);
}

// A regular polygon of 128 corners, a circle to the eye, at 75 %: every inner run is a blend.
constexpr int kRoundCorners = 128;
constexpr u32 kThreeQuarters = 0xBF3366CCu;

std::vector<TBPoint2> Round(float radius)
{
    std::vector<TBPoint2> points;
    for (int i = 0; i < kRoundCorners; i++)
    {
        float const a = float(i) * 2.0f * float(M_PI) / float(kRoundCorners);
        points.push_back(
            TBPoint2(100.0f + radius + radius * std::sin(a), 100.0f + radius - radius * std::cos(a)));
    }
    return points;
}

void RoundFill(benchmark::State& state)
{
    std::vector<TBPoint2> const round = Round(float(state.range(0)));
    TBUIPainterGDI_TB& p = *OursTarget().painter;
    p.SetColor(TBUIColor(kThreeQuarters));
    for (auto _ : state)
        p.FillPolygon(round.data(), int(round.size()));
}

void RoundFillCairo(benchmark::State& state)
{
    std::vector<TBPoint2> const round = Round(float(state.range(0)));
    cairo_t* cr = TheirsTarget().cr;
    cairo_set_source_rgba(cr, kR, kG, kB, (kThreeQuarters >> 24) / 255.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (auto _ : state)
    {
        cairo_move_to(cr, round[0].x, round[0].y);
        for (size_t i = 1; i < round.size(); i++)
            cairo_line_to(cr, round[i].x, round[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_surface_flush(TheirsTarget().surface);
}

// A 256 x 256 picture as icons are: colour everywhere, opaque in the middle, fading out to
// transparent corners, so that drawing it blends, copies and skips. Ours holds it with straight
// alpha, cairo's surface premultiplied.
constexpr int kPicture = 256;

u32 PicturePixel(int x, int y)
{
    float const dx = float(x) - 127.5f, dy = float(y) - 127.5f;
    float const d = std::sqrt(dx * dx + dy * dy);
    u32 const alpha = d < 96.0f ? 255u : d >= 180.0f ? 0u : u32(255.0f * (180.0f - d) / 84.0f);
    return alpha << 24 | u32(x) << 16 | u32(y) << 8 | u32(x ^ y);
}

R<TBUIImage> const& OursPicture()
{
    static R<TBUIImage> const& picture = *new R<TBUIImage>(
        []
        {
            TBUIImage* image = new TBUIImage();
            if (image->Create(TBVector2(kPicture, kPicture)))
                abort();
            for (int y = 0; y < kPicture; y++)
                for (int x = 0; x < kPicture; x++)
                    image->GetData().GetPixels()[y * kPicture + x] = TBUIColor(PicturePixel(x, y));
            return R<TBUIImage>(image);
        }());
    return picture;
}

cairo_surface_t* TheirsPicture()
{
    static cairo_surface_t* const picture = []
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPicture, kPicture);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int const stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < kPicture; y++)
            for (int x = 0; x < kPicture; x++)
            {
                u32 const p = PicturePixel(x, y);
                u32 const a = p >> 24;
                auto pre = [&](int shift) { return ((p >> shift & 255u) * a + 127u) / 255u << shift; };
                reinterpret_cast<u32*>(data + y * stride)[x] = a << 24 | pre(16) | pre(8) | pre(0);
            }
        cairo_surface_mark_dirty(surface);
        return surface;
    }();
    return picture;
}

// The picture drawn into a side x side square at (100, 100), tinted by the colour (opaque white:
// not tinted).
void DrawOurs(benchmark::State& state, u32 tint)
{
    float const side = float(state.range(0));
    TBUIPainterGDI_TB& p = *OursTarget().painter;
    R<TBUIImage> const& picture = OursPicture();
    TBRect const source(0.0f, 0.0f, float(kPicture), float(kPicture));
    TBRect const dest(100.0f, 100.0f, 100.0f + side, 100.0f + side);
    for (auto _ : state)
        p.DrawImage(picture, source, dest, 1, TBUIColor(tint));
    state.SetItemsProcessed(state.iterations() * i64(side * side));
}

void DrawCairo(benchmark::State& state, double alpha)
{
    double const side = double(state.range(0));
    cairo_t* cr = TheirsTarget().cr;
    cairo_save(cr);
    cairo_translate(cr, 100, 100);
    cairo_scale(cr, side / kPicture, side / kPicture);
    cairo_set_source_surface(cr, TheirsPicture(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    for (auto _ : state)
    {
        if (alpha < 1.0)
            cairo_paint_with_alpha(cr, alpha);
        else
            cairo_paint(cr);
    }
    cairo_restore(cr);
    cairo_surface_flush(TheirsTarget().surface);
    state.SetItemsProcessed(state.iterations() * i64(side * side));
}

void Picture(benchmark::State& state)
{
    DrawOurs(state, 0xFFFFFFFFu);
}
void PictureCairo(benchmark::State& state)
{
    DrawCairo(state, 1.0);
}
void HalfPicture(benchmark::State& state)
{
    DrawOurs(state, 0x80FFFFFFu);
}
void HalfPictureCairo(benchmark::State& state)
{
    DrawCairo(state, 128.0 / 255.0);
}

// Ten lines of a hundred characters: 1,000 glyphs.
TBString const& TextSample()
{
    static TBString const& text = *new TBString(
        []
        {
            std::u16string const words = u"The quick brown fox jumps over the lazy dog; "
                                         u"Pack my box with five dozen liquor jugs! 0123456789 ";
            std::u16string out;
            for (int line = 0; line < kGlyphs / kLineLength; line++)
            {
                if (line > 0)
                    out += u'\n';
                for (int i = 0; i < kLineLength; i++)
                    out += words[size_t(line * 7 + i) % words.size()];
            }
            return TBString(out.data(), int(out.size()));
        }());
    return text;
}

TBUIFont Font()
{
    return TBUIFont(u"Arial MT Std", kFontSize, 0);
}

TBRect const kTextRect(20.0f, 400.0f, float(kWidth), float(kHeight));

void Text(benchmark::State& state)
{
    TBUIPainterGDI_TB& p = *OursTarget().painter;
    p.SetFont(Font());
    p.SetColor(TBUIColor(0xFF000000u));
    for (auto _ : state)
        if (p.DrawText(TextSample(), kTextRect, TBAlignLeft | TBAlignTop, 0))
            abort();
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// The sample's lines in UTF-8 (it is ASCII), for cairo to lay out.
std::vector<std::string> const& SampleLines()
{
    static std::vector<std::string> const& lines = *new std::vector<std::string>(
        []
        {
            std::vector<std::string> out(1);
            TBString const& text = TextSample();
            for (int i = 0; i < text.GetLength(); i++)
            {
                if (text.GetChars()[i] == u'\n')
                    out.emplace_back();
                else
                    out.back() += char(text.GetChars()[i]);
            }
            return out;
        }());
    return lines;
}

// Both sides lay out inside the timed loop: cairo turns each line's text into glyphs at the
// engine's line height, then draws them.
void TextCairo(benchmark::State& state)
{
    static FT_Library library;
    static FT_Face face;
    if (!face && (FT_Init_FreeType(&library) || FT_New_Face(library, kFontFile, 0, &face)))
        abort();
    cairo_t* cr = TheirsTarget().cr;
    cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(cr, cface);
    // The engine's size: 76/72 pixel per point; its line height and first baseline.
    cairo_set_font_size(cr, kFontSize * 76.0 / 72.0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    double const lineHeight = double(int(kFontSize * 1.08f * 76.0f / 64.0f));
    double const baseline = double(kTextRect.top) + double(kFontSize * 76.0f / 64.0f);
    std::vector<std::string> const& lines = SampleLines();
    for (auto _ : state)
        for (size_t l = 0; l < lines.size(); l++)
        {
            cairo_glyph_t* glyphs = nullptr;
            int count = 0;
            if (cairo_scaled_font_text_to_glyphs(
                    font, double(kTextRect.left), baseline + double(l) * lineHeight, lines[l].data(),
                    int(lines[l].size()), &glyphs, &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
                abort();
            cairo_show_glyphs(cr, glyphs, count);
            cairo_glyph_free(glyphs);
        }
    cairo_surface_flush(TheirsTarget().surface);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// The pairs in the order they run; each round runs both sides of a pair, ours first.
struct Pair
{
    char const* ours;
    void (*oursRun)(benchmark::State&);
    char const* theirs;
    void (*theirsRun)(benchmark::State&);
    int arg; // -1: none
    char const* what;
    double goal;
};

Pair const kPairs[] = {
    {"OpaqueFill", OpaqueFill, "OpaqueFillCairo", OpaqueFillCairo, 256, "opaque FillRect 256x256", 0.5},
    {"OpaqueFill", OpaqueFill, "OpaqueFillCairo", OpaqueFillCairo, 32, "opaque FillRect 32x32", 0.5},
    {"HalfFill", HalfFill, "HalfFillCairo", HalfFillCairo, 256, "50% FillRect 256x256", 0.5},
    {"HalfFill", HalfFill, "HalfFillCairo", HalfFillCairo, 32, "50% FillRect 32x32", 0.5},
    {"StarFill", StarFill, "StarFillCairo", StarFillCairo, 256, "anti-aliased even-odd star in 256x256", 1.0},
    {"StarFill", StarFill, "StarFillCairo", StarFillCairo, 32, "anti-aliased even-odd star in 32x32", 0.5},
    {"RoundFill", RoundFill, "RoundFillCairo", RoundFillCairo, 250, "anti-aliased 75% polygon of radius 250",
     1.0},
    {"Picture", Picture, "PictureCairo", PictureCairo, 256, "DrawImage 256x256 with alpha, 1:1", 1.0},
    {"HalfPicture", HalfPicture, "HalfPictureCairo", HalfPictureCairo, 256, "DrawImage 256x256 at 50%, 1:1",
     1.0},
    {"Picture", Picture, "PictureCairo", PictureCairo, 400, "DrawImage 256x256 scaled up to 400x400", 1.0},
    {"Picture", Picture, "PictureCairo", PictureCairo, 160, "DrawImage 256x256 scaled down to 160x160", 1.0},
    {"Text", Text, "TextCairo", TextCairo, -1, "DrawText of 1,000 glyphs, both sides laying out", 1.0},
};
constexpr int kRounds = 5;

std::string NameOf(char const* name, int arg)
{
    return arg < 0 ? std::string(name) : std::string(name) + "/" + std::to_string(arg);
}

void Register(char const* name, void (*run)(benchmark::State&), int arg)
{
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, run);
    b->MinTime(0.1);
    if (arg < 0)
        b->Unit(benchmark::kMicrosecond);
    else
        b->Arg(arg);
}
} // namespace

int main(int argc, char** argv)
{
    // The glyph engine writes its font cache below the data home: a folder of this run.
    char folder[] = "/tmp/TBUIPainterBench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("XDG_DATA_HOME", folder, 1);
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    for (Pair const& p : kPairs)
        for (int round = 0; round < kRounds; round++)
        {
            Register(p.ours, p.oursRun, p.arg);
            Register(p.theirs, p.theirsRun, p.arg);
        }
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (Pair const& p : kPairs)
    {
        std::string const row = std::string("ratio: ") + p.what + " against cairo (minima of " +
                                std::to_string(kRounds) + " rounds)";
        // A pair a filter left out is no failure of the program.
        (void)reporter.PrintMinCpuRatio(row.c_str(), NameOf(p.ours, p.arg) + "/",
                                        NameOf(p.theirs, p.arg) + "/", p.goal);
    }
    double const text = reporter.MinCpuTimeOf("Text/");
    if (text > 0)
        printf("text: %.3f us per glyph (guidance: at most 1)\n", text / kGlyphs);
    std::string const command = std::string("rm -rf '") + folder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return 0;
}
