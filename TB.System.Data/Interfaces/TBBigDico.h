// A dictionary that lives in one file: fixed-size keys map to fixed-size values through a hashed
// tree of index nodes on disk, so that large tables need no memory beyond the entry at hand.
#pragma once

#include "TBObject.h"
#include "TBString.h"

class TBStreamFile;

// File layout (little-endian; offsets are u64 byte offsets from the start):
//   header (44 bytes): magic, version 4, fan-out F, depth D, entry count, collision count,
//   free-node head, free-entry head, digests flag; zeros up to 512; the root node at 512.
//   Index node: F slots of {u64 child offset, 32-byte digest}. A slot of level L points to a
//   node of level L + 1 below the last level, else to the first entry of a chain.
//   Entry: {u64 next offset, key, value}; new entries go at the end of their chain.
// Slot digests are standard SHA-256 held as the digest value lies in memory (eight 32-bit words,
// word 0 first, each least significant byte first): a last-level slot's digest covers the key
// and value of its chain's entries in ascending key order, a slot above covers the F digests of
// the node below it, in slot order.
//
// One file is open once in the process at a time: another thread opening it waits until it is
// closed, the same thread opening it twice fails. One object is used by one thread at a time.
class TBBigDico : public TBObject
{
    TB_CLASS(TBBigDico, TBObject)
public:
    static constexpr u32 kMagic = 0x13561609;
    static constexpr u32 kVersion = 4;
    static constexpr u32 kHeaderBytes = 44;
    static constexpr u64 kRootOffset = 512;
    static constexpr u32 kSlotBytes = 40;
    static constexpr u32 kDigestBytes = 32;
    static constexpr u32 kCreatedFanOut = 16;
    // Bounds a file must keep to be opened.
    static constexpr u32 kMinFanOut = 2;
    static constexpr u32 kMaxFanOut = 256;
    static constexpr u32 kMinDepth = 1;
    static constexpr u32 kMaxDepth = 32;

    TBBigDico(u32 keySize, u32 valueSize);
    // Closes (a failure's record stays on the list).
    ~TBBigDico() override;

    // Takes the path, opens or creates the file read-write and writes an empty dictionary sized
    // for expectedCount over its first bytes (the file is not shortened).
    [[nodiscard]] u32 Create(TBString const& path, int expectedCount);
    // Takes the path, opens the file read-write and reads its header.
    [[nodiscard]] u32 Open(TBString const& path);
    // Closes the file and releases the path, also when closing the file fails (then 1).
    [[nodiscard]] u32 Close();

    // found = 1 and the value copied when the key is present, else found = 0.
    [[nodiscard]] u32 Get(void const* key, void* value, u32& found);
    // Replaces the value of a present key in place, else adds an entry.
    [[nodiscard]] u32 Set(void const* key, void const* value);
    // Switching on recomputes every digest.
    [[nodiscard]] u32 EnableDigests(u32 on);

    // The depth Create gives for an expected count.
    static u32 DepthFor(int expectedCount);

    TBString const& GetPath() const { return m_path; }
    u32 GetDepth() const { return m_depth; }
    u32 GetFanOut() const { return m_fanOut; }
    u32 GetDigests() const { return m_digests; }

    // The typed front binds these to its key and value types.
    virtual u32 GetHashCode(void const* key) const = 0;
    // 0 = equal; otherwise orders the entries of a chain for its digest.
    virtual i32 Compare(void const* keyA, void const* keyB) const = 0;
    virtual bool Equals(void const* keyA, void const* keyB) const = 0;
    // Enumeration helpers for the typed front's users: add to a hash set / a dictionary.
    virtual void AddKey(void const* key, void* hashSet) const = 0;
    virtual void AddEntry(void const* key, void const* value, void* dictionary) const = 0;

    // For tests: the count of the path's lock (0 free, 1 held, more with waiters), -1 when the
    // path never had one; and the threads blocked on it.
    static i32 GetPathLockCountForTesting(TBString const& path);
    static i32 GetPathLockWaitersForTesting(TBString const& path);

private:
    struct Walk;

    [[nodiscard]] u32 _TakePath(TBString const& path);
    [[nodiscard]] u32 _OpenStream(TBString const& path, char const* nullId);
    [[nodiscard]] u32 _ReadHeader();

    u64 _NodeBytes() const { return u64(m_fanOut) * kSlotBytes; }
    u64 _EntryBytes() const { return 8 + u64(m_keySize) + m_valueSize; }
    // Most entries a walk may meet: no more than the file holds.
    u64 _EntryBudget() const { return m_fileSize / _EntryBytes() + 1; }
    // Positioned reads and writes of the file.
    [[nodiscard]] u32 _ReadAt(u64 offset, void* buffer, u64 count);
    [[nodiscard]] u32 _WriteAt(u64 offset, void const* buffer, u64 count);
    [[nodiscard]] u32 _ReadOffset(u64 at, u64& offset);
    [[nodiscard]] u32 _WriteOffset(u64 at, u64 offset);
    // Raises id + ".InvalidStream" unless [offset, offset + count) lies behind the header area
    // and inside the file.
    [[nodiscard]] u32 _CheckItem(u64 offset, u64 count, char const* id);
    // The slot offsets on the key's path, level 0 first; the walk stops at a zero child.
    [[nodiscard]] u32 _WalkPath(void const* key, Walk& walk, bool create, char const* id);
    // Counts one step of a chain walk and checks the entry's place.
    [[nodiscard]] u32 _CheckEntry(u64 entry, u64& steps, char const* id);
    // The entry of an equal key in the chain that starts at the slot (0 when none), and the last
    // item visited (the slot itself when the chain is empty).
    [[nodiscard]] u32 _FindEntry(void const* key, u64 slot, u64& entry, u64& last, char const* id);
    // Checks that the file is open, walks the key's path (making missing nodes when asked) and
    // finds the key's entry.
    [[nodiscard]] u32 _Locate(void const* key, bool create, char const* noStream, char const* invalid,
                              Walk& walk, u64& entry, u64& last);
    // A new node (F empty slots) or entry: from its free list, else at the file's end.
    [[nodiscard]] u32 _Allocate(bool node, u64& offset, char const* id);
    // Digests.
    [[nodiscard]] u32 _ChainDigest(u64 first, u8* digest, u64& budget, char const* id);
    [[nodiscard]] u32 _NodeDigest(u64 node, u8* digest, char const* id);
    [[nodiscard]] u32 _UpdatePathDigests(Walk const& walk, char const* id);
    [[nodiscard]] u32 _RecomputeAll(char const* id);
    [[nodiscard]] u32 _RecomputeNode(u64 node, u32 level, u64& nodeBudget, u64& entryBudget, char const* id);

    TBObjectDeleteHandler<TBStreamFile> m_stream;
    u32 m_modified;
    u32 m_digests;
    TBString m_path;
    u32 m_depth;
    u32 m_fanOut;
    u32 m_keySize;
    u32 m_valueSize;
    // The file's size as last seen: offsets read from the file are checked against it.
    u64 m_fileSize;
};
