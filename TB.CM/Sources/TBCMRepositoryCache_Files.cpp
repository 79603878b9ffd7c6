// The cache's own files: workspace configurations, "*.TBA" archives, the packets file and the
// encrypted string-query cache. Every file is replaced only by a complete safe write; every
// reader checks each count against what the file can hold.
#include "TBCMRepositoryCache.h"

#include "TBCMRootKeys.h"
#include "TBCryptoAES.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMapping.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBStreamInterval.h"

#include <memory>

namespace
{
constexpr char16_t kStringQueriesLabel[] = u"MrSwzjeqftixGmjppu_qxryemp_yfuuduo";
constexpr u32 kConfigEntryBytes = TBCMDocument::kStreamBytes + TBCMIteration::kStreamBytes;

// The whole file in memory; 1 when it exists but cannot be read. missing tells a file that is
// not there at all.
u32 ReadWholeFile(TBFilePath const& path, TBStreamBufferMemory& out, bool& missing)
{
    missing = !path.IsFile();
    if (missing)
        return 0;
    TBStreamFile file;
    if (file.OpenRead(path))
        return 1;
    u32 failed = TBStream::Copy(file, out);
    if (file.Close())
        failed = 1;
    if (failed || out.SetPos64(0))
        return 1;
    return 0;
}

u64 Remaining(TBStreamCursor& stream)
{
    u64 position = 0;
    if (stream.GetPos64(position))
        return 0;
    u64 const size = stream.GetSize64();
    return position < size ? size - position : 0;
}

// The lock of an archive, shared by the archive and its windows: a window may outlive the
// archive (a reader still holds it when the cache closes).
struct TBCMArchiveLock
{
    TBMutex mutex{false};
    // Set under the mutex when the archive goes; a window reads nothing after that.
    bool closed = false;

    // Waits for a read under way.
    void Close()
    {
        mutex.Lock();
        closed = true;
        mutex.Unlock();
    }
};

// A window on an archive. The read holds the archive's lock: closing the archive releases the
// global lock (to unmap it, or to close its file) while the window may still be read, and a read
// through a file releases it too, so that another window may seek meanwhile.
class TBCMArchiveWindow : public TBStreamInterval
{
    TB_CLASS(TBCMArchiveWindow, TBStreamInterval)
public:
    using TBStream::Read;
    TBCMArchiveWindow(R<TBStreamCursor> const& inner, u64 start, u64 length,
                      std::shared_ptr<TBCMArchiveLock> const& lock)
        : TBStreamInterval(inner, start, length), m_lock(lock)
    {
    }
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override
    {
        m_lock->mutex.Lock();
        u32 result;
        if (m_lock->closed)
        {
            *got = 0;
            TBError::Set(__FILE__, __LINE__, "Read.NoStream");
            result = 1;
        }
        else
            result = TBStreamInterval::Read(buffer, count, got);
        m_lock->mutex.Unlock();
        return result;
    }

private:
    std::shared_ptr<TBCMArchiveLock> m_lock;
};

// An archive mapped into memory, with the lock its windows share. Closed before the mapping
// goes.
class TBCMArchiveMapping : public TBStreamBufferMapping
{
    TB_CLASS(TBCMArchiveMapping, TBStreamBufferMapping)
public:
    TBCMArchiveMapping() : lock(std::make_shared<TBCMArchiveLock>()) {}
    ~TBCMArchiveMapping() override { lock->Close(); }
    std::shared_ptr<TBCMArchiveLock> const lock;
};

// An archive too large to map, kept open through a file stream, with the lock its windows
// share. Closed before the file.
class TBCMArchiveFile : public TBStreamFile
{
    TB_CLASS(TBCMArchiveFile, TBStreamFile)
public:
    TBCMArchiveFile() : lock(std::make_shared<TBCMArchiveLock>()) {}
    ~TBCMArchiveFile() override { lock->Close(); }
    std::shared_ptr<TBCMArchiveLock> const lock;
};

// The lock of an archive the cache opened; null for any other stream.
std::shared_ptr<TBCMArchiveLock> ArchiveLock(R<TBStreamCursor> const& archive)
{
    R<TBCMArchiveMapping> mapping;
    mapping.SafeSet(archive);
    if (mapping)
        return mapping->lock;
    R<TBCMArchiveFile> file;
    file.SafeSet(archive);
    if (file)
        return file->lock;
    return nullptr;
}
} // namespace

