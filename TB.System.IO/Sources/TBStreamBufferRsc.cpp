/*
 * Serves named read-only resources out of one blob linked into the program. The first request
 * loads it: ParseBlob finds or inflates the block, ParseBlock indexes its entries by name, and the
 * result is shared by the whole process. Open then only points a stream at a range of that block,
 * so no bytes are copied. Folders are not stored; they are derived from the "/" in the resource
 * names.
 */
#include "TBStreamBufferRsc.h"

#include <cstddef>

#include "TBError.h"
#include "TBFilePath.h"
#include "TBLittleEndian.h"
#include "TBMutex.h"
#include "TBStreamBufferConst.h"
#include "TBTDictionary.h"
#include "TBTList.h"

// The packed resource folder, generated at build time.
extern unsigned char const TBResourceBlob[];
extern std::size_t const TBResourceBlobSize;

namespace
{
constexpr u32 kStoredFlag = 0;
constexpr u32 kCompressedFlag = 1;
constexpr u64 kU32Limit = 0xFFFFFFFFull;

// The process-wide resources, loaded once and kept until exit.
struct Resources
{
    enum State
    {
        NotLoaded,
        Loading,
        Loaded,
    };
    State state = NotLoaded;
    // Held while the block is inflated: that runs with the global lock
    // released, and another thread must not see the index half filled.
    TBMutex loading{true};
    // Owns the inflated bytes that block points into, so it must not change once loading is done.
    // For a stored blob it stays empty and block points into the blob itself.
    TBStreamBufferMemory holder;
    u8 const* block = nullptr;
    u32 blockSize = 0;
    TBStreamBufferRsc::Index index;
};

Resources& GetResources()
{
    static Resources& resources = *new Resources;
    return resources;
}

// Loads on the first call only: a failed load is not retried, and later
// calls see what was loaded.
u32 Load(Resources*& out)
{
    Resources& resources = GetResources();
    out = &resources;
    if (resources.state == Resources::Loaded)
        return 0;
    // Another call is loading. Taking the mutex waits until that call unlocks it, and releasing it
    // at once lets the next waiter through.
    if (resources.state == Resources::Loading)
    {
        resources.loading.Lock();
        resources.loading.Unlock();
        return 0;
    }
    resources.state = Resources::Loading;
    u32 result = TBStreamBufferRsc::ParseBlob(TBResourceBlob, TBResourceBlobSize, resources.holder,
                                              resources.block, resources.blockSize);
    if (!result)
        result = TBStreamBufferRsc::ParseBlock(resources.block, resources.blockSize, resources.index);
    // Set before the unlock, and after a failure too, so that no call starts a second load.
    resources.state = Resources::Loaded;
    resources.loading.Unlock();
    return result;
}

// The closing "/" keeps a folder from matching longer names: "img\icons" becomes "IMG/ICONS/",
// which "IMG/ICONS2/A" does not start with.
TBString FolderPrefix(TBString const& folder)
{
    TBString prefix = TBStreamBufferRsc::Normalize(folder);
    if (!prefix.EndsWith(TBString(u"/")))
        prefix += u"/";
    return prefix;
}

// What lies directly in a folder: its resources, or the folders under it
// (each once, in the order of their first entries).
u32 ListFolder(TBString const& folder, TBTList<TBFilePath>& list, bool folders)
{
    Resources* resources = nullptr;
    if (Load(resources))
        return 1;
    TBString prefix = FolderPrefix(folder);
    int skip = prefix.GetLength();
    TBStreamBufferRsc::Index const& index = resources->index;
    for (int i = 0; i < index.GetCount(); i++)
    {
        TBString const& name = index.GetKey(i);
        if (!name.StartsWith(prefix))
            continue;
        // The search starts behind the prefix. For "A/", the name "A/X.TXT" has no further slash
        // and is a resource of the folder, while "A/B/Y.TXT" has one at 3 and yields the subfolder
        // "A/B".
        int slash = name.Find(u'/', skip);
        if (!folders)
        {
            if (slash < 0)
                list.Add(TBFilePath(name));
            continue;
        }
        if (slash < 0)
            continue;
        TBFilePath sub(name.Mid(0, slash));
        if (!list.Contains(sub))
            list.Add(sub);
    }
    return 0;
}
} // namespace

TBStreamBufferRsc::~TBStreamBufferRsc()
{
    // The bytes belong to the shared block, so they are forgotten here, not freed.
    m_data = nullptr;
    m_size = 0;
}

// Lookups use this form, but ParseBlock stores names as they are in the block, so the blob must
// already hold them in upper case with "/".
TBString TBStreamBufferRsc::Normalize(TBString const& name)
{
    TBString normal = name;
    normal.MakeUpper();
    normal.Replace(u'\\', u'/');
    return normal;
}

