#include "TBInstallBundle.h"
#include "TBError.h"
#include "TBFolderDescriptor.h"
#include "TBInstallTargetWalk.h"
#include "TBInstallUIInternal.h"
#include "TBStream.h"
#include "TBStreamCallback.h"
#include "TBStreamFile.h"
#include "TBStreamReader.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>
#include <sys/stat.h>

namespace
{
constexpr char16_t kResources[] = u"Resources";
constexpr char16_t kInstallRootFile[] = u"installroot";
constexpr i32 kLinesPerRecord = 4;

// A read that found no line: the end of the text, or a failure whose record stays.
u32 ReadLine(TBStreamReader& reader, TBString& line, bool& failed)
{
    if (reader.ReadLine(line) == 0)
        return 0;
    failed = reader.HasFailed();
    return 1;
}
// The text of the link at path, when it is one and its text is UTF-8.
bool ReadLinkText(TBFilePath const& path, TBString& text)
{
    char buffer[4096];
    ssize_t length = readlink(path.ToUTF8().c_str(), buffer, sizeof buffer);
    return length > 0 && size_t(length) < sizeof buffer && TBFilePath::FromUTF8(buffer, size_t(length), text);
}

// The first piece of path with a reserved name; empty when there is none.
TBString FirstReservedName(TBString const& path)
{
    TBTList<TBString> pieces;
    path.Split(pieces, u'/');
    for (i32 i = 0; i < pieces.GetCount(); i++)
        if (TBInstallBundle::IsReservedName(pieces[i]))
            return pieces[i];
    return TBString();
}

// Puts the pieces of a relative link text before those still to walk.
void PrependPieces(TBString const& text, std::deque<TBString>& pending)
{
    TBTList<TBString> pieces;
    text.Split(pieces, u'/');
    for (i32 i = pieces.GetCount() - 1; i >= 0; i--)
        pending.push_front(pieces[i]);
}

// A folder on the way from the top of a listing to the one open: its name, identity and
// permission bits. Paths are joined only where a listing needs one: a tree thousands deep would
// build one per folder.
struct FolderLevel
{
    TBString name;
    u64 device;
    u64 inode;
    u32 mode;
};

// The path of the folder depth levels below top on the way, and of name below it when given.
TBFilePath PathOnTheWay(TBFilePath const& top, std::vector<FolderLevel> const& way, size_t depth,
                        TBString const* name = nullptr)
{
    std::vector<TBString const*> names;
    for (size_t i = 1; i <= depth && i < way.size(); i++)
        names.push_back(&way[i].name);
    if (name)
        names.push_back(name);
    return TBFilePath(TBInstallUIInternal::JoinPath(top, names));
}

// Makes open the folder name, depth folders below top (top itself: depth 0), and way the
// folders from top to it. Goes back up through ".." from the folder open to its ancestor at
// depth - 1, which must still be the one listed there (else that ancestor is opened by its path
// again), then down to name, never through a link. 0, or the errno.
int EnterFolder(TBFolderDescriptor& open, std::vector<FolderLevel>& way, TBFilePath const& top,
                TBString const& name, size_t depth)
{
    TBFolderDescriptor next;
    int error = 0;
    if (depth == 0)
    {
        way.clear();
        error = next.Open(top);
    }
    else
    {
        if (way.size() < depth)
            return ESTALE; // the folder above was never entered
        bool reached = open.IsOpen();
        bool const climbs = way.size() > depth;
        while (reached && way.size() > depth)
        {
            TBFolderDescriptor up;
            reached = open.OpenParent(up) == 0;
            open.Swap(up);
            way.pop_back();
        }
        u64 device = 0;
        u64 inode = 0;
        FolderLevel const& parent = way[depth - 1];
        if (!reached || (climbs && (open.GetIdentity(device, inode) != 0 || device != parent.device ||
                                    inode != parent.inode)))
        {
            // Moved meanwhile: the ancestor is where its path says, as a listing by path would.
            if (int failed = open.Open(PathOnTheWay(top, way, depth - 1)))
                return failed;
        }
        way.resize(depth);
        error = open.OpenChild(name, false, next);
    }
    if (error)
        return error;
    struct stat st;
    if (fstat(next.Get(), &st) != 0)
        return errno;
    FolderLevel level{name, u64(st.st_dev), u64(st.st_ino), u32(st.st_mode & 07777)};
    open.Swap(next);
    way.push_back(std::move(level));
    return 0;
}
} // namespace