TBFilePath TBCMRepositoryCache::_ConfigPath(TBString const& workspace) const
{
    TBFilePath const& folder = workspace == m_sharedWorkspace ? m_cacheFolder : m_localFolder;
    return folder + u"Workspaces" + GetWorkspaceFileName(workspace);
}

TBFilePath TBCMRepositoryCache::_PacketsPath() const
{
    return m_cacheFolder + u"Workspaces" + (GetWorkspaceFileName(m_sharedWorkspace) + u".packets");
}

TBFilePath TBCMRepositoryCache::_StringQueriesPath() const
{
    return m_cacheFolder + u"Network" + u"string.queries";
}

void TBCMRepositoryCache::_DropCorrupt(TBFilePath const& path, bool moveAside, TBFilePath const& aside)
{
    TBError::Add(__FILE__, __LINE__, "RepositoryCache.CorruptFile") << path;
    TBError::ReportCurrent();
    TBError::GetCurrent().GetErrors().RemoveAll();
    if (moveAside)
    {
        TBFilePath const named(static_cast<TBString const&>(aside.IsEmpty() ? path : aside) + u".corrupt-" +
                               TBTime::Now().ToString());
        if (path.Move(named))
        {
            TBError::ReportCurrent();
            TBError::GetCurrent().GetErrors().RemoveAll();
        }
        return;
    }
    if (path.Delete())
        TBError::GetCurrent().GetErrors().RemoveAll();
}

u32 TBCMRepositoryCache::LoadConfig(TBString const& workspace,
                                    TBTDictionary<TBCMDocument, TBCMIteration>& out)
{
    TBFilePath const path = _ConfigPath(workspace);
    TBStreamBufferMemory data;
    bool missing = false;
    if (ReadWholeFile(path, data, missing))
        return 1;
    if (missing)
        return 0;
    u32 magic = 0, version = 0;
    int count = 0;
    if (data.Read(magic))
        return 1;
    if (magic != kConfigMagic)
    {
        TBError::Set(__FILE__, __LINE__, "LoadConfig.BadMagic") << path;
        return 1;
    }
    if (data.Read(version))
        return 1;
    if (version >= 2)
    {
        TBError::Set(__FILE__, __LINE__, "LoadConfig.BadVersion") << path << version << 1;
        return 1;
    }
    if (data.Read(count))
        return 1;
    if (count < 0 || u64(count) * kConfigEntryBytes > Remaining(data))
    {
        TBError::Set(__FILE__, __LINE__, "LoadConfig.BadFormat") << path;
        return 1;
    }
    for (int i = 0; i < count; i++)
    {
        TBCMDocument document;
        TBCMIteration iteration;
        if (document.Unstream(data) || iteration.Unstream(data))
            return 1;
        out.Set(document, iteration);
    }
    return 0;
}

u32 TBCMRepositoryCache::SaveConfig(TBString const& workspace,
                                    TBTDictionary<TBCMDocument, TBCMIteration> const& in)
{
    TBFilePath const path = _ConfigPath(workspace);
    TBStreamBufferMemory data;
    if (data.Write(kConfigMagic) || data.Write(kFormatVersion) || data.Write(int(in.GetCount())))
        return 1;
    for (i32 i = 0; i < in.GetCount(); i++)
        if (in.GetKey(i).Stream(data) || in.GetValue(i).Stream(data))
            return 1;
    if (path.GetParent().CreateDir())
        return 1;
    // The shared one only caches the server: dropped when damaged, asked for again.
    return TBStreamFile::WriteFileSafe(
        path, data.GetData(), u32(data.GetSize64()), TBStreamFile::kKeepPermissions,
        workspace == m_sharedWorkspace ? TBStreamFile::kNotSynced : TBStreamFile::kDurable);
}

