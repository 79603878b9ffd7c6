// A full repaint of an 800 x 600 window on a private Xvfb: the software painter paints the frame
// (a background and a grid of widgets, each a fill, an outline and its name) into a reused image,
// which is presented through the platform layer's view and waited for until the server has it.
// The goal is one frame at 60 Hz (16.7 ms); the ratio is the frame time over the measured time.
#include "TBFoundationClasses.h"
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBTestXServer.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// URL access to the fonts, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr double kFrameMs = 1000.0 / 60.0;

// The widgets of the frame: 8 x 6 cells of 100 x 100 pixels.
constexpr int32_t kCell = 100;
constexpr int32_t kColumns = kWidth / kCell;
constexpr int32_t kRows = kHeight / kCell;

uint64_t g_view = 0;

static_assert(sizeof(TBUIColor) == sizeof(uint32_t), "the painter's pixels are the view's words");

// Paints one frame; every pixel changes with the phase, as in a full repaint.
bool PaintFrame(TBUIPainterGDI_TB& painter, uint32_t phase)
{
    static TBString const* const names = []
    {
        TBString* out = new TBString[kColumns * kRows];
        for (int32_t i = 0; i < kColumns * kRows; ++i)
            out[i] = u"widget " + TBString::FromInt(i);
        return out;
    }();
    u32 failed = painter.Clear(TBUIColor(0xff204060u ^ (phase & 1 ? 0x00101010u : 0u)));
    painter.SetFont(TBUIFont(u"Arial MT Std", 12.0f, 0));
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t column = 0; column < kColumns; ++column)
        {
            int32_t const i = row * kColumns + column;
            TBRect const cell(float(column * kCell + 4), float(row * kCell + 4),
                              float(column * kCell + kCell - 4), float(row * kCell + kCell - 4));
            painter.SetColor(
                TBUIColor(0xff000000u | ((uint32_t(i) * 0x2f4b1du + phase * 0x010203u) & 0xffffffu)));
            failed |= painter.FillRect(cell);
            painter.SetColor(TBUIColor(0xff000000u));
            failed |= painter.DrawRect(cell);
            failed |= painter.DrawText(names[i], cell, TBAlignCenter, 0);
        }
    return failed == 0;
}

void FullFrame(benchmark::State& state)
{
    // Reused across frames: a fresh 800 x 600 image would cost about 5 ms of first-touched pages.
    static R<TBUIImage> const image = []
    {
        R<TBUIImage> out(new TBUIImage);
        if (out->Create(TBVector2(float(kWidth), float(kHeight))) != 0)
            abort();
        return out;
    }();
    TBUIPainterGDI_TB painter(image);
    uint32_t const* const pixels = reinterpret_cast<uint32_t const*>(image->GetData().GetPixels());
    uint32_t phase = 0;
    for (auto _ : state)
    {
        if (!PaintFrame(painter, ++phase))
        {
            state.SkipWithError("the painter failed");
            return;
        }
        if (TBPlat::ViewPresent(g_view, pixels, kWidth, kHeight, kWidth) != 0 || TBPlat::Test::Sync() != 0)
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
    // The glyph engine writes its font cache below the data home: a folder of this run.
    char folder[] = "/tmp/TBWUIFrameBench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("XDG_DATA_HOME", folder, 1);
    TBGlobalLock lock;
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
        printf(
            "ratio: an 800 x 600 frame painted and on the server in %.2f ms, %.2fx a 60 Hz frame of %.1f ms "
            "(goal >= 1x)\n",
            frame, kFrameMs / frame, kFrameMs);
    TBPlat::Shutdown();
    server.Stop();
    std::string const command = std::string("rm -rf '") + folder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return 0;
}
