/*
 * Keeps a dictionary of fixed-size keys and values in one file: a tree of nodes whose last-level
 * slots head linked chains of entries. Create and Open first take a process-wide lock on the path,
 * held until Close. Get and Set share _Locate, which turns the key's hash into one slot per level
 * and then searches the chain. Set overwrites or appends and, while digests are on, rehashes that
 * path from the bottom up. Offsets read from the file are checked against its size and chain walks
 * have a budget, so a corrupt file ends in an error record.
 */
#include "TBBigDico.h"

#include <cstring>

#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBLittleEndian.h"
#include "TBMutex.h"
#include "TBStreamBufferConst.h"
#include "TBStreamFile.h"
#include "TBTDictionary.h"
#include "TBThread.h"

namespace
{

// Header fields.
constexpr u32 kAtMagic = 0;
constexpr u32 kAtVersion = 4;
constexpr u32 kAtFanOut = 8;
constexpr u32 kAtDepth = 12;
constexpr u32 kAtCount = 16;
constexpr u32 kAtCollisions = 20;
constexpr u32 kAtFreeNodes = 24;
constexpr u32 kAtFreeEntries = 32;
constexpr u32 kAtDigests = 40;
// Versions below this take the digests flag as on; below the next, digests are recomputed.
constexpr u32 kFlagVersion = 4;
constexpr u32 kDigestVersion = 3;
constexpr u32 kOffsetBytes = 8;
constexpr u32 kDigestBytes = TBBigDico::kDigestBytes;
constexpr int kExpectedPerLevel = 16;
constexpr int kLastLevelMost = 31;
// A chain gathered for its digest stays far below what a list or a memory stream holds.
constexpr u64 kChainBytesMost = u64(1) << 30;

// Process-wide, never destroyed: a dictionary may close from a thread still running at exit.
// Used under the global lock only.
struct PathTables
{
    // Holds an entry only while a dictionary has the path open; _TakePath compares the recorded
    // thread with the caller.
    TBTDictionary<TBString, R<TBThread>> owners;
    // A path's lock is made once and kept for the life of the process.
    TBTDictionary<TBString, TBMutex*> locks;
};

PathTables& GetTables()
{
    static PathTables& tables = *new PathTables();
    return tables;
}

TBMutex* FindLock(TBString const& path)
{
    int found = 0;
    TBMutex* lock = GetTables().locks.Get(path, found);
    return found ? lock : nullptr;
}

// Makes the list exactly count bytes long. Create and _Allocate rely on the new bytes being zero.
// The pointer lasts only while the list is neither changed nor destroyed, and count must fit an
// i32.
u8* Bytes(TBTList<u8>& list, u64 count)
{
    list.RemoveAll();
    return &list.AddSet(i32(count));
}

// Sort context for _ChainDigest: the records stay where they are and only their indexes are
// sorted. The records pointer is borrowed from a list there and must outlive the sort.
struct ChainOrder
{
    TBBigDico const* dico;
    u8 const* records;
    u64 recordBytes;
};

int CompareRecords(i32 const& a, i32 const& b, ChainOrder const& order)
{
    return order.dico->Compare(order.records + u64(a) * order.recordBytes,
                               order.records + u64(b) * order.recordBytes);
}

// The stream takes a 32-bit count; kChainBytesMost keeps the input of a chain below that. On
// failure digest is left untouched.
u32 Digest(u8 const* data, u64 count, u8* digest)
{
    TBStreamBufferConst stream(data, u32(count));
    TBCryptoSHA256 value;
    if (value.FromStreamStandard(stream))
        return 1;
    memcpy(digest, value.GetBytes(), kDigestBytes);
    return 0;
}

} // namespace

// The slot used at every level of a key's path, level 0 first.
struct TBBigDico::Walk
{
    // File offsets, not slot numbers. When complete is false, only the levels down to the zero
    // child are filled.
    u64 slots[kMaxDepth];
    // False when the walk met a zero child above the last level.
    bool complete;
};

// The header does not record the key and value sizes, so a file must be reopened with the sizes it
// was created with. Depth and fan-out are only placeholders until Create or Open sets them.
TBBigDico::TBBigDico(u32 keySize, u32 valueSize)
    : m_modified(0), m_digests(1), m_depth(5), m_fanOut(kCreatedFanOut), m_keySize(keySize),
      m_valueSize(valueSize), m_fileSize(0)
{
}