u32 TBCMRepositoryCache::IndexArchives()
{
    TBTList<TBFilePath> archives;
    if (!m_cacheFolder.IsDirectory() || m_cacheFolder.GetFiles(archives, u"*.TBA"))
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        return 0;
    }
    for (i32 i = 0; i < archives.GetCount(); i++)
    {
        // An archive that cannot be read is left out whole; the others still count.
        if (IndexTBA(archives[i]))
        {
            TBError::ReportCurrent();
            TBError::GetCurrent().GetErrors().RemoveAll();
        }
    }
    return 0;
}

u32 TBCMRepositoryCache::IndexTBA(TBFilePath const& archive)
{
    if (m_indexedArchives.Contains(archive))
        return 0;
    m_indexedArchives.LocateInsert(archive);

    TBStreamCursor* stream = nullptr;
    TBCMArchiveMapping* mapping = new TBCMArchiveMapping();
    if (mapping->Open(archive, 0, 0) == 0)
        stream = mapping;
    else
    {
        delete mapping;
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBCMArchiveFile* file = new TBCMArchiveFile();
        if (file->OpenRead(archive))
        {
            delete file;
            return 1;
        }

        stream = file;
    }

    TBTList<TBString> names;
    TBTList<u64> offsets;
    TBTList<u32> sizes;
    u32 magic = 0, version = 0;
    int count = 0;
    u32 failed = 0;
    if (stream->Read(magic))
        failed = 1;
    else if (magic != kArchiveMagic)
    {
        TBError::Set(__FILE__, __LINE__, "IndexTBA.BadMagic") << archive;
        failed = 1;
    }
    else if (stream->Read(version))
        failed = 1;
    else if (version >= 2)
    {
        TBError::Set(__FILE__, __LINE__, "IndexTBA.BadVersion") << archive << 1 << version;
        failed = 1;
    }
    else if (stream->Read(count))
        failed = 1;
    else if (count < 0)
    {
        TBError::Set(__FILE__, __LINE__, "IndexTBA.BadFormat") << archive;
        failed = 1;
    }
    u64 sum = 0;
    for (int i = 0; !failed && i < count; i++)
    {
        TBString name;
        int size = 0;
        if (stream->ReadString(name) || stream->Read(size))
            failed = 1;
        else if (size < 0)
        {
            TBError::Set(__FILE__, __LINE__, "IndexTBA.BadFormat") << archive;
            failed = 1;
        }
        else
        {
            names.Add(name);
            offsets.Add(sum);
            sizes.Add(u32(size));
            sum += u64(u32(size));
        }
    }
    u64 tableEnd = 0;
    if (!failed && stream->GetPos64(tableEnd))
        failed = 1;
    // Every entry must lie inside the file (and inside what a u32 offset can name).
    if (!failed && (tableEnd + sum > stream->GetSize64() || tableEnd + sum > u64(UINT32_MAX)))
    {
        TBError::Set(__FILE__, __LINE__, "IndexTBA.BadFormat") << archive;
        failed = 1;
    }
    if (failed)
    {
        delete stream;
        return 1;
    }
    R<TBStreamCursor> kept(stream);
    for (i32 i = 0; i < names.GetCount(); i++)
    {
        TBString key = names[i];
        key.MakeUpper();
        TBABucket bucket;
        bucket.archive = kept;
        bucket.offset = u32(tableEnd + offsets[i]);
        bucket.size = sizes[i];
        m_archiveIndex.Set(key, bucket);
    }
    m_archiveStreams.Add(kept);

    return 0;
}

u32 TBCMRepositoryCache::FindInArchives(TBString const& name, R<TBStreamCursor>& out)
{
    out = R<TBStreamCursor>();
    TBString key = name;
    key.MakeUpper();
    int found = 0;
    TBABucket const bucket = m_archiveIndex.Get(key, found);
    if (!found || !bucket.archive)
        return 0;
    std::shared_ptr<TBCMArchiveLock> const lock = ArchiveLock(bucket.archive);
    if (lock)
        out = new TBCMArchiveWindow(bucket.archive, bucket.offset, bucket.size, lock);
    else
        out = new TBStreamInterval(bucket.archive, bucket.offset, bucket.size);
    return 0;
}

