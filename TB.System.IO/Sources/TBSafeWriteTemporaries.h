// The temporary files of TBStreamFile's safe writes: their names, and the removal of those
// that writers which ended left behind.
#pragma once

#include <sys/stat.h>

#include <string>

#include "TBTypes.h"

class TBSafeWriteTemporaries
{
public:
    using KeySource = void (*)(u8* key, u32 size);
    // Where the random keys of the names come from; null for the system's random source.
    static void SetKeySource(KeySource source);

    // The beginning of every temporary name of a target.
    static std::string Prefix(std::string const& targetName);
    // Whether name begins as the temporary names of some target do: RemoveStale may take a file
    // of that name for what a writer left.
    static bool IsTemporaryName(std::string const& name);
    static void RemoveStale(int folder, std::string const& prefix);
    static int Create(int folder, std::string const& prefix, mode_t mode, std::string& name);

    // Runs change, a change of folder by this process, and lets what is remembered of the
    // folder follow it.
    template <class Change> static int ChangeOwnFolder(int folder, Change change)
    {
        struct stat before, after;
        bool const known = fstat(folder, &before) == 0;
        int const result = change();
        if (known && fstat(folder, &after) == 0)
            Follow(before, after);
        return result;
    }

private:
    static void Follow(struct stat const& before, struct stat const& after);
};