TBBigDico::~TBBigDico()
{
    // A failure to close leaves its record; the path is released all the same.
    (void)Close();
}

u32 TBBigDico::DepthFor(int expectedCount)
{
    // Fewer than two entries would give no level at all, and Set needs a last level.
    if (expectedCount < 2)
        return 1;
    // Each level is expected to divide the entries by 16, until at most 31 are left. 500 gives
    // 500, 31: depth 2. 1000 gives 1000, 62, 3: depth 3.
    u32 depth = 0;
    for (int n = expectedCount;;)
    {
        depth++;
        int m = n;
        n /= kExpectedPerLevel;
        if (m <= kLastLevelMost)
            return depth;
    }
}

// Returns -1 for a path that was never taken. After a close the lock stays in the table, so its
// own count is returned.
i32 TBBigDico::GetPathLockCountForTesting(TBString const& path)
{
    TBMutex* lock = FindLock(path);
    return lock ? lock->GetCountForTesting() : -1;
}

i32 TBBigDico::GetPathLockWaitersForTesting(TBString const& path)
{
    TBMutex* lock = FindLock(path);
    return lock ? lock->GetBlockedForTesting() : 0;
}

// Takes the path for the calling thread, waiting while another thread holds it. m_path is set
// last: after a failure here Close must not release a path that this dictionary never took.
u32 TBBigDico::_TakePath(TBString const& path)
{
    // No file has the empty name: opening it fails with the file stream's record, and an empty
    // path is what marks a closed dictionary.
    if (path.IsEmpty())
        return 0;
    R<TBThread> self;
    TBThread::GetCurrent(self);
    PathTables& tables = GetTables();
    int found = 0;
    // This refers into the table, so it must not be used after the wait below, during which other
    // threads can change the table.
    R<TBThread> const& owner = tables.owners.Get(path, found);
    // Checked before waiting: a thread that waited for its own lock would wait forever.
    if (found && owner == self)
    {
        TBError::Set(__FILE__, __LINE__, "Open.RentryOpen") << path;
        return 1;
    }
    // A new mutex is created already held, so both branches end with the lock taken.
    TBMutex* lock = FindLock(path);
    if (!lock)
        tables.locks.Set(path, new TBMutex(true));
    else
        lock->Lock(); // releases the global lock while another thread holds the path
    // Recorded only once the lock is held: a waiter never overwrites the holder's entry.
    tables.owners.Set(path, self);
    m_path = path;
    return 0;
}

// Also works on a closed dictionary or one whose opening stopped halfway: the stream and the path
// are released independently. The stream goes first, so that the next holder of the path finds the
// file closed.
u32 TBBigDico::Close()
{
    u32 failed = 0;
    if (m_stream)
    {
        failed = m_stream->Close();
        m_stream.SetObject(nullptr);
    }
    if (!m_path.IsEmpty())
    {
        // Released even when the close failed: a held path would make every later open hang.
        GetTables().owners.Remove(m_path);
        // Unlocked after the owner entry is gone; the other order could remove the entry of the
        // next holder.
        if (TBMutex* lock = FindLock(m_path))
            lock->Unlock();
        m_path = TBString();
    }
    m_modified = 0;
    return failed;
}

u32 TBBigDico::_OpenStream(TBString const& path, char const* nullId)
{
    m_stream.SetObject(new TBStreamFile());
    if (!m_stream)
    {
        TBError::Set(__FILE__, __LINE__, nullId) << path;
        return 1;
    }
    return m_stream->OpenReadWrite(path);
}

