// The writes at a folder: the safe write, which puts a temporary file of its own in the
// target's place once it is complete, and the new file written where it stands.
#include "TBStreamFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBIOListener.h"
#include "TBPlatFiles.h"
#include "TBSafeWriteTemporaries.h"
#include "TBStreamFileInternal.h"
#include "TBSystemOSInternal.h"
#include "TBThread.h"

using namespace TBStreamFileInternal;

namespace
{

// Attempts to put a finished safe write in place, with 64 x 2^i ms between them.
constexpr int kReplaceAttempts = 10;
constexpr u32 kReplaceFirstWaitMs = 64;

// The folder of a native path and the name in it; "." for a bare name.
void SplitNative(std::string const& path, std::string& folder, std::string& name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        folder = ".";
        name = path;
        return;
    }
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// Renames that may pass; the others fail the same way however long one waits.
bool MayPass(int error)
{
    return error == EBUSY || error == ETXTBSY || error == EAGAIN || error == EINTR || error == ENOMEM ||
           error == ENOSPC || error == EDQUOT;
}

} // namespace

void TBStreamFile::SetKeySourceForTesting(KeySource source)
{
    TBSafeWriteTemporaries::SetKeySource(source);
}

bool TBStreamFile::IsSafeWriteTemporaryName(TBString const& name)
{
    return TBSafeWriteTemporaries::IsTemporaryName(TBFilePath(name).ToUTF8());
}

void TBStreamFile::RemoveStaleTemporariesAt(int folder, TBString const& name)
{
    std::string const native = TBFilePath(name).ToUTF8();
    if (native.empty() || native == "." || native == ".." || native.find('/') != std::string::npos)
        return;
    std::string const prefix = TBSafeWriteTemporaries::Prefix(native);
    TBGlobalUnlock unlock;
    TBSafeWriteTemporaries::RemoveStale(folder, prefix);
}

u32 TBStreamFile::OpenWriteSafe(TBString const& target, i32 permissions, Durability durability)
{
    if (Close())
        return 1;
    std::string path = TBFilePath(target).ToUTF8();
    std::string folderPath, name;
    SplitNative(path, folderPath, name);
    int folder;
    int error = 0;
    {
        TBGlobalUnlock unlock;
        do
            folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (folder < 0 && errno == EINTR);
        if (folder < 0)
            error = errno;
    }
    if (folder < 0)
    {
        TBRaiseErrno(kStreamFileSource, __LINE__, "OpenWrite.fopen", error) << target;
        return 1;
    }
    u32 failed = _OpenSafe(folder, name, target, permissions);
    if (!failed)
        m_durability = durability;
    TBGlobalUnlock unlock;
    close(folder); // the stream keeps its own descriptor of it
    return failed;
}

