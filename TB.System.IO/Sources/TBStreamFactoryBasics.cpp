/*
 * Serves resources built into the program, disk files, session streams and HTTP through one set of
 * calls. The protocol arrives apart from the path; KindOf sorts it, and the matching case hands
 * the path to the class that does the work. Zero means the call succeeded and nonzero that it
 * failed, while yes/no answers come back in an out parameter, so a "no" is still a success. Search
 * is built on IsFolder, GetStreams and GetFolders and so works just where those three do. HTTP can
 * be opened for reading, but not written, listed, renamed or deleted.
 */
#include "TBStreamFactoryBasics.h"

#include "TBError.h"
#include "TBFilePath.h"
#include "TBGlobalUnlock.h"
#include "TBSessionStreams.h"
#include "TBStream.h"
#include "TBStreamBufferRsc.h"
#include "TBStreamCallback.h"
#include "TBStreamFile.h"
#include "TBStreamHttp.h"
#include "TBStringIndex.h"
#include "TBTime.h"

#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

namespace
{
// The switches over this enum name each value and have no default, so a compiler that checks enum
// switches can point out the ones a new kind has to be added to.
enum class Kind
{
    Resource,
    Http,
    File,
    Session,
    Other
};

Kind KindOf(TBString const& protocol)
{
    if (protocol == u"#")
        return Kind::Resource;
    if (protocol == u"http://" || protocol == u"https://")
        return Kind::Http;
    if (protocol == u"file://")
        return Kind::File;
    if (protocol == u"session://")
        return Kind::Session;
    return Kind::Other;
}

// Adds to the end of list and leaves what the caller already had there. With the prefix "#", a
// path "a/b" is added as "#a/b"; an empty prefix adds the path as it is.
void AppendPaths(TBTList<TBFilePath> const& paths, TBString const& prefix, TBTList<TBString>& list)
{
    for (i32 i = 0; i < paths.GetCount(); i++)
        list.Add(prefix + paths[i]);
}

// Identity of a folder on disk, so that a walk through symbolic links ends.
bool FolderIdentity(TBString const& path, std::pair<u64, u64>& id)
{
    std::string bytes = TBFilePath(path).ToUTF8();
    struct stat info;
    int result;
    {
        // Only the system call runs unlocked, as it may wait on a slow disk; the path was
        // converted to bytes before, with the lock still held.
        TBGlobalUnlock unlock;
        // stat follows symbolic links, where lstat would not, so a link and the folder it points
        // to give the same identity.
        result = stat(bytes.c_str(), &info);
    }
    if (result != 0)
        return false;
    // An inode number is unique only within its file system, so the device has to be part of the
    // identity.
    id = std::make_pair(u64(info.st_dev), u64(info.st_ino));
    return true;
}
} // namespace

// These strings have to be spelled as KindOf compares them. A protocol added here alone would be
// announced and then refused as unknown by OpenRead.
u32 TBStreamFactoryBasics::GetProtocols(TBTList<TBString>& protocols)
{
    protocols.Add(TBString(u"http://"));
    protocols.Add(TBString(u"https://"));
    protocols.Add(TBString(u"file://"));
    protocols.Add(TBString(u"#"));
    protocols.Add(TBString(u"session://"));
    return 0;
}

u32 TBStreamFactoryBasics::OpenRead(TBString const& protocol, TBString const& path,
                                    TBObjectDeleteHandler<TBStream>& out, R<TBStreamCallback> const& callback,
                                    u32* /*flag*/)
{
    // Cleared first, so that after a failed open in this method's own cases the caller holds no
    // stream from an earlier call.
    out.SetObject(nullptr);
    switch (KindOf(protocol))
    {
    case Kind::Resource:
    {
        TBObjectDeleteHandler<TBStreamBufferRsc> stream(new TBStreamBufferRsc());
        stream->SetCallback(callback);
        if (stream->Open(path) != 0)
            return 1;
        // Until Detach the local handler owns the stream, so the early return on a failed Open
        // deletes it. Detach passes ownership to out. The file and HTTP cases follow the same
        // pattern.
        out.SetObject(stream.Detach());
        return 0;
    }
    case Kind::File:
    {
        if (path.IsEmpty())
        {
            TBError::Set(__FILE__, __LINE__, "OpenRead.EmptyURL");
            return 1;
        }
        TBObjectDeleteHandler<TBStreamFile> stream(new TBStreamFile());
        stream->SetCallback(callback);
        if (stream->OpenRead(path) != 0)
            return 1;
        out.SetObject(stream.Detach());
        return 0;
    }
    case Kind::Session:
        return TBSessionStreams::OpenRead(path, out);
    case Kind::Http:
    {
        TBObjectDeleteHandler<TBStreamHttp> stream(new TBStreamHttp());
        stream->SetCallback(callback);
        // KindOf has merged the two web schemes, so the protocol is put back in front of the path
        // to open the full address with the right one.
        if (stream->Open(protocol + path) != 0)
            return 1;
        out.SetObject(stream.Detach());
        return 0;
    }
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "OpenRead.UnknownProtocol") << protocol << path;
    return 1;
}

