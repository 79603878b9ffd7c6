// The cache's requests to the repository server: document lookups, configuration changes, the
// packet check of the synchronisation, downloads (object storage, content-delivery address,
// then the server), item digests, uploads and thumbnails. Answers are untrusted: every count
// is read entry by entry, and a download is stored only when it inflates to exactly its
// declared size (and, for an iteration, to its digest).
#include "TBCMRepositoryCache.h"

#include "TBConfiguration.h"
#include "TBHttpClient.h"
#include "TBIPV4.h"
#include "TBS3.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBStreamHttp.h"

#include <cstring>

namespace
{
// The object-storage bucket of iteration contents.
constexpr char16_t kModelsBucket[] = u"tallowbrook-models";

int CompareDocuments(TBCMDocument const& a, TBCMDocument const& b, int const&)
{
    return a.Compare(b);
}

// ReadLookupAnswer collects members in the order of the answer. A packet's digest covers its
// members in sequence, so _ReadPackets has to hash them in this one order for its result to be
// comparable with the server's.
void SortDocuments(TBTList<TBCMDocument>& list)
{
    list.QuickSort(CompareDocuments, 0);
}

// Eight 32-bit words make up the 32 bytes of a SHA-256. They pass through the stream's own integer
// format, so this must stay the mirror of WriteDigest.
u32 ReadDigest(TBStream& stream, TBCryptoSHA256& out)
{
    for (int i = 0; i < 8; i++)
    {
        u32 word = 0;
        if (stream.Read(word))
            return 1;
        out.SetWord(i, word);
    }
    return 0;
}

u32 WriteDigest(TBStream& stream, TBCryptoSHA256 const& digest)
{
    for (int i = 0; i < 8; i++)
        if (stream.Write(digest.GetWord(i)))
            return 1;
    return 0;
}

// The head of a binary answer: its magic, a version this reader knows (0 or 1) and a count.
u32 ReadAnswerHead(TBStream& answer, u32 expectedMagic, int& count)
{
    u32 magic = 0, version = 0;
    if (answer.Read(magic))
        return 1;
    if (magic != expectedMagic)
    {
        TBError::Set(__FILE__, __LINE__, "GetDocument.BadServerAnswer");
        return 1;
    }
    if (answer.Read(version))
        return 1;
    if (version >= 2)
    {
        TBError::Set(__FILE__, __LINE__, "GetDocument.BadServerVersion") << version << 1;
        return 1;
    }
    // The count has no upper bound here, because the length of an answer still arriving is
    // unknown. Callers reserve nothing from it: they loop and stop at the first read that fails.
    if (answer.Read(count))
        return 1;
    if (count < 0)
    {
        TBError::Set(__FILE__, __LINE__, "GetDocument.BadServerAnswer");
        return 1;
    }
    return 0;
}

// A setting counts as absent when it is empty or holds the literal word "null". Download chooses
// its sources by this.
bool IsNullText(TBString const& text)
{
    return text.IsEmpty() || text == u"null";
}

// A null callback means that nobody can cancel.
bool IsCanceled(R<TBStreamCallback> const& progress)
{
    return progress && progress->IsCanceled();
}

// Writes into a memory stream but refuses to grow it past a limit: inflating a bomb stops one
// byte past the declared size.
class TBCMBoundedWriter : public TBStream
{
    TB_CLASS(TBCMBoundedWriter, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;
    TBCMBoundedWriter(TBStreamBufferMemory& target, u64 limit) : m_target(target), m_limit(limit) {}
    // A write that would cross the limit is refused whole, leaving the target as it was. With a
    // limit of 10 and 8 bytes stored, a write of 4 gives 12 and fails, while a write of 2 gives 10
    // and passes. The sum is made in 64 bits, so a large count cannot wrap past the check.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override
    {
        if (m_target.GetSize64() + count > m_limit)
        {
            TBError::Set(__FILE__, __LINE__, "Download.TooLarge") << unsigned(m_limit);
            return 1;
        }
        return m_target.Write(buffer, count);
    }
    // The base class asks for a Read, but this stream is for writing: reading it is an error.
    [[nodiscard]] u32 Read(void*, u32, u32*) override
    {
        TBError::Set(__FILE__, __LINE__, "Download.TooLarge") << unsigned(m_limit);
        return 1;
    }

private:
    // Held by reference, so the target must outlive the writer.
    TBStreamBufferMemory& m_target;
    u64 m_limit;
};

// Percent-encodes what a URL path cannot carry as it is (spaces, controls, non-ASCII, "%").
TBString EncodePathPart(TBString const& text)
{
    std::string const bytes = TBFilePath(text).ToUTF8();
    static char const hex[] = "0123456789ABCDEF";
    TBString out;
    for (unsigned char c : bytes)
    {
        // Works on UTF-8 bytes, so one non-ASCII character gives several escapes: "é" is C3 A9 and
        // becomes "%C3%A9". "/" is escaped as "%2F" because Base64 text may contain it, and it
        // would otherwise split the path into another part.
        if (c <= 0x20 || c >= 0x7f || c == '%' || c == '/' || c == '?' || c == '#')
        {
            out += u'%';
            out += char16_t(hex[c >> 4]);
            out += char16_t(hex[c & 15]);
        }
        else
            out += char16_t(c);
    }
    return out;
}
} // namespace

// Asks the server for one document and records the answer in two places: each member's iteration
// goes into m_sharedConfig, and the sorted member list becomes the document's packet in m_packets.
// Synchronize later relies on the packet to know which shared entries may stay.
u32 TBCMRepositoryCache::_LookupDocument(TBCMDocument const& document)
{
    TBIPV4::Startup();
    TBStreamBufferMemory request;
    if (request.Write(kLookupMagic) || request.Write(kFormatVersion) ||
        request.WriteString(m_sharedWorkspace) || request.Write(int(1)) || document.Stream(request) ||
        WriteDigest(request, TBCryptoSHA256()))
        return 1;
    TBStreamHttp http;
    if (http.Open(m_serverUrl + u"/ConfGet", request.GetData(), u32(request.GetSize64())))
        return 1;
    TBTList<TBCMDocument> members;
    u32 const failed = ReadLookupAnswer(http, m_sharedConfig, members);
    // Closed before the result is examined, so that a bad answer does not leave the connection
    // open. A failure of the close alone is still returned, but after the packet has been
    // recorded.
    u32 const closeFailed = http.Close();
    if (failed)
        return 1;
    SortDocuments(members);
    m_packets.Set(document, members);
    return closeFailed;
}

// Fills config and members entry by entry. When a read fails midway, the entries before it stay in
// both, so a caller must not take members as complete unless this returns 0.
u32 TBCMRepositoryCache::ReadLookupAnswer(TBStream& answer,
                                          TBTDictionary<TBCMDocument, TBCMIteration>& config,
                                          TBTList<TBCMDocument>& members)
{
    int count = 0;
    if (ReadAnswerHead(answer, kLookupMagic, count))
        return 1;
    for (int i = 0; i < count; i++)
    {
        TBCMDocument member;
        TBCMIteration iteration;
        u32 accessCount = 0;
        if (member.Unstream(answer) || iteration.Unstream(answer) || answer.Read(accessCount))
            return 1;
        // These name and value pairs are not kept, but they must be read to bring the stream to
        // the next entry.
        for (u32 a = 0; a < accessCount; a++)
        {
            TBString name, value;
            if (answer.ReadString(name) || answer.ReadString(value))
                return 1;
        }
        config.Set(member, iteration);
        members.Add(member);
    }
    return 0;
}

// Strikes from digests each document whose digest from the server equals the remembered one. What
// is left afterwards is what the caller must treat as stale: packets with a different digest, and
// also those the answer did not mention.
u32 TBCMRepositoryCache::ReadPacketAnswer(TBStream& answer,
                                          TBTDictionary<TBCMDocument, TBCryptoSHA256>& digests)
{
    int entries = 0;
    if (ReadAnswerHead(answer, kPacketMagic, entries))
        return 1;
    for (int i = 0; i < entries; i++)
    {
        TBCMDocument document;
        // Read past to reach the digest that follows it.
        int ignored = 0;
        TBCryptoSHA256 digest;
        if (document.Unstream(answer) || answer.Read(ignored) || ReadDigest(answer, digest))
            return 1;
        int found = 0;
        TBCryptoSHA256 const& remembered = digests.Get(document, found);
        if (found && remembered == digest)
            digests.Remove(document);
    }
    return 0;
}

// Applies a transaction: graphs first, then local pairs, then shared pairs through the server. A
// simulation changes nothing. Changes filed under a workspace that is neither the local nor the
// shared one are passed over.
u32 TBCMRepositoryCache::Commit(TBCMTransaction const& transaction)
{
    if (transaction.IsSimulation())
        return 0;
    for (i32 i = 0; i < transaction.graphs.GetCount(); i++)
        if (SetIterationGraph(transaction.graphs.GetKey(i).GetKey(), transaction.graphs.GetValue(i)))
            return 1;

    // The loop applies local pairs at once but only notes where the shared ones are, so local work
    // is in m_localConfig before the server is involved, whatever the order of the workspaces.
    bool localChanged = false;
    i32 shared = -1;
    for (i32 w = 0; w < transaction.changes.GetCount(); w++)
    {
        TBString const& name = transaction.changes.GetKey(w);
        if (name == m_localWorkspace)
        {
            TBTDictionary<TBCMDocument, TBCMIteration> const& pairs = transaction.changes.GetValue(w);
            for (i32 i = 0; i < pairs.GetCount(); i++)
                m_localConfig.Set(pairs.GetKey(i), pairs.GetValue(i));
            localChanged = localChanged || pairs.GetCount() > 0;
        }
        else if (name == m_sharedWorkspace && shared < 0)
            shared = w;
    }

    if (shared >= 0)
    {
        // Local pairs set above are unpublished work: on disk before anything else happens.
        if (localChanged && SaveConfig(m_localWorkspace, m_localConfig))
            return 1;
        // Others must never see a version whose contents the server cannot serve yet.
        if (m_asynchronous && DrainPendingUploads())
            return 1;
        // The server is asked first, and m_sharedConfig takes the pairs only after the post
        // succeeds. On failure the memory copy therefore still shows the state before the request.
        TBTDictionary<TBCMDocument, TBCMIteration> const pairs = transaction.changes.GetValue(shared);
        TBStreamBufferMemory request;
        if (request.Write(kLookupMagic) || request.Write(kFormatVersion) ||
            request.WriteString(m_sharedWorkspace) || request.Write(int(pairs.GetCount())))
            return 1;
        for (i32 i = 0; i < pairs.GetCount(); i++)
            if (pairs.GetKey(i).Stream(request) || pairs.GetValue(i).Stream(request))
                return 1;
        TBStreamBufferMemory answer;
        // After the writes the request stands at its end, so it is rewound before Post reads it as
        // a stream. Requests handed over by GetData and a size need no rewinding.
        if (request.SetPos64(0) || TBHttpClient::Post(m_serverUrl + u"/ConfSet", request, answer))
            return 1;
        for (i32 i = 0; i < pairs.GetCount(); i++)
            m_sharedConfig.Set(pairs.GetKey(i), pairs.GetValue(i));
        return 0;
    }

    // Without shared changes, a local entry equal to the known shared one says nothing of its own
    // and is dropped before the save. If the shared configuration has a document at iteration X, a
    // local entry at X goes and one at Y stays. The loop runs backwards so that a removal does not
    // disturb the entries still to be visited.
    for (i32 i = m_localConfig.GetCount() - 1; i >= 0; i--)
    {
        int found = 0;
        TBCMIteration const& current = m_sharedConfig.Get(m_localConfig.GetKey(i), found);
        if (found && current == m_localConfig.GetValue(i))
            m_localConfig.Remove(m_localConfig.GetKey(i));
    }
    return SaveConfig(m_localWorkspace, m_localConfig);
}

// Reads the packets file and does three things in one pass: it fills m_packets, computes for each
// packet the digest of its members as this cache knows them, and writes the request that
// Synchronize sends. m_sharedConfig must already be loaded, since the digests are made from its
// iterations. count becomes -1 when there is no file, which differs from 0, a file without
// packets. After a failure, m_packets, digests and request may be partly filled.
u32 TBCMRepositoryCache::_ReadPackets(TBTDictionary<TBCMDocument, TBCryptoSHA256>& digests, TBStream& request,
                                      i32& count)
{
    TBFilePath const path = _PacketsPath();
    TBStreamBufferMemory data;
    if (!path.IsFile())
    {
        count = -1;
        return 0;
    }
    {
        TBStreamFile file;
        if (file.OpenRead(path) || TBStream::Copy(file, data) || file.Close() || data.SetPos64(0))
            return 1;
    }
    int packets = 0;
    if (data.Read(packets))
        return 1;
    if (packets < 0)
    {
        TBError::Set(__FILE__, __LINE__, "Synchronize.BadFormat") << path;
        return 1;
    }
    if (request.Write(kPacketMagic) || request.Write(kFormatVersion) ||
        request.WriteString(m_sharedWorkspace) || request.Write(packets))
        return 1;
    for (int p = 0; p < packets; p++)
    {
        int n = 0;
        TBCMDocument document;
        if (data.Read(n) || document.Unstream(data))
            return 1;
        // Bounds n by the whole file, not by what is left of it, before the members are read. A
        // count that passes but still exceeds the rest of the file ends at a failed Unstream. The
        // product is made in 64 bits, so it cannot wrap.
        if (n < 0 || u64(n) * TBCMDocument::kStreamBytes > data.GetSize64())
        {
            TBError::Set(__FILE__, __LINE__, "Synchronize.BadFormat") << path;
            return 1;
        }
        TBTList<TBCMDocument> members;
        for (int m = 0; m < n; m++)
        {
            TBCMDocument member;
            if (member.Unstream(data))
                return 1;
            members.Add(member);
        }
        // Sorted again after reading, so the digest does not depend on the order in the file.
        SortDocuments(members);
        TBStreamBufferMemory digested;
        for (i32 m = 0; m < members.GetCount(); m++)
        {
            int found = 0;
            TBCMIteration const& iteration = m_sharedConfig.Get(members[m], found);
            // A member with no shared iteration is not skipped: it is hashed with a default
            // digest, so a gap in m_sharedConfig shows in the packet's digest.
            if (members[m].Stream(digested) ||
                WriteDigest(digested, found ? iteration.GetDigest() : TBCryptoSHA256()))
                return 1;
        }
        TBCryptoSHA256 digest;
        // FromStream reads on from the current position, which is the end after the writes; hence
        // the rewind.
        if (digested.SetPos64(0) || digest.FromStream(digested))
            return 1;
        digests.Set(document, digest);
        if (document.Stream(request))
            return 1;
        m_packets.Set(document, members);
    }
    count = packets;
    return 0;
}

// Brings m_sharedConfig in line with the server without fetching new iterations. Packets whose
// digests still agree are kept, the others are forgotten together with their members, and shared
// entries that no remaining packet names are removed. The forgotten documents have to be looked up
// again.
u32 TBCMRepositoryCache::Synchronize()
{
    if (_ReadStringQueries())
        return 1;
    m_packets.RemoveAll();
    TBTDictionary<TBCMDocument, TBCryptoSHA256> digests;
    TBStreamBufferMemory request;
    i32 count = 0;
    if (_ReadPackets(digests, request, count))
    {
        // The packets only cache the server's answers: drop them and ask again.
        _DropCorrupt(_PacketsPath(), false);
        // The failed read may have added some packets before it stopped. The count of -1 then
        // leads to the same path as a missing file.
        m_packets.RemoveAll();
        count = -1;
    }
    // Without packets there is nothing to check the shared entries against, so none is kept.
    if (count < 0)
    {
        m_sharedConfig.RemoveAll();
        return 0;
    }
    // With no packets the server is not asked. The sweep below then finds nothing to keep and
    // empties m_sharedConfig.
    if (count > 0)
    {
        TBStreamHttp http;
        if (http.Open(m_serverUrl + u"/ConfHash", request.GetData(), u32(request.GetSize64())))
            return 1;
        u32 const failed = ReadPacketAnswer(http, digests);
        // Close stands first in the condition so that it runs even when reading the answer failed.
        // Nothing has been removed yet at this point, so a failed request leaves the packets and
        // the shared configuration as they were loaded.
        if (http.Close() || failed)
            return 1;
        for (i32 i = 0; i < digests.GetCount(); i++)
        {
            TBCMDocument const packet = digests.GetKey(i);
            // Held by value, as the packet it comes from is removed just below.
            TBTList<TBCMDocument> const members = m_packets.Get(packet);
            for (i32 m = 0; m < members.GetCount(); m++)
                m_sharedConfig.Remove(members[m]);
            m_packets.Remove(packet);
        }
    }
    // The union of the members of all remaining packets. A shared entry outside it was covered by
    // no digest, so nothing confirms that it is current.
    TBTHashtable<TBCMDocument> kept;
    for (i32 p = 0; p < m_packets.GetCount(); p++)
    {
        TBTList<TBCMDocument> const& members = m_packets.GetValue(p);
        for (i32 m = 0; m < members.GetCount(); m++)
            kept.LocateInsert(members[m]);
    }
    for (i32 i = m_sharedConfig.GetCount() - 1; i >= 0; i--)
        if (!kept.Contains(m_sharedConfig.GetKey(i)))
            m_sharedConfig.Remove(m_sharedConfig.GetKey(i));
    return 0;
}

// Download uses one buffer for its sources in turn. Clearing it keeps the bytes of a failed source
// from standing in front of the next answer.
u32 TBCMRepositoryCache::_Fetch(TBString const& url, TBStreamBufferMemory& out,
                                R<TBStreamCallback> const& progress)
{
    out.Clear();
    return TBHttpClient::Get(url, out, progress);
}

// The blob starts with its inflated size as a u32. The size is read first to set the writer's
// limit, and then the blob is rewound, because Uncompress takes it from its first byte.
u32 TBCMRepositoryCache::InflateDownload(TBString const& folder, TBString const& item, TBStreamCursor& blob,
                                         TBStreamBufferMemory& content)
{
    content.Clear();
    u32 declared = 0;
    if (blob.SetPos64(0) || blob.Read(declared) || blob.SetPos64(0))
        return 1;
    TBCMBoundedWriter bounded(content, u64(declared));
    if (TBStreamCursor::Uncompress(blob, bounded))
        return 1;
    // The bounded writer stops content that is too long; this catches content that is too short.
    // With 100 declared, 90 inflated bytes pass the writer and are refused here.
    if (content.GetSize64() != declared)
    {
        TBError::Set(__FILE__, __LINE__, "Download.BadSize")
            << folder + u"/" + item << declared << unsigned(content.GetSize64());
        return 1;
    }
    // The name of an iteration is the text of its content's digest, so the content can be checked
    // against the name. ".xml" items in the same folder are exempt from the comparison, and items
    // of other folders have the size check alone.
    if (folder == GetIterationsFolder() && IsItemName(folder + u"/" + item) &&
        !item.EndsWith(TBString(u".xml")))
    {
        TBCryptoSHA256 digest;
        TBString text;
        if (content.SetPos64(0) || digest.FromStream(content))
            return 1;
        digest.ToString(text);
        if (text != item)
        {
            TBError::Set(__FILE__, __LINE__, "Download.BadDigest") << item << text;
            return 1;
        }
    }
    return 0;
}

// Writes to the cache only after InflateDownload has accepted the blob, so a rejected download
// leaves an existing file untouched.
u32 TBCMRepositoryCache::_StoreDownload(TBString const& folder, TBString const& item,
                                        TBStreamBufferMemory& blob)
{
    TBStreamBufferMemory content;
    if (InflateDownload(folder, item, blob, content))
        return 1;
    TBFilePath const target = m_cacheFolder + folder + item;
    if (target.GetParent().CreateDir())
        return 1;
    return TBStreamFile::WriteFileSafe(target, content.GetData(), u32(content.GetSize64()),
                                       TBStreamFile::kKeepPermissions, _CacheDurability(folder, item));
}

// Tries at most two sources: for an iteration, either object storage or the content-delivery
// address, and then the server; for everything else, the server alone.
u32 TBCMRepositoryCache::Download(TBString const& folder, TBString const& item,
                                  R<TBStreamCallback> const& progress)
{
    enum Source
    {
        ObjectStorage,
        ContentDelivery,
        Server
    };
    // Two places are enough because object storage and content delivery exclude each other below.
    Source sources[2];
    int count = 0;
    TBString const serverUrl = m_serverUrl + u"/Download/" + folder + u"/" + item;
    TBString cdn, accessKey, secretKey, endPoint;
    bool const iteration = folder == GetIterationsFolder() && item.GetLength() == TBCryptoSHA256::kTextLength;
    if (iteration)
    {
        cdn = TBConfiguration::GetCdnUrl();
        if (TBConfiguration::GetS3Credentials(accessKey, secretKey, endPoint))
            return 1;
        // Object storage needs the delivery address as well as both keys and the end point. If one
        // of the other three is absent but the address is set, the plain address is used; without
        // the address, only the server remains.
        if (!IsNullText(cdn) && !IsNullText(accessKey) && !IsNullText(secretKey) && !IsNullText(endPoint))
            sources[count++] = ObjectStorage;
        else if (!IsNullText(cdn))
            sources[count++] = ContentDelivery;
    }
    sources[count++] = Server;
    TBStreamBufferMemory blob;
    for (int i = 0; i < count; i++)
    {
        Source const source = sources[i];
        // Also keeps a cancelled first attempt from turning into a request to the server.
        if (iteration && source != ContentDelivery && IsCanceled(progress))
            return 1;
        u32 failed;
        if (source == ObjectStorage)
            failed = TBS3::SignedGet(TBString(kModelsBucket), accessKey, secretKey, endPoint, item, blob,
                                     progress);
        else if (source == ContentDelivery)
            failed = _Fetch(cdn.EndsWith(TBString(u"/")) ? cdn + item : cdn + u"/" + item, blob, progress);
        else
            failed = _Fetch(serverUrl, blob, progress);
        // An answer that arrives but fails its size or digest check counts as a failed source, so
        // the loop moves on to the server in that case too.
        if (failed == 0 && _StoreDownload(folder, item, blob) == 0)
            return 0;
        // Returns before the errors are cleared, so the caller sees why the last source failed.
        if (source == Server)
            return 1;
        // Whatever another source answered, the server has the item.
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
    return 1;
}

// Compares the cached file with the server's digest. same stays true when the server gives no
// usable answer, so false means a real difference. The result is 1 only when the cached file
// itself cannot be read or closed.
u32 TBCMRepositoryCache::_CheckHash(TBString const& folder, TBString const& item, TBFilePath const& path,
                                    bool& same)
{
    same = true;
    TBStreamBufferMemory answer;
    if (TBHttpClient::Get(m_serverUrl + u"/Hash/" + folder + u"/" + item, answer, R<TBStreamCallback>()) ||
        answer.GetSize64() < u64(TBCryptoSHA256::kDigestBytes))
    {
        // The server cannot say: the cached copy serves.
        TBError::GetCurrent().GetErrors().RemoveAll();
        return 0;
    }
    TBStreamFile file;
    TBCryptoSHA256 digest;
    if (file.OpenRead(path) || digest.FromStream(file))
        return 1;
    if (file.Close())
        return 1;
    // The answer is the digest as raw bytes, not as text, and anything after those bytes is
    // ignored.
    same = std::memcmp(answer.GetData(), digest.GetBytes(), TBCryptoSHA256::kDigestBytes) == 0;
    return 0;
}

// Sends first and writes the cached copy afterwards, so an item the server refused is not put in
// the cache by this call.
u32 TBCMRepositoryCache::UploadItem(TBString const& item, R<TBStream> const& content)
{
    TBStreamBufferMemory plain;
    if (_SendItem(item, content, plain))
        return 1;
    TBFilePath const target = m_cacheFolder + item;
    if (target.GetParent().CreateDir())
        return 1;
    // Splits the item at its first slash to ask for the durability of that folder and name. For
    // "a/b" the slash is at 1, which gives "a" and, from position 2 with length 3 - 1 - 1 = 1,
    // "b". A name without a slash has no folder to ask about and is written durably.
    int const slash = item.Find(u'/');
    TBStreamFile::Durability const durability =
        slash < 0 ? TBStreamFile::kDurable
                  : _CacheDurability(item.Mid(0, slash), item.Mid(slash + 1, item.GetLength() - slash - 1));
    return TBStreamFile::WriteFileSafe(target, plain.GetData(), u32(plain.GetSize64()),
                                       TBStreamFile::kKeepPermissions, durability);
}

// Sends the item compressed and hands the uncompressed bytes back in plain, from which UploadItem
// writes the cached file; content itself has been read to its end by then. Null content fails
// before anything is sent.
u32 TBCMRepositoryCache::_SendItem(TBString const& item, R<TBStream> const& content,
                                   TBStreamBufferMemory& plain)
{
    if (!content)
        return 1;
    // Compress reads plain from its position, so it must be back at the start.
    if (TBStream::Copy(*content, plain) || plain.SetPos64(0))
        return 1;
    TBStreamBufferMemory blob;
    if (TBStreamCursor::Compress(plain, blob, TBStreamCursor::kCompressDefault) || blob.SetPos64(0))
        return 1;
    TBString key;
    m_sessionKey.ToString(key);
    TBStreamBufferMemory answer;
    return TBHttpClient::Post(m_serverUrl + u"/Upload/" + item + u"/" + key, blob, answer);
}

namespace
{
// The file name depends on the name, the digest and the parameters, so a change in one of them
// leads to another file and an old thumbnail needs no invalidation. HasThumbnail and GetThumbnail
// must both take the path from here, or one would not find what the other stored.
TBFilePath ThumbnailPath(TBFilePath const& cache, TBString const& parameters, TBString const& name,
                         TBCryptoSHA256 const& digest)
{
    TBString digestText;
    digest.ToString(digestText);
    // The hash covers the name as given, before MakeFileName adapts it, so names that end up alike
    // as file names still differ in their hash. It also brings parameters of any length down to 64
    // characters.
    std::string const bytes = TBFilePath(name + u"_" + digestText + u"_" + parameters.ToBase64()).ToUTF8();
    u8 hash[TBCryptoSHA256::kDigestBytes];
    TBCryptoSHA256::Hash(bytes.data(), bytes.size(), hash);
    static char16_t const hex[] = u"0123456789abcdef";
    TBString h;
    for (u8 b : hash)
    {
        // High half first, in lower case: the byte 0xA7 gives "a7".
        h += hex[b >> 4];
        h += hex[b & 15];
    }
    return cache + u"Thumbnails" + (TBFilePath::MakeFileName(name) + u"_" + h + u".png");
}
} // namespace

// Here 1 means present and 0 absent, unlike the status results of the other methods, where 0 is
// success. The server is not asked.
u32 TBCMRepositoryCache::HasThumbnail(TBString const& parameters, TBString const& name,
                                      TBCryptoSHA256 const& digest)
{
    return ThumbnailPath(m_cacheFolder, parameters, name, digest).IsFile() ? 1 : 0;
}

// Serves from the cache and fetches only what is not there yet. A fetched image is stored first
// and then read back, so a hit and a miss share the same last step.
u32 TBCMRepositoryCache::GetThumbnail(TBString const& parameters, TBString const& name,
                                      TBCryptoSHA256 const& digest, TBStream& out)
{
    TBFilePath const path = ThumbnailPath(m_cacheFolder, parameters, name, digest);
    if (path.GetParent().CreateDir())
        return 1;
    if (!path.IsFile())
    {
        TBString digestText;
        digest.ToString(digestText);
        TBStreamBufferMemory image;
        // The write is reached only when the fetch succeeded, so a failed request leaves no file
        // that a later call would take for the thumbnail.
        if (TBHttpClient::Get(m_thumbnailUrl + u"/Thumbnail/" + EncodePathPart(parameters.ToBase64()) + u"/" +
                                  EncodePathPart(name) + u"/" + digestText,
                              image, R<TBStreamCallback>()) ||
            TBStreamFile::WriteFileSafe(path, image.GetData(), u32(image.GetSize64())))
            return 1;
    }
    TBStreamFile file;
    if (file.OpenRead(path) || TBStream::Copy(file, out))
        return 1;
    return file.Close();
}