u32 TBStreamFile::OpenWriteSafeAt(int folder, TBString const& name, TBString const& targetPath,
                                  i32 permissions, Durability durability)
{
    if (Close())
        return 1;
    std::string const native = TBFilePath(name).ToUTF8();
    if (_OpenSafe(folder, native, targetPath, permissions))
        return 1;
    m_durability = durability;
    struct stat st;
    int error;
    {
        TBGlobalUnlock unlock;
        // Read before the lock is taken again, which may change errno.
        error = fstatat(folder, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }
    // What cannot be looked at may stand there: it is replaced as before.
    m_newTarget = error == ENOENT;
    return 0;
}

u32 TBStreamFile::OpenWriteNewAt(int folder, TBString const& name, TBString const& targetPath,
                                 i32 permissions)
{
    if (Close())
        return 1;
    std::string const native = TBFilePath(name).ToUTF8();
    if (native.empty() || native == "." || native == ".." || native.find('/') != std::string::npos)
    {
        TBRaiseErrno(kStreamFileSource, __LINE__, "OpenWrite.fopen", EISDIR) << targetPath;
        return 1;
    }
    mode_t const mode = permissions == kKeepPermissions ? kFileMode : mode_t(permissions) & 0777;
    int descriptor = -1;
    int error = 0;
    {
        TBGlobalUnlock unlock;
        do
            descriptor =
                openat(folder, native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0)
            error = errno;
        // The mode asked for, whatever the umask took away, before a byte is in the file.
        else if (permissions != kKeepPermissions && fchmod(descriptor, mode_t(permissions) & 07777) != 0)
        {
            error = errno;
            close(descriptor);
            descriptor = -1;
            (void)unlinkat(folder, native.c_str(), 0);
        }
    }
    if (error)
    {
        TBRaiseErrno(kStreamFileSource, __LINE__, "OpenWrite.fopen", error) << targetPath;
        return 1;
    }
    m_folder = folder;
    m_descriptor = descriptor;
    m_inPlace = true;
    // Removed again unless Close keeps it.
    m_temporaryName = native;
    m_targetName = native;
    m_permissions = permissions;
    m_durability = kNotSynced;
    m_target = targetPath;
    m_path = targetPath;
    m_mode = kModeWrite;
    m_offset = 0;
    TBIOListener::TellOpenWrite(m_path, 0);
    return 0;
}

u32 TBStreamFile::_OpenSafe(int folder, std::string const& name, TBString const& targetPath, i32 permissions)
{
    // A name that leaves its folder or names the folder itself is no file of it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    {
        TBRaiseErrno(kStreamFileSource, __LINE__, "OpenWrite.fopen", EISDIR) << targetPath;
        return 1;
    }
    std::string prefix = TBSafeWriteTemporaries::Prefix(name);
    // Created with the wanted permissions: a secret is never readable by others, not even
    // while it is written.
    mode_t mode = permissions == kKeepPermissions ? kFileMode : mode_t(permissions) & 0777;
    std::string temporary;
    int own = -1;
    int descriptor;
    int error = 0;
    {
        TBGlobalUnlock unlock;
        do
            own = fcntl(folder, F_DUPFD_CLOEXEC, 0);
        while (own < 0 && errno == EINTR);
        if (own < 0)
            descriptor = -errno;
        else
        {
            TBSafeWriteTemporaries::RemoveStale(own, prefix);
            descriptor = TBSafeWriteTemporaries::ChangeOwnFolder(
                own, [&] { return TBSafeWriteTemporaries::Create(own, prefix, mode, temporary); });
            if (descriptor < 0)
                close(own);
        }
        if (descriptor < 0)
            error = -descriptor;
    }
    if (error)
    {
        TBRaiseErrno(kStreamFileSource, __LINE__, "OpenWrite.fopen", error) << targetPath;
        return 1;
    }
    m_folder = own;
    m_descriptor = descriptor;
    m_temporaryName = temporary;
    m_targetName = name;
    m_permissions = permissions;
    m_target = targetPath;
    // Named in records and for the listeners as the target's folder and the temporary name.
    std::string folderPath, targetName;
    SplitNative(TBFilePath(targetPath).ToUTF8(), folderPath, targetName);
    std::string shown = folderPath == "/" ? "/" + temporary : folderPath + "/" + temporary;
    TBString shownText;
    if (!TBFilePath::FromUTF8(shown.data(), shown.size(), shownText))
        shownText = TBString::FromBytes(shown.c_str(), TBString::kEncodingWindows1252);
    m_path = shownText;
    m_mode = kModeWrite;
    m_offset = 0;
    TBIOListener::TellOpenWrite(m_path, 0);
    return 0;
}

