// TBTDictionary<TBString, int> against std::unordered_map<std::u16string, int>: inserting and
// looking up "Widget." + 8 letters keys. Prints the lookup speed ratio (goal: at least 0.7).
#include "TBGlobalLock.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBBenchRatioReporter.h"

#include <benchmark/benchmark.h>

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
constexpr double lookupGoal = 0.7;

// The keys, and the same texts once more in other strings and another order: a lookup never
// finds its key by sharing the stored key's block.
struct Keys
{
    std::vector<std::u16string> texts;
    std::vector<std::u16string> probeTexts;
    std::vector<TBString> strings;
    std::vector<TBString> probes;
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
    for (std::u16string const& t : keys->probeTexts)
        keys->probes.push_back(TBString(t.c_str()));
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
        for (TBString const& probe : keys.probes)
            sum += d.Get(probe);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdLookup(benchmark::State& state)
{
    Keys const& keys = GetKeys(int(state.range(0)));
    std::unordered_map<std::u16string, int> m;
    for (size_t i = 0; i < keys.texts.size(); i++)
        m[keys.texts[i]] = int(i);
    for (auto _ : state)
    {
        i64 sum = 0;
        for (std::u16string const& probe : keys.probeTexts)
            sum += m.find(probe)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(TBInsert)->Arg(smallCount)->Arg(largeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(StdInsert)->Arg(smallCount)->Arg(largeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(TBLookup)->Arg(smallCount)->Arg(largeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(StdLookup)->Arg(smallCount)->Arg(largeCount)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Strings are counted under the global lock, as everywhere in the framework.
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (char const* what : {"Insert", "Lookup"})
        for (int n : {smallCount, largeCount})
        {
            std::string const suffix = std::string(what) + "/" + std::to_string(n);
            // Exact names: "TBLookup/10000" must not stand for "TBLookup/100000" as well.
            auto tb = reporter.times.find("TB" + suffix);
            auto ref = reporter.times.find("Std" + suffix);
            if (tb == reporter.times.end() || ref == reporter.times.end())
                continue;
            std::string const row = "ratio " + std::string(what) + " " + std::to_string(n) +
                                    " keys: TBTDictionary against std::unordered_map";
            bool const lookup = std::string(what) == "Lookup";
            // Only lookups have a goal; a size a filter left out is no failure of the program.
            (void)TBBenchRatioReporter::PrintRatio(row.c_str(), tb->second, ref->second,
                                                   lookup ? lookupGoal : 0);
        }
    return 0;
}