// The blob starts with a 4-byte flag that tells whether the block follows as it is or compressed.
// In the first case block points into the blob, otherwise into holder, and whichever it is must
// outlive block.
u32 TBStreamBufferRsc::ParseBlob(void const* blob, u64 size, TBStreamBufferMemory& holder, u8 const*& block,
                                 u32& blockSize)
{
    block = nullptr;
    blockSize = 0;
    if (size > kU32Limit)
    {
        TBError::Set(__FILE__, __LINE__, "Load.BadFormat");
        return 1;
    }
    TBStreamBufferConst stream(blob, static_cast<u32>(size));
    unsigned int flag = 0;
    if (stream.Read(flag))
        return 1;
    if (flag == kStoredFlag)
    {
        block = static_cast<u8 const*>(blob) + 4;
        blockSize = static_cast<u32>(size - 4);
        return 0;
    }
    if (flag != kCompressedFlag)
    {
        TBError::Set(__FILE__, __LINE__, "Load.BadFormat") << flag;
        return 1;
    }
    holder.Clear();
    if (TBStreamCursor::Uncompress(stream, holder))
        return 1;
    (void)holder.SetPos64(0);
    // Taken only after inflating, because the holder's memory may move while it grows.
    block = holder.GetData();
    blockSize = static_cast<u32>(holder.GetSize64());
    return 0;
}

// The block begins with the entry count, followed by entries of kEntrySize bytes: offset at 0,
// size at 4, and from 8 a UTF-16 name that ends at a zero unit or after kNameUnits units. Entries
// read before a bad one stay in the index.
u32 TBStreamBufferRsc::ParseBlock(u8 const* block, u32 blockSize, Index& index)
{
    TBStreamBufferConst stream(block, blockSize);
    unsigned int count = 0;
    if (stream.Read(count))
        return 1;
    u8 entry[kEntrySize];
    char16_t name[kNameUnits + 1];
    for (u32 i = 0; i < count; i++)
    {
        if (stream.ReadSafe(entry, kEntrySize))
            return 1;
        Position position;
        position.offset = TBLittleEndian::Get32(entry);
        position.size = TBLittleEndian::Get32(entry + 4);
        u32 length = 0;
        while (length < kNameUnits && (name[length] = TBLittleEndian::Get16(entry + 8 + 2 * length)) != 0)
            length++;
        TBString key(name, static_cast<int>(length));
        // Offsets count from the start of the block. The sum is made in 64 bits, since 0xFFFFFFFF
        // + 2 would wrap to 1 in 32 and pass.
        if (static_cast<u64>(position.offset) + position.size > blockSize)
        {
            TBError::Set(__FILE__, __LINE__, "Load.BadEntry") << key;
            return 1;
        }
        index.Set(key, position);
    }
    return 0;
}

u32 TBStreamBufferRsc::Open(TBString const& name)
{
    // Reset first, so a failed Open leaves an empty stream rather than the previous resource.
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    Resources* resources = nullptr;
    if (Load(resources))
        return 1;
    int found = 0;
    Position const& position = resources->index.Get(Normalize(name), found);
    if (!found)
    {
        TBError::Set(__FILE__, __LINE__, "Open.NotFound") << name;
        return 1;
    }
    m_data = resources->block + position.offset;
    m_size = position.size;
    return 0;
}

u32 TBStreamBufferRsc::Write(void const*, u32)
{
    TBError::Set(__FILE__, __LINE__, "Write.ReadOnlyStream");
    return 1;
}

u32 TBStreamBufferRsc::Resize64(u64)
{
    TBError::Set(__FILE__, __LINE__, "Resize.ReadOnlyStream");
    return 1;
}

u32 TBStreamBufferRsc::GetStats(TBString const& name, Stats& stats)
{
    Resources* resources = nullptr;
    u32 loadFailed = Load(resources);
    // The normalized name is filled in even on failure; size stays 0 unless the resource is found.
    stats.name = Normalize(name);
    stats.size = 0;
    if (loadFailed)
        return 1;
    int found = 0;
    Position const& position = resources->index.Get(stats.name, found);
    if (!found)
    {
        TBError::Set(__FILE__, __LINE__, "GetStats.NotFound") << name;
        return 1;
    }
    stats.size = position.size;
    return 0;
}

// A folder exists only as the prefix of some resource, so an empty one cannot be found. A failed
// load also answers 0.
u32 TBStreamBufferRsc::IsFolder(TBString const& name)
{
    Resources* resources = nullptr;
    if (Load(resources))
        return 0;
    TBString prefix = FolderPrefix(name);
    Index const& index = resources->index;
    for (int i = 0; i < index.GetCount(); i++)
    {
        if (index.GetKey(i).StartsWith(prefix))
            return 1;
    }
    return 0;
}

u32 TBStreamBufferRsc::GetStreams(TBString const& folder, TBTList<TBFilePath>& list)
{
    return ListFolder(folder, list, false);
}

u32 TBStreamBufferRsc::GetFolders(TBString const& folder, TBTList<TBFilePath>& list)
{
    return ListFolder(folder, list, true);
}