void TBCMRepositoryCache::_CloseArchives()
{
    // Out of the index first: deleting an archive may wait for a read, and no new window may
    // open on it meanwhile.
    TBTList<R<TBStreamCursor>> const archives = m_archiveStreams;
    m_archiveStreams.RemoveAll();
    m_archiveIndex.RemoveAll();
    m_indexedArchives.RemoveAll();
    for (i32 i = 0; i < archives.GetCount(); i++)
        delete archives[i].Get();
}

u32 TBCMRepositoryCache::SavePackets()
{
    if (SaveStringQueries())
        TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamBufferMemory data;
    if (data.Write(int(m_packets.GetCount())))
        return 1;
    for (i32 i = 0; i < m_packets.GetCount(); i++)
    {
        TBTList<TBCMDocument> const& members = m_packets.GetValue(i);
        if (data.Write(int(members.GetCount())) || m_packets.GetKey(i).Stream(data))
            return 1;
        for (i32 m = 0; m < members.GetCount(); m++)
            if (members[m].Stream(data))
                return 1;
    }
    TBFilePath const path = _PacketsPath();
    if (path.GetParent().CreateDir())
        return 1;
    // A cache of the server's answers, as the string queries.
    return TBStreamFile::WriteFileSafe(path, data.GetData(), u32(data.GetSize64()),
                                       TBStreamFile::kKeepPermissions, TBStreamFile::kNotSynced);
}

u32 TBCMRepositoryCache::SaveStringQueries()
{
    if (m_sharedDescription.root.GetKey() != GetAppRootKey())
        return 0;
    u8 key[TBCryptoAES::kKeyBytes];
    if (TBCryptoAES::MakeKey(key, TBString(kStringQueriesLabel)))
        return 1;
    TBStreamBufferMemory encrypted;
    {
        TBCryptoAES aes;
        if (aes.OpenEncrypt(key, R<TBStream>(&encrypted), 0))
            return 1;
        if (aes.Write(int(2 * m_stringQueries.GetCount())))
            return 1;
        for (i32 i = 0; i < m_stringQueries.GetCount(); i++)
            if (aes.WriteString(m_stringQueries.GetKey(i)) || aes.WriteString(m_stringQueries.GetValue(i)))
                return 1;
        if (aes.Close())
            return 1;
    }
    TBFilePath const path = _StringQueriesPath();
    if (path.GetParent().CreateDir())
        return 1;
    return TBStreamFile::WriteFileSafe(path, encrypted.GetData(), u32(encrypted.GetSize64()),
                                       TBStreamFile::kPrivatePermissions, TBStreamFile::kNotSynced);
}

u32 TBCMRepositoryCache::_ReadStringQueries()
{
    if (!m_asynchronous || m_sharedDescription.root.GetKey() != GetAppRootKey())
        return 0;
    m_stringQueries.RemoveAll();
    TBFilePath const path = _StringQueriesPath();
    TBStreamBufferMemory data;
    bool missing = false;
    u32 failed = ReadWholeFile(path, data, missing);
    if (missing)
        return 0;
    u8 key[TBCryptoAES::kKeyBytes];
    TBTDictionary<TBString, TBString> read;
    if (!failed && TBCryptoAES::MakeKey(key, TBString(kStringQueriesLabel)))
        failed = 1;
    if (!failed)
    {
        TBCryptoAES aes;
        int n = 0;
        if (aes.OpenDecrypt(key, R<TBStream>(&data), 0) || aes.Read(n) || n < 0)
            failed = 1;
        for (int i = 0; !failed && i < n / 2; i++)
        {
            TBString k, v;
            if (aes.ReadString(k) || aes.ReadString(v))
                failed = 1;
            else
                read.Set(k, v);
        }
    }
    if (failed)
    {
        // A cache of answers: an unreadable one is dropped and filled again.
        _DropCorrupt(path, false);
        return 0;
    }
    m_stringQueries = read;
    return 0;
}
