// Characters of several code points along long texts: 30,000 flags measured wrapped at 20 px
// and drawn wrapped into 200 px against as many letters (one word, broken inside it the same
// way), and a walk over the flags' character starts against utf8proc's own walk over the same
// code points. Each pair takes turns over several rounds; the ratios are those of the best rounds,
// of processor time. A wrap that went back over the run of flags at every line break made the
// flags hundreds of times slower than the letters.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TBFoundationClasses.h"
#include "TBFreetype.h"
#include "TBGlobalLock.h"
#include "TBTextCluster.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"

// URL access to the fonts, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{
constexpr int kCharacters = 30000;
constexpr int kRounds = 5;
constexpr float kNarrow = 20.0f;
constexpr float kDrawn = 200.0f;

TBString const& Flags()
{
    static TBString const& text = *new TBString(
        []
        {
            std::u16string units;
            for (int i = 0; i < kCharacters; i++)
                units += u"\U0001F1E9\U0001F1EA";
            return TBString(units.data(), int(units.size()));
        }());
    return text;
}

TBString const& Letters()
{
    static TBString const& text = *new TBString(std::u16string(size_t(kCharacters), u'a').c_str());
    return text;
}

TBUIFont Font()
{
    return TBUIFont(u"Arial MT Std", 12.0f, 0);
}

void Measure(benchmark::State& state, TBString const& text)
{
    for (auto _ : state)
    {
        TBVector2 size(kNarrow, 1e9f);
        if (TBFreetype::GetInstance().MeasureText(Font(), text, size) != 0)
            abort();
        benchmark::DoNotOptimize(size);
    }
}
void MeasureFlags(benchmark::State& state)
{
    Measure(state, Flags());
}
void MeasureLetters(benchmark::State& state)
{
    Measure(state, Letters());
}

void Draw(benchmark::State& state, TBString const& text)
{
    static TBUIImage& image = *new TBUIImage();
    static TBUIPainterGDI_TB* painter = nullptr;
    if (painter == nullptr)
    {
        if (image.Create(TBVector2(kDrawn, 400.0f)) || image.Fill(TBUIColor(0xFFFFFFFFu)))
            abort();
        painter = new TBUIPainterGDI_TB(&image);
    }
    painter->SetFont(Font());
    painter->SetColor(TBUIColor(0xFF000000u));
    for (auto _ : state)
        if (painter->DrawText(text, TBRect(0.0f, 0.0f, kDrawn, 400.0f), TBAlignLeft | TBAlignTop, 1) != 0)
            abort();
}
void DrawFlags(benchmark::State& state)
{
    Draw(state, Flags());
}
void DrawLetters(benchmark::State& state)
{
    Draw(state, Letters());
}

void WalkFlags(benchmark::State& state)
{
    char16_t const* units = Flags().GetChars();
    int const count = Flags().GetLength();
    for (auto _ : state)
    {
        TBTextCluster::Cursor cursor([units](int j) { return units[j]; }, count);
        int characters = 0;
        while (cursor.Next() < count)
            characters++;
        if (characters + 1 != kCharacters)
            abort();
    }
}
void Utf8procWalkFlags(benchmark::State& state)
{
    char16_t const* units = Flags().GetChars();
    int const count = Flags().GetLength();
    for (auto _ : state)
    {
        utf8proc_int32_t state32 = 0;
        utf8proc_int32_t previous = -1;
        int characters = 0;
        for (int i = 0; i < count; i += 2)
        {
            utf8proc_int32_t const c = 0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, c, &state32))
                characters++;
            previous = c;
        }
        if (characters + 1 != kCharacters)
            abort();
    }
}

struct Pair
{
    char const* ours;
    void (*oursRun)(benchmark::State&);
    char const* peer;
    void (*peerRun)(benchmark::State&);
    char const* what;
    double goal;
};

Pair const kPairs[] = {
    {"MeasureFlags", MeasureFlags, "MeasureLetters", MeasureLetters,
     "30,000 flags measured wrapped at 20 px against as many letters", 0.1},
    {"DrawFlags", DrawFlags, "DrawLetters", DrawLetters,
     "30,000 flags drawn wrapped into 200 px against as many letters", 0.1},
    {"WalkFlags", WalkFlags, "Utf8procWalkFlags", Utf8procWalkFlags,
     "a Cursor over 30,000 flags against utf8proc's own walk", 0.5},
};
} // namespace

int main(int argc, char** argv)
{
    // The glyph engine writes its font cache below the data home: a folder of this run.
    char folder[] = "/tmp/TBTextClusterBench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("XDG_DATA_HOME", folder, 1);
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    for (Pair const& p : kPairs)
        TBBenchRatioReporter::RegisterAlternated(kRounds, {{p.ours, p.oursRun}, {p.peer, p.peerRun}},
                                                 [](benchmark::internal::Benchmark* b)
                                                 { b->Unit(benchmark::kMillisecond); });
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (Pair const& p : kPairs)
    {
        std::string const row =
            std::string("ratio: ") + p.what + " (best of " + std::to_string(kRounds) + " rounds)";
        // A pair a filter left out is no failure of the program.
        (void)reporter.PrintMinCpuRatio(row.c_str(), p.ours, p.peer, p.goal);
    }
    std::string const command = std::string("rm -rf '") + folder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return 0;
}
