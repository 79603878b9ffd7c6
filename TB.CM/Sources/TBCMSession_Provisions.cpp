#include "TBCMSession.h"

#include "TBObjectDeleteHandler.h"
#include "TBStreamAccess.h"
#include "TBStreamCompressor.h"
#include "TBStreamFile.h"

#include <vector>

namespace
{
constexpr u32 kProvisionMagic = 0x02232009;
constexpr u32 kProvisionVersionLimit = 2;
constexpr char16_t kOwnArchive[] = u"Provision.TBA";
// Beside the import marker while the import is under way, renamed to the complete marker once
// every entry is unpacked. A marker found alone was left by an earlier version of this program,
// which wrote nothing else, and counts as imported as it did there.
constexpr char16_t kPartialSuffix[] = u".partial";
constexpr char16_t kCompleteSuffix[] = u".complete";
// Skipped entries are read and dropped in pieces of this size, never whole.
constexpr u32 kSkipChunk = 64 * 1024;

// An entry name stays inside the target folder: relative, made of plain components.
bool IsSafeEntryName(TBString const& name)
{
    int const length = name.GetLength();
    char16_t const* units = name.GetChars();
    if (length == 0 || units[0] == u'/')
        return false;
    int start = 0;
    for (int i = 0; i <= length; i++)
    {
        if (i < length)
        {
            char16_t const c = units[i];
            if (c == u'\\' || c == 0)
                return false;
            if (c != u'/')
                continue;
        }
        int const n = i - start;
        if (n == 0 || (n == 1 && units[start] == u'.') ||
            (n == 2 && units[start] == u'.' && units[start + 1] == u'.'))
            return false;
        start = i + 1;
    }
    return true;
}

u32 Skip(TBStream& source, i32 size)
{
    std::vector<u8> buffer(kSkipChunk);
    u32 left = u32(size);
    while (left)
    {
        u32 const n = left < kSkipChunk ? left : kSkipChunk;
        if (source.ReadSafe(buffer.data(), n))
            return 1;
        left -= n;
    }
    return 0;
}

u32 WriteEntry(TBStream& source, TBFilePath const& target, i32 size)
{
    if (target.GetParent().CreateDir())
        return 1;
    // A write that is not closed is abandoned: the target stays as it was.
    TBStreamFile file;
    return file.OpenWriteSafe(target) || TBStream::Copy(source, file, size) || file.Close() ? 1 : 0;
}
} // namespace

u32 ExtractProvision(TBString const& provisionName, R<TBStream> const& source, TBFilePath const& folder)
{
    int leading = 0;
    if (source->Read(leading))
        return 1;
    TBStreamCompressor inflated;
    if (inflated.OpenRead(source))
        return 1;
    unsigned int magic = 0;
    if (inflated.Read(magic))
        return 1;
    if (magic != kProvisionMagic)
    {
        TBError::Set(__FILE__, __LINE__, "ExtractProvision.NotAProvisionFile") << provisionName;
        return 1;
    }
    unsigned int version = 0;
    if (inflated.Read(version))
        return 1;
    if (version >= kProvisionVersionLimit)
    {
        TBError::Set(__FILE__, __LINE__, "ExtractProvision.BadVersion") << version;
        return 1;
    }
    int count = 0;
    if (inflated.Read(count))
        return 1;
    for (int i = 0; i < count; i++)
    {
        TBString name;
        (void)inflated.ReadStringZ(name); // a cut name ends at the end of data; the size read fails
        if (name == kOwnArchive)
            name = provisionName + u".TBA";
        int size = 0;
        if (inflated.Read(size))
            return 1;
        // A negative size would leave the entries after it out of step.
        if (size < 0)
        {
            TBError::Set(__FILE__, __LINE__, "ExtractProvision.BadSize") << provisionName << name << size;
            return 1;
        }
        if (!IsSafeEntryName(name))
        {
            TBError::Set(__FILE__, __LINE__, "ExtractProvision.BadName") << name;
            return 1;
        }
        TBFilePath target = folder;
        target += name;
        if (target.IsFile() ? Skip(inflated, size) : WriteEntry(inflated, target, size))
            return 1;
    }
    return 0;
}

bool TBCMSession::IsProvisionImported(TBString const& provisionName) const
{
    // Only a finished import counts: one cut short is taken up again (what it wrote is skipped).
    if ((m_folder + (provisionName + kCompleteSuffix)).IsFile())
        return true;
    return (m_folder + provisionName).IsFile() && !(m_folder + (provisionName + kPartialSuffix)).IsFile();
}

u32 TBCMSession::ImportProvisionFile(TBString const& provisionName, TBString const& url,
                                     R<TBStreamCallback> const& progress)
{
    TBObjectDeleteHandler<TBStream> source;
    if (TBStreamAccess::OpenRead(url, source, R<TBStreamCallback>()))
        return 1;
    return ImportProvision(provisionName, R<TBStream>(source), progress);
}

u32 TBCMSession::ImportProvision(TBString const& provisionName, R<TBStream> const& source,
                                 R<TBStreamCallback> const& progress)
{
    source->SetCallback(progress);
    TBFilePath const partial = m_folder + (provisionName + kPartialSuffix);
    // Both written before the unpacking, the partial one first; the import counts as done only
    // once the partial marker became the complete one. Without the partial marker the plain one
    // alone would make an import cut short count as finished, so the import stops there.
    TBStreamFile partialMarker;
    if (partialMarker.OpenWrite(partial) || partialMarker.Close())
        return 1;
    {
        // The marker earlier versions of this program read; with the partial marker in place,
        // whether it is written changes nothing here.
        TBStreamFile marker;
        if (marker.OpenWrite(m_folder + provisionName) == 0)
            (void)marker.Close();
    }
    if (ExtractProvision(provisionName, source, m_folder))
        return 1;
    // A marker that cannot be renamed leaves the import to be taken up again at the next start;
    // the records of what went before stay.
    TBError const kept = TBError::GetCurrent();
    if (partial.Move(m_folder + (provisionName + kCompleteSuffix)))
        TBError::GetCurrent() = kept;
    if (m_repository.Get())
        (void)m_repository->IndexArchives(); // an archive that cannot be read leaves its records
    return 0;
}