u32 TBStreamFactoryBasics::Write(TBString const& protocol, TBString const& path, TBStream& source)
{
    switch (KindOf(protocol))
    {
    case Kind::Resource:
        TBError::Set(__FILE__, __LINE__, "Write.ResourcesAreReadOnly") << path;
        return 1;
    case Kind::Http:
        TBError::Set(__FILE__, __LINE__, "Write.HttpWriteNotImplemented") << path;
        return 1;
    case Kind::File:
    {
        TBFilePath parent = TBFilePath(path).GetParent();
        // A bare file name lies in the working folder, which exists.
        if (!parent.IsEmpty() && parent.CreateDir() != 0)
            return 1;
        TBStreamFile file;
        if (file.OpenWrite(path) != 0)
            return 1;
        if (TBStream::Copy(source, file) != 0)
        {
            (void)file.Close(); // the copy's error is the one to report
            return 1;
        }
        // The file stream buffers its writes, and the last bytes may reach the disk only in Close.
        // Its result therefore decides whether the write succeeded; a full disk may show up only
        // here.
        return file.Close();
    }
    case Kind::Session:
        return TBSessionStreams::Write(path, source);
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "Write.UnknownProtocol") << protocol << path;
    return 1;
}

u32 TBStreamFactoryBasics::Delete(TBString const& protocol, TBString const& path)
{
    switch (KindOf(protocol))
    {
    case Kind::Resource:
        TBError::Set(__FILE__, __LINE__, "Write.ResourcesAreReadOnly") << path;
        return 1;
    case Kind::Http:
        TBError::Set(__FILE__, __LINE__, "Write.HttpDeleteNotImplemented") << path;
        return 1;
    case Kind::File:
        return TBFilePath(path).Delete();
    case Kind::Session:
        return TBSessionStreams::Delete(path);
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "Delete.UnknownProtocol") << protocol << path;
    return 1;
}

u32 TBStreamFactoryBasics::Rename(TBString const& protocol, TBString const& path, TBString const& newPath)
{
    switch (KindOf(protocol))
    {
    case Kind::Resource:
        TBError::Set(__FILE__, __LINE__, "Write.ResourcesAreReadOnly") << path << newPath;
        return 1;
    case Kind::Http:
        TBError::Set(__FILE__, __LINE__, "Write.HttpRenameNotImplemented") << path << newPath;
        return 1;
    case Kind::File:
        return TBFilePath::MoveExternal(TBFilePath(path), TBFilePath(newPath));
    case Kind::Session:
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "Rename.UnknownProtocol") << protocol << path << newPath;
    return 1;
}

// The names are gathered in a local list first, so a failed listing leaves the caller's list
// untouched. Resource and session entries get their protocol in front, while file entries stay
// plain paths.
u32 TBStreamFactoryBasics::GetStreams(TBString const& protocol, TBString const& path, TBTList<TBString>& list)
{
    TBTList<TBFilePath> paths;
    switch (KindOf(protocol))
    {
    case Kind::Resource:
        if (TBStreamBufferRsc::GetStreams(path, paths) != 0)
            return 1;
        AppendPaths(paths, TBString(u"#"), list);
        return 0;
    case Kind::File:
        if (TBFilePath(path).GetFiles(paths, TBString(u"*")) != 0)
            return 1;
        AppendPaths(paths, TBString(), list);
        return 0;
    case Kind::Session:
        if (TBSessionStreams::GetStreams(path, paths) != 0)
            return 1;
        AppendPaths(paths, TBString(u"session://"), list);
        return 0;
    case Kind::Http:
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "GetStreams.Unsupported") << protocol;
    return 1;
}

