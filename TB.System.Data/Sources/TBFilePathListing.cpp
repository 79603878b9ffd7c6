/*
 * Collects a folder's files, sub-folders or links whose names match a wildcard pattern and appends
 * their paths to the caller's list. The flat listings share ListKinds and differ in the kinds they
 * want, while the recursive one walks a stack of folders. A folder that can't be read ends the
 * call with ListFailure's result, and paths already appended stay in the list.
 */
#include "TBFilePath.h"

#include <set>
#include <utility>

#include "TBFilePathInternal.h"
#include "TBStringIndex.h"

using namespace TBFilePathInternal;

namespace
{

bool Matches(TBTList<TBString> const& pieces, TBString const& name)
{
    return TBStringWildcardMatch(pieces, name);
}

} // namespace

// ---- Listings ----

namespace
{
// One folder's entries of the kinds wanted that match the pattern.
u32 ListKinds(TBFilePath const& folder, TBTList<TBFilePath>& list, TBString const& pattern, char const* id,
              bool (*wanted)(EntryKind))
{
    RawFolder raw;
    if (int error = ListFolderUnlocked(folder.ToUTF8(), raw))
        return ListFailure(id, error, folder);
    TBTList<TBString> pieces;
    (void)TBStringWildcardCompile(pieces, pattern); // cannot fail
    TBString name;
    // DecodeEntryName has to run before Matches because it fills name. An entry whose name doesn't
    // decode is left out without an error.
    for (RawEntry const& entry : raw.entries)
        if (wanted(entry.kind) && DecodeEntryName(entry, name) && Matches(pieces, name))
            list.Add(folder + name);
    return 0;
}
} // namespace

u32 TBFilePath::GetFiles(TBTList<TBFilePath>& list, TBString const& pattern) const
{
    return ListKinds(*this, list, pattern, "GetFiles.opendir",
                     [](EntryKind kind) { return kind == KindFile; });
}

u32 TBFilePath::GetDirectories(TBTList<TBFilePath>& list, TBString const& pattern) const
{
    // A link to a folder counts here and in GetLinks as well, so joining both results holds it
    // twice.
    return ListKinds(*this, list, pattern, "GetDirectories.opendir",
                     [](EntryKind kind) { return kind == KindDirectory || kind == KindLinkToDirectory; });
}

u32 TBFilePath::GetLinks(TBTList<TBFilePath>& list, TBString const& pattern) const
{
    return ListKinds(*this, list, pattern, "GetLinks.opendir",
                     [](EntryKind kind) { return kind == KindLink || kind == KindLinkToDirectory; });
}

u32 TBFilePath::GetFilesRecursive(TBTList<TBFilePath>& list, TBString const& pattern, int followLinks) const
{
    TBTList<TBString> pieces;
    (void)TBStringWildcardCompile(pieces, pattern); // cannot fail
    // Folders still to walk, the next one last: the order of a depth-first recursion.
    TBTList<TBFilePath> pending;
    pending.Add(*this);
    // Device and inode identify a folder however it was reached, which its path can't do once
    // links are followed.
    std::set<std::pair<dev_t, ino_t>> entered;
    while (pending.GetCount() > 0)
    {
        TBFilePath folder = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        RawFolder raw;
        if (int error = ListFolderUnlocked(folder.ToUTF8(), raw))
            return ListFailure("GetFiles.opendir", error, folder);
        // A link cycle or a second link to the same folder.
        if (!entered.insert(std::make_pair(raw.device, raw.inode)).second)
            continue;
        TBString name;
        for (RawEntry const& entry : raw.entries)
            if (entry.kind == KindFile && DecodeEntryName(entry, name) && Matches(pieces, name))
                list.Add(folder + name);
        // Each child goes in at the same index and pushes the earlier ones towards the end, where
        // the next folder is taken. With x pending, children a and b give x, a and then x, b, a,
        // so a is walked first.
        int firstChild = pending.GetCount();
        for (RawEntry const& entry : raw.entries)
        {
            bool enter = entry.kind == KindDirectory || (followLinks && entry.kind == KindLinkToDirectory);
            if (enter && DecodeEntryName(entry, name))
                pending.Insert(firstChild, folder + name);
        }
    }
    return 0;
}
