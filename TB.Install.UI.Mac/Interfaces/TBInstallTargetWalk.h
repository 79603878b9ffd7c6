// The walk from the install root to the folders that hold the targets, kept open from one target
// to the next, so that a tree of many files is walked once, folder by folder, and put on disk at
// once.
#pragma once

#include "TBFilePath.h"
#include "TBFolderDescriptor.h"
#include "TBString.h"
#include "TBTypes.h"

#include <deque>
#include <utility>
#include <vector>

// Every folder is opened relative to the one above it and never through a link (this may run as
// root), and what is written goes relative to the folder the walk opened: the check and the use
// cannot drift apart. TBInstallBundle::CheckTargetFolders is this walk done for one target.
// However deep the way, only the root and the kOpenFolders deepest folders of it stay open; the
// walk opens the others again through ".." on its way back up, and stops when one is not the
// folder it left ("CheckTargetFolders.Moved"), so that no depth exhausts the descriptors.
class TBInstallTargetWalk
{
public:
    static constexpr size_t kOpenFolders = 16;

    explicit TBInstallTargetWalk(TBFilePath const& root);
    ~TBInstallTargetWalk();
    TBInstallTargetWalk(TBInstallTargetWalk const&) = delete;
    TBInstallTargetWalk& operator=(TBInstallTargetWalk const&) = delete;

    TBFilePath const& GetRoot() const { return m_root; }

    // A folder that a walk's own mkdirat made, with its device and inode. Made below another one
    // that a walk made, it is named in that one (parent, its index in the list TakeMade fills);
    // else by its path relative to the root.
    struct Made
    {
        static constexpr size_t kNoParent = ~size_t(0);
        size_t parent = kNoParent;
        // The name in parent, or without one the path relative to the root.
        TBString name;
        u64 device = 0;
        u64 inode = 0;
        u64 born = 0;
    };

    // The checks of TBInstallBundle::CheckTargetFolders for relative, with its failures and
    // records, starting from the folders that the last walk opened and relative shares. folder
    // receives the one that holds relative's entry (open until the next walk), or null when,
    // without make, a folder on the way is missing or no folder (0), or after a failure. With
    // make, entry (when given) receives what stands at the entry (KindMissing without make).
    [[nodiscard]] u32 Walk(TBString const& relative, bool make, TBFolderDescriptor const*& folder,
                           TBFolderDescriptor::Kind* entry = nullptr);
    // From the deepest folder of the way (where the last walk ended, or Down or Up went): enters
    // the folder name in it, made when missing with make, with the checks and records of Walk;
    // folder receives it, made (when given) whether this call made it. What Down makes is not
    // noted for TakeMade: the caller knows where it lies. A tree is walked by Down and Up at a cost linear in
    // its folders, whatever its depth: nothing is looked up again from the root.
    [[nodiscard]] u32 Down(TBString const& name, bool make, TBFolderDescriptor const*& folder,
                           bool* made = nullptr);
    // Leaves the deepest folder of the way for the one above it, as a walk that goes back up
    // does ("CheckTargetFolders.Moved" when that is no longer the folder left).
    [[nodiscard]] u32 Up();
    // The folders of the way below the root; the deepest one, open (the root when there are none).
    size_t GetDepth() const { return m_names.size(); }
    TBFolderDescriptor const& GetDeepest() const { return m_folders.back().folder; }
    // The path of the deepest folder of the way, for records.
    TBFilePath GetDeepestPath() const { return _Shown(m_names.size()); }
    // Moves the folder that the last walk ended in to last (closed when there is none). The way
    // above it is then open again where the walk had closed it for depth, or else a next walk
    // starts again from the root.
    void TakeLast(TBFolderDescriptor& last);
    // Appends to made the folders that the walks made since the last call, in the order made
    // (a folder before those below it, each parent an index of made), and forgets them.
    void TakeMade(std::vector<Made>& made);
    // Puts on disk what was written below every folder the walks opened: once per file system
    // among them (syncfs), instead of once per file. "Sync.syncfs" of the first that fails; the
    // others are still synced.
    [[nodiscard]] u32 Sync();

private:
    // Opens the root when no walk has yet; 0 with no folder when, without make, it is no folder.
    [[nodiscard]] u32 _OpenRoot(bool make);
    // The path of the way's folder at depth (0: the root), then of last in it when given: for
    // records and file systems only, as it is as long as the way is deep.
    TBFilePath _Shown(size_t depth, TBString const* last = nullptr) const;
    // Keeps a folder of the file system of folder, the deepest of the way, when none is kept
    // yet. 0 or the errno.
    [[nodiscard]] int _NoteFileSystem(TBFolderDescriptor const& folder, u64 device);
    // Appends child, the folder of name below the deepest one of the way, and closes the one
    // furthest up beyond the kOpenFolders deepest. 0 or the errno.
    [[nodiscard]] int _Enter(TBFolderDescriptor& child, TBString const& name);
    // Leaves the deepest folder of the way, opening the one above it again when the walk closed
    // it, through ".."; 1 with a record when that is not the folder left (or cannot be opened),
    // and the way is then the root alone.
    [[nodiscard]] u32 _Leave();
    // Opens the way's folder at depth again through the ".." of below; 0 or the errno, ESTALE
    // when it is another folder than the one the walk closed.
    [[nodiscard]] int _Reopen(size_t depth, TBFolderDescriptor const& below);
    // The way back to the root alone.
    void _KeepRootOnly();

    TBFilePath m_root;
    // The way: the root, then the folder of each of m_names in turn, each with its identity;
    // the root and the deepest ones open.
    struct Level
    {
        TBFolderDescriptor folder;
        u64 device = 0;
        u64 inode = 0;
    };
    std::deque<Level> m_folders;
    std::vector<TBString> m_names;
    // The folder names of the relative path of the walk under way, as places in it.
    struct Piece
    {
        int at;
        int count;
    };
    std::vector<Piece> m_pieces;
    // Whether the last walk ended in the deepest folder of the way.
    bool m_reached = false;
    std::vector<Made> m_made;
    // One folder of each file system that the walks passed, with its device and its path.
    std::deque<TBFolderDescriptor> m_systems;
    std::vector<u64> m_devices;
    std::vector<TBFilePath> m_systemPaths;
};