u32 TBStreamFactoryBasics::GetFolders(TBString const& protocol, TBString const& path, TBTList<TBString>& list)
{
    TBTList<TBFilePath> paths;
    u32 result = 1;
    switch (KindOf(protocol))
    {
    case Kind::Resource:
        result = TBStreamBufferRsc::GetFolders(path, paths);
        break;
    case Kind::File:
        result = TBFilePath(path).GetDirectories(paths, TBString(u"*"));
        break;
    case Kind::Session:
        result = TBSessionStreams::GetFolders(path, paths);
        break;
    case Kind::Http:
    case Kind::Other:
        TBError::Set(__FILE__, __LINE__, "GetStreams.Unsupported") << protocol;
        return 1;
    }
    if (result != 0)
        return 1;
    // No prefix for any protocol, unlike GetStreams: Search passes these entries straight back as
    // the path argument, next to the protocol.
    AppendPaths(paths, TBString(), list);
    return 0;
}

// Lists what lies below path and matches the pattern, ignoring case. The starting folder itself is
// not matched, and an entry that is missing or not a folder is an error rather than an empty
// result. Matches go into list as they are found, so a failure midway leaves the earlier ones
// there.
u32 TBStreamFactoryBasics::Search(TBString const& protocol, TBString const& path, TBString const& pattern,
                                  TBTList<TBString>& list, u32 flags)
{
    TBString upper = pattern;
    upper.MakeUpper();
    TBTList<TBString> pieces;
    (void)TBStringWildcardCompile(pieces, upper);
    auto matches = [&](TBString const& entry)
    {
        // Only the last part of the path is compared, so a pattern such as "*.txt" need not allow
        // for the folders before it. Name and pattern are both in upper case, which makes the
        // match ignore case.
        TBString name = TBFilePath(entry).GetName();
        name.MakeUpper();
        return TBStringWildcardMatch(pieces, name);
    };

    // Depth first with an explicit stack: the folder tree's depth is not ours to choose.
    struct Frame
    {
        TBString folder;
        TBTList<TBString> folders;
        // Index of the next subfolder to enter; the frame is finished when it reaches the count of
        // folders.
        i32 next;
    };
    std::vector<Frame> stack;
    bool onDisk = KindOf(protocol) == Kind::File;
    std::set<std::pair<u64, u64>> visited;

    // Checks a folder, adds its matching streams and pushes a frame with its subfolders. It
    // returns 0 without a frame for a disk folder already visited, so the loop simply goes on with
    // the next one.
    auto enter = [&](TBString const& folder) -> u32
    {
        u32 isFolder = 0;
        if (IsFolder(protocol, folder, isFolder) != 0)
            return 1;
        if (!isFolder)
        {
            TBError::Set(__FILE__, __LINE__, "Search.NotFound") << folder;
            return 1;
        }
        if (onDisk)
        {
            std::pair<u64, u64> id;
            // A folder reached again through a link is not walked twice.
            if (FolderIdentity(folder, id) && !visited.insert(id).second)
                return 0;
        }
        if (flags & kSearchStreams)
        {
            TBTList<TBString> streams;
            if (GetStreams(protocol, folder, streams) != 0)
                return 1;
            for (i32 i = 0; i < streams.GetCount(); i++)
                if (matches(streams[i]))
                {
                    TBFilePath found(folder);
                    found += TBFilePath(streams[i]).GetName();
                    list.Add(found);
                }
        }
        Frame frame{folder, TBTList<TBString>(), 0};
        if (GetFolders(protocol, folder, frame.folders) != 0)
            return 1;
        stack.push_back(frame);
        return 0;
    };

    if (enter(path) != 0)
        return 1;
    // With subfolders b and c in a, the frame of a hands out b and moves next to 1. The frame of b
    // then lies on top and is worked off and popped before a hands out c. At next 2 the frame of a
    // is popped too, which ends the loop.
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next >= top.folders.GetCount())
        {
            stack.pop_back();
            continue;
        }
        // Taken as a copy because enter may push a frame, which can move the vector's storage and
        // leave top dangling. For the same reason next is advanced now, and top is not used after
        // enter.
        TBString sub = top.folders[top.next++];
        // Tested before enter, so a link to a folder already walked is still listed under its own
        // name, though its contents are not repeated.
        if ((flags & kSearchFolders) && matches(sub))
            list.Add(sub);
        if (enter(sub) != 0)
            return 1;
    }
    return 0;
}

