// Reading a 10,000-entry folder listing and looking each name up once (in another letter case),
// against a plain loop that fills a std::unordered_map from the same bytes and looks the same
// names up. Prints the speed ratio (goal: at least 0.5).
#include "TBBenchRatioReporter.h"
#include "TBCMDirectory.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int entryCount = 10000;
constexpr double goal = 0.5;

struct Listing
{
    std::vector<u8> bytes;
    std::vector<TBString> probes;
    std::vector<std::u16string> probeTexts;
};

Listing const& GetListing()
{
    // Built on the first call and shared by both benchmarks, which ask for it before their timed
    // loops, so the cost of building it is in neither result. It is never deleted, so its strings
    // are not destroyed at exit.
    static Listing* listing = nullptr;
    if (listing != nullptr)
        return *listing;
    listing = new Listing;
    TBCMDirectory directory;
    for (int i = 0; i < entryCount; i++)
    {
        u8 bytes[16] = {};
        // The index fills the first four bytes, so no two entries share a key, and the last byte
        // keeps the key of entry 0 from being all zero.
        memcpy(bytes, &i, sizeof i);
        bytes[15] = 0x42;
        TBKey key;
        key.SetBytes(bytes);
        std::string name = (i % 10 == 0 ? "Folder " : "Document ") + std::to_string(i) + ".txt";
        std::u16string text(name.begin(), name.end());
        // This has to come before the loop below changes text: entry 21 is stored as "Document
        // 21.txt" and probed as "DOCUMENT 21.TXT".
        if (directory.Create(TBCMDocument(key, i % 10 == 0 ? 1 : 0), TBString(text.c_str())))
            abort();
        for (char16_t& c : text)
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - u'a' + u'A');
        listing->probeTexts.push_back(text);
        listing->probes.push_back(TBString(text.c_str()));
    }
    TBStreamBufferMemory out;
    if (directory.Stream(out))
        abort();
    listing->bytes.assign(out.GetData(), out.GetData() + out.GetSize64());
    return *listing;
}

void TBUnstreamAndLookUp(benchmark::State& state)
{
    Listing const& listing = GetListing();
    for (auto _ : state)
    {
        // Stream and directory are new in each iteration, so a pass always reads from the first
        // byte into an empty directory.
        TBStreamBufferConst in(listing.bytes.data(), unsigned(listing.bytes.size()));
        TBCMDirectory directory;
        if (directory.Unstream(in))
            abort();
        int found = 0;
        for (TBString const& probe : listing.probes)
            found += directory.GetDocument(probe).IsNull() ? 0 : 1;
        // The names all differ, so a correct pass finds exactly 10000; any other count stops the
        // run instead of timing wrong work.
        if (found != entryCount)
            abort();
    }
    state.SetItemsProcessed(state.iterations() * entryCount);
}

char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// The same bytes read by hand: counts, zero-terminated little-endian names, keys.
void StdMapAndLookUp(benchmark::State& state)
{
    Listing const& listing = GetListing();
    for (auto _ : state)
    {
        std::unordered_map<std::u16string, std::array<uint8_t, 16>> map;
        // Skips the four bytes before the first group. Two groups follow, each a 4-byte count and
        // then that many entries.
        u8 const* p = listing.bytes.data() + 4;
        u8 const* end = listing.bytes.data() + listing.bytes.size();
        for (int group = 0; group < 2; group++)
        {
            i32 count;
            memcpy(&count, p, 4);
            p += 4;
            for (i32 i = 0; i < count; i++)
            {
                std::u16string name;
                // Both bytes of a unit must be zero to end the name: the letter D is 0x44 0x00,
                // and its zero half must not stop the loop.
                while (p + 2 <= end && (p[0] | p[1]) != 0)
                {
                    name += Upper(char16_t(p[0] | (p[1] << 8)));
                    p += 2;
                }
                p += 2;
                std::array<uint8_t, 16> key;
                memcpy(key.data(), p, 16);
                p += 16;
                map[name] = key;
            }
        }
        int found = 0;
        for (std::u16string const& probe : listing.probeTexts)
        {
            // The probes are in upper case already; folding them again keeps that cost in the
            // timed loop.
            std::u16string upper = probe;
            for (char16_t& c : upper)
                c = Upper(c);
            found += map.count(upper) ? 1 : 0;
        }
        if (found != entryCount)
            abort();
    }
    state.SetItemsProcessed(state.iterations() * entryCount);
}

BENCHMARK(TBUnstreamAndLookUp)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(StdMapAndLookUp)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The two names must match the functions registered with BENCHMARK above, and the result
    // becomes the exit status.
    return reporter.PrintCpuRatio("Listing read and lookups vs std::unordered_map from the same bytes",
                                  "TBUnstreamAndLookUp", "StdMapAndLookUp", goal);
}
