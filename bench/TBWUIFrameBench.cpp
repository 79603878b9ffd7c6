// A full repaint of an 800 x 600 window on a private Xvfb: the frame is painted into a reused
// image, presented through the platform layer's view and waited for until the server has it.
// The goal is one frame at 60 Hz (16.7 ms); the ratio is the frame time over the measured time.
#include "TBBenchRatioReporter.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBTestXServer.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr double kFrameMs = 1000.0 / 60.0;

uint64_t g_view = 0;

// Reused across frames: first-touched pages would cost more than the painting.
std::vector<uint32_t>& FrameImage()
{
    static std::vector<uint32_t> image(size_t(kWidth) * size_t(kHeight));
    return image;
}

void FullFrame(benchmark::State& state)
{
    std::vector<uint32_t>& image = FrameImage();
    uint32_t colour = 0xff204060u;
    for (auto _ : state)
    {
        // Every pixel changes each frame, as in a full repaint.
        colour ^= 0x00ff00ffu;
        for (int32_t y = 0; y < kHeight; ++y)
        {
            uint32_t* row = image.data() + size_t(y) * kWidth;
            for (int32_t x = 0; x < kWidth; ++x)
                row[x] = colour + uint32_t((x ^ y) & 0x0f);
        }
        if (TBPlat::ViewPresent(g_view, image.data(), kWidth, kHeight, kWidth) != 0 ||
            TBPlat::Test::Sync() != 0)
        {
            state.SkipWithError(TBPlat::LastError().c_str());
            return;
        }
    }
}

BENCHMARK(FullFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A shown window with one view over its content; false when the server or the window fails.
bool OpenWindow(TBTestXServer& server)
{
    std::string error;
    if (!server.Start(error))
    {
        fprintf(stderr, "no Xvfb: %s\n", error.c_str());
        return false;
    }
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    if (TBPlat::Init(TBPlat::Backend::X11) != 0)
        return false;
    uint64_t const window =
        TBPlat::WinCreate(TBPlat::WindowStyle::Framed, TBPlat::IRect{0, 0, kWidth, kHeight});
    g_view = window != 0 ? TBPlat::ViewCreate(window) : 0;
    if (g_view == 0 || TBPlat::ViewSetFrame(g_view, TBPlat::IRect{0, 0, kWidth, kHeight}) != 0 ||
        TBPlat::WinShow(window, true) != 0)
        return false;
    // Until the server has mapped it: presenting to an unmapped window costs nothing.
    for (int round = 0; round < 500 && !TBPlat::WinIsActive(window); ++round)
    {
        if (TBPlat::Test::Sync() != 0)
            return false;
        TBPlat::Event e;
        while (TBPlat::Wait(e, 10) == TBPlat::kWaitEvent)
        {
        }
    }
    return TBPlat::WinIsActive(window);
}

} // namespace

int main(int argc, char** argv)
{
    if (TBPlat::Prepare() != 0)
        return 1;
    TBTestXServer server;
    if (!OpenWindow(server))
    {
        fprintf(stderr, "no window: %s\n", TBPlat::LastError().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double const frame = reporter.TimeOf("FullFrame");
    if (frame > 0)
        printf("ratio: an 800 x 600 frame painted and on the server in %.2f ms, %.2fx a 60 Hz frame (goal >= "
               "1x)\n",
               frame, kFrameMs / frame);
    TBPlat::Shutdown();
    server.Stop();
    return 0;
}
