// The item browser with 100,000 file URLs (a type without a thumbnail maker, so every cell draws
// the no-thumbnail picture) in an 800 x 600 off-screen image, in the details and the thumbnails
// view. One frame: a page step through the attached scroll bar (walking the whole list), a
// pointer move over an item and a paint. The peer is the same frames on a browser holding only
// one screenful of items; the goal is a 100,000-item frame at most 1.5 times as long.
// The first paint: a new browser given the URLs and painted once, 100,000 against a screenful
// (goal at most 2x; closing the browser afterwards is not timed), and what a browser costs per item after
// it (goal at most 150 bytes): the heap in use with 100,000 items less that with a screenful, over the
// difference in items, the URL list that its caller made and holds for it included (the browser shares
// the strings of that list). Both sides run in turns over several rounds; the ratios are of the minima of
// processor time.
#include "../fuzz/TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBUIImage.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainterGDI_TB.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kItems = 100000;
constexpr double kGoal = 1.5;
constexpr double kFirstPaintGoal = 2.0;
constexpr double kBytesGoal = 150.0;
constexpr int kRounds = 5;
char gFolder[] = "/tmp/TBUIPItemBrowserBench.XXXXXX";

// What fits at once: whole rows (of whole columns) to the bottom edge.
int ScreenfulCount(TBUIPItemBrowser& browser, int mode)
{
    float const pitch = browser.GetCellSize().y + browser.GetGap().y;
    int const rows = int(std::ceil(float(kHeight) / pitch));
    int const columns = mode == TBUIPItemBrowser::kModeThumbnails
                            ? std::max(1, int((float(kWidth) - browser.GetGap().x) /
                                              (browser.GetCellSize().x + browser.GetGap().x)))
                            : 1;
    return rows * columns;
}

TBTList<TBString> MakeURLs(int count)
{
    TBTList<TBString> items;
    items.Reserve(count);
    char name[64];
    for (int i = 0; i < count; i++)
    {
        snprintf(name, sizeof name, "file:///home/user/Documents/report-%06d.dat", i);
        items.Add(TBString::FromBytes(name, TBString::kEncodingUTF8));
    }
    return items;
}

struct Scene
{
    TBObjectDeleteHandler<TBUIPItemBrowser> browser;
    TBObjectDeleteHandler<TBUIPScrollBar> bar;
    TBObjectDeleteHandler<TBUIImage> image;
    float position = 0.0f;

    Scene(int mode, bool full)
    {
        browser.SetObject(new TBUIPItemBrowser(u"browser", R<TBWUIContainer>()));
        bar.SetObject(new TBUIPScrollBar(u"bar", R<TBWUIContainer>()));
        bar->SetVertical(true);
        (void)browser->SetViewMode(mode);
        browser->SetRect(TBRect(0.0f, 0.0f, float(kWidth), float(kHeight)));
        (void)browser->SetScrollBar(R<TBUIPScrollBar>(bar.Get()));
        (void)browser->SetItems(MakeURLs(full ? kItems : ScreenfulCount(*browser, mode)));
        image.SetObject(new TBUIImage);
        if (image->Create(TBVector2(float(kWidth), float(kHeight))))
            abort();
    }

    void Frame()
    {
        // A page down; back to the top after the end.
        float const page = bar->GetVisibleLength();
        float const last = std::max(0.0f, bar->GetContentLength() - page);
        position = position >= last ? 0.0f : std::min(last, position + page);
        bar->SetPosition(position);
        bar->Fire(TBUIPWidget::EventDrag(), R<TBObject>());
        browser->OnMoveOver(TBPoint2(float(kWidth) * 0.4f, float(kHeight) * 0.5f));
        TBUIPainterGDI_TB painter{R<TBUIImage>(image.Get())};
        browser->Paint(painter);
    }
};

Scene& Get(int mode, bool full)
{
    static Scene* scenes[4] = {};
    Scene*& scene = scenes[(mode == TBUIPItemBrowser::kModeDetails ? 0 : 2) + (full ? 1 : 0)];
    if (!scene)
        scene = new Scene(mode, full);
    return *scene;
}

void Run(benchmark::State& state, int mode, bool full)
{
    Scene& scene = Get(mode, full);
    for (auto _ : state)
        scene.Frame();
}

// The URLs of the first paint, made once: the browser's work starts at SetItems.
struct FirstPaintInput
{
    TBTList<TBString> full;
    TBTList<TBString> screenful;
    TBObjectDeleteHandler<TBUIImage> image;
    int screenfulCount = 0;

    FirstPaintInput()
    {
        TBObjectDeleteHandler<TBUIPItemBrowser> probe(new TBUIPItemBrowser(u"probe", R<TBWUIContainer>()));
        (void)probe->SetViewMode(TBUIPItemBrowser::kModeDetails);
        screenfulCount = ScreenfulCount(*probe, TBUIPItemBrowser::kModeDetails);
        full = MakeURLs(kItems);
        screenful = MakeURLs(screenfulCount);
        image.SetObject(new TBUIImage);
        if (image->Create(TBVector2(float(kWidth), float(kHeight))))
            abort();
    }
};

