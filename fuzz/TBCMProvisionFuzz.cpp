// Provision files from arbitrary bytes, unpacked into a cache folder inside a temporary root.
// The first byte chooses whether the rest is the whole file (a leading int32 and zlib data) or
// the inflated container, packed here so that the entries themselves are explored. Extraction
// must end, a failure must leave a record, nothing may appear outside the cache folder, and a
// file already there must keep its bytes.
#include "TBCMSession.h"
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBFuzzTemporaryFolder.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <zlib.h>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{
constexpr char kKept[] = "kept bytes";

std::string ReadWhole(TBFilePath const& path)
{
    TBStreamFile file;
    std::string bytes;
    if (file.OpenRead(path))
        return "(unreadable)";
    char buffer[256];
    u32 got = 0;
    while (file.Read(buffer, sizeof buffer, &got) == 0 && got)
        bytes.append(buffer, got);
    return bytes;
}

// Only the given names, and nothing that is not a folder or a file.
bool HoldsOnly(TBFilePath const& folder, char16_t const* name)
{
    TBTList<TBFilePath> entries;
    if (folder.GetFiles(entries, u"*") || folder.GetDirectories(entries, u"*") ||
        folder.GetLinks(entries, u"*"))
        return false;
    return entries.GetCount() == 1 && entries[0].GetName() == name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 16 * 1024)
        return 0;
    static TBFilePath const root = TBFilePath(
        TBString::FromBytes(TBFuzzTemporaryFolder("TBCMProvisionFuzz").c_str(), TBString::kEncodingUTF8));
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBFilePath const inner = root + u"inner";
    TBFilePath const cache = inner + u"Cache";
    if (cache.CreateDir())
        abort();
    TBFilePath const kept = cache + u"keep";
    if (TBStreamFile::WriteFileSafe(kept, kKept, u32(sizeof kKept - 1), TBStreamFile::kKeepPermissions))
        abort();

    std::string file;
    if (data[0] & 1)
        file.assign(reinterpret_cast<char const*>(data + 1), size - 1);
    else
    {
        uLongf packedSize = compressBound(uLong(size - 1));
        std::string packed(packedSize + 4, '\0');
        if (compress2(reinterpret_cast<Bytef*>(&packed[4]), &packedSize, data + 1, uLong(size - 1), 1) !=
            Z_OK)
            abort();
        packed.resize(packedSize + 4);
        file = packed;
    }
    TBStreamBufferConst in(reinterpret_cast<u8 const*>(file.data()), unsigned(file.size()));
    if (ExtractProvision(u"Fuzz", R<TBStream>(&in), cache) &&
        TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();
    if (!HoldsOnly(root, u"inner") || !HoldsOnly(inner, u"Cache"))
        abort();
    if (ReadWhole(kept) != kKept)
        abort();
    TBError::GetCurrent().GetErrors().RemoveAll();
    // Each input starts from nothing and leaves nothing.
    if (inner.DeleteDirectory())
        abort();
    return 0;
}
