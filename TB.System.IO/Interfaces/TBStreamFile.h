// The seekable stream over a file of the local file system, with the safe write
// that replaces a file only once its new contents are complete.
#pragma once

#include "TBFilePath.h"
#include "TBStreamCursor.h"

// One 4096-byte buffer serves both for read-ahead and for gathering writes. The
// global lock is released around the blocking system calls. A stream belongs to
// one thread at a time.
class TBStreamFile : public TBStreamCursor
{
    TB_CLASS(TBStreamFile, TBStreamCursor)
public:
    using TBStreamCursor::Read;
    using TBStreamCursor::Write;

    static constexpr u32 kBufferSize = 4096;

    // Permissions of a safe write's result: the replaced target's own without set-user-id and
    // set-group-id (a new file: 0644 under the umask).
    static constexpr i32 kKeepPermissions = -1;
    // For files that hold secrets.
    static constexpr i32 kPrivatePermissions = 0600;

    // What of a safe write is on disk when Close returns: the file and its name; the file only
    // (the caller syncs the folder once for several files); or nothing, for copies that are
    // checked when read and can be fetched again (a system crash may then leave the old file,
    // the new one or a damaged one; processes always see one of the two whole).
    enum Durability
    {
        kDurable,
        kDurableContents,
        kNotSynced
    };

    TBStreamFile();
    // Closes; a failure of that close is left on the error list. An unfinished safe write is
    // abandoned: only an explicit Close puts it in place.
    ~TBStreamFile() override;

    // Each open closes the stream first and fails when that close fails.
    [[nodiscard]] u32 OpenRead(TBString const& path);
    // Reads the file name of an open folder (which is not taken over), never through a link:
    // however long the folder's path, and whatever it names meanwhile. path names it in records
    // ("OpenRead.open").
    [[nodiscard]] u32 OpenReadAt(int folder, TBString const& name, TBString const& path);
    // Creates or truncates (0644).
    [[nodiscard]] u32 OpenWrite(TBString const& path);
    // Creates the file (0644) when there is none.
    [[nodiscard]] u32 OpenReadWrite(TBString const& path);
    // Writes into a temporary file of its own beside the target (".tb-" and a short random key,
    // created exclusively, never through a link); Close gives it its permissions, puts it on
    // disk, renames it over the target and syncs the folder. A failed write, flush or rename
    // fails the close, removes the temporary file and leaves the old target as it was.
    // Temporary files of the same target that no live writer holds (a killed run's) are
    // removed here. permissions: kKeepPermissions, or the exact mode wanted (0600 for secrets,
    // 0755 for programs).
    [[nodiscard]] u32 OpenWriteSafe(TBString const& target, i32 permissions = kKeepPermissions,
                                    Durability durability = kDurable);
    // The safe write of a target named relative to an open folder (which is not taken over):
    // the folder stays the one checked, whatever happens to the path meanwhile.
    // targetPath names the target in records. Where nothing stood at the name when it opened,
    // Close takes the name only while it is still free: what another program put there
    // meanwhile stays, and the close fails with "Close.TargetAppeared" (the target).
    [[nodiscard]] u32 OpenWriteSafeAt(int folder, TBString const& name, TBString const& targetPath,
                                      i32 permissions = kKeepPermissions, Durability durability = kDurable);
    // A new file name in an open folder, written where it stands: created exclusively, never
    // through a link ("OpenWrite.fopen" with EEXIST when anything is there), with the exact
    // permissions from the start (kKeepPermissions: 0644 under the umask). No temporary file and
    // nothing synced: for the files of a tree that counts only once its writer has put the whole
    // of it on disk. Abandon removes the file; Close keeps it. The folder is not taken over, and
    // stays open until the stream is closed or abandoned.
    [[nodiscard]] u32 OpenWriteNewAt(int folder, TBString const& name, TBString const& targetPath,
                                     i32 permissions = kKeepPermissions);
    // Flushes and closes; completes a safe write.
    [[nodiscard]] u32 Close();
    // Closes without completing a safe write: the temporary file goes and the target stays as
    // it was (for a transfer whose source failed). Other streams are closed as by Close.
    void Abandon();

    // At most one buffer per call; 0 bytes at the end of the file. With a
    // callback, each read from the file asks IsCanceled, then tells OnProgress.
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
    // Gathers the bytes; they reach the file when the buffer is full or flushed.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    // Writes the pending bytes and drops the read-ahead.
    [[nodiscard]] u32 Flush();
    // Flushes and puts the file on disk.
    [[nodiscard]] u32 Sync();

