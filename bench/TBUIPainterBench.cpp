// The software painter against cairo on the same 1920 x 1080 white target: opaque and 50 %
// rectangle fills, an anti-aliased even-odd star, and 1,000 glyphs of text, cairo's drawn with
// its own FreeType face of the same font file at the same pixel size, at our layout's glyph
// positions. Ratios are of processor time: every run is single-threaded.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../fuzz/TBFuzzBasicRegistries.h"
#include "TBFreetype.h"
#include "TBGlobalLock.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"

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

// Our layout's glyph indices and baseline positions.
std::vector<cairo_glyph_t> LaidOut()
{
    TBFreetype& engine = TBFreetype::GetInstance();
    int count = TextSample().GetLength();
    std::vector<TBFreetype::LayoutGlyph> records(size_t(count) + 1);
    if (engine.LayoutGlyphs(Font(), TextSample(), records.data(), count))
        abort();
    int lines = 0;
    TBTList<TBPoint2> starts, ends;
    engine.LayoutLines(Font(), records.data(), count, kTextRect, TBAlignLeft | TBAlignTop, false, lines,
                       starts, ends);
    std::vector<cairo_glyph_t> glyphs;
    for (int i = 0; i < count; i++)
        if (records[size_t(i)].glyphIndex != 0)
            glyphs.push_back({records[size_t(i)].glyphIndex, records[size_t(i)].x, records[size_t(i)].y});
    return glyphs;
}

void TextCairo(benchmark::State& state)
{
    static FT_Library library;
    static FT_Face face;
    if (!face && (FT_Init_FreeType(&library) || FT_New_Face(library, kFontFile, 0, &face)))
        abort();
    std::vector<cairo_glyph_t> const glyphs = LaidOut();
    if (glyphs.size() != size_t(kGlyphs))
        abort();
    cairo_t* cr = TheirsTarget().cr;
    cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(cr, cface);
    // The engine's size: 76/72 pixel per point.
    cairo_set_font_size(cr, kFontSize * 76.0 / 72.0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (auto _ : state)
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    cairo_surface_flush(TheirsTarget().surface);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

BENCHMARK(OpaqueFill)->Arg(256)->Arg(32);
BENCHMARK(OpaqueFillCairo)->Arg(256)->Arg(32);
BENCHMARK(HalfFill)->Arg(256)->Arg(32);
BENCHMARK(HalfFillCairo)->Arg(256)->Arg(32);
BENCHMARK(StarFill)->Arg(256)->Arg(32);
BENCHMARK(StarFillCairo)->Arg(256)->Arg(32);
BENCHMARK(Text)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextCairo)->Unit(benchmark::kMicrosecond);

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
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    struct Pair
    {
        char const* ours;
        char const* theirs;
        char const* what;
        double floor;
    } const pairs[] = {
        {"OpaqueFill/256", "OpaqueFillCairo/256", "opaque FillRect 256x256", 0.5},
        {"OpaqueFill/32", "OpaqueFillCairo/32", "opaque FillRect 32x32", 0.5},
        {"HalfFill/256", "HalfFillCairo/256", "50% FillRect 256x256", 0.5},
        {"HalfFill/32", "HalfFillCairo/32", "50% FillRect 32x32", 0.5},
        {"StarFill/256", "StarFillCairo/256", "anti-aliased even-odd star in 256x256", 0.5},
        {"StarFill/32", "StarFillCairo/32", "anti-aliased even-odd star in 32x32", 0.5},
        {"Text", "TextCairo", "DrawText of 1,000 glyphs", 0.25},
    };
    for (Pair const& p : pairs)
    {
        double const ours = reporter.CpuTimeOf(p.ours);
        double const theirs = reporter.CpuTimeOf(p.theirs);
        if (ours > 0 && theirs > 0)
            printf("ratio: %s at %.2fx the speed of cairo (goal >= %.2fx)\n", p.what, theirs / ours, p.floor);
    }
    double const text = reporter.CpuTimeOf("Text");
    if (text > 0)
        printf("text: %.3f us per glyph (guidance: at most 1)\n", text / kGlyphs);
    std::string const command = std::string("rm -rf '") + folder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return 0;
}
