/*
 * Creates, removes, moves and links what a path names, and sets execute permission. The methods
 * return 0 for success and 1 after raising an error record that carries the errno text or mv's
 * exit code together with the paths. A state that already holds counts as success: a folder that
 * exists for CreateDir, a missing entry for the two deletions, full execute bits for
 * SetExecutable. Since later calls can overwrite errno, it is saved before other work runs.
 */
#include "TBFilePath.h"

#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TBError.h"
#include "TBFilePathInternal.h"
#include "TBFolderDescriptor.h"
#include "TBGlobalUnlock.h"
#include "TBSpawnAttributes.h"

// MoveExternal hands this process's environment on to the mv it starts.
extern char** environ;

using namespace TBFilePathInternal;

// ---- Changes ----

u32 TBFilePath::CreateDir() const
{
    if (IsEmpty())
    {
        TBError::Set(TBFilePathSource, __LINE__, "CreateDir.EmptyPath");
        return 1;
    }
    if (IsDirectory())
        return 0;
    // Missing parents, nearest first; made from the top down. Their own failures
    // do not decide: the folder's mkdir does.
    TBTList<TBFilePath> missing;
    // Stops at the first parent that exists or at the empty path above the top. For "/a/b/c" with
    // only "/a" present, the list holds "/a/b", which is made before "/a/b/c" itself.
    for (TBFilePath parent = GetParent(); !parent.IsEmpty() && !parent.IsDirectory();
         parent = parent.GetParent())
        missing.Add(parent);
    for (int i = missing.GetCount() - 1; i >= 0; --i)
        (void)mkdir(missing[i].ToUTF8().c_str(), 0777);
    if (mkdir(ToUTF8().c_str(), 0777) != 0)
    {
        int error = errno;
        // Made by someone else meanwhile.
        if (error == EEXIST && IsDirectory())
            return 0;
        RaiseErrno(TBFilePathSource, __LINE__, "CreateDir.mkdir", error) << *this;
        return 1;
    }
    return 0;
}

u32 TBFilePath::Delete() const
{
    // unlink removes a symbolic link itself, not what it points at. ENOENT passes because the
    // entry is already gone.
    if (unlink(ToUTF8().c_str()) != 0 && errno != ENOENT)
    {
        RaiseErrno(TBFilePathSource, __LINE__, "Delete.unlink", errno) << *this;
        return 1;
    }
    return 0;
}

u32 TBFilePath::DeleteDirectory() const
{
    std::string path = ToUTF8();
    struct stat st;
    if (int error = StatUnlocked(path, st))
    {
        if (error == ENOENT || error == ENOTDIR)
            return 0; // nothing there: nothing to remove
        // The removal could not even look: that is no success.
        RaiseErrno(TBFilePathSource, __LINE__, "DeleteDirectory.stat", error) << *this;
        return 1;
    }
    // Something other than a folder is left in place and still reported as success.
    if (!S_ISDIR(st.st_mode))
        return 0;
    // The folder is removed relative to its parent's descriptor, and every step below it
    // relative to a descriptor of its own, so that a folder swapped for a link meanwhile never
    // sends the walk outside the tree.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Splitting the bytes is sound because '/' never occurs inside a multibyte UTF-8 sequence.
    // "/a/b" gives "/a" and "b", "/a" gives "/" and "a", and a bare "a" gives "." and "a".
    size_t slash = path.rfind('/');
    std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    TBString parentText, nameText;
    if (!FromUTF8(parentPath.data(), parentPath.size(), parentText) ||
        !FromUTF8(name.data(), name.size(), nameText))
    {
        RaiseErrno(TBFilePathSource, __LINE__, "DeleteDirectory.stat", EILSEQ) << *this;
        return 1;
    }
    TBFolderDescriptor parent;
    if (int error = parent.Open(parentText))
    {
        RaiseErrno(TBFilePathSource, __LINE__, "DeleteDirectory.opendir", error) << TBFilePath(parentText);
        return 1;
    }
    return parent.RemoveFolder(nameText, *this);
}