u32 TBBigDico::Create(TBString const& path, int expectedCount)
{
    // Closing first also frees a path this dictionary holds itself; otherwise _TakePath would
    // refuse to let the same thread create the file again.
    if (Close() || _TakePath(path))
        return 1;
    u32 failed = _OpenStream(path, "Create.NullStream");
    if (!failed)
    {
        m_depth = DepthFor(expectedCount);
        m_fanOut = kCreatedFanOut;
        m_digests = 1;
        m_fileSize = m_stream->GetSize64();
        // Header, zeros and the empty root node in one write.
        TBTList<u8> start;
        // Counters and free-list heads are not put one by one: their zero bytes already mean no
        // entries and empty lists. The fan-out has to be set before this, as the node size depends
        // on it.
        u8* header = Bytes(start, kRootOffset + _NodeBytes());
        TBLittleEndian::Put32(header + kAtMagic, kMagic);
        TBLittleEndian::Put32(header + kAtVersion, kVersion);
        TBLittleEndian::Put32(header + kAtFanOut, m_fanOut);
        TBLittleEndian::Put32(header + kAtDepth, m_depth);
        TBLittleEndian::Put32(header + kAtDigests, m_digests);
        failed = _WriteAt(0, header, kRootOffset + _NodeBytes());
    }
    if (failed)
    {
        TBError::ReentryProtection keep;
        (void)Close();
        return 1;
    }
    m_modified = 1;
    return 0;
}

u32 TBBigDico::Open(TBString const& path)
{
    if (Close() || _TakePath(path))
        return 1;
    if (_OpenStream(path, "Open.NullStream") || _ReadHeader())
    {
        TBError::ReentryProtection keep;
        (void)Close();
        return 1;
    }
    return 0;
}

u32 TBBigDico::_ReadHeader()
{
    // Has to come before any other check, since the bounds here and in _CheckItem are measured
    // against this size.
    m_fileSize = m_stream->GetSize64();
    u8 header[kHeaderBytes];
    if (m_fileSize < kHeaderBytes)
    {
        TBError::Set(__FILE__, __LINE__, "Open.InvalidStream") << m_path;
        return 1;
    }
    if (_ReadAt(0, header, kHeaderBytes))
        return 1;
    if (TBLittleEndian::Get32(header + kAtMagic) != kMagic)
    {
        TBError::Set(__FILE__, __LINE__, "Open.InvalidStream") << m_path;
        return 1;
    }
    u32 version = TBLittleEndian::Get32(header + kAtVersion);
    if (version > kVersion)
    {
        TBError::Set(__FILE__, __LINE__, "Open.UnsupportedVersion") << version << kVersion;
        return 1;
    }
    u32 fanOut = TBLittleEndian::Get32(header + kAtFanOut);
    u32 depth = TBLittleEndian::Get32(header + kAtDepth);
    u64 count = TBLittleEndian::Get32(header + kAtCount);
    u64 collisions = TBLittleEndian::Get32(header + kAtCollisions);
    u64 freeNodes = TBLittleEndian::Get64(header + kAtFreeNodes);
    u64 freeEntries = TBLittleEndian::Get64(header + kAtFreeEntries);
    // A fan-out of 0 would divide by zero, a huge depth walk the same node again and again.
    bool valid = fanOut >= kMinFanOut && fanOut <= kMaxFanOut && depth >= kMinDepth && depth <= kMaxDepth;
    if (valid)
    {
        // Assigned before the remaining checks because they need the node size, which follows from
        // the fan-out. If those checks fail, Open closes the dictionary.
        m_fanOut = fanOut;
        m_depth = depth;
        // Every counted entry occupies its own bytes behind the root node.
        u64 items = m_fileSize >= kRootOffset + _NodeBytes() ? m_fileSize - kRootOffset - _NodeBytes() : 0;
        // With 1000 bytes behind the root node and 40-byte entries, a count of 25 passes and 26
        // fails. The free-list heads are checked by subtraction, after the offset is known to lie
        // within the file, so a huge offset cannot wrap around.
        valid = m_fileSize >= kRootOffset + _NodeBytes() && collisions <= count &&
                count <= items / _EntryBytes() &&
                (freeNodes == 0 || (freeNodes >= kRootOffset && freeNodes <= m_fileSize &&
                                    _NodeBytes() <= m_fileSize - freeNodes)) &&
                (freeEntries == 0 || (freeEntries >= kRootOffset && freeEntries <= m_fileSize &&
                                      _EntryBytes() <= m_fileSize - freeEntries));
    }
    if (!valid)
    {
        TBError::Set(__FILE__, __LINE__, "Open.InvalidStream") << m_path;
        return 1;
    }
    m_digests = version < kFlagVersion ? 1 : (TBLittleEndian::Get32(header + kAtDigests) != 0);
    if (version < kDigestVersion)
    {
        // The new version number is written only after this succeeds. If it fails, the file keeps
        // its old version and the next Open recomputes again.
        if (_RecomputeAll("Open.InvalidStream"))
            return 1;
        TBLittleEndian::Put32(header + kAtVersion, kVersion);
        TBLittleEndian::Put32(header + kAtDigests, m_digests);
        if (_WriteAt(0, header, kHeaderBytes))
            return 1;
        m_modified = 1;
    }
    return 0;
}

