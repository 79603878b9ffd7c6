// PNG decode of a 1024 x 1024 RGBA image through the image reader (memory stream, lock
// released for the rows, stream reads under the lock) against raw libpng calls that read the
// same memory into the same pixel layout.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TBUIGraphicsClasses.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBUIImageData.h"

// Pictures in memory: no stream factory, and no image format is registered.
TBClassModule const* const TBClassModules[] = {&TBUIGraphicsClasses, nullptr};

namespace
{
constexpr int kSide = 1024;

// Smooth gradients with a little noise: compresses as photos and skins do, not to nothing.
std::vector<u8> const& File()
{
    static std::vector<u8>& file = *new std::vector<u8>(
        []
        {
            TBUIImageData image;
            if (image.Create(kSide, kSide))
                abort();
            u32 state = 1;
            for (int y = 0; y < kSide; y++)
                for (int x = 0; x < kSide; x++)
                {
                    state = state * 1103515245u + 12345u;
                    u32 const noise = (state >> 16) & 7;
                    image.GetPixels()[y * kSide + x] =
                        TBUIColor(0xFF000000u | u32((x + noise) & 0xFF) << 16 | u32((y + noise) & 0xFF) << 8 |
                                  u32((x ^ y) & 0xFF));
                }
            TBStreamBufferMemory out;
            if (image.SavePNG(out))
                abort();
            return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize64());
        }());
    return file;
}

void Reader(benchmark::State& state)
{
    std::vector<u8> const& file = File();
    TBUIImageData image;
    for (auto _ : state)
    {
        TBStreamBufferConst stream(file.data(), u32(file.size()));
        if (image.LoadPNG(stream) || image.GetWidth() != kSide)
            abort();
        benchmark::DoNotOptimize(image.GetPixels());
    }
}

struct Memory
{
    u8 const* data;
    size_t size;
    size_t pos;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t length)
{
    Memory* m = static_cast<Memory*>(png_get_io_ptr(png));
    if (length > m->size - m->pos)
        png_error(png, "short");
    memcpy(out, m->data + m->pos, length);
    m->pos += length;
}

void RawLibpng(benchmark::State& state)
{
    std::vector<u8> const& file = File();
    std::vector<u32> pixels(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        Memory m = {file.data(), file.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)))
            abort();
        png_set_read_fn(png, &m, ReadMemory);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        int const passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        u32 const height = png_get_image_height(png, info);
        u32 const width = png_get_image_width(png, info);
        for (int pass = 0; pass < passes; pass++)
            for (u32 y = 0; y < height; y++)
                png_read_row(png, reinterpret_cast<png_bytep>(pixels.data() + size_t(y) * width), nullptr);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(Reader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RawLibpng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A filtered run leaves a side unmeasured, which is no failure of the program.
    (void)reporter.PrintTimeRatio("ratio: PNG reader against raw libpng", "Reader", "RawLibpng", 0.9);
    return 0;
}