TBFilePath TBInstallBundle::GetResourcesFolder()
{
    return TBFilePath::GetExecutablePath().GetParent().GetParent() + kResources;
}

u32 TBInstallBundle::ReadDownloadList(R<TBStream> const& stream, TBTList<TBInstallDownload>& list)
{
    list.RemoveAll();
    TBStreamReader reader(TBString::kEncodingUTF8);
    reader.SetStream(stream);
    TBTList<TBInstallDownload> records;
    for (;;)
    {
        TBString lines[kLinesPerRecord];
        bool failed = false;
        if (ReadLine(reader, lines[0], failed))
        {
            if (failed)
                return 1;
            break;
        }
        for (i32 i = 1; i < kLinesPerRecord; i++)
        {
            if (ReadLine(reader, lines[i], failed))
            {
                if (failed)
                    return 1;
                TBError::Set(__FILE__, __LINE__, "ReadDownloadList.IncompleteRecord")
                    << records.GetCount() + 1;
                return 1;
            }
        }
        if (records.GetCount() >= kMaxDownloads)
        {
            TBError::Set(__FILE__, __LINE__, "ReadDownloadList.TooManyRecords") << kMaxDownloads;
            return 1;
        }
        TBInstallDownload& record = records.Add();
        record.url = lines[0];
        if (CleanPath(lines[1], record.path))
            return 1;
        TBString const reserved = FirstReservedName(record.path);
        if (!reserved.IsEmpty())
        {
            TBError::Set(__FILE__, __LINE__, "ReadDownloadList.ReservedName") << lines[1] << reserved;
            return 1;
        }
        record.mode = lines[2];
        record.size = lines[3].ToInt();
    }
    list = records;
    return 0;
}

u32 TBInstallBundle::ReadLines(TBFilePath const& file, i32 count, TBTList<TBString>& lines)
{
    lines.RemoveAll();
    TBStreamFile* stream = new TBStreamFile;
    TBObjectDeleteHandler<TBStreamFile> owner(stream);
    if (stream->OpenRead(file))
        return 1;
    TBStreamReader reader(TBString::kEncodingUTF8);
    reader.SetStream(R<TBStream>(stream));
    for (i32 i = 0; i < count; i++)
    {
        bool failed = false;
        if (ReadLine(reader, lines.Add(), failed))
        {
            lines.RemoveAll();
            if (!failed)
                TBError::Set(__FILE__, __LINE__, "ReadLines.MissingLine") << file << count;
            return 1;
        }
    }
    return stream->Close();
}

u32 TBInstallBundle::ReadInstallRoot(TBFilePath const& resources, TBFilePath& root)
{
    TBFilePath file = resources + kInstallRootFile;
    if (!file.IsFile())
    {
        root = TBFilePath();
        // Something else in its place would install into "/" instead of where it says.
        struct stat st;
        if (lstat(file.ToUTF8().c_str(), &st) != 0)
            return 0;
        TBError::Set(__FILE__, __LINE__, "ReadInstallRoot.NotAFile") << file;
        return 1;
    }
    TBTList<TBString> lines;
    if (ReadLines(file, 1, lines))
        return 1;
    TBString text = lines[0];
    if (!text.StartsWith(u"/"))
    {
        TBError::Set(__FILE__, __LINE__, "ReadInstallRoot.NotAbsolute") << file << text;
        return 1;
    }
    while (text.EndsWith(u"/"))
        text = text.Mid(0, text.GetLength() - 1);
    root = text;
    return 0;
}

u32 TBInstallBundle::CleanPath(TBString const& path, TBString& cleaned)
{
    cleaned = TBString();
    TBString text = path;
    text.Replace(u'\\', u'/');
    TBTList<TBString> pieces;
    text.Split(pieces, u'/');
    TBString result;
    for (i32 i = 0; i < pieces.GetCount(); i++)
    {
        TBString const& piece = pieces[i];
        if (piece == u"..")
        {
            TBError::Set(__FILE__, __LINE__, "ReadDownloadList.BadPath") << path;
            return 1;
        }
        if (piece.IsEmpty() || piece == u".")
            continue;
        result += u"/";
        result += piece;
    }
    if (result.IsEmpty())
    {
        TBError::Set(__FILE__, __LINE__, "ReadDownloadList.BadPath") << path;
        return 1;
    }
    cleaned = result;
    return 0;
}

