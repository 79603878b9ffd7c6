// A temporary folder for the whole run of a fuzz program: on the memory file system where there
// is one (a sync costs nothing there), else in /tmp, and removed with all it holds when the
// program ends. TBFuzzEmptyFolder empties it between inputs and keeps its folders, which the
// next input would only make again.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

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
    folders.push_back(buffer.data());
    return buffer.data();
}

// Removes every file and link below folder; the folders stay. Aborts when one cannot go.
inline void TBFuzzEmptyFolder(std::string const& folder)
{
    if (::nftw(
            folder.c_str(),
            [](char const* path, struct stat const*, int kind, struct FTW*)
            { return kind == FTW_DP || kind == FTW_D ? 0 : ::unlink(path); },
            16, FTW_DEPTH | FTW_PHYS) != 0)
        abort();
}
