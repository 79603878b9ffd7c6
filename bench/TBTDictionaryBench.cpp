// TBTDictionary<TBString, int> against std::unordered_map<std::u16string, int> and, where it is
// installed, absl::flat_hash_map<std::u16string, int>: inserting and looking up "Widget." + 8
// letters keys. Every lookup on every side makes its key string afresh from the same units, so
// each one pays for the string and its hash, as a key read from a file or typed does. The
// lookups take turns by round; prints the ratios of the best rounds (goal: at least the peer's
// speed).
#include "TBGlobalLock.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBBenchRatioReporter.h"

#include <benchmark/benchmark.h>
#ifdef TB_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int smallCount = 10000;
constexpr int largeCount = 1000000;
constexpr double lookupGoal = 1.0;
constexpr int lookupRounds = 5;

// The keys, and the same texts once more in another order for the lookups, which make their
// strings from them: a lookup never finds its key by sharing the stored key's block.
struct Keys
{
    std::vector<std::u16string> texts;
    std::vector<std::u16string> probeTexts;
    std::vector<TBString> strings;
};

Keys const& GetKeys(int n)
{
    static std::map<int, Keys*>& all = *new std::map<int, Keys*>;
    Keys*& keys = all[n];
    if (keys != nullptr)
        return *keys;
    keys = new Keys;
    std::mt19937 rng{u32(n)};
    std::unordered_map<std::u16string, int> seen;
    while (int(keys->texts.size()) < n)
    {
        std::u16string text = u"Widget.";
        for (int i = 0; i < 8; i++)
            text += char16_t(u'a' + rng() % 26);
        if (seen.emplace(text, 0).second)
            keys->texts.push_back(text);
    }
    keys->probeTexts = keys->texts;
    std::shuffle(keys->probeTexts.begin(), keys->probeTexts.end(), rng);
    for (std::u16string const& t : keys->texts)
        keys->strings.push_back(TBString(t.c_str()));
    return *keys;
}

void TBInsert(benchmark::State& state)
{
    Keys const& keys = GetKeys(int(state.range(0)));
    for (auto _ : state)
    {
        TBTDictionary<TBString, int> d;
        for (size_t i = 0; i < keys.strings.size(); i++)
            d.Set(keys.strings[i], int(i));
        benchmark::DoNotOptimize(d.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdInsert(benchmark::State& state)
{
    Keys const& keys = GetKeys(int(state.range(0)));
    for (auto _ : state)
    {
        std::unordered_map<std::u16string, int> m;
        for (size_t i = 0; i < keys.texts.size(); i++)
            m[keys.texts[i]] = int(i);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void TBLookup(benchmark::State& state)
{
    Keys const& keys = GetKeys(int(state.range(0)));
    TBTDictionary<TBString, int> d;
    for (size_t i = 0; i < keys.strings.size(); i++)
        d.Set(keys.strings[i], int(i));
    for (auto _ : state)
    {
        i64 sum = 0;
        for (std::u16string const& text : keys.probeTexts)
            sum += d.Get(TBString(text.data(), int(text.size())));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map> void PeerLookup(benchmark::State& state)
{
    Keys const& keys = GetKeys(int(state.range(0)));
    Map m;
    for (size_t i = 0; i < keys.texts.size(); i++)
        m[keys.texts[i]] = int(i);
    for (auto _ : state)
    {
        i64 sum = 0;
        for (std::u16string const& text : keys.probeTexts)
            sum += m.find(std::u16string(text.data(), text.size()))->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct Peer
{
    char const* name;
    char const* what;
    void (*run)(benchmark::State&);
};
Peer const peers[] = {
    {"StdLookup", "std::unordered_map", PeerLookup<std::unordered_map<std::u16string, int>>},
#ifdef TB_BENCH_ABSL
    {"AbslLookup", "absl::flat_hash_map", PeerLookup<absl::flat_hash_map<std::u16string, int>>},
#endif
};

BENCHMARK(TBInsert)->Arg(smallCount)->Arg(largeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(StdInsert)->Arg(smallCount)->Arg(largeCount)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Strings are counted under the global lock, as everywhere in the framework.
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    // The lookups in turns: each round runs ours and then every peer, for each size.
    for (int round = 0; round < lookupRounds; round++)
        for (int n : {smallCount, largeCount})
        {
            benchmark::RegisterBenchmark("TBLookup", TBLookup)->Arg(n)->Unit(benchmark::kMillisecond);
            for (Peer const& peer : peers)
                benchmark::RegisterBenchmark(peer.name, peer.run)->Arg(n)->Unit(benchmark::kMillisecond);
        }
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (int n : {smallCount, largeCount})
    {
        std::string const size = "/" + std::to_string(n);
        std::string const row =
            "ratio Insert " + std::to_string(n) + " keys: TBTDictionary against std::unordered_map";
        (void)TBBenchRatioReporter::PrintRatio(row.c_str(), reporter.MinCpuTimeOf("TBInsert" + size),
                                               reporter.MinCpuTimeOf("StdInsert" + size), 0);
    }
    for (int n : {smallCount, largeCount})
        for (Peer const& peer : peers)
        {
            std::string const size = "/" + std::to_string(n);
            std::string const row = "ratio Lookup " + std::to_string(n) +
                                    " keys, fresh key strings: TBTDictionary against " + peer.what +
                                    ", best of " + std::to_string(lookupRounds) + " rounds";
            // A size a filter left out is no failure of the program.
            (void)TBBenchRatioReporter::PrintRatio(row.c_str(), reporter.MinCpuTimeOf("TBLookup" + size),
                                                   reporter.MinCpuTimeOf(peer.name + size), lookupGoal);
        }
    return 0;
}
