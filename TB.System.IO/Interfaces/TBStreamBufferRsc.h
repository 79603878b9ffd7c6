// One entry of the application's "#" resources as a read-only stream.
#pragma once

#include "TBStreamBuffer.h"

class TBFilePath;
class TBStreamBufferMemory;
template <class T> class TBTList;
template <class K, class V> class TBTDictionary;

// The resources are compiled into the program as one blob: u32 storage flag
// (1 compressed, 0 stored), then the resource block, compressed as a blob of
// TBStreamCursor::Compress when the flag is 1. Block: u32 entry count N, N
// entries of {u32 offset from the block's start, u32 size, 256 UTF-16 units of
// name ended by a 0 unit}, then the bytes. Names are upper case with "/"
// between folders ("NLS/TBSTREAM.TXT"); lookups upper-case the name asked for
// and turn "\" into "/". The index is loaded once per process, on first use.
class TBStreamBufferRsc : public TBStreamBuffer
{
    TB_CLASS(TBStreamBufferRsc, TBStreamBuffer)
public:
    using TBStream::Read;
    using TBStream::Write;

    static constexpr u32 kNameUnits = 256;
    static constexpr u32 kEntrySize = 4 + 4 + 2 * kNameUnits;

    struct Position
    {
        u32 offset;
        u32 size;
    };
    struct Stats
    {
        TBString name;
        u32 size;
    };
    typedef TBTDictionary<TBString, Position> Index;

    TBStreamBufferRsc() = default;
    ~TBStreamBufferRsc() override;

    // "Open.NotFound" with the name as given when no entry has it.
    [[nodiscard]] u32 Open(TBString const& name);

    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    [[nodiscard]] u32 Resize64(u64 size) override;
    u64 GetSize64() override { return m_size; }
    u8* GetData() override { return const_cast<u8*>(m_data); }

    // stats.name is the normalised name; a missing entry gives size 0 and fails.
    [[nodiscard]] static u32 GetStats(TBString const& name, Stats& stats);
    // 1 when some resource lies under the folder.
    static u32 IsFolder(TBString const& name);
    // The resources directly in a folder, by their full names.
    [[nodiscard]] static u32 GetStreams(TBString const& folder, TBTList<TBFilePath>& list);
    // The folders directly under a folder, each once, by their full names.
    [[nodiscard]] static u32 GetFolders(TBString const& folder, TBTList<TBFilePath>& list);

    // Upper case, "\" as "/".
    static TBString Normalize(TBString const& name);

    // The steps of loading, open to tests of damaged blobs. ParseBlob inflates
    // a blob into holder when it is compressed and gives the block; ParseBlock
    // adds the block's entries to the index and fails on a short block or on an
    // entry that lies outside it (entries before it stay).
    [[nodiscard]] static u32 ParseBlob(void const* blob, u64 size, TBStreamBufferMemory& holder,
                                       u8 const*& block, u32& blockSize);
    [[nodiscard]] static u32 ParseBlock(u8 const* block, u32 blockSize, Index& index);

private:
    u8 const* m_data = nullptr;
    u32 m_size = 0;
};