// Each access sets its own position, so callers need not care where the last one stopped. Large
// counts go in pieces of at most kBufferSize. After a failure the buffer may be partly filled.
u32 TBBigDico::_ReadAt(u64 offset, void* buffer, u64 count)
{
    if (m_stream->SetPos64(offset))
        return 1;
    u8* at = static_cast<u8*>(buffer);
    for (u64 left = count; left > 0;)
    {
        u32 n = left > TBStreamFile::kBufferSize ? TBStreamFile::kBufferSize : u32(left);
        if (m_stream->ReadSafe(at, n))
            return 1;
        at += n;
        left -= n;
    }
    return 0;
}

u32 TBBigDico::_WriteAt(u64 offset, void const* buffer, u64 count)
{
    if (m_stream->SetPos64(offset))
        return 1;
    u8 const* at = static_cast<u8 const*>(buffer);
    for (u64 left = count; left > 0;)
    {
        u32 n = left > TBStreamFile::kBufferSize ? TBStreamFile::kBufferSize : u32(left);
        if (m_stream->Write(at, n))
            return 1;
        at += n;
        left -= n;
    }
    // Tracks growth here, so that _CheckItem accepts an item just appended without asking the
    // stream for its size.
    if (offset + count > m_fileSize)
        m_fileSize = offset + count;
    return 0;
}

u32 TBBigDico::_ReadOffset(u64 at, u64& offset)
{
    u8 bytes[kOffsetBytes];
    if (_ReadAt(at, bytes, kOffsetBytes))
        return 1;
    offset = TBLittleEndian::Get64(bytes);
    return 0;
}

u32 TBBigDico::_WriteOffset(u64 at, u64 offset)
{
    u8 bytes[kOffsetBytes];
    TBLittleEndian::Put64(bytes, offset);
    return _WriteAt(at, bytes, kOffsetBytes);
}

u32 TBBigDico::_CheckItem(u64 offset, u64 count, char const* id)
{
    // Written without offset + count, which could wrap: an offset of 2^64 - 8 plus 40 would give
    // 32 and look valid. Here it already fails the second test.
    if (offset >= kRootOffset && offset <= m_fileSize && count <= m_fileSize - offset)
        return 0;
    TBError::Set(__FILE__, __LINE__, id) << m_path;
    return 1;
}

u32 TBBigDico::_WalkPath(void const* key, Walk& walk, bool create, char const* id)
{
    u32 h = GetHashCode(key);
    u64 node = kRootOffset;
    walk.complete = false;
    for (u32 level = 0; level < m_depth; level++)
    {
        // The hash is used as digits in base fan-out, lowest first. With a fan-out of 16, hash
        // 0x2A7 takes slots 7, 10 and 2. Changing this order would make stored keys unreachable.
        u64 slot = node + u64(h % m_fanOut) * kSlotBytes;
        h /= m_fanOut;
        walk.slots[level] = slot;
        if (level + 1 == m_depth)
            break;
        u64 child = 0;
        if (_ReadOffset(slot, child))
            return 1;
        if (child == 0)
        {
            // For a lookup this is no failure: complete stays false and _Locate reports that there
            // is no entry.
            if (!create)
                return 0;
            // The node is already zeroed in the file when the slot starts to point at it.
            if (_Allocate(true, child, id) || _WriteOffset(slot, child))
                return 1;
            m_modified = 1;
        }
        else if (_CheckItem(child, _NodeBytes(), id))
            return 1;
        node = child;
    }
    walk.complete = true;
    return 0;
}