// rename replaces an existing target file in one step, but fails with EXDEV when the two paths lie
// on different file systems.
u32 TBFilePath::Move(TBFilePath const& target) const
{
    if (rename(ToUTF8().c_str(), target.ToUTF8().c_str()) != 0)
    {
        int error = errno;
        RaiseErrno(TBFilePathSource, __LINE__, "Move.rename", error) << *this << target;
        // Callers that retry tell passing failures from lasting ones by it.
        errno = error;
        return 1;
    }
    return 0;
}

// Moves by running mv, which copies and then deletes where rename cannot cross file systems.
// Blocks until the child has ended.
u32 TBFilePath::MoveExternal(TBFilePath const& source, TBFilePath const& target)
{
    static char const kMove[] = "/bin/mv";
    std::string from = source.ToUTF8();
    std::string to = target.ToUTF8();
    // "--": a path that begins with "-" is a path, not an option.
    char* argv[] = {const_cast<char*>("mv"), const_cast<char*>("--"), &from[0], &to[0], nullptr};
    TBSpawnAttributes attributes;
    pid_t child = -1;
    // posix_spawn returns its error instead of setting errno.
    int error = posix_spawn(&child, kMove, nullptr, attributes.Get(), argv, environ);
    if (error != 0)
    {
        RaiseErrno(TBFilePathSource, __LINE__, "MoveExternal.spawn", error) << source << target;
        return 1;
    }
    int status = 0;
    int waited;
    {
        // Other threads can take the global lock while mv runs. errno is saved inside this block,
        // before the destructor of unlock can change it.
        TBGlobalUnlock unlock;
        do
            waited = waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        error = errno;
    }
    if (waited < 0)
    {
        RaiseErrno(TBFilePathSource, __LINE__, "MoveExternal.waitpid", error) << source << target;
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        // Exit codes stay below 256, so adding 1000 keeps signals apart from them: a child killed
        // by signal 9 is reported as 1009.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        TBError::Set(TBFilePathSource, __LINE__, "MoveExternal.mv") << code << source << target;
        return 1;
    }
    return 0;
}

// This path becomes the text of the new link, and the link argument is where the entry goes. With
// a folder, only the part of link after its last '/' is used, and the entry is made relative to
// that descriptor. replaceLinks has an effect only then; without a folder, an existing entry fails
// with EEXIST.
u32 TBFilePath::CreateLink(TBFilePath const& link, TBFolderDescriptor const* folder, bool replaceLinks) const
{
    int error = 0;
    if (folder)
        error = folder->MakeLink(link.Mid(link.ReverseFind(u'/') + 1, -1), ToUTF8(), false, replaceLinks);
    else if (symlink(ToUTF8().c_str(), link.ToUTF8().c_str()) != 0)
        error = errno;
    if (error)
    {
        RaiseErrno(TBFilePathSource, __LINE__, "CreateLink", error) << *this << link;
        return 1;
    }
    return 0;
}

u32 TBFilePath::SetExecutable() const
{
    constexpr mode_t kExecuteAll = S_IXUSR | S_IXGRP | S_IXOTH;
    std::string path = ToUTF8();
    struct stat st;
    if (int error = StatUnlocked(path, st))
    {
        RaiseErrno(TBFilePathSource, __LINE__, "SetExecutable.chmod", error) << *this;
        return 1;
    }
    // All three bits must be set to skip the chmod: 0755 returns here, 0744 goes on.
    if ((st.st_mode & kExecuteAll) == kExecuteAll)
        return 0;
    // The mask drops the file type bits and keeps the permissions and special bits, so 0644
    // becomes 0755.
    if (chmod(path.c_str(), (st.st_mode & 07777) | kExecuteAll) != 0)
    {
        RaiseErrno(TBFilePathSource, __LINE__, "SetExecutable.chmod", errno) << *this;
        return 1;
    }
    return 0;
}
