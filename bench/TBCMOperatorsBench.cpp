// A file path answered from the operators' path cache (separators normalised, any letter case)
// against a std::unordered_map lookup of the same normalised, upper-cased path. Prints the speed
// ratio (goal: at least 0.3).
#include "TBBenchRatioReporter.h"
#include "TBCMOperators.h"
#include "TBCMRootKeys.h"
#include "TBClassRegistries.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferMemory.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr double goal = 0.3;
constexpr int fileCount = 1000;

// Items in memory and one workspace; only what path resolution asks for.
class MemoryRepository : public TBCMRepository
{
    TB_CLASS(MemoryRepository, TBCMRepository)
public:
    // Flattens the changes of all workspaces into the one map, ignoring the workspace name; a
    // document that occurs twice keeps the value set last.
    u32 Commit(TBCMTransaction const& transaction) override
    {
        for (i32 i = 0; i < transaction.changes.GetCount(); i++)
            for (i32 d = 0; d < transaction.changes.GetValue(i).GetCount(); d++)
                current.Set(transaction.changes.GetValue(i).GetKey(d),
                            transaction.changes.GetValue(i).GetValue(d));
        return 0;
    }
    // Here and in the other overrides a result other than 0 means failure, so the operations this
    // repository does not offer return 1.
    u32 GetIterationGraph(TBKey const&, TBCMIterationGraph&) override { return 1; }
    u32 GetWorkspaceNames(TBTList<TBString>&) override { return 0; }
    u32 GetModifiedDocuments(TBString const&, TBString const&, TBTHashtable<TBCMDocument>&) override
    {
        return 0;
    }
    // Any name is accepted and leads to the same root, so "Local" needs no setup before the first
    // path is resolved.
    u32 GetWorkspace(TBString const& name, TBCMWorkspace& out) override
    {
        out.name = name;
        out.root = TBCMDocument(GetNamedRootKey(), 1);
        return 0;
    }
    u32 SetWorkspaceMetadata(TBString const&, TBTDictionary<TBString, TBString> const&) override { return 1; }
    // Answers from what Commit stored, whatever the workspace, and returns 0 even for a document
    // that was never committed. The last argument is left untouched.
    u32 GetDocument(TBString const&, TBCMDocument const& document, TBCMIteration& out, int*) override
    {
        out = current.Get(document);
        return 0;
    }
    TBString const& GetUser() override { return user; }
    TBKey const& GetSessionKey() override { return key; }
    u32 GetLocker(TBString const&, TBKey& out) override
    {
        out = key;
        return 0;
    }
    u32 SetLocker(TBString const&, TBKey const&) override { return 1; }
    u32 IsLocker(TBString const&, TBKey const&) override { return 0; }
    u32 GetThumbnail(TBString const&, TBString const&, TBCryptoSHA256 const&, TBStream&) override
    {
        return 1;
    }
    u32 HasThumbnail(TBString const&, TBString const&, TBCryptoSHA256 const&) override { return 0; }
    TBFilePath GetCacheDirectory() override { return TBFilePath(u"/nonexistent"); }
    int GetOptionA() override { return 2; }
    int GetOptionB() override { return 2; }
    u32 OpenRead(TBString const& folder, TBString const& item, R<TBStreamCursor>& out,
                 R<TBStreamCallback> const&) override
    {
        TBString const name = folder + u"/" + item;
        auto it = items.find(std::u16string(name.GetChars(), size_t(name.GetLength())));
        if (it == items.end())
            return 1;
        std::string const& bytes = it->second;
        TBStreamBufferMemory* stream = new TBStreamBufferMemory();
        // Writing leaves the position at the end, so the stream is rewound for the caller to read
        // from the first byte.
        if (stream->Write(bytes.data(), u32(bytes.size())) || stream->SetPos64(0))
            abort();
        out = stream;
        return 0;
    }
    // Written bytes reach items only here: when the stream being closed is the one OpenWrite
    // handed out last, its whole buffer is copied under the pending name. The copy has to come
    // before the delete, which frees that buffer. Other streams, such as those from OpenRead, are
    // just freed.
    u32 CloseStream(R<TBStream>& stream) override
    {
        if (pendingItem.GetLength() > 0 && stream.Get() == pending)
        {
            TBStreamBufferMemory* memory = static_cast<TBStreamBufferMemory*>(stream.Get());
            items[std::u16string(pendingItem.GetChars(), size_t(pendingItem.GetLength()))] =
                std::string(reinterpret_cast<char const*>(memory->GetData()), memory->GetSize64());
            pendingItem = TBString();
        }
        delete stream.Get();
        stream = R<TBStream>();
        return 0;
    }
    // Remembers the stream and its "folder/item" name for CloseStream. There is room for one
    // pending write, so a stream has to be closed before the next one is opened.
    u32 OpenWrite(TBString const& folder, TBString const& item, R<TBStream>& out) override
    {
        pending = new TBStreamBufferMemory();
        pendingItem = folder + u"/" + item;
        out = pending;
        return 0;
    }
    // Frees the stream without copying its bytes into items.
    void AbandonStream(R<TBStream>& stream) override
    {
        delete stream.Get();
        stream = R<TBStream>();
    }

