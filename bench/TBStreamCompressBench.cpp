// Uncompress of a 64 MB blob through the stream layer (constant stream ->
// compressor -> Copy -> memory stream) against raw zlib fed and drained
// through the same 4096-byte buffers into the same target memory.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "TBGlobalLock.h"
#include "TBLittleEndian.h"
#include "TBStreamBufferConst.h"

namespace
{
// 64u << 20 is 67,108,864 bytes, which fits the u32 size written in front of the compressed data.
constexpr size_t kDataSize = 64u << 20;
constexpr size_t kChunk = 4096;

// Text-like data: compresses about 4:1, as layouts and download lists do.
std::vector<u8> const& Blob()
{
    // Built on the first call and never freed. Both benchmarks call this ahead of their timed
    // loop, so generating and compressing the data is not measured.
    static std::vector<u8>& blob = *new std::vector<u8>(
        []
        {
            std::string data;
            data.reserve(kDataSize);
            u32 state = 1;
            while (data.size() < kDataSize)
            {
                // The fixed seed and wrapping u32 arithmetic give the same text in every run;
                // state >> 20 keeps the top 12 bits, so file numbers stay within 0 to 4095.
                state = state * 1103515245u + 12345u;
                data += "<Item Name=\"file" + std::to_string(state >> 20) + "\" Size=\"" +
                        std::to_string(state % 100000) + "\"/>\n";
            }
            // The last item usually runs past the end; cutting it gives exactly kDataSize bytes,
            // which both benchmarks check for.
            data.resize(kDataSize);
            // In and out value: compress2 takes it as the room available and replaces it with the
            // length written, which the later resize uses to trim the blob.
            uLongf bound = compressBound(kDataSize);
            std::vector<u8> out(4 + bound);
            TBLittleEndian::Put32(out.data(), static_cast<u32>(kDataSize));
            if (compress2(out.data() + 4, &bound, reinterpret_cast<Bytef const*>(data.data()), kDataSize,
                          6) != Z_OK)
                abort();
            out.resize(4 + bound);
            return out;
        }());
    return blob;
}

void StreamLayer(benchmark::State& state)
{
    std::vector<u8> const& blob = Blob();
    TBStreamBufferMemory target;
    // Grown once, so both sides write into memory that is already there.
    if (target.Resize64(kDataSize))
        abort();
    for (auto _ : state)
    {
        TBStreamBufferConst source(blob.data(), static_cast<u32>(blob.size()));
        // Empties the target of the previous pass, so the size check below counts this pass's
        // output alone.
        target.Clear();
        if (TBStreamCursor::Uncompress(source, target) || target.GetSize64() != kDataSize)
            abort();
        benchmark::DoNotOptimize(target.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}

void RawZlib(benchmark::State& state)
{
    std::vector<u8> const& blob = Blob();
    std::vector<u8> target(kDataSize);
    u8 in[kChunk];
    u8 out[kChunk];
    for (auto _ : state)
    {
        z_stream z;
        memset(&z, 0, sizeof(z));
        if (inflateInit(&z) != Z_OK)
            abort();
        // Skips the four-byte size in front, since inflate must start at the zlib header.
        size_t read = 4;
        size_t written = 0;
        int result = Z_OK;
        while (result == Z_OK)
        {
            // Refilled only once used up: inflate can stop on a full output buffer with input left
            // over. If the blob ended early, n would be 0, inflate would at last return
            // Z_BUF_ERROR, and the check after the loop would abort.
            if (z.avail_in == 0)
            {
                size_t n = blob.size() - read < kChunk ? blob.size() - read : kChunk;
                memcpy(in, blob.data() + read, n);
                read += n;
                z.next_in = in;
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = out;
            z.avail_out = kChunk;
            result = inflate(&z, Z_NO_FLUSH);
            // With 96 bytes of out left unused, for example, 4096 - 96 = 4000 were produced.
            size_t produced = kChunk - z.avail_out;
            memcpy(target.data() + written, out, produced);
            written += produced;
        }
        inflateEnd(&z);
        if (result != Z_STREAM_END || written != kDataSize)
            abort();
        benchmark::DoNotOptimize(target.data());
    }
    // Counts uncompressed bytes, as the other side does, so the two throughputs compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}

BENCHMARK(StreamLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RawZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A filtered run leaves a side unmeasured, which is no failure of the program.
    (void)reporter.PrintTimeRatio("ratio: stream layer against raw zlib", "StreamLayer", "RawZlib", 0.8);
    return 0;
}
