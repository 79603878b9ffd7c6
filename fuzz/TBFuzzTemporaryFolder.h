// A temporary folder for the whole run of a fuzz program: on the memory file system where there
// is one (a sync costs nothing there), else in /tmp, and removed with all it holds when the
// program ends, also when a crash, a timeout or an interrupt ends it without its exit handlers.
// TBFuzzEmptyFolder empties it between inputs and keeps its folders, which the next input would
// only make again.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// A crash, a timeout or an interrupt ends the program by _Exit, past its exit handlers: a process
// of its own waits for the end of the program (the pipe it alone writes to closing with it) and
// removes the folder then. It only reads, opens, duplicates and executes: nothing that a lock
// held by another thread at the fork could block.
inline void TBFuzzRemoveAtEnd(char const* folder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        abort();
    pid_t const watcher = ::fork();
    if (watcher < 0)
        abort();
    if (watcher == 0)
    {
        ::close(ends[1]);
        // An interrupt at the terminal reaches the whole group: the watcher outlives the program.
        for (int ignored : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(ignored, SIG_IGN);
        int const none = ::open("/dev/null", O_RDWR);
        for (int out = 0; none >= 0 && out < 3; out++)
            ::dup2(none, out);
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR)
        {
        }
        ::execl("/bin/rm", "rm", "-rf", "--", folder, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The write end stays open, unseen by the programs the fuzz program starts, until it ends.
    ::close(ends[0]);
}

inline std::string TBFuzzTemporaryFolder(char const* name)
{
    static std::vector<std::string>& folders = *new std::vector<std::string>;
    char const* base = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string const pattern = std::string(base) + "/" + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        abort();
    if (folders.empty())
        atexit(
            []
            {
                for (std::string const& folder : folders)
                    (void)::nftw(
                        folder.c_str(),
                        [](char const* path, struct stat const*, int, struct FTW*) { return ::remove(path); },
                        16, FTW_DEPTH | FTW_PHYS);
            });
    TBFuzzRemoveAtEnd(buffer.data());
    folders.push_back(buffer.data());
    return buffer.data();
}

// Removes every file and link below folder but those named keep; the folders stay. Aborts when
// one cannot go. The folders are read into a buffer on the stack: an input that empties a few
// folders allocates nothing for them (under a sanitizer every directory stream is a fresh
// allocation, and that dominated a small input).
inline void TBFuzzEmptyFolder(std::string const& folder, char const* keep = "")
{
    // Open folders, the deepest last; each is read from where its last read stopped.
    int folders[32];
    int depth = 0;
    folders[depth++] = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folders[0] < 0)
        abort();
    alignas(8) char buffer[8192];
    while (depth > 0)
    {
        int const at = folders[depth - 1];
        ssize_t const got = ::getdents64(at, buffer, sizeof buffer);
        if (got < 0)
            abort();
        if (got == 0)
        {
            ::close(at);
            depth--;
            continue;
        }
        for (ssize_t offset = 0; offset < got;)
        {
            struct dirent64 const* entry = reinterpret_cast<struct dirent64 const*>(buffer + offset);
            offset += entry->d_reclen;
            char const* name = entry->d_name;
            if (::strcmp(name, ".") == 0 || ::strcmp(name, "..") == 0 || ::strcmp(name, keep) == 0)
                continue;
            bool directory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN)
            {
                struct stat status;
                if (::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    abort();
                directory = S_ISDIR(status.st_mode);
            }
            if (!directory)
            {
                if (::unlinkat(at, name, 0) != 0)
                    abort();
                continue;
            }
            if (depth == int(sizeof folders / sizeof folders[0]))
                abort();
            folders[depth] = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folders[depth++] < 0)
                abort();
        }
    }
}