bool TBInstallBundle::IsBackupName(TBString const& name)
{
    i32 const prefix = TBString(kBackupPrefix).GetLength();
    for (char16_t const* suffix : {kBackupSuffix, kDiscardSuffix, kStagingSuffix, kFreshSuffix})
    {
        if (name.GetLength() > prefix + TBString(suffix).GetLength() && name.StartsWith(kBackupPrefix) &&
            name.EndsWith(suffix))
            return true;
    }
    return false;
}

bool TBInstallBundle::IsReservedName(TBString const& name)
{
    return IsBackupName(name) || TBStreamFile::IsSafeWriteTemporaryName(name);
}

TBString TBInstallBundle::GetRelativeTarget(TBFilePath const& installs, TBFilePath const& entry)
{
    return entry.Mid(installs.GetLength(), -1);
}

u32 TBInstallBundle::CheckBundleFolder(TBFilePath const& folder, bool& present)
{
    present = folder.IsDirectory();
    if (present)
        return 0;
    // A file above it makes it unreachable rather than missing: that file is named.
    TBFilePath at = folder;
    struct stat st;
    int error = 0;
    while ((error = lstat(at.ToUTF8().c_str(), &st) != 0 ? errno : 0) == ENOTDIR && at != at.GetParent())
        at = at.GetParent();
    if (error == ENOENT)
        return 0;
    if (error)
    {
        errno = error;
        TBError::SetErrno(__FILE__, __LINE__, "CheckBundleFolder.stat") << at;
        return 1;
    }
    TBError::Set(__FILE__, __LINE__, "CheckBundleFolder.NotAFolder") << at;
    return 1;
}

u32 TBInstallBundle::ListTree(TBFilePath const& folder, TBTList<TBFilePath>& files,
                              TBTList<TBFilePath>& links, std::vector<Folder>* folders)
{
    if (folders)
        folders->clear();
    bool present = false;
    if (CheckBundleFolder(folder, present))
        return 1;
    if (!present)
        return 0;
    // Each folder is opened from the one above, once, and listed once: a path is never walked
    // again from the top, which a deep tree would pay for at every folder.
    struct Pending
    {
        TBString name;
        size_t depth;
    };
    // Folders still to walk, the next one last.
    std::vector<Pending> pending;
    pending.push_back(Pending{TBString(), 0});
    std::vector<FolderLevel> way;
    TBFolderDescriptor open;
    std::vector<TBFolderDescriptor::Entry> entries;
    std::vector<TBString> names;
    while (!pending.empty())
    {
        Pending next = std::move(pending.back());
        pending.pop_back();
        int error = EnterFolder(open, way, folder, next.name, next.depth);
        if (!error)
            error = open.List(entries);
        if (error)
        {
            errno = error;
            TBError::SetErrno(__FILE__, __LINE__, "ListTree.opendir")
                << (next.depth == 0 ? folder : PathOnTheWay(folder, way, next.depth - 1, &next.name));
            return 1;
        }
        // Folders in the order they are entered, each by its name and depth alone.
        if (folders && next.depth > 0)
            folders->push_back(Folder{next.name, next.depth - 1, way.back().mode});
        // The folder's path, joined once it is needed.
        TBFilePath current;
        auto here = [&]() -> TBFilePath const&
        {
            if (current.IsEmpty())
                current = PathOnTheWay(folder, way, next.depth);
            return current;
        };
        // Decoded once; what cannot be listed (neither file, folder nor link, or a name that is
        // not UTF-8) would make an installation that reports success without it.
        names.assign(entries.size(), TBString());
        for (size_t i = 0; i < entries.size(); i++)
        {
            TBFolderDescriptor::Entry const& entry = entries[i];
            bool const named = TBFilePath::FromUTF8(entry.name.data(), entry.name.size(), names[i]);
            if (!named || entry.kind == TBFolderDescriptor::KindOther)
            {
                TBError::Set(__FILE__, __LINE__, "ListTree.Unsupported")
                    << (here() +
                        (named ? names[i]
                               : TBString::FromBytes(entry.name.c_str(), TBString::kEncodingWindows1252)));
                return 1;
            }
        }
        // Folders first (a link to one among them), then files, then links, as the listings go.
        auto refuse = [&](auto const& listed) -> u32
        {
            for (size_t i = 0; i < entries.size(); i++)
                if (listed(entries[i]) && IsReservedName(names[i]))
                {
                    TBError::Set(__FILE__, __LINE__, "ListTree.ReservedName") << (here() + names[i]);
                    return 1;
                }
            return 0;
        };
        if (refuse([](TBFolderDescriptor::Entry const& e)
                   { return e.kind == TBFolderDescriptor::KindFolder || e.linkToFolder; }) ||
            refuse([](TBFolderDescriptor::Entry const& e)
                   { return e.kind == TBFolderDescriptor::KindFile; }) ||
            refuse([](TBFolderDescriptor::Entry const& e) { return e.kind == TBFolderDescriptor::KindLink; }))
            return 1;
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i].kind == TBFolderDescriptor::KindFile)
                files.Add(here() + names[i]);
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i].kind == TBFolderDescriptor::KindLink)
                links.Add(here() + names[i]);
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i].kind == TBFolderDescriptor::KindFolder)
                pending.push_back(Pending{names[i], next.depth + 1});
    }
    return 0;
}