// Takes the head of a free list, or space at the end of the file when the list is empty. The first
// 8 bytes of a free item hold the offset of the next, 0 for the last. An entry comes back
// unwritten: the caller must write it before allocating again, or the unchanged file size would
// yield the same offset twice.
u32 TBBigDico::_Allocate(bool node, u64& offset, char const* id)
{
    u64 headAt = node ? kAtFreeNodes : kAtFreeEntries;
    u64 bytes = node ? _NodeBytes() : _EntryBytes();
    u64 head = 0;
    if (_ReadOffset(headAt, head))
        return 1;
    if (head != 0)
    {
        u64 next = 0;
        if (_CheckItem(head, bytes, id) || _ReadOffset(head, next))
            return 1;
        // An item that links to itself would stay at the head and be handed out again and again.
        if (next == head)
        {
            TBError::Set(__FILE__, __LINE__, id) << m_path;
            return 1;
        }
        if (_WriteOffset(headAt, next))
            return 1;
        offset = head;
    }
    else
    {
        // The file's size now, with the write buffer flushed: a size remembered from before
        // would hand out the same bytes twice.
        if (m_stream->Flush())
            return 1;
        offset = m_stream->GetSize64();
        if (offset < kRootOffset + _NodeBytes())
        {
            TBError::Set(__FILE__, __LINE__, id) << m_path;
            return 1;
        }
    }
    if (!node)
        return 0;
    // A slot of 0 means no child, so a node must start as zeros; a recycled one still holds at
    // least its free-list link.
    TBTList<u8> empty;
    return _WriteAt(offset, Bytes(empty, bytes), bytes);
}

u32 TBBigDico::_CheckEntry(u64 entry, u64& steps, char const* id)
{
    // A chain of a corrupt file may loop: no walk meets more entries than the file holds.
    if (steps == 0)
    {
        TBError::Set(__FILE__, __LINE__, id) << m_path;
        return 1;
    }
    steps--;
    return _CheckItem(entry, _EntryBytes(), id);
}

// On return entry is the match, or 0 at the end of the chain. last is where the link leading there
// is stored: the slot itself or the previous entry. Both begin with an 8-byte offset, so Set can
// append by writing to last in either case.
u32 TBBigDico::_FindEntry(void const* key, u64 slot, u64& entry, u64& last, char const* id)
{
    last = slot;
    if (_ReadOffset(slot, entry))
        return 1;
    TBTList<u8> record;
    // Only the link and the key are read while searching; Get reads the value once the entry is
    // known.
    u8* bytes = Bytes(record, kOffsetBytes + u64(m_keySize));
    for (u64 steps = _EntryBudget(); entry != 0;)
    {
        if (_CheckEntry(entry, steps, id) || _ReadAt(entry, bytes, kOffsetBytes + u64(m_keySize)))
            return 1;
        if (Compare(key, bytes + kOffsetBytes) == 0)
            return 0;
        last = entry;
        entry = TBLittleEndian::Get64(bytes);
    }
    return 0;
}

// A result of 0 with entry 0 means the key is absent; 1 means a failure. With create, a successful
// call always leaves the walk complete, which Set needs for its last-level slot.
u32 TBBigDico::_Locate(void const* key, bool create, char const* noStream, char const* invalid, Walk& walk,
                       u64& entry, u64& last)
{
    entry = 0;
    last = 0;
    if (!m_stream)
    {
        TBError::Set(__FILE__, __LINE__, noStream);
        return 1;
    }
    if (_WalkPath(key, walk, create, invalid))
        return 1;
    if (!walk.complete)
        return 0;
    return _FindEntry(key, walk.slots[m_depth - 1], entry, last, invalid);
}

u32 TBBigDico::Get(void const* key, void* value, u32& found)
{
    // Becomes 1 only after the whole value has been read. A missing key returns 0 with found 0, so
    // callers have to check both.
    found = 0;
    Walk walk;
    u64 entry = 0, last = 0;
    if (_Locate(key, false, "Get.NoStream", "Get.InvalidStream", walk, entry, last))
        return 1;
    if (entry == 0)
        return 0;
    if (_ReadAt(entry + kOffsetBytes + m_keySize, value, m_valueSize))
        return 1;
    found = 1;
    return 0;
}

