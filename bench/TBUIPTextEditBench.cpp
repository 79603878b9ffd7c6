// The skinned multi-line edit holding a long text (10 MB by default: 10 x 2^20 characters of words,
// a non-BMP character now and then and a hard line break every 53 words; twice that as UTF-16) in
// a 340 x 300 field with a scroll bar, against the same edit holding 3,000 units. Rows, each
// against its goal:
// - one typed character plus a paint at the end, in the middle and at the start: the long text
//   against the 3,000 units at the same place, all sides alternating over the rounds, the ratio
//   of the minima (goal <= 2x, and <= 16 ms); what a run typed is deleted after it, so that every
//   round types into the same text;
// - open: SetText and the first paint (goal <= 0.5 s);
// - a page down through the scroll bar plus a paint, in the middle of the text (goal <= 16 ms);
// - the peak memory of opening, typing and paging, in bytes per unit of the text (goal <= 10);
// - GetText() after each typed character at the end, as a caller that reads the text at every
//   change, and the first such call after opening, with the pages of new memory it touched
//   (goal <= 16 ms each).
// Times are the thread's processor time; typing, paging and GetText are runs of the benchmark
// library, the ratio of the minima of its rounds. Options: --megabytes=N --rounds=N, then the
// library's.
#include "TBUIPBMTextEdit.h"

#include "../fuzz/TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBUIImage.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>

namespace
{
constexpr float kWidth = 340.0f;
constexpr float kHeight = 300.0f;
constexpr float kBarWidth = 16.0f;
constexpr i32 kSmallUnits = 3000;
constexpr double kTypeRatioGoal = 2.0;
constexpr double kFrameGoalSeconds = 0.016;
constexpr double kOpenGoalSeconds = 0.5;
constexpr double kBytesPerUnitGoal = 10.0;
char gFolder[] = "/tmp/TBUIPTextEditBench.XXXXXX";

struct Options
{
    double megabytes = 10.0;
    int rounds = 7;
};

// Measures with the windows' shared measurer, as under a root.
class BenchGroup : public TBUIPContainer
{
    TB_CLASS(BenchGroup, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
    R<TBUIFontMeasurer> GetFontMeasurer() override { return TBWUIWindow::GetSharedFontMeasurer(); }
};

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The pages the process touched for the first time so far.
long MinorFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); 0 when missing.
long StatusKB(char const* field)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long value = 0;
    size_t const n = strlen(field);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, field, n) == 0 && line[n] == ':')
            value = atol(line + n + 1);
    fclose(f);
    return value;
}

// Starts a new peak: the resident set's high-water mark becomes the current size.
void ResetPeak()
{
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (!f)
        return;
    fputs("5", f);
    fclose(f);
}

// Written straight into the string's block: the generator adds no copy of its own to the peak.
TBString MakeText(i32 units)
{
    static char16_t const* const words[] = {u"edit ",  u"text ",       u"wrapping ",
                                            u"caret ", u"\U0001D11E ", u"lines ",
                                            u"a ",     u"selection ",  u"\u00e9t\u00e9 "};
    TBString text;
    char16_t* out = text.GetBuffer(units);
    i32 at = 0;
    for (i32 i = 0; at < units; i++)
    {
        for (char16_t const* w = words[i % 9]; *w && at < units; w++)
            out[at++] = *w;
        if (i % 53 == 52)
            for (char16_t const* b = u"\n\u200B"; *b && at < units; b++)
                out[at++] = *b;
    }
    // Never end inside a pair or a break.
    if (out[units - 1] == u'\n' || (out[units - 1] >= 0xD800 && out[units - 1] <= 0xDBFF))
        out[units - 1] = u'x';
    return text;
}

struct Field
{
    TBObjectDeleteHandler<BenchGroup> group;
    TBUIPBMTextEdit* edit = nullptr;
    TBUIPScrollBar* bar = nullptr;
    TBUIImage image;
    TBObjectDeleteHandler<TBUIPainterGDI_TB> painter;
    // The text's length after ToEnd (Restore keeps it), a place between words near its middle,
    // and what was typed where since At.
    i32 length = 0;
    i32 middle = 0;
    i32 typedAt = 0;
    i32 typed = 0;

    Field()
    {
        group.SetObject(new BenchGroup(u"g", R<TBWUIContainer>()));
        edit = new TBUIPBMTextEdit(u"t", R<TBWUIContainer>(group.Get()));
        edit->SetRect(TBRect(0.0f, 0.0f, kWidth, kHeight));
        bar = new TBUIPScrollBar(u"bar", R<TBWUIContainer>(group.Get()));
        bar->SetVertical(true);
        bar->SetRect(TBRect(kWidth, 0.0f, kWidth + kBarWidth, kHeight));
        edit->SetScrollBar(R<TBUIPScrollBar>(bar));
        if (image.Create(TBVector2(kWidth, kHeight)))
            abort();
        painter.SetObject(new TBUIPainterGDI_TB(R<TBUIImage>(&image)));
    }