FirstPaintInput& GetFirstPaintInput()
{
    static FirstPaintInput& input = *new FirstPaintInput();
    return input;
}

// A new details browser given the URLs and painted once; the browser is handed to the caller.
TBUIPItemBrowser* FirstPaint(TBTList<TBString> const& urls, TBUIImage& image)
{
    TBUIPItemBrowser* browser = new TBUIPItemBrowser(u"browser", R<TBWUIContainer>());
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    browser->SetRect(TBRect(0.0f, 0.0f, float(kWidth), float(kHeight)));
    (void)browser->SetItems(urls);
    TBUIPainterGDI_TB painter{R<TBUIImage>(&image)};
    browser->Paint(painter);
    return browser;
}

void RunFirstPaint(benchmark::State& state, bool full)
{
    FirstPaintInput& input = GetFirstPaintInput();
    for (auto _ : state)
    {
        TBObjectDeleteHandler<TBUIPItemBrowser> browser(
            FirstPaint(full ? input.full : input.screenful, *input.image));
        benchmark::DoNotOptimize(browser.Get());
        // Closing the browser comes later and nobody waits for it before the first paint.
        state.PauseTiming();
        browser.Delete();
        state.ResumeTiming();
    }
}

void FirstPaint100k(benchmark::State& state)
{
    RunFirstPaint(state, true);
}
void FirstPaintScreenful(benchmark::State& state)
{
    RunFirstPaint(state, false);
}

// The heap that a first-painted browser of count items and the URL list its caller holds take, in
// bytes.
double HeldBytes(int count, TBUIImage& image)
{
    size_t const before = mallinfo2().uordblks;
    TBTList<TBString> const urls = MakeURLs(count);
    TBObjectDeleteHandler<TBUIPItemBrowser> browser(FirstPaint(urls, image));
    return double(mallinfo2().uordblks) - double(before);
}

// Prints the heap per item beyond a screenful; 1 when it could not be measured.
int PrintBytesPerItem()
{
    FirstPaintInput& input = GetFirstPaintInput();
    // Once before, so that the caches of fonts, pictures and styles are no browser's.
    (void)HeldBytes(kItems, *input.image);
    double const small = HeldBytes(input.screenfulCount, *input.image);
    double const big = HeldBytes(kItems, *input.image);
    if (!(big > small))
    {
        printf("bytes per item: not measured\n");
        return 1;
    }
    double const perItem = (big - small) / double(kItems - input.screenfulCount);
    printf(
        "bytes per item: a first-painted browser and its caller's URL list hold %.0f bytes per item beyond "
        "a screenful of %d (%.1f MB with 100,000 items; goal <= %.0f: %s)\n",
        perItem, input.screenfulCount, big / 1e6, kBytesGoal, perItem <= kBytesGoal ? "met" : "NOT met");
    return 0;
}

void Details100k(benchmark::State& state)
{
    Run(state, TBUIPItemBrowser::kModeDetails, true);
}
void DetailsScreenful(benchmark::State& state)
{
    Run(state, TBUIPItemBrowser::kModeDetails, false);
}
void Thumbnails100k(benchmark::State& state)
{
    Run(state, TBUIPItemBrowser::kModeThumbnails, true);
}
void ThumbnailsScreenful(benchmark::State& state)
{
    Run(state, TBUIPItemBrowser::kModeThumbnails, false);
}
// Each side in its turn, every round.
void Register()
{
    struct Entry
    {
        char const* name;
        void (*run)(benchmark::State&);
    } const entries[] = {{"Details100k", Details100k},       {"DetailsScreenful", DetailsScreenful},
                         {"Thumbnails100k", Thumbnails100k}, {"ThumbnailsScreenful", ThumbnailsScreenful},
                         {"FirstPaint100k", FirstPaint100k}, {"FirstPaintScreenful", FirstPaintScreenful}};
    for (int round = 0; round < kRounds; round++)
        for (Entry const& e : entries)
            benchmark::RegisterBenchmark(e.name, e.run)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
}

// The one-screenful side's best round over the 100,000-item side's: the goal holds while the
// large side takes at most goal times the small one.
int PrintRatio(TBBenchRatioReporter const& reporter, char const* what, std::string const& full,
               std::string const& peer, double goal)
{
    std::string const row =
        std::string("ratio: ") + what + " with 100,000 items against the one-screenful one";
    return reporter.PrintMinCpuRatio(row.c_str(), full + "/", peer + "/", 1.0 / goal);
}
} // namespace

int main(int argc, char** argv)
{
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
        Register();
        TBBenchRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        result |= PrintRatio(reporter, "details, a frame", "Details100k", "DetailsScreenful", kGoal);
        result |= PrintRatio(reporter, "thumbnails, a frame", "Thumbnails100k", "ThumbnailsScreenful", kGoal);
        result |= PrintRatio(reporter, "details, the first paint of a new browser", "FirstPaint100k",
                             "FirstPaintScreenful", kFirstPaintGoal);
        result |= PrintBytesPerItem();
    }
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return result;
}