u32 TBInstallBundle::CheckTargetFolders(TBFilePath const& root, TBString const& relative, bool make,
                                        TBFolderDescriptor* last)
{
    TBInstallTargetWalk walk(root);
    TBFolderDescriptor const* folder = nullptr;
    u32 const failed = walk.Walk(relative, make, folder);
    if (last)
        walk.TakeLast(*last);
    return failed;
}

u32 TBInstallBundle::CheckLink(TBFilePath const& top, TBFilePath const& link, TBString* checked)
{
    TBString text;
    bool const readable = ReadLinkText(link, text);
    // Where the walk stands, as the pieces of a path below top: first the link's folder.
    std::vector<TBString> at;
    TBTList<TBString> pieces;
    link.Mid(top.GetLength(), -1).Split(pieces, u'/');
    for (i32 i = 0; i < pieces.GetCount(); i++)
        if (!pieces[i].IsEmpty())
            at.push_back(pieces[i]);
    // The text is followed as the system would once installed, through the links of the tree it
    // passes, so that a link that stays inside cannot take another one out.
    bool inside =
        readable && !at.empty() && !link.IsEmpty() && link.StartsWith(top) && !text.StartsWith(u"/");
    if (inside)
        at.pop_back();
    std::deque<TBString> pending;
    PrependPieces(text, pending);
    // The links passed, the first one included.
    std::vector<TBString> passed{link};
    while (inside && !pending.empty() && passed.size() <= size_t(kMaxLinks))
    {
        TBString const piece = pending.front();
        pending.pop_front();
        if (piece.IsEmpty() || piece == u".")
            continue;
        if (piece == u"..")
        {
            inside = !at.empty();
            if (inside)
                at.pop_back();
            continue;
        }
        at.push_back(piece);
        TBString here = top;
        for (TBString const& name : at)
            here += u"/" + name;
        TBString next;
        if (!TBFilePath(here).IsSymbolicLink())
            continue;
        passed.push_back(here);
        inside = ReadLinkText(TBFilePath(here), next) && !next.StartsWith(u"/");
        at.pop_back();
        PrependPieces(next, pending);
    }
    if (inside && passed.size() > size_t(kMaxLinks))
    {
        // One link met twice on the way there: they run in a circle.
        bool loop = false;
        for (size_t i = 0; i < passed.size() && !loop; i++)
            for (size_t j = i + 1; j < passed.size() && !loop; j++)
                loop = passed[i] == passed[j];
        if (loop)
            TBError::Set(__FILE__, __LINE__, "CheckLink.Loop") << link << text;
        else
            TBError::Set(__FILE__, __LINE__, "CheckLink.LongChain") << link << text << kMaxLinks;
        return 1;
    }
    if (inside)
    {
        if (checked)
            *checked = text;
        return 0;
    }
    TBError::Set(__FILE__, __LINE__, "CheckLink.Outside") << link << text;
    return 1;
}
