// An in-memory repository for the tests of what runs on a repository: items in a table by
// "folder/item", workspaces as document -> iteration tables, call counts per operation, and
// faults on demand (the Nth open or close fails, writes fail after some bytes).
#pragma once

#include "TBCMRepository.h"
#include "TBError.h"
#include "TBStreamBufferMemory.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Keeps the whole repository in maps and lends out heap streams to work on it. OpenRead copies an
// item into a new stream and OpenWrite starts an empty one; both are listed in open, which owns
// them until CloseStream or AbandonStream takes them out. Written bytes reach items only when a
// writer's CloseStream succeeds, so an abandoned or failed write leaves the old item as it was.
// Operations that can fail on demand count their call first and then ask Fails, which compares
// that count with the planned one.
class TBCMTestRepository : public TBCMRepository
{
    TB_CLASS(TBCMTestRepository, TBCMRepository)
public:
    // A memory stream whose writes fail once it holds failAfter bytes (-1: never).
    class Stream : public TBStreamBufferMemory
    {
        TB_CLASS_NAMED(Stream, TBStreamBufferMemory, u"TBCMTestRepository::Stream")
    public:
        using TBStreamBufferMemory::Write;
        [[nodiscard]] u32 Write(void const* buffer, u32 count) override
        {
            // The check runs before anything is stored, so a refused write leaves no partial
            // bytes. With failAfter 4 and 3 bytes held, a write of 1 passes and a write of 2 is
            // refused whole.
            if (failAfter >= 0 && GetSize64() + count > u64(failAfter))
            {
                TBError::Set(__FILE__, __LINE__, "Write.Injected");
                return 1;
            }
            return TBStreamBuffer::Write(buffer, count);
        }
        std::string key;
        // CloseStream stores only writers; closing a reader leaves items and writes alone.
        bool writer = false;
        i64 failAfter = -1;
    };

    // Frees the streams a test neither closed nor abandoned. Take removes the others from the list
    // first, so none is deleted twice.
    ~TBCMTestRepository() override
    {
        for (Stream* stream : open)
            delete stream;
    }

    static std::string Key(TBString const& folder, TBString const& item)
    {
        return Utf8(folder) + "/" + Utf8(item);
    }
    static std::string Utf8(TBString const& text)
    {
        // Three bytes per UTF-16 unit is the worst case, as a surrogate pair needs four bytes for
        // its two units. The extra byte keeps the buffer non-empty for an empty text; the resize
        // then cuts it to the converted length.
        std::string out(size_t(text.GetLength()) * 3 + 1, '\0');
        out.resize(size_t(TBStringUTF16_UTF8(text.GetChars(), text.GetLength(), &out[0], int(out.size()))));
        return out;
    }

