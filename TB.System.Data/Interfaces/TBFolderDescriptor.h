// An open folder of the file system: what is done relative to it stays in that folder, whatever
// happens to its path meanwhile, and never goes through a link on the way. Code that runs as
// root walks the file system with it rather than with path strings checked once and used later.
#pragma once

#include "TBFilePath.h"

#include <string>
#include <vector>

class TBFolderDescriptor
{
public:
    // What an entry is, as lstat sees it.
    enum Kind
    {
        KindMissing,
        KindFile,
        KindFolder,
        KindLink,
        KindOther
    };

    // An entry of a listing: the bytes of its name, and its kind as lstat sees it; a link whose
    // target is a folder (followed) says so.
    struct Entry
    {
        std::string name;
        Kind kind;
        bool linkToFolder;
    };

    TBFolderDescriptor() = default;
    ~TBFolderDescriptor();
    TBFolderDescriptor(TBFolderDescriptor const&) = delete;
    TBFolderDescriptor& operator=(TBFolderDescriptor const&) = delete;

    // Opens a folder by its path; links on the path are followed (the caller trusts it).
    // 0, or the errno without a record.
    [[nodiscard]] int Open(TBFilePath const& path);
    // Opens the folder name of this folder, never through a link; with make a missing one is
    // created first (0777 before the umask). made (when given) tells whether this call's own
    // mkdirat made it: a folder that someone else made meanwhile opens as well, but is not the
    // caller's. 0, or the errno without a record: ELOOP or ENOTDIR when the entry is a link or no
    // folder.
    [[nodiscard]] int OpenChild(TBString const& name, bool make, TBFolderDescriptor& child,
                                bool* made = nullptr) const;
    // The entry name of this folder; errors other than a missing entry read as KindOther.
    Kind GetKind(TBString const& name) const;
    // The entries of this folder sorted by their names' bytes, "." and ".." left out. 0, or the
    // errno without a record.
    [[nodiscard]] int List(std::vector<Entry>& entries) const;
    // The size of the file name of this folder, a link followed as TBFilePath::GetSize64 does;
    // 0 when it cannot be read.
    u64 GetSize64(TBString const& name) const;
    // Removes the entry name: a folder with everything below it (links are unlinked, never
    // followed; a folder swapped for a link meanwhile loses the link, not what it points at), a
    // link unlinked; a file or anything else is left. Keeps going after a failure and fails
    // with the first one's record: "DeleteDirectory.opendir", "DeleteDirectory.unlink" or
    // "DeleteDirectory.rmdir" (errno text, the entry's path below shown).
    [[nodiscard]] u32 RemoveFolder(TBString const& name, TBFilePath const& shown) const;
    // Removes the entry name whatever it is, also when it changes kind meanwhile: a folder as
    // RemoveFolder does, anything else unlinked ("Delete.unlink", errno text, shown). Nothing
    // there is success.
    [[nodiscard]] u32 Remove(TBString const& name, TBFilePath const& shown) const;
    // Renames the entry from to to, both in this folder; what stands at to is replaced as rename
    // does, or without replace never (EEXIST). "Move.rename" (errno text, shownFrom, shownTo),
    // errno kept for callers that retry.
    [[nodiscard]] u32 Rename(TBString const& from, TBString const& to, TBFilePath const& shownFrom,
                             TBFilePath const& shownTo, bool replace = true) const;
    // Whether other is open on the same folder as this one.
    bool IsSameFolder(TBFolderDescriptor const& other) const;
    // The device and inode of the folder, which tell it from any other while it exists. 0, or the
    // errno without a record.
    [[nodiscard]] int GetIdentity(u64& device, u64& inode) const;
    // Opens the folder that holds this one now (its ".."), whichever that is: a caller that wants
    // a given folder checks its identity. 0, or the errno without a record.
    [[nodiscard]] int OpenParent(TBFolderDescriptor& parent) const;

    // Makes the entry name of this folder a symbolic link with text: an earlier link there gives
    // way (unless replaceLinks is false: then only a free name takes it), and with replaceFiles
    // anything else that is not a folder. 0, or the errno without a record (EEXIST when something
    // stays in the way).
    [[nodiscard]] int MakeLink(TBString const& name, std::string const& text, bool replaceFiles,
                               bool replaceLinks = true) const;

    // Takes an exclusive lock of the folder (flock) without waiting for it. The lock lasts while
    // this descriptor or a copy of it stays open, and no program this process starts inherits it
    // (the descriptor closes on exec). 0, or the errno without a record: EWOULDBLOCK while another
    // open descriptor of the folder holds it.
    [[nodiscard]] int TryLock() const;

    // Another descriptor of the same folder in copy. 0, or the errno without a record.
    [[nodiscard]] int Duplicate(TBFolderDescriptor& copy) const;
    // The device of the file system that holds the folder; 0 when that cannot be told.
    u64 GetFileSystem() const;
    // Puts on disk everything written to the file system that holds the folder, by anyone: one
    // call for a whole tree instead of one per file. "Sync.syncfs" (errno text, shown).
    [[nodiscard]] u32 SyncFileSystem(TBFilePath const& shown) const;
    // Puts the folder's own entries on disk (fsync of the folder): a rename in it outlives a
    // power cut. "Sync.fsync" (errno text, shown).
    [[nodiscard]] u32 SyncEntries(TBFilePath const& shown) const;

    bool IsOpen() const { return m_descriptor >= 0; }
    int Get() const { return m_descriptor; }
    void Close();
    void Swap(TBFolderDescriptor& other)
    {
        int descriptor = m_descriptor;
        m_descriptor = other.m_descriptor;
        other.m_descriptor = descriptor;
    }

private:
    int m_descriptor = -1;
};