// Only resources have their path replaced, by the name their stats report; for other protocols the
// path stays as given and the call succeeds. A failed lookup leaves path unchanged.
u32 TBStreamFactoryBasics::GetCanonicalName(TBString const& protocol, TBString& path)
{
    if (KindOf(protocol) != Kind::Resource)
        return 0;
    TBStreamBufferRsc::Stats stats;
    if (TBStreamBufferRsc::GetStats(path, stats) != 0)
        return 1;
    path = stats.name;
    return 0;
}

u32 TBStreamFactoryBasics::GetLastModificationDate(TBString const& protocol, TBString const& path,
                                                   TBTime& out)
{
    out = TBTime();
    switch (KindOf(protocol))
    {
    case Kind::Resource:
        // Resources are built into the program: they are as old as its executable.
        out = TBFilePath::GetExecutablePath().GetLastModificationTime();
        // A null time is how the lookup shows that it found no date, so it is turned into a
        // failure here and in the file case.
        return out.IsNull() ? 1 : 0;
    case Kind::Http:
        TBError::Set(__FILE__, __LINE__, "GetLastModificationDate.Unsupported") << protocol << path;
        return 1;
    case Kind::File:
        out = TBFilePath(path).GetLastModificationTime();
        return out.IsNull() ? 1 : 0;
    case Kind::Session:
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "GetLastModificationDate.UnknownProtocol") << protocol << path;
    return 1;
}

u32 TBStreamFactoryBasics::IsStream(TBString const& protocol, TBString const& path, u32& out)
{
    out = 0;
    switch (KindOf(protocol))
    {
    case Kind::Resource:
    {
        TBStreamBufferRsc::Stats stats;
        // A missing resource is the answer, not a failure.
        TBError::ReentryProtection quiet;
        // The lookup's failure becomes the answer 0 and the call still returns 0. The guard has to
        // live until after GetStats, so it is declared before it in the same block.
        out = TBStreamBufferRsc::GetStats(path, stats) == 0 ? 1 : 0;
        return 0;
    }
    case Kind::Http:
        TBError::Set(__FILE__, __LINE__, "IsStream.Unsupported") << protocol << path;
        return 1;
    case Kind::File:
        out = TBFilePath(path).IsFile() ? 1 : 0;
        return 0;
    case Kind::Session:
        return TBSessionStreams::IsStream(path, out);
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "IsStream.UnknownProtocol") << protocol << path;
    return 1;
}

u32 TBStreamFactoryBasics::IsStreamInCache(TBString const& protocol, TBString const& path, u32& cached)
{
    cached = 0;
    TBError::Set(__FILE__, __LINE__, "IsStreamInCache.NotImplemented") << protocol << path;
    return 1;
}

u32 TBStreamFactoryBasics::IsFolder(TBString const& protocol, TBString const& path, u32& out)
{
    out = 0;
    switch (KindOf(protocol))
    {
    case Kind::Resource:
        out = TBStreamBufferRsc::IsFolder(path);
        return 0;
    case Kind::Http:
        TBError::Set(__FILE__, __LINE__, "IsStream.Unsupported") << protocol << path;
        return 1;
    case Kind::File:
        out = TBFilePath(path).IsDirectory() ? 1 : 0;
        return 0;
    case Kind::Session:
        out = TBSessionStreams::IsFolder(path);
        return 0;
    case Kind::Other:
        break;
    }
    TBError::Set(__FILE__, __LINE__, "IsStream.UnknownProtocol") << protocol << path;
    return 1;
}

u32 TBStreamFactoryBasics::GetHash(TBString const&, TBString const&, TBString&)
{
    return 0;
}

u32 TBStreamFactoryBasics::OpenReadEx(TBString const&, TBString const&, TBObjectDeleteHandler<TBStream>&)
{
    return 0;
}