    // Graphs go first, so a graph that fails to store returns before any workspace has moved to an
    // iteration. Graphs stored before the failure stay. A simulation is counted but changes
    // nothing.
    u32 Commit(TBCMTransaction const& transaction) override
    {
        calls["Commit"]++;
        if (transaction.IsSimulation())
            return 0;
        for (i32 i = 0; i < transaction.graphs.GetCount(); i++)
            if (SetIterationGraph(transaction.graphs.GetKey(i).GetKey(), transaction.graphs.GetValue(i)))
                return 1;
        for (i32 w = 0; w < transaction.changes.GetCount(); w++)
        {
            // A workspace name not seen before gets its table here. The changes are merged into
            // it: documents they don't mention keep their iteration.
            auto& table = workspaces[Utf8(transaction.changes.GetKey(w))];
            auto const& changes = transaction.changes.GetValue(w);
            for (i32 i = 0; i < changes.GetCount(); i++)
                table.Set(changes.GetKey(i), changes.GetValue(i));
        }
        return 0;
    }
    u32 GetWorkspaceNames(TBTList<TBString>& out) override
    {
        // Lists what workspaceInfo holds; a workspace that has only a document table does not
        // appear.
        for (auto const& [name, info] : workspaceInfo)
            out.Add(info.name);
        return 0;
    }
    u32 GetModifiedDocuments(TBString const& first, TBString const& second,
                             TBTHashtable<TBCMDocument>& out) override
    {
        auto& a = workspaces[Utf8(first)];
        auto& b = workspaces[Utf8(second)];
        for (i32 i = 0; i < a.GetCount(); i++)
        {
            // The walk covers the first workspace's documents, so one present only in the second
            // is not reported. The digests are compared in addition to the iterations' own
            // equality.
            int found = 0;
            TBCMIteration const& other = b.Get(a.GetKey(i), found);
            if (!found || !(other == a.GetValue(i)) || !(other.GetDigest() == a.GetValue(i).GetDigest()))
                out.LocateInsert(a.GetKey(i));
        }
        return 0;
    }
    u32 GetWorkspace(TBString const& name, TBCMWorkspace& out) override
    {
        calls["GetWorkspace"]++;
        auto it = workspaceInfo.find(Utf8(name));
        if (it == workspaceInfo.end())
        {
            TBError::Set(__FILE__, __LINE__, "GetWorkspace.Unknown") << name;
            return 1;
        }
        out = it->second;
        return 0;
    }
    u32 SetWorkspaceMetadata(TBString const& name, TBTDictionary<TBString, TBString> const&) override
    {
        TBError::Set(__FILE__, __LINE__, "SetWorkspaceMetadata.NotSupported") << name;
        return 1;
    }
    u32 GetDocument(TBString const& workspace, TBCMDocument const& document, TBCMIteration& out,
                    int* cached) override
    {
        calls["GetDocument"]++;
        if (Fails("GetDocument"))
        {
            TBError::Set(__FILE__, __LINE__, "GetDocument.Injected") << document.ToString();
            return 1;
        }
        // A document the workspace does not know has the null iteration, as on a server.
        int found = 0;
        // An unknown workspace name creates an empty table, so it too ends in the null iteration
        // instead of an error.
        TBCMIteration const& iteration = workspaces[Utf8(workspace)].Get(document, found);
        out = found ? iteration : TBCMIteration::GetNull();
        if (cached)
            *cached = found;
        return 0;
    }
    TBString const& GetUser() override { return user; }
    TBKey const& GetSessionKey() override { return sessionKey; }
    // Every workspace is locked by this session unless a test names another locker.
    u32 GetLocker(TBString const&, TBKey& out) override
    {
        out = lockerKey.IsNull() ? sessionKey : lockerKey;
        return 0;
    }
    u32 SetLocker(TBString const&, TBKey const&) override { return 1; }
    // Zero means yes, as with the error codes: with lockerKey left null, the session's own key
    // gives 0 and a different key gives 1.
    u32 IsLocker(TBString const& workspace, TBKey const& key) override
    {
        TBKey locker;
        return GetLocker(workspace, locker) == 0 && locker == key ? 0 : 1;
    }
    u32 GetThumbnail(TBString const&, TBString const&, TBCryptoSHA256 const&, TBStream&) override
    {
        return 1;
    }
    u32 HasThumbnail(TBString const&, TBString const&, TBCryptoSHA256 const&) override { return 0; }
    TBFilePath GetCacheDirectory() override { return cacheDirectory; }
    int GetOptionA() override { return 2; }
    int GetOptionB() override { return 2; }
    u32 PrepareRead(TBString const& folder, TBString const& item) override
    {
        // Records the request only; the item need not exist.
        prepared.push_back(Key(folder, item));
        return 0;
    }
    u32 OpenRead(TBString const& folder, TBString const& item, R<TBStreamCursor>& out,
                 R<TBStreamCallback> const&) override
    {
        calls["OpenRead"]++;
        std::string const key = Key(folder, item);
        auto it = items.find(key);
        // A missing item and an injected fault report the same error id, and both have already
        // been counted as calls.
        if (it == items.end() || Fails("OpenRead"))
        {
            TBError::Set(__FILE__, __LINE__, "OpenRead.NotFound") << item;
            return 1;
        }
        Stream* stream = Open(key, false);
        // The rewind is needed because writing leaves the position at the end. If either step
        // fails, the stream is still listed in open and the destructor frees it.
        if (stream->TBStreamBuffer::Write(it->second.data(), u32(it->second.size())) || stream->SetPos64(0))
            return 1;
        out = stream;
        return 0;
    }
    u32 OpenWrite(TBString const& folder, TBString const& item, R<TBStream>& out) override
    {
        calls["OpenWrite"]++;
        if (Fails("OpenWrite"))
        {
            TBError::Set(__FILE__, __LINE__, "OpenWrite.Injected") << item;
            return 1;
        }
        Stream* stream = Open(Key(folder, item), true);
        // The limit is taken when the stream is opened; changing writeFailAfter later does not
        // affect streams already open.
        stream->failAfter = writeFailAfter;
        out = stream;
        return 0;
    }
    u32 CloseStream(R<TBStream>& stream) override
    {
        calls["CloseStream"]++;
        // Taken before the fault check, so a close that fails on demand still frees the stream and
        // clears the caller's handle. A stream that is not in open gives 1.
        Stream* s = Take(stream);
        if (s == nullptr)
            return 1;
        u32 failed = 0;
        if (Fails("CloseStream"))
        {
            TBError::Set(__FILE__, __LINE__, "CloseStream.Injected");
            failed = 1;
        }
        else if (s->writer)
        {
            // Replaces an existing item of the same key. The key is added to writes at every
            // successful close, so the list shows the order and the repeats.
            items[s->key] = std::string(reinterpret_cast<char const*>(s->GetData()), size_t(s->GetSize64()));
            writes.push_back(s->key);
        }
        delete s;
        return failed;
    }
    void AbandonStream(R<TBStream>& stream) override
    {
        calls["AbandonStream"]++;
        // Take gives null for an unknown stream, and deleting null does nothing.
        delete Take(stream);
    }