u32 TBStreamFile::_Commit()
{
    int error = 0;
    char const* failure = nullptr;
    {
        TBGlobalUnlock unlock;
        mode_t mode = 0;
        bool setMode = true;
        struct stat st;
        if (m_permissions != kKeepPermissions)
            mode = mode_t(m_permissions) & 07777;
        else if (!m_newTarget && fstatat(m_folder, m_targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISREG(st.st_mode))
            mode = st.st_mode & 01777; // never set-user-id or set-group-id unless asked
        else
            setMode = false; // a new file keeps the mode it was created with
        // The mode is on the file before the rename: no moment shows the new contents with
        // other permissions than their own.
        if (setMode && fchmod(m_descriptor, mode) != 0)
        {
            error = errno;
            failure = "Close.fchmod";
        }
        // A replaced file must be on disk before the rename makes it the target.
        else if (m_durability != kNotSynced && fsync(m_descriptor) != 0)
        {
            error = errno;
            failure = "Close.fsync";
        }
    }
    if (failure)
    {
        TBRaiseErrno(kStreamFileSource, __LINE__, failure, error) << _Named();
        return 1;
    }
    // rename(2) replaces the old file in one step: at every moment one of the two versions is at
    // the target. The temporary file stays locked until then, so no clean-up takes it.
    for (int attempt = 0;; ++attempt)
    {
        {
            TBGlobalUnlock unlock;
            error = TBSafeWriteTemporaries::ChangeOwnFolder(
                m_folder,
                [this]
                {
                    if (m_newTarget)
                        return TBPlat::RenameNoReplace(m_folder, m_temporaryName.c_str(),
                                                       m_targetName.c_str());
                    return renameat(m_folder, m_temporaryName.c_str(), m_folder, m_targetName.c_str()) == 0
                               ? 0
                               : errno;
                });
        }
        if (!error)
            break;
        // Another program made a file of that name while this one was written: it is theirs.
        if (m_newTarget && error == EEXIST)
        {
            TBRaiseErrno(kStreamFileSource, __LINE__, "Close.TargetAppeared", error) << m_target;
            return 1;
        }
        if (attempt + 1 >= kReplaceAttempts || !MayPass(error))
        {
            TBRaiseErrno(kStreamFileSource, __LINE__, "Move.rename", error) << m_path << m_target;
            return 1;
        }
        TBThread::Sleep(kReplaceFirstWaitMs << attempt);
    }
    m_temporaryName.clear(); // it is the target now: nothing to remove
    {
        TBGlobalUnlock unlock;
        // The rename itself must survive a crash.
        error = m_durability != kDurable || fsync(m_folder) == 0 || errno == EINVAL ? 0 : errno;
    }
    if (error)
    {
        TBRaiseErrno(kStreamFileSource, __LINE__, "Close.fsyncFolder", error) << m_target;
        return 1;
    }
    return 0;
}

u32 TBStreamFile::_KeepInPlace()
{
    int error;
    {
        TBGlobalUnlock unlock;
        // The descriptor is gone even when close reports an error (EINTR included).
        error = close(m_descriptor) == 0 ? 0 : errno;
    }
    m_descriptor = -1;
    if (error)
    {
        // Its contents may not all have reached the file: it goes.
        TBRaiseErrno(kStreamFileSource, __LINE__, "Close.close", error) << m_target;
        return 1;
    }
    m_temporaryName.clear();
    return 0;
}

// Closes both descriptors (their close cannot lose data any more) and removes a temporary file
// that is still there.
void TBStreamFile::_ForgetSafeWrite()
{
    {
        TBGlobalUnlock unlock;
        if (m_descriptor >= 0)
            (void)close(m_descriptor);
        if (!m_temporaryName.empty())
            (void)TBSafeWriteTemporaries::ChangeOwnFolder(
                m_folder, [this] { return unlinkat(m_folder, m_temporaryName.c_str(), 0); });
        if (!m_inPlace)
            (void)close(m_folder); // a new file's folder is the caller's
    }
    m_folder = -1;
    m_inPlace = false;
    m_newTarget = false;
    m_descriptor = -1;
    m_pending = m_filled = m_consumed = 0;
    m_offset = 0;
    m_openedMode = 0;
    m_openedSize = 0;
    m_temporaryName.clear();
    m_targetName.clear();
    m_permissions = kKeepPermissions;
    m_durability = kDurable;
    m_target = TBFilePath();
    m_path = TBFilePath();
}

void TBStreamFile::Abandon()
{
    if (m_folder < 0)
    {
        (void)Close(); // its failure stays on the list: the caller is already failing
        return;
    }
    // Nothing of the temporary file is kept: its unwritten bytes do not matter.
    _ForgetSafeWrite();
}

u32 TBStreamFile::WriteFileSafe(TBString const& target, void const* bytes, u32 count, i32 permissions,
                                Durability durability)
{
    TBStreamFile file;
    if (file.OpenWriteSafe(target, permissions, durability))
        return 1;
    if (file.Write(bytes, count))
    {
        file.Abandon();
        return 1;
    }
    return file.Close();
}
