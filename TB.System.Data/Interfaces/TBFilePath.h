// A file-system path: joining and splitting, listing folders, copying, moving,
// deleting, links, permissions and the well-known folders.
#pragma once

#include <string>

#include "TBString.h"
#include "TBTList.h"

class TBTime;
class TBStreamCallback;
class TBFolderDescriptor;
template <class T> class R;

// The path is its text: copied, compared and hashed like a TBString. Both "/"
// and "\" separate components when splitting; joining always inserts "/".
// Paths reach the system as UTF-8, whole: a path the kernel refuses fails with
// the operation's error record, it is never cut.
class TBFilePath : public TBString
{
public:
    TBFilePath() = default;
    TBFilePath(TBString const& text) : TBString(text) {}
    TBFilePath(char16_t const* text) : TBString(text) {}

    // Appends a component, inserting "/" unless the path ends with "/" or the
    // name starts with "/".
    TBFilePath& operator+=(TBString const& name);
    TBFilePath& operator+=(char16_t const* name) { return *this += TBString(name); }
    TBFilePath operator+(TBString const& name) const;
    TBFilePath operator+(char16_t const* name) const { return *this + TBString(name); }

    TBString GetName() const;
    TBFilePath GetParent() const;
    TBFilePath GetRoot() const;
    TBFilePath RemoveRoot() const;
    TBString GetExtension() const;
    // "/", ":" and "@" become "_", and "_" becomes "__".
    static TBString MakeFileName(TBString const& text);

    // Queries follow symbolic links, except IsSymbolicLink.
    bool IsFile(TBTime* modified = nullptr) const;
    bool IsDirectory() const;
    bool IsSymbolicLink() const;
    // 0 when there is no file; files of 2 GiB or more read as INT32_MAX.
    i32 GetSize() const;
    u64 GetSize64() const;
    TBTime GetLastModificationTime() const;

    // Listings append the folder's path joined with each name, sorted by the
    // names' bytes. Names that are not valid UTF-8 are left out.
    // Regular files; symbolic links are never listed.
    [[nodiscard]] u32 GetFiles(TBTList<TBFilePath>& list, TBString const& pattern) const;
    // Folders, links to folders included.
    [[nodiscard]] u32 GetDirectories(TBTList<TBFilePath>& list, TBString const& pattern) const;
    // Symbolic links, whatever they point at (or not).
    [[nodiscard]] u32 GetLinks(TBTList<TBFilePath>& list, TBString const& pattern) const;
    // Files of the whole tree, depth first; links to folders are entered only with
    // followLinks, and a folder already entered is not entered again.
    [[nodiscard]] u32 GetFilesRecursive(TBTList<TBFilePath>& list, TBString const& pattern,
                                        int followLinks) const;

    // Creates the folder and every missing parent.
    [[nodiscard]] u32 CreateDir() const;
    // Unlinks a file or a link; a missing file is success.
    [[nodiscard]] u32 Delete() const;
    // Removes a folder tree: every entry that is not a folder is unlinked (links
    // are never followed), folders are emptied and removed, each relative to its
    // folder's descriptor. A link given as the path is unlinked; a path that is
    // not a folder is left alone. A removal that cannot even look at the path
    // fails ("DeleteDirectory.stat").
    [[nodiscard]] u32 DeleteDirectory() const;
    // rename(2): replaces an existing target atomically. On failure errno stays the rename's.
    [[nodiscard]] u32 Move(TBFilePath const& target) const;
    // Moves through "/bin/mv" (across file systems); its exit status decides.
    [[nodiscard]] static u32 MoveExternal(TBFilePath const& source, TBFilePath const& target);
    // Creates a symbolic link at link that points to this path. With folder, the link is made
    // as link's last name in that open folder, and an earlier link there gives way unless
    // replaceLinks is false (then anything there fails it with EEXIST).
    [[nodiscard]] u32 CreateLink(TBFilePath const& link, TBFolderDescriptor const* folder = nullptr,
                                 bool replaceLinks = true) const;
    // Creates at target a link with the same text as this link; an earlier entry that is not a
    // folder gives way. With folder, target's last name is made in that open folder.
    [[nodiscard]] u32 CopyLink(TBFilePath const& target, TBFolderDescriptor const* folder = nullptr) const;
    // Adds execute permission for owner, group and others.
    [[nodiscard]] u32 SetExecutable() const;
    // Copies a file (permissions kept; the target's folder must exist) or a folder
    // tree (symbolic links inside are copied as links). Progress of a file copy goes
    // to the callback; a folder's entries report none.
    [[nodiscard]] u32 Copy(TBFilePath const& target, R<TBStreamCallback> const& callback) const;
    // How CopyFile writes its target.
    enum CopyWrite
    {
        // A safe write whose file and name are on disk when the copy returns.
        kCopyDurable,
        // A safe write whose file is on disk before the rename; the caller puts the folder on
        // disk (a crash may leave the old file, never a part of the new one).
        kCopyDurableContents,
        // A new file, where nothing may stand, written in place and not synced: for a tree that
        // counts only once its writer has put the whole of it on disk.
        kCopyNewUnsynced,
    };
    // The one copy of a file: a safe write, so that the old target stays whole until the copy
    // is complete, with the source's permissions (set-user-id and set-group-id left out) from
    // the moment it is in place. With folder, the target's name is written in that open
    // folder (target names it in records); without one, kCopyNewUnsynced is a safe write as
    // kCopyDurableContents. With from, the source is read by its name in that open folder, never
    // through a link (source names it in records): a path too long to be looked up at once is
    // read as well.
    [[nodiscard]] static u32 CopyFile(TBFilePath const& source, TBFilePath const& target,
                                      R<TBStreamCallback> const& callback,
                                      TBFolderDescriptor const* folder = nullptr,
                                      CopyWrite how = kCopyDurable, TBFolderDescriptor const* from = nullptr);

    static TBFilePath GetHomeDirectory();
    static TBFilePath GetDocumentsDirectory();
    // The per-user data folder of an application; not created here. The product's own
    // ("Tallowbrook") carries "." and the build workspace, unless that is "Production_KEB".
    static TBFilePath GetApplicationDataDirectory(TBString const& name);
    // The folder name GetApplicationDataDirectory uses for a build workspace.
    static TBString ApplicationFolderNameForTesting(TBString const& name, TBString const& workspace);
    static TBFilePath GetTempDirectory();
    static TBFilePath GetExecutablePath();

    // The whole text as UTF-8, for a system call.
    std::string ToUTF8() const;
    // Decodes a name or path the system gave; false when the bytes do not come
    // back unchanged from decoding and re-encoding (not valid UTF-8).
    static bool FromUTF8(char const* bytes, size_t length, TBString& text);
};
