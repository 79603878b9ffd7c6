// Thumbnails of 100 pictures of 1600 x 1200 (half RGB, half RGBA, smooth with noise): each made
// into a 192 x 108 thumbnail through the loader (a "file://" URL, made at once by the toolkit's
// access and the picture factory) and written with SavePNG, against vipsthumbnail on the same
// files with one thread. The two take turns, one pass each per round; prints the ratio of their
// best rounds' wall times (goal: vipsthumbnail's speed).
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBScript.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIImage.h"
#include "TBUIThumbnailLoader.h"
#include "TBUIWindowsClasses.h"

// The toolkit's thumbnail access, the picture thumbnails and the foundation's URL access.
TBClassModule const* const TBClassModules[] = {&TBUIWindowsClasses, &TBUIGraphicsClasses,
                                               &TBFoundationClasses, nullptr};

// The toolkit's module brings its windows, and with them the script registry: the program
// publishes no script class.
u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}

namespace
{
constexpr int kFiles = 100;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

std::string const& Folder()
{
    static std::string& folder = *new std::string(
        []
        {
            char pattern[] = "/tmp/TBUIThumbnailBench.XXXXXX";
            if (!mkdtemp(pattern))
                abort();
            return std::string(pattern);
        }());
    return folder;
}

std::string Input(int i)
{
    return Folder() + "/in" + std::to_string(i) + ".png";
}

// Smooth gradients with a little noise, as photos compress; RGB or RGBA through libpng.
void WritePicture(std::string const& path, int seed, bool alpha)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        abort();
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int const channels = alpha ? 4 : 3;
    std::vector<u8> row(size_t(kWidth) * size_t(channels));
    u32 state = u32(seed) * 2654435761u + 1;
    for (int y = 0; y < kHeight; y++)
    {
        for (int x = 0; x < kWidth; x++)
        {
            state = state * 1103515245u + 12345u;
            int const noise = int((state >> 16) & 7);
            u8* p = &row[size_t(x) * size_t(channels)];
            p[0] = u8((x / 7 + seed * 13 + noise) & 0xFF);
            p[1] = u8((y / 5 + noise) & 0xFF);
            p[2] = u8(((x + y) / 11 + seed) & 0xFF);
            if (alpha)
                p[3] = u8(128 + ((x / 13 + noise) & 0x7F));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

void MakeInputs()
{
    for (int i = 0; i < kFiles; i++)
        WritePicture(Input(i), i, i % 2 == 1);
    if (system(("mkdir -p '" + Folder() + "/ours' '" + Folder() + "/peer'").c_str()) != 0)
        abort();
}

void Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new loader each pass: the one before would answer from memory.
        TBUIThumbnailLoader* loader = new TBUIThumbnailLoader();
        for (int i = 0; i < kFiles; i++)
        {
            TBString const url =
                TBString(u"file://") + TBString::FromBytes(Input(i).c_str(), TBString::kEncodingUTF8);
            R<TBUIImage> image;
            int result = -1;
            loader->GetThumbnail(R<TBObject>(), url, TBString(u"PNG"), TBVector2(192, 108), image, result);
            if (result != TBUIThumbnailLoader::kStateLoaded || image->GetData().GetWidth() != 192)
                abort();
            TBStreamFile out;
            std::string const path = Folder() + "/ours/" + std::to_string(i) + ".png";
            if (out.OpenWrite(TBString::FromBytes(path.c_str(), TBString::kEncodingUTF8)) ||
                image->GetData().SavePNG(out) || out.Close())
                abort();
        }
        delete loader;
    }
}

void Peer(benchmark::State& state)
{
    std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail -s 192x108 -o '" + Folder() + "/peer/%s.png'";
    for (int i = 0; i < kFiles; i++)
        command += " '" + Input(i) + "'";
    for (auto _ : state)
    {
        TBGlobalUnlock unlock;
        if (system(command.c_str()) != 0)
        {
            state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
            return;
        }
    }
}

constexpr int kRounds = 5;
} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    MakeInputs();
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter::RegisterAlternated(
        kRounds, {{"Ours", Ours}, {"Peer", Peer}},
        [](benchmark::internal::Benchmark* run)
        { run->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime(); });
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (system(("rm -rf '" + Folder() + "'").c_str()) != 0)
        fprintf(stderr, "the folder %s stays\n", Folder().c_str());
    // The peer is another process: wall-clock times. A filtered run is no failure of the program.
    std::string const row =
        "ratio: thumbnails against vipsthumbnail, best of " + std::to_string(kRounds) + " alternated rounds";
    (void)TBBenchRatioReporter::PrintRatio(row.c_str(), reporter.MinTimeOf("Ours/"),
                                           reporter.MinTimeOf("Peer/"), 1.0);
    return 0;
}