    void SetAsynchronous(bool asynchronous) { SetAsynchronousCache(asynchronous); }

    // Fails the nth (1-based) call of the operation from now on.
    void FailNth(std::string const& operation, int n) { faults[operation] = calls[operation] + n; }

    std::map<std::string, std::string> items;
    // Keyed by the UTF-8 workspace name, like workspaceInfo. The two are filled separately: Commit
    // touches only this one.
    std::map<std::string, TBTDictionary<TBCMDocument, TBCMIteration>> workspaces;
    std::map<std::string, TBCMWorkspace> workspaceInfo;
    std::map<std::string, int> calls;
    std::vector<std::string> writes;
    std::vector<std::string> prepared;
    std::vector<Stream*> open;
    TBString user = u"tester";
    TBKey sessionKey;
    TBKey lockerKey;
    TBFilePath cacheDirectory;
    i64 writeFailAfter = -1;

private:
    Stream* Open(std::string const& key, bool writer)
    {
        Stream* stream = new Stream();
        stream->key = key;
        stream->writer = writer;
        open.push_back(stream);
        return stream;
    }
    // Hands ownership from open to the caller, who must delete the result. The handle is cleared
    // first so that it does not outlive the object.
    Stream* Take(R<TBStream>& stream)
    {
        for (size_t i = 0; i < open.size(); i++)
            if (static_cast<TBStream*>(open[i]) == stream.Get())
            {
                Stream* s = open[i];
                open.erase(open.begin() + long(i));
                stream = R<TBStream>();
                return s;
            }
        return nullptr;
    }
    // The caller must have counted the current call already. After 2 calls, FailNth with 1 plans
    // number 3, so the next call fails and the fourth works again. One fault is held per
    // operation, a later FailNth replacing it, and operations that never ask here, such as Commit,
    // cannot be made to fail this way.
    bool Fails(std::string const& operation)
    {
        auto it = faults.find(operation);
        return it != faults.end() && calls[operation] == it->second;
    }

    std::map<std::string, int> faults;
};