u32 TBBigDico::Set(void const* key, void const* value)
{
    char const* invalid = "Set.InvalidStream";
    Walk walk;
    u64 entry = 0, last = 0;
    if (_Locate(key, true, "Set.NoStream", invalid, walk, entry, last))
        return 1;
    u64 slot = walk.slots[m_depth - 1];
    bool replaced = entry != 0;
    bool chainEmpty = last == slot;
    // Replacing touches only the value: the link and the stored key stay, and so do the counters.
    if (replaced && _WriteAt(entry + kOffsetBytes + m_keySize, value, m_valueSize))
        return 1;
    if (!replaced)
    {
        u8 header[kHeaderBytes];
        // Read after _Locate, which may have taken a node from the free list and changed its head
        // in the header. An older copy would put the previous head back.
        if (_ReadAt(0, header, kHeaderBytes))
            return 1;
        TBLittleEndian::Put32(header + kAtCount, TBLittleEndian::Get32(header + kAtCount) + 1);
        // Counts entries added behind another one: three keys in the same last-level slot make a
        // count of 3 and 2 collisions.
        if (!chainEmpty)
            TBLittleEndian::Put32(header + kAtCollisions, TBLittleEndian::Get32(header + kAtCollisions) + 1);
        u64 added = 0;
        // The header goes out before _Allocate changes the free-entry head in the file. Written
        // afterwards, this copy would restore the old head, and the same entry would be handed out
        // twice.
        if (_WriteAt(0, header, kHeaderBytes) || _Allocate(false, added, invalid))
            return 1;
        TBTList<u8> item;
        u8* fresh = Bytes(item, _EntryBytes());
        memcpy(fresh + kOffsetBytes, key, m_keySize);
        memcpy(fresh + kOffsetBytes + m_keySize, value, m_valueSize);
        // The entry is complete before anything points at it.
        if (_WriteAt(added, fresh, _EntryBytes()) || _WriteOffset(last, added))
            return 1;
    }
    m_modified = 1;
    return m_digests ? _UpdatePathDigests(walk, invalid) : 0;
}

// Hashes the keys and values of a chain, without the links, in key order. The budget is the
// caller's: _RecomputeAll shares one among all chains, while _UpdatePathDigests starts a new one.
u32 TBBigDico::_ChainDigest(u64 first, u8* digest, u64& budget, char const* id)
{
    u64 recordBytes = u64(m_keySize) + m_valueSize;
    TBTList<u8> records;
    TBTList<i32> order;
    TBTList<u8> entryBytes;
    u8* entry = Bytes(entryBytes, _EntryBytes());
    for (u64 at = first; at != 0;)
    {
        // With 40-byte records, 26843545 entries still pass and one more fails.
        if ((u64(order.GetCount()) + 1) * recordBytes > kChainBytesMost)
        {
            TBError::Set(__FILE__, __LINE__, id) << m_path;
            return 1;
        }
        if (_CheckEntry(at, budget, id))
            return 1;
        if (_ReadAt(at, entry, _EntryBytes()))
            return 1;
        memcpy(&records.AddSet(i32(recordBytes)), entry + kOffsetBytes, recordBytes);
        order.Add(order.GetCount());
        at = TBLittleEndian::Get64(entry);
    }
    // The digest must not depend on the order in which the entries were added.
    ChainOrder context = {this, records.GetCount() ? &records[0] : nullptr, recordBytes};
    order.QuickSort(CompareRecords, context);
    TBTList<u8> sorted;
    // An empty chain has no first byte to point at, so it is hashed as zero bytes of input.
    u8* to = order.GetCount() ? Bytes(sorted, u64(order.GetCount()) * recordBytes) : nullptr;
    for (i32 i = 0; i < order.GetCount(); i++)
        memcpy(to + u64(i) * recordBytes, &records[0] + u64(order[i]) * recordBytes, recordBytes);
    return Digest(to, u64(order.GetCount()) * recordBytes, digest);
}

