// The canvas image showing a 1280 x 720 block of a 1920 x 1080 buffer, painted into an image of
// its size; the peer is pixman compositing the same block (SRC) from the same pixels into an image
// of the same size, in the same program. The widget copies twice (into its kept block, then onto
// the target), so the goal is at least 0.4 times the peer's paints per second.
#include "../fuzz/TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIPCanvasImage.h"
#include "TBUIPainterGDI_TB.h"

#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kBufferWidth = 1920;
constexpr int kBufferHeight = 1080;
constexpr int kBlockWidth = 1280;
constexpr int kBlockHeight = 720;
// The block's place in the buffer: away from every edge, so neither side clips.
constexpr int kOffsetX = 320;
constexpr int kOffsetY = 180;
constexpr double kGoal = 0.4;
char gFolder[] = "/tmp/TBUIPCanvasImageBench.XXXXXX";

// The buffer's pixels: opaque, different on every row and column.
void Fill(TBUIImageData& data)
{
    if (data.Create(kBufferWidth, kBufferHeight))
        abort();
    for (int y = 0; y < kBufferHeight; y++)
        for (int x = 0; x < kBufferWidth; x++)
            data.GetPixels()[y * kBufferWidth + x] = TBUIColor(0xFF000000u | u32(x * 131 + y * 7919));
}

struct Scene
{
    TBUIImageData buffer;
    TBObjectDeleteHandler<TBUIPCanvasImage> canvas;
    TBObjectDeleteHandler<TBUIImage> target;

    Scene()
    {
        Fill(buffer);
        canvas.SetObject(new TBUIPCanvasImage(u"canvas", R<TBWUIContainer>()));
        canvas->SetRect(TBRect(0.0f, 0.0f, float(kBlockWidth), float(kBlockHeight)));
        if (canvas->SetPixels(buffer, R<TBUIImageData>(&buffer)))
            abort();
        canvas->SetOffsets(float(kOffsetX), float(kOffsetY));
        target.SetObject(new TBUIImage);
        if (target->Create(TBVector2(float(kBlockWidth), float(kBlockHeight))))
            abort();
        // The paint shows the block: its first pixel is the buffer's at the offsets.
        Paint();
        if (target->GetData().GetPixels()[0].GetValue() !=
            buffer.GetPixels()[kOffsetY * kBufferWidth + kOffsetX].GetValue())
        {
            fprintf(stderr, "the canvas does not show the block\n");
            abort();
        }
    }

    void Paint()
    {
        TBUIPainterGDI_TB painter{R<TBUIImage>(target.Get())};
        canvas->Paint(painter);
    }
};

void CanvasImage(benchmark::State& state)
{
    static Scene& scene = *new Scene;
    for (auto _ : state)
    {
        scene.Paint();
        benchmark::DoNotOptimize(scene.target->GetData().GetPixels());
    }
}

void Pixman(benchmark::State& state)
{
    static TBUIImageData& buffer = *[]
    {
        auto* data = new TBUIImageData;
        Fill(*data);
        return data;
    }();
    static std::vector<u32> block(size_t(kBlockWidth) * kBlockHeight);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kBufferWidth, kBufferHeight,
                                 reinterpret_cast<uint32_t*>(buffer.GetPixels()), kBufferWidth * 4);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kBlockWidth, kBlockHeight,
                                 reinterpret_cast<uint32_t*>(block.data()), kBlockWidth * 4);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, kOffsetX, kOffsetY, 0, 0, 0, 0,
                                 kBlockWidth, kBlockHeight);
        benchmark::DoNotOptimize(block.data());
    }
    pixman_image_unref(target);
    pixman_image_unref(source);
}

BENCHMARK(CanvasImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman)->Unit(benchmark::kMicrosecond);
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
        result =
            reporter.PrintCpuRatio("ratio: canvas image paints per second against pixman's SRC composite",
                                   "CanvasImage", "Pixman", kGoal);
    }
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return result;
}