    // The device and inode of the open file: for a safe write its temporary file's, which it
    // keeps when it takes the target's name. 0, or the errno without a record. born (when given)
    // receives its birth time in nanoseconds, 0 where the file system keeps none.
    [[nodiscard]] int GetIdentity(u64& device, u64& inode, u64* born = nullptr) const;

    // The permission bits the file had when OpenRead opened it, from the descriptor: those of
    // the file read, whatever its path names since. -1 for a stream not opened by OpenRead.
    i32 GetOpenedPermissions() const;

    // 0 when closed.
    u64 GetSize64() override;
    [[nodiscard]] u32 Resize64(u64 size) override;
    [[nodiscard]] u32 SetPos64(u64 position) override;
    [[nodiscard]] u32 GetPos64(u64& position) override;

    // Copies what remains of from into to in large blocks straight between the
    // descriptors; progress goes to from's callback as Read reports it.
    [[nodiscard]] static u32 CopyData(TBStreamFile& from, TBStreamFile& to);
    // The whole of bytes as the new contents of target, by a safe write. On failure the
    // target stays as it was and the first failure's record is the one left.
    [[nodiscard]] static u32 WriteFileSafe(TBString const& target, void const* bytes, u32 count,
                                           i32 permissions = kKeepPermissions,
                                           Durability durability = kDurable);

    // Whether name has the form of the safe write's temporary files: a safe write removes a file
    // of that form beside its target when no live writer holds it. Nothing else may be given
    // such a name where safe writes happen.
    static bool IsSafeWriteTemporaryName(TBString const& name);
    // Removes the temporary files of the safe writes of the target name in an open folder that
    // no live writer holds (a killed writer's), as a safe write of that target does before it
    // begins; links and anything but regular files stay. For a recovery that writes nothing.
    static void RemoveStaleTemporariesAt(int folder, TBString const& name);

    // Replaces the random keys of temporary names (null: the system's random bytes); the hook
    // fills the buffer with key bytes.
    using KeySource = void (*)(u8* key, u32 size);
    static void SetKeySourceForTesting(KeySource source);

private:
    // With name, that entry of the open folder; else path.
    [[nodiscard]] u32 _Open(TBString const& path, int flags, u32 mode, char const* failure, int folder = -1,
                            std::string const* name = nullptr);
    [[nodiscard]] u32 _DropReadAhead();
    [[nodiscard]] u32 _WriteOut(u8 const* bytes, u64 count);
    // IsCanceled, then OnProgress; 1 when the transfer is to stop.
    [[nodiscard]] u32 _Progress();
    // The same with the file's size known.
    [[nodiscard]] u32 _Progress(u64 size);
    // Closes the descriptor; 1 with an error record when data may be lost.
    [[nodiscard]] u32 _CloseDescriptor();
    [[nodiscard]] u32 _OpenSafe(int folder, std::string const& name, TBString const& targetPath,
                                i32 permissions);
    // The steps of Close after the last flush: permissions, fsync, rename, the folder's fsync.
    [[nodiscard]] u32 _Commit();
    // Close's step for a new file written in place: closes it, and keeps it when that worked.
    [[nodiscard]] u32 _KeepInPlace();
    void _ForgetSafeWrite();
    // The file the caller named: for a safe write the target, never the temporary file.
    TBFilePath const& _Named() const { return m_folder >= 0 ? m_target : m_path; }

    u8 m_buffer[kBufferSize];
    u32 m_pending;
    u32 m_filled;
    u32 m_consumed;
    // The file actually open (for a safe write, the temporary file).
    TBFilePath m_path;
    // For a safe write, the file replaced on close.
    TBFilePath m_target;
    // For a safe write or a new file: the target's folder (-1 otherwise), the names in it, the
    // permissions.
    int m_folder;
    // A new file written in place: its name in m_folder is the target's, Close keeps it, and the
    // folder is the caller's.
    bool m_inPlace;
    // A safe write at a folder whose target did not exist when it opened: it never replaces.
    bool m_newTarget;
    std::string m_temporaryName;
    std::string m_targetName;
    i32 m_permissions;
    Durability m_durability;
    u32 m_mode;
    int m_descriptor;
    // The descriptor's own position, kept here to spare lseek calls.
    u64 m_offset;
    // What the open of a read saw of the file (mode 0: nothing), so that a copy asks no more.
    u32 m_openedMode;
    u64 m_openedSize;
};