// Hashes only the digests of the slots, in slot order, and leaves out the child offsets. The
// result therefore does not depend on where nodes and entries lie in the file. Empty slots count
// as zero digests.
u32 TBBigDico::_NodeDigest(u64 node, u8* digest, char const* id)
{
    if (_CheckItem(node, _NodeBytes(), id))
        return 1;
    TBTList<u8> slots;
    u8* bytes = Bytes(slots, _NodeBytes());
    if (_ReadAt(node, bytes, _NodeBytes()))
        return 1;
    TBTList<u8> digests;
    u8* to = Bytes(digests, u64(m_fanOut) * kDigestBytes);
    for (u32 s = 0; s < m_fanOut; s++)
        memcpy(to + u64(s) * kDigestBytes, bytes + u64(s) * kSlotBytes + kOffsetBytes, kDigestBytes);
    return Digest(to, u64(m_fanOut) * kDigestBytes, digest);
}

u32 TBBigDico::_UpdatePathDigests(Walk const& walk, char const* id)
{
    u8 digest[kDigestBytes];
    // Runs from the last level to the root, because _NodeDigest reads the digest that the previous
    // round wrote. At depth 3, slot 2 gets the digest of its chain, slot 1 that of the node
    // holding slot 2, and slot 0 that of the node holding slot 1. The walk must be complete.
    for (u32 level = m_depth; level-- > 0;)
    {
        u64 slot = walk.slots[level];
        u64 child = 0;
        if (_ReadOffset(slot, child))
            return 1;
        u64 budget = _EntryBudget();
        if (level + 1 == m_depth ? _ChainDigest(child, digest, budget, id) : _NodeDigest(child, digest, id))
            return 1;
        if (_WriteAt(slot + kOffsetBytes, digest, kDigestBytes))
            return 1;
    }
    return 0;
}

u32 TBBigDico::_RecomputeAll(char const* id)
{
    // Slots of a corrupt file may share nodes and chains; no walk visits more of them than the
    // file could hold.
    u64 nodeBudget = m_fileSize / _NodeBytes() + 1;
    u64 entryBudget = _EntryBudget();
    return _RecomputeNode(kRootOffset, 0, nodeBudget, entryBudget, id);
}

// Depth-first, each slot after everything below it. The recursion is at most kMaxDepth deep.
u32 TBBigDico::_RecomputeNode(u64 node, u32 level, u64& nodeBudget, u64& entryBudget, char const* id)
{
    if (nodeBudget == 0)
    {
        TBError::Set(__FILE__, __LINE__, id) << m_path;
        return 1;
    }
    nodeBudget--;
    if (_CheckItem(node, _NodeBytes(), id))
        return 1;
    TBTList<u8> slots;
    u8* bytes = Bytes(slots, _NodeBytes());
    if (_ReadAt(node, bytes, _NodeBytes()))
        return 1;
    for (u32 s = 0; s < m_fanOut; s++)
    {
        u8* slot = bytes + u64(s) * kSlotBytes;
        u64 child = TBLittleEndian::Get64(slot);
        u8* digest = slot + kOffsetBytes;
        if (child == 0)
            memset(digest, 0, kDigestBytes);
        else if (level + 1 < m_depth)
        {
            // The order matters: the recursion writes the child node back to the file, and
            // _NodeDigest then reads the new digests from there.
            if (_RecomputeNode(child, level + 1, nodeBudget, entryBudget, id) ||
                _NodeDigest(child, digest, id))
                return 1;
        }
        else if (_ChainDigest(child, digest, entryBudget, id))
            return 1;
    }
    // Writes the whole node at once; the child offsets go back unchanged and only the digests
    // differ.
    return _WriteAt(node, bytes, _NodeBytes());
}

u32 TBBigDico::EnableDigests(u32 on)
{
    // Reduced to 0 or 1 so that the comparison with m_digests works for any nonzero argument.
    // Asking for the current state succeeds even without a stream.
    on = on ? 1 : 0;
    if (on == m_digests)
        return 0;
    if (!m_stream)
    {
        TBError::Set(__FILE__, __LINE__, "EnableDigests.NoStream");
        return 1;
    }
    u8 header[kHeaderBytes];
    if (_ReadAt(0, header, kHeaderBytes))
        return 1;
    TBLittleEndian::Put32(header + kAtDigests, on);
    if (_WriteAt(0, header, kHeaderBytes))
        return 1;
    m_digests = on;
    m_modified = 1;
    // While digests are off, Set leaves the stored ones outdated, so switching on has to recompute
    // the whole tree. Switching off leaves them in the file as they are.
    return on ? _RecomputeAll("EnableDigests.InvalidStream") : 0;
}