    void Open(TBString const& text)
    {
        edit->SetText(text);
        edit->Paint(*painter);
    }

    // Focused, the caret at the end and the view following it.
    void ToEnd()
    {
        edit->SetFocus(true);
        // The text as opened, before a change makes GetText copy it.
        char16_t const* const text = edit->GetText().GetChars();
        length = edit->GetText().GetLength();
        // A place between two words: never inside a pair or a break.
        middle = length / 2;
        while (middle < length && text[middle - 1] != u' ')
            middle++;
        edit->SetSelection(-1, length);
        edit->OnKeyPress(u"x");
        edit->Paint(*painter);
        length++;
    }

    // The caret at index, one character typed there and the view following it; what is typed
    // from here on is counted from index, up to Restore.
    void At(i32 index)
    {
        typedAt = index;
        edit->SetSelection(-1, index);
        Type();
        typed = 1;
    }

    // One typed character and a paint.
    void Type()
    {
        edit->OnKeyPress(u"x");
        edit->Paint(*painter);
    }

    // Deletes what was typed since At: the text is the one before it again.
    void Restore()
    {
        edit->SetSelection(typedAt, typedAt + typed);
        edit->OnKeyPress(u"Backspace");
        edit->Paint(*painter);
        typed = 0;
    }

    // One page down through the bar and a paint; past the end the view goes back to the middle of
    // the text, so that every step moves it.
    void Page()
    {
        float const position = bar->GetPosition() + bar->GetVisibleLength();
        bar->SetPosition(position + bar->GetVisibleLength() > bar->GetContentLength()
                             ? bar->GetContentLength() * 0.5f
                             : position);
        bar->Fire(TBUIPWidget::EventDrag(), R<TBObject>());
        edit->Paint(*painter);
    }
};

char const* Verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// The two fields the runs work on, made before them.
Field* gBig = nullptr;
Field* gSmall = nullptr;

enum Place
{
    kStart,
    kMiddle,
    kEnd
};

void TypeAt(benchmark::State& state, Field& field, Place place)
{
    field.At(place == kStart ? 0 : place == kMiddle ? field.middle : field.length);
    for (auto _ : state)
    {
        field.Type();
        field.typed++;
    }
    field.Restore();
}

// A run of the long text's or the short one's field at the place.
template <bool kLong, Place kPlace> void Typing(benchmark::State& state)
{
    TypeAt(state, kLong ? *gBig : *gSmall, kPlace);
}

