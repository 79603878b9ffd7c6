#include "TBSafeWriteTemporaries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{

// Temporary names: ".tb-", a short digest of the target's name (so that a writer finds the
// leftovers of its own target), "-" and a random key. Short whatever the target's name, so
// that a target of up to 255 bytes can be written.
constexpr char kTemporaryPrefix[] = ".tb-";
constexpr u32 kKeyBytes = 6;
constexpr int kTemporaryAttempts = 64;

std::atomic<TBSafeWriteTemporaries::KeySource> g_keySource{nullptr};

// Runs unlocked.
void RandomKey(u8* key, u32 size)
{
    if (TBSafeWriteTemporaries::KeySource source = g_keySource.load())
    {
        source(key, size);
        return;
    }
    u32 got = 0;
    while (got < size)
    {
        ssize_t n = getrandom(key + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += u32(n);
    }
    if (got == size)
        return;
    // No random source: still unique within the process, and O_EXCL catches the rest.
    static std::atomic<u64> counter{0};
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    u64 mixed = (u64(now.tv_nsec) << 20) ^ u64(now.tv_sec) ^ (u64(getpid()) << 40) ^ counter++;
    for (u32 i = got; i < size; ++i, mixed = mixed * 6364136223846793005ull + 1442695040888963407ull)
        key[i] = u8(mixed >> 56);
}

void AppendHex(std::string& text, u8 const* bytes, u32 count)
{
    static char const kDigits[] = "0123456789abcdef";
    for (u32 i = 0; i < count; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
}

// The temporary files found in a folder, remembered so that a folder of many files is not read
// whole at every write into it. The folder is read again once something else than this
// process's own safe writes changed it (its modification and change times differ from those
// remembered). Folders are remembered by an open descriptor, so that a folder deleted meanwhile
// cannot hand its inode on to a new folder. Where the file system's times are coarse, a file left
// in the same clock tick as one of this process's own changes waits for the next reading.
class TemporaryNames
{
public:
    // The remembered names of folder that begin with prefix, taken out of memory; false when the
    // folder must be read.
    bool Take(struct stat const& folder, std::string const& prefix, std::vector<std::string>& taken)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Folder* entry = Find(folder);
        if (!entry || !Same(entry->seen, folder))
            return false;
        auto mine = std::stable_partition(entry->names.begin(), entry->names.end(),
                                          [&](std::string const& name) { return !IsOf(name, prefix); });
        taken.assign(std::make_move_iterator(mine), std::make_move_iterator(entry->names.end()));
        entry->names.erase(mine, entry->names.end());
        return true;
    }

    // Remembers the temporary names that a read of folder found, but those of prefix; seen is
    // the folder's state before the read. Takes fd (a descriptor of the folder).
    void Keep(int fd, struct stat const& seen, std::string const& prefix, std::vector<std::string> names)
    {
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](std::string const& name) { return IsOf(name, prefix); }),
                    names.end());
        std::lock_guard<std::mutex> hold(m_lock);
        if (Folder* entry = Find(seen))
        {
            close(fd);
            entry->seen = seen;
            entry->names = std::move(names);
            return;
        }
        if (m_folders.size() == kRememberedFolders)
        {
            close(m_folders.back().descriptor);
            m_folders.pop_back();
        }
        m_folders.insert(m_folders.begin(), Folder{fd, seen, std::move(names)});
    }

    // Puts back names that are still there after their removal was tried: a writer that held one
    // may end without finishing, and then its file is stale.
    void Return(struct stat const& folder, std::vector<std::string> const& names)
    {
        if (names.empty())
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        if (Folder* entry = Find(folder))
            entry->names.insert(entry->names.end(), names.begin(), names.end());
    }

    // This process changed the folder from before to after: when nothing else had changed it,
    // what is remembered stays valid.
    void Follow(struct stat const& before, struct stat const& after)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Folder* entry = Find(before);
        if (entry && Same(entry->seen, before))
            entry->seen = after;
    }

    static bool IsOf(std::string const& name, std::string const& prefix)
    {
        return name.compare(0, prefix.size(), prefix) == 0;
    }

private:
    static constexpr size_t kRememberedFolders = 32;
    struct Folder
    {
        int descriptor;
        struct stat seen;
        std::vector<std::string> names;
    };

    static bool Same(struct stat const& a, struct stat const& b)
    {
        return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    // The most recently used first, so that the least used one goes when the table is full.
    Folder* Find(struct stat const& folder)
    {
        for (size_t i = 0; i < m_folders.size(); i++)
            if (m_folders[i].seen.st_dev == folder.st_dev && m_folders[i].seen.st_ino == folder.st_ino)
            {
                std::rotate(m_folders.begin(), m_folders.begin() + long(i), m_folders.begin() + long(i) + 1);
                return &m_folders[0];
            }
        return nullptr;
    }

    std::mutex m_lock;
    std::vector<Folder> m_folders;
};

