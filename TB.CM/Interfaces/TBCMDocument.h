// The name of a repository document (a file or a directory) for its whole life.
#pragma once

#include <cstddef>
#include <type_traits>

#include "TBKey.h"
#include "TBTypes.h"

class TBStream;
class TBString;

// Key first, then the flag: the cross-reference file stores these 20 memory bytes as they are,
// so the layout is fixed (the stream form below writes the flag first).
class TBCMDocument
{
public:
    static constexpr int kStreamBytes = 20;

    TBCMDocument() : m_key(), m_directory(0) {}
    TBCMDocument(TBKey const& key, i32 directory) : m_key(key), m_directory(directory) {}

    TBKey const& GetKey() const { return m_key; }
    void SetKey(TBKey const& key) { m_key = key; }
    i32 GetDirectoryFlag() const { return m_directory; }
    void SetDirectoryFlag(i32 directory) { m_directory = directory; }

    bool IsNull() const { return m_key.IsNull(); }
    bool IsDirectory() const { return m_directory == 1; }
    bool IsFile() const { return m_directory != 1; }

    // Identity is the key alone: the flag takes no part in equality, order or hash.
    bool operator==(TBCMDocument const& other) const { return m_key == other.m_key; }
    bool operator!=(TBCMDocument const& other) const { return m_key != other.m_key; }
    int Compare(TBCMDocument const& other) const { return m_key.Compare(other.m_key); }
    static int Compare(TBCMDocument const& a, TBCMDocument const& b) { return a.Compare(b); }
    u32 GetHashCode() const { return m_key.GetHashCode(); }

    // The key's text.
    TBString ToString() const;

    // i32 flag (1 when the flag is 1, else 0; any non-zero reads back as 1), then the 16 key
    // bytes. 0 = success; a failed read or write fails with the stream's record.
    [[nodiscard]] u32 Stream(TBStream& stream) const;
    [[nodiscard]] u32 Unstream(TBStream& stream);

private:
    TBKey m_key;
    i32 m_directory;
};

static_assert(sizeof(TBCMDocument) == 20, "the cross-reference file stores documents as 20 bytes");
static_assert(std::is_trivially_copyable<TBCMDocument>::value, "documents are stored as their bytes");
