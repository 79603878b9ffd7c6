// The item browser with 100,000 file URLs (a type without a thumbnail maker, so every cell draws
// the no-thumbnail picture) in an 800 x 600 off-screen image, in the details and the thumbnails
// view. One frame: a page step through the attached scroll bar (walking the whole list), a
// pointer move over an item and a paint. The peer is the same frames on a browser holding only
// one screenful of items; the goal is a 100,000-item frame at most 1.5 times as long.
#define TB_FUZZ_WIDGETS
#include "../fuzz/TBFuzzWidgetRegistries.h"
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBUIImage.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainterGDI_TB.h"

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
char gFolder[] = "/tmp/TBUIPItemBrowserBench.XXXXXX";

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
        int count = kItems;
        if (!full)
        {
            // What fits at once: whole rows (of whole columns) to the bottom edge.
            float const pitch = browser->GetCellSize().y + browser->GetGap().y;
            int const rows = int(std::ceil(float(kHeight) / pitch));
            int const columns = mode == TBUIPItemBrowser::kModeThumbnails
                                    ? std::max(1, int((float(kWidth) - browser->GetGap().x) /
                                                      (browser->GetCellSize().x + browser->GetGap().x)))
                                    : 1;
            count = rows * columns;
        }
        TBTList<TBString> items;
        items.Reserve(count);
        char name[64];
        for (int i = 0; i < count; i++)
        {
            snprintf(name, sizeof name, "file:///home/user/Documents/report-%06d.dat", i);
            items.Add(TBString::FromBytes(name, TBString::kEncodingUTF8));
        }
        (void)browser->SetItems(items);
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
BENCHMARK(Details100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(DetailsScreenful)->Unit(benchmark::kMicrosecond);
BENCHMARK(Thumbnails100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThumbnailsScreenful)->Unit(benchmark::kMicrosecond);

// The one-screenful frame's time over the 100,000-item frame's: the goal holds while the large
// frame takes at most kGoal times the small one.
int PrintRatio(TBBenchRatioReporter const& reporter, char const* view, std::string const& full,
               std::string const& peer)
{
    std::string const row =
        std::string("ratio: ") + view + ", a frame with 100,000 items against the one-screenful frame";
    return reporter.PrintCpuRatio(row.c_str(), full, peer, 1.0 / kGoal);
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
        TBBenchRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        result |= PrintRatio(reporter, "details", "Details100k", "DetailsScreenful");
        result |= PrintRatio(reporter, "thumbnails", "Thumbnails100k", "ThumbnailsScreenful");
    }
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return result;
}