// GetText() after each typed character at the end (the key untimed), as a caller that reads the
// text at every change while the user types: the text grows, and nothing typed is deleted.
// Counts the pages each call touches for the first time: the string of the whole text is made
// anew after every change.
void GetTextLong(benchmark::State& state)
{
    Field& field = *gBig;
    field.At(field.length);
    long const faults = MinorFaults();
    for (auto _ : state)
    {
        state.PauseTiming();
        field.edit->OnKeyPress(u"x");
        field.typed++;
        state.ResumeTiming();
        benchmark::DoNotOptimize(field.edit->GetText().GetChars());
    }
    state.counters["new pages"] =
        benchmark::Counter(double(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
    // The next run types at the end again.
    field.length += field.typed;
    field.typed = 0;
}

void PageLong(benchmark::State& state)
{
    for (auto _ : state)
        gBig->Page();
}

constexpr double kRunSeconds = 0.2;

int Run(Options const& options)
{
    i32 const units = i32(options.megabytes * 1024.0 * 1024.0);
    printf("the long text: %.1f MB, %d UTF-16 units; the short one: %d units\n", options.megabytes, units,
           kSmallUnits);

    // Peak memory first, while nothing else has grown the process.
    ResetPeak();
    long const before = StatusKB("VmRSS");
    TBString const longText = MakeText(units);
    double open = 0.0;
    // The typing rows: where, the runs' names after "TypeLong" and "TypeShort", their minima.
    struct Row
    {
        char const* place;
        char const* suffix;
        double typeLong;
        double typeShort;
    } rows[] = {{"at the end", "", 0.0, 0.0},
                {"in the middle", "Middle", 0.0, 0.0},
                {"at the start", "Start", 0.0, 0.0}};
    double page = 0.0;
    double getText = 0.0;
    double firstGetText = 0.0;
    long firstPages = 0;
    {
        Field big;
        double const start = CpuSeconds();
        big.Open(longText);
        open = CpuSeconds() - start;
        big.ToEnd();
        Field small;
        small.Open(MakeText(kSmallUnits));
        small.ToEnd();
        gBig = &big;
        gSmall = &small;
        auto const configure = [](benchmark::internal::Benchmark* run)
        { run->Unit(benchmark::kMicrosecond)->MinTime(kRunSeconds); };
        // Every side in turns, each round led by another.
        TBBenchRatioReporter::RegisterAlternated(options.rounds,
                                                 {{"TypeLong", Typing<true, kEnd>},
                                                  {"TypeShort", Typing<false, kEnd>},
                                                  {"TypeLongMiddle", Typing<true, kMiddle>},
                                                  {"TypeShortMiddle", Typing<false, kMiddle>},
                                                  {"TypeLongStart", Typing<true, kStart>},
                                                  {"TypeShortStart", Typing<false, kStart>},
                                                  {"PageLong", PageLong}},
                                                 configure);
        TBBenchRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // The peak of opening, typing and paging, before GetText holds a second copy of the text.
        long const peak = StatusKB("VmHWM");
        double const perUnit = double(peak - before) * 1024.0 / double(units);
        printf("peak memory: %.1f bytes per unit (%.0f MB over the %.0f MB before; goal <= %.0f: %s)\n",
               perUnit, double(peak - before) / 1024.0, double(before) / 1024.0, kBytesPerUnitGoal,
               Verdict(perUnit <= kBytesPerUnitGoal));
        // The first GetText() after a key, once: the first string of the whole text since it was
        // opened, in memory the process has not used yet.
        big.At(big.length);
        long const faults = MinorFaults();
        double const firstStart = CpuSeconds();
        benchmark::DoNotOptimize(big.edit->GetText().GetChars());
        firstGetText = CpuSeconds() - firstStart;
        firstPages = MinorFaults() - faults;
        big.Restore();
        benchmark::ClearRegisteredBenchmarks();
        // After the typing rounds: the text it types stays.
        TBBenchRatioReporter::RegisterAlternated(options.rounds, {{"GetTextLong", GetTextLong}}, configure);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        gBig = nullptr;
        gSmall = nullptr;
        for (Row& row : rows)
        {
            row.typeLong = reporter.MinCpuTimeOf(std::string("TypeLong") + row.suffix + "/") * 1e-6;
            row.typeShort = reporter.MinCpuTimeOf(std::string("TypeShort") + row.suffix + "/") * 1e-6;
        }
        page = reporter.MinCpuTimeOf("PageLong/") * 1e-6;
        getText = reporter.MinCpuTimeOf("GetTextLong/") * 1e-6;
    }
    for (int round = 1; round < std::min(options.rounds, 3); round++)
    {
        Field again;
        double const start = CpuSeconds();
        again.Open(longText);
        open = std::min(open, CpuSeconds() - start);
    }
    bool measured = page > 0.0 && getText > 0.0;
    for (Row const& row : rows)
        measured = measured && row.typeLong > 0.0 && row.typeShort > 0.0;
    if (!measured)
    {
        printf("ratio: not measured\n");
        return 1;
    }

    for (Row const& row : rows)
    {
        double const ratio = row.typeLong / row.typeShort;
        printf("ratio: a typed character and a paint %s of %.1f MB against %s of %d units: %.2fx "
               "(%.3f ms against %.3f ms, minima of %d rounds; goal <= %.1fx and <= %.0f ms: %s)\n",
               row.place, options.megabytes, row.place, kSmallUnits, ratio, row.typeLong * 1e3,
               row.typeShort * 1e3, options.rounds, kTypeRatioGoal, kFrameGoalSeconds * 1e3,
               Verdict(ratio <= kTypeRatioGoal && row.typeLong <= kFrameGoalSeconds));
    }
    printf("open (SetText and the first paint) of %.1f MB: %.3f s (goal <= %.1f s: %s)\n", options.megabytes,
           open, kOpenGoalSeconds, Verdict(open <= kOpenGoalSeconds));
    printf("page down and paint in %.1f MB: %.3f ms (goal <= %.0f ms: %s)\n", options.megabytes, page * 1e3,
           kFrameGoalSeconds * 1e3, Verdict(page <= kFrameGoalSeconds));
    printf("GetText() after a typed character at the end of %.1f MB: %.3f ms (minimum of %d rounds; goal <= "
           "%.0f "
           "ms: %s); the first after opening: %.3f ms (%ld pages of new memory; goal <= %.0f ms: %s)\n",
           options.megabytes, getText * 1e3, options.rounds, kFrameGoalSeconds * 1e3,
           Verdict(getText <= kFrameGoalSeconds), firstGetText * 1e3, firstPages, kFrameGoalSeconds * 1e3,
           Verdict(firstGetText <= kFrameGoalSeconds));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Ours first; what is left goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; i++)
    {
        char const* a = argv[i];
        if (strncmp(a, "--megabytes=", 12) == 0)
            options.megabytes = atof(a + 12);
        else if (strncmp(a, "--rounds=", 9) == 0)
            options.rounds = std::max(1, atoi(a + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Settings and the font cache go below the data home: a folder of this run.
    if (!mkdtemp(gFolder))
        return 1;
    setenv("XDG_DATA_HOME", gFolder, 1);
    setenv("TB_PLATFORM", "headless", 1);
    int result = 0;
    {
        TBGlobalLock lock;
        if (TBPlat::Init(TBPlat::Backend::Headless))
            return 1;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 2;
        result = Run(options);
    }
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return result;
}