TemporaryNames& GetTemporaryNames()
{
    static TemporaryNames& names = *new TemporaryNames; // used until the process ends
    return names;
}

// The names of the temporary files in folder (of any target).
void ReadTemporaryNames(int folder, std::vector<std::string>& names)
{
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return;
    }
    while (struct dirent* entry = readdir(dir))
        if (TemporaryNames::IsOf(entry->d_name, kTemporaryPrefix))
            names.push_back(entry->d_name);
    closedir(dir);
}

} // namespace

void TBSafeWriteTemporaries::SetKeySource(KeySource source)
{
    g_keySource.store(source);
}

void TBSafeWriteTemporaries::Follow(struct stat const& before, struct stat const& after)
{
    GetTemporaryNames().Follow(before, after);
}

// ".tb-" and the digest of the target's name (FNV-1a) and "-".
std::string TBSafeWriteTemporaries::Prefix(std::string const& targetName)
{
    u32 hash = 2166136261u;
    for (char c : targetName)
        hash = (hash ^ u8(c)) * 16777619u;
    u8 digest[4] = {u8(hash >> 24), u8(hash >> 16), u8(hash >> 8), u8(hash)};
    std::string prefix = kTemporaryPrefix;
    AppendHex(prefix, digest, sizeof digest);
    prefix += '-';
    return prefix;
}

bool TBSafeWriteTemporaries::IsTemporaryName(std::string const& name)
{
    std::string const form = Prefix(std::string());
    if (name.size() < form.size() || name.compare(0, sizeof kTemporaryPrefix - 1, kTemporaryPrefix) != 0 ||
        name[form.size() - 1] != '-')
        return false;
    for (size_t i = sizeof kTemporaryPrefix - 1; i + 1 < form.size(); i++)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

// Removes the temporary files of a target that no live writer holds: a writer keeps an flock on
// its file until the rename, so a file that can be locked belongs to a run that ended. Links
// and anything but regular files are left alone. Runs unlocked.
void TBSafeWriteTemporaries::RemoveStale(int folder, std::string const& prefix)
{
    std::vector<std::string> stale;
    struct stat st;
    bool const known = fstat(folder, &st) == 0 && st.st_nlink > 0;
    if (!known || !GetTemporaryNames().Take(st, prefix, stale))
    {
        std::vector<std::string> names;
        ReadTemporaryNames(folder, names);
        for (std::string const& name : names)
            if (TemporaryNames::IsOf(name, prefix))
                stale.push_back(name);
        int const kept = known ? fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1;
        if (kept >= 0)
            GetTemporaryNames().Keep(kept, st, prefix, std::move(names));
    }
    std::vector<std::string> left;
    for (std::string const& name : stale)
    {
        int file = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
        {
            if (errno != ENOENT)
                left.push_back(name);
            continue;
        }
        bool removed = false;
        struct stat opened;
        if (fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && flock(file, LOCK_EX | LOCK_NB) == 0)
        {
            // Still the file that was locked, not one put at the name meanwhile.
            struct stat now;
            if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
                removed = ChangeOwnFolder(folder, [&] { return unlinkat(folder, name.c_str(), 0); }) == 0;
        }
        close(file);
        if (!removed)
            left.push_back(name);
    }
    if (known)
        GetTemporaryNames().Return(st, left);
}

// Creates a temporary file of its own in folder and locks it. Runs unlocked. Returns the
// descriptor or -errno.
int TBSafeWriteTemporaries::Create(int folder, std::string const& prefix, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt)
    {
        u8 key[kKeyBytes];
        RandomKey(key, kKeyBytes);
        name = prefix;
        AppendHex(name, key, kKeyBytes);
        // O_EXCL: never a file or link that was there before, whoever put it there.
        int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
        {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return -errno;
        }
        int locked;
        do
            locked = flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        // Where files cannot be locked, no clean-up can take them either.
        if (locked != 0 && errno != ENOLCK)
        {
            int error = errno;
            close(fd);
            return -error;
        }
        struct stat st;
        // Another writer's clean-up may have taken it before the lock held it.
        if (fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        close(fd);
    }
    return -EEXIST;
}
