// The installer's bundle files: where they lie, the download list, the one-line files and the
// install root, and the rules that keep every target below that root.
#pragma once

#include "TBFilePath.h"
#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTRelocatable.h"
#include "TBTypes.h"

#include <vector>

class TBFolderDescriptor;
class TBStream;
class TBStreamCallback;

// One record of the download list: four lines, URL, path, mode and size.
struct TBInstallDownload
{
    // Relative to the install root, checked and cleaned when the list was read.
    TBString path;
    TBString url;
    // "executable": a compressed blob unpacked into the file, which is made executable.
    TBString mode;
    // Only for the progress total; a negative value counts as 0.
    i32 size = 0;
};
TB_RELOCATABLE(TBInstallDownload);

class TBInstallBundle
{
public:
    static constexpr char16_t kModeExecutable[] = u"executable";
    // The records a list may hold: far more than any product ships, few enough to keep the
    // progress total and memory small whatever the file says.
    static constexpr i32 kMaxDownloads = 100000;
    // What an installation keeps beside a target is named "." + the target's name + a suffix:
    // the earlier version, what is being removed, and the new target while it is written (it
    // takes the target's name once whole). Nothing installed may have such a name, or the
    // installation would take it for its own and remove it; nor one of the form of the safe
    // write's temporary files, which a safe write beside it removes.
    static constexpr char16_t kBackupPrefix[] = u".";
    static constexpr char16_t kBackupSuffix[] = u".tb-old";
    static constexpr char16_t kDiscardSuffix[] = u".tb-gone";
    static constexpr char16_t kStagingSuffix[] = u".tb-new";
    // Beside a new target that had no earlier version, from before it takes its name until its
    // commit: the device and inode of its folder, so that the recovery of a killed run discards
    // it rather than taking it for a finished one.
    static constexpr char16_t kFreshSuffix[] = u".tb-fresh";
    // The links the system follows in one path, the first included: a link of the tree may pass
    // no more.
    static constexpr i32 kMaxLinks = 40;

    // The parent of the parent of the running executable, plus "Resources".
    static TBFilePath GetResourcesFolder();

    // Reads records of four lines until the stream ends between two records. A stream that ends
    // inside a record fails with "ReadDownloadList.IncompleteRecord" (the record's number), a
    // path that could leave the install root with "ReadDownloadList.BadPath" (the path), a path
    // with a reserved name (IsReservedName) with "ReadDownloadList.ReservedName" (the path, the
    // name), a
    // failing read with its own error; list then holds nothing.
    [[nodiscard]] static u32 ReadDownloadList(R<TBStream> const& stream, TBTList<TBInstallDownload>& list);

    // Reads the first count lines of a text file into lines (which then holds count values).
    // The open error, or "ReadLines.MissingLine" (the file, the number of lines wanted).
    [[nodiscard]] static u32 ReadLines(TBFilePath const& file, i32 count, TBTList<TBString>& lines);

    // The install root named by the resources folder's "installroot" file: "/" without the file,
    // else its first line, which must be an absolute path ("ReadInstallRoot.NotAbsolute").
    // Anything but a file in its place fails with "ReadInstallRoot.NotAFile" (its path).
    // root comes back without a trailing "/" (empty for "/"), so that root + a target works.
    [[nodiscard]] static u32 ReadInstallRoot(TBFilePath const& resources, TBFilePath& root);

    // A download path as a path below the install root: "/" and "\" separate, a leading "/" is
    // the root, empty and "." components drop out. The result starts with "/". A path with a ".."
    // component or no name at all fails with "ReadDownloadList.BadPath".
    [[nodiscard]] static u32 CleanPath(TBString const& path, TBString& cleaned);

    // Whether name has the form of the backups' names: kBackupPrefix, at least one character,
    // then kBackupSuffix, kDiscardSuffix, kStagingSuffix or kFreshSuffix.
    static bool IsBackupName(TBString const& name);
    // Whether name is kept for the installer's own files beside what it installs: a backup's
    // name, or a safe write's temporary name (TBStreamFile::IsSafeWriteTemporaryName).
    static bool IsReservedName(TBString const& name);

    // The target rule: the text of entry after the length of installs, e.g.
    // "/Applications/Foo.app/Contents/Info.plist".
    static TBString GetRelativeTarget(TBFilePath const& installs, TBFilePath const& entry);

    // Checks the folders between root and the last component of relative (a cleaned path
    // starting with "/"), and with make creates those that are missing. None of them may be a
    // symbolic link or something other than a folder: "CheckTargetFolders.Link" /
    // "CheckTargetFolders.NotAFolder" (the path), so that nothing is written or removed outside
    // the root through a link found on the way; a folder that cannot be made or opened fails
    // with "CheckTargetFolders.open" (errno text, the path). Each folder is opened relative to
    // the one above, and last (when given) receives the one that holds the entry, for the
    // entry's own write or removal; it is closed after a failure. Without make, a missing folder
    // (or a file in a folder's place) ends the check with 0 and last closed. With make the entry
    // itself, when there, is a file, a folder or a link: anything else stood there before and
    // is no installer's to replace, "CheckTargetFolders.Unsupported" (its path).
    [[nodiscard]] static u32 CheckTargetFolders(TBFilePath const& root, TBString const& relative, bool make,
                                                TBFolderDescriptor* last = nullptr);

    // Whether the link, which lies below the folder top of the tree, stays inside top: its text
    // is relative and, followed through the links of the tree it passes as the system would
    // once installed, never climbs above top. "CheckLink.Outside" (the link, its text) else, and
    // for a link that is top itself; "CheckLink.Loop" (the link, its text) when the links it
    // passes run in a circle, "CheckLink.LongChain" (the link, its text, kMaxLinks) when they
    // are more than the system follows. The text read and checked goes to checked (when given),
    // so that the link made is that one and not what the link says when read again.
    [[nodiscard]] static u32 CheckLink(TBFilePath const& top, TBFilePath const& link,
                                       TBString* checked = nullptr);
    // Whether the bundle's folder is there to be read (present): a missing one holds nothing.
    // Anything else in its place, or in the place of a folder above it, fails with
    // "CheckBundleFolder.NotAFolder" (its path) rather than reading as empty; a folder that
    // cannot be looked at with "CheckBundleFolder.stat" (errno text, the path).
    [[nodiscard]] static u32 CheckBundleFolder(TBFilePath const& folder, bool& present);

    // A folder below the one listed: its name, its depth (0: directly in the folder listed) and
    // its permission bits. Kept without its path: a tree thousands deep would hold the whole way
    // once per folder.
    struct Folder
    {
        TBString name;
        size_t depth;
        u32 mode;
    };
    // The files and the symbolic links below folder, depth first in listing order, and when
    // folders is given every folder below it in the order entered (each one before those below
    // it; its path is that of the last folder one level up before it, plus its name). Links are
    // never entered: a link, to a file or to a folder, is installed as the link it is. A missing
    // folder holds nothing; anything else in its place fails as CheckBundleFolder says. An entry
    // that is anything else (a fifo, a socket, a device) fails with "ListTree.Unsupported", one
    // with a reserved name (IsReservedName) with "ListTree.ReservedName" (its path).
    [[nodiscard]] static u32 ListTree(TBFilePath const& folder, TBTList<TBFilePath>& files,
                                      TBTList<TBFilePath>& links, std::vector<Folder>* folders = nullptr);
};
