// SHA-256 throughput: TBCryptoSHA256 over 1 GiB in memory (the standard digest of the block, and
// the system's variant through a memory stream) against libcrypto's EVP SHA-256 over the same
// buffer, timed the same way. libcrypto picks the processor's SHA instructions by itself; for the
// portable comparison the program runs itself once more with them masked out of libcrypto's
// processor table (it reads that only at load), and that child hashes the same bytes. Prints the
// ratios (goal 1.0x each).
#include "TBCryptoSHA256.h"
#include "TBBenchChild.h"
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{

constexpr size_t dataBytes = size_t(1) << 30;
constexpr double evpGoal = 1.0;

struct Data
{
    std::vector<u8> bytes;
};

Data* g_data = nullptr;

Data& GetData()
{
    if (g_data)
        return *g_data;
    g_data = new Data;
    Data& data = *g_data;
    data.bytes.resize(dataBytes);
    u64 x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < dataBytes; i += 8)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (int b = 0; b < 8; b++)
            data.bytes[i + b] = u8(x >> (8 * b));
    }
    return data;
}

// Both sides are timed in the processor time of the hashing thread: the machine may be busy with
// other work while the benchmark runs.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// libcrypto's processor table: leaf 7's EBX sits in the low word of the second pair, SHA is bit 29.
char const* const maskShaEnvironment = "OPENSSL_ia32cap=:~0x20000000";
char const* const childArgument = "--evp-portable-child";

// The seconds of one EVP digest of the data; negative when it fails.
double EvpSeconds(Data& data)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        return -1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    double start = ThreadSeconds();
    bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(context, data.bytes.data(), data.bytes.size()) == 1 &&
              EVP_DigestFinal_ex(context, digest, &length) == 1;
    double seconds = ThreadSeconds() - start;
    benchmark::DoNotOptimize(digest);
    EVP_MD_CTX_free(context);
    return ok ? seconds : -1;
}

void EvpDefault(benchmark::State& state)
{
    Data& data = GetData();
    for (auto _ : state)
    {
        double seconds = EvpSeconds(data);
        if (seconds < 0)
        {
            state.SkipWithError("the digest failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(dataBytes));
}

void EvpPortable(benchmark::State& state)
{
    for (auto _ : state)
    {
        double seconds = 0;
        if (!TBBenchChild::Run(childArgument, maskShaEnvironment, seconds))
        {
            state.SkipWithError("the masked child failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(dataBytes));
}

void Standard(benchmark::State& state, bool hardware)
{
    Data& data = GetData();
    if (TBCryptoSHA256::SetHardwareForTesting(hardware) != hardware)
    {
        state.SkipWithError("the processor has no SHA instructions");
        return;
    }
    for (auto _ : state)
    {
        double start = ThreadSeconds();
        u8 digest[32];
        TBCryptoSHA256::Hash(data.bytes.data(), data.bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    TBCryptoSHA256::SetHardwareForTesting(true);
    state.SetBytesProcessed(i64(state.iterations()) * i64(dataBytes));
}

void StandardPortable(benchmark::State& state)
{
    Standard(state, false);
}

void StandardHardware(benchmark::State& state)
{
    Standard(state, true);
}

void Variant(benchmark::State& state, bool hardware)
{
    Data& data = GetData();
    if (TBCryptoSHA256::SetHardwareForTesting(hardware) != hardware)
    {
        state.SkipWithError("the processor has no SHA instructions");
        return;
    }
    for (auto _ : state)
    {
        double start = ThreadSeconds();
        TBStreamBufferConst stream(data.bytes.data(), u32(data.bytes.size()));
        TBCryptoSHA256 digest;
        if (digest.FromStream(stream))
        {
            state.SkipWithError("the digest failed");
            break;
        }
        benchmark::DoNotOptimize(digest);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    TBCryptoSHA256::SetHardwareForTesting(true);
    state.SetBytesProcessed(i64(state.iterations()) * i64(dataBytes));
}

void VariantPortable(benchmark::State& state)
{
    Variant(state, false);
}

void VariantHardware(benchmark::State& state)
{
    Variant(state, true);
}

// One pass per run, five rounds, the sides in turns and a different one leading each round; the
// ratios take each side's fastest run, the one least disturbed by whatever else the machine does.
constexpr int rounds = 5;

void RegisterRounds()
{
    TBBenchRatioReporter::RegisterAlternated(
        rounds,
        {{"EvpPortable", EvpPortable},
         {"StandardPortable", StandardPortable},
         {"VariantPortable", VariantPortable},
         {"EvpDefault", EvpDefault},
         {"StandardHardware", StandardHardware},
         {"VariantHardware", VariantHardware}},
        [](benchmark::internal::Benchmark* run)
        { run->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); });
}

void PrintRatio(TBBenchRatioReporter const& reporter, char const* ours, char const* reference, double goal)
{
    std::string const row = std::string("ratio ") + ours + " against " + reference + ", best of " +
                            std::to_string(rounds) + " alternated rounds";
    // A pair a filter left out is no failure of the program.
    (void)TBBenchRatioReporter::PrintRatio(row.c_str(), reporter.MinTimeOf(std::string(ours) + "/"),
                                           reporter.MinTimeOf(std::string(reference) + "/"), goal);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], childArgument) == 0)
    {
        return TBBenchChild::Report(EvpSeconds(GetData()));
    }
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    RegisterRounds();
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    PrintRatio(reporter, "StandardPortable", "EvpPortable", evpGoal);
    PrintRatio(reporter, "VariantPortable", "EvpPortable", evpGoal);
    PrintRatio(reporter, "StandardHardware", "EvpDefault", evpGoal);
    PrintRatio(reporter, "VariantHardware", "EvpDefault", evpGoal);
    return 0;
}