    std::map<std::u16string, std::string> items;
    TBTDictionary<TBCMDocument, TBCMIteration> current;
    TBString user = u"bench";
    TBKey key;
    TBStream* pending = nullptr;
    TBString pendingItem;
};

struct Fixture
{
    MemoryRepository repository;
    TBCMOperators* operators = nullptr;
    std::vector<TBString> probes;
    std::vector<std::u16string> probeTexts;
    std::unordered_map<std::u16string, std::array<uint8_t, 16>> map;
};

// Brings all spellings of a path to one map key: "projects\\FOLDER 3/Document 123.txt" becomes
// "PROJECTS/FOLDER 3/DOCUMENT 123.TXT". Backslashes are turned first, so that a doubled or mixed
// pair of separators is seen as two slashes by the next loop. Only ASCII letters are folded.
std::u16string Normalise(std::u16string path)
{
    for (char16_t& c : path)
        if (c == u'\\')
            c = u'/';
    std::u16string out;
    // Drops a slash only when the last character kept is one too, so a run of any length shrinks
    // to one and a leading slash stays.
    for (char16_t c : path)
        if (!(c == u'/' && !out.empty() && out.back() == u'/'))
            out += c;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return out;
}

Fixture& GetFixture()
{
    static Fixture* fixture = nullptr;
    if (fixture != nullptr)
        return *fixture;
    fixture = new Fixture;
    // The operators work on the repository inside the fixture, so the two must live equally long;
    // neither is ever deleted.
    fixture->operators = new TBCMOperators(R<TBCMRepository>(&fixture->repository));
    TBString const workspace(u"Local");
    for (int i = 0; i < fileCount; i++)
    {
        // Spreads the files over ten folders of 100 each: file 123 is "Projects/Folder 3/Document
        // 123.txt".
        std::string const path =
            "Projects/Folder " + std::to_string(i % 10) + "/Document " + std::to_string(i) + ".txt";
        std::u16string text(path.begin(), path.end());
        TBCMDocument document;
        // The repository is still empty, so this pass has to succeed for paths that nothing has
        // stored yet. The changes it gathers are committed together after the loop.
        if (fixture->operators->ResolveFile(workspace, TBString(text.c_str()), document, TBCMDocument(), 0,
                                            nullptr))
            abort();
        std::array<uint8_t, 16> key;
        memcpy(key.data(), document.GetKey().GetBytes(), 16);
        fixture->map[Normalise(text)] = key;
        // As callers write them: backslashes, a doubled separator, another letter case.
        std::u16string probe = u"projects\\\\FOLDER " + text.substr(16);
        // The prefix "Projects/Folder " is 16 characters long, so substr(16) keeps "3/Document
        // 123.txt" for file 123 and the probe differs from the stored path only in its first part.
        fixture->probeTexts.push_back(probe);
        fixture->probes.push_back(TBString(probe.c_str()));
    }
    if (fixture->repository.Commit(fixture->operators->GetTransaction()))
        abort();
    // Every path once more, so that the cache holds them all.
    for (TBString const& probe : fixture->probes)
    {
        TBCMDocument document;
        // Uses the same spellings and the same arguments as the timed loop, apart from the last
        // one, which asks there for the cache flag.
        if (fixture->operators->ResolveFile(workspace, probe, document, TBCMDocument(), 1, nullptr))
            abort();
    }
    return *fixture;
}

void TBResolveFromCache(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    // Created outside the loop, as the fixture is, so that neither is timed.
    TBString const workspace(u"Local");
    for (auto _ : state)
    {
        int cachedCount = 0;
        for (TBString const& probe : fixture.probes)
        {
            TBCMDocument document;
            // Starts at 0 for each probe, so that a hit reported for one path cannot be counted
            // for the next.
            int cached = 0;
            TBString path = probe;
            if (fixture.operators->ResolveFile(workspace, path, document, TBCMDocument(), 1, &cached))
                abort();
            cachedCount += cached;
        }
        // The flags must add up to 1000. A path that was resolved without the cache leaves the sum
        // short and ends the run, so the ratio describes cache hits alone.
        if (cachedCount != fileCount)
            abort();
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void StdMapLookup(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        int found = 0;
        for (std::u16string const& probe : fixture.probeTexts)
        {
            // The probe is normalised inside the timed loop because ResolveFile is also given the
            // raw spelling and has to cope with it on every call.
            auto it = fixture.map.find(Normalise(probe));
            found += it != fixture.map.end() ? 1 : 0;
        }
        if (found != fileCount)
            abort();
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

BENCHMARK(TBResolveFromCache)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(StdMapLookup)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
} // namespace

int main(int argc, char** argv)
{
    // Taken before anything else and held until main returns, so the fixture, which the first
    // benchmark to run builds, is made and used under it.
    TBGlobalLock lock;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both names have to equal those of the registered functions; the returned value is the exit
    // status.
    return reporter.PrintCpuRatio(
        "Path from the operators' cache vs std::unordered_map of the normalised path", "TBResolveFromCache",
        "StdMapLookup", goal);
}
