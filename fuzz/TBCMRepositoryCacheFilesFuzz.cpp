// The repository cache's own files from arbitrary bytes: the first byte chooses which file the
// rest becomes (local or shared configuration, packets, string-query cache, archive); then the
// cache reads it as its Open does (offline, so that nothing leaves the process). Opening must end,
// a damaged file must be dropped or moved aside, and an archive entry must lie inside its file.
#include "TBCMRepositoryCache.h"
#include "TBCMRootKeys.h"
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBFuzzTemporaryFolder.h"
#include "TBGlobalLock.h"
#include "TBStreamHttp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{
constexpr char16_t kLocal[] = u"Local";
constexpr char16_t kShared[] = u"AllModels";

// The folders of the one server below the run's root, made once: an input only empties them.
// The run's one asynchronous cache holds the server's folders from the start: an input's cache
// shares them (no sweep of temporaries left by another process, which no input writes) and the
// asynchronous reads need no upload thread of their own.
struct Tree
{
    Tree()
        : folder(TBFuzzTemporaryFolder("TBCMCacheFuzz")),
          root(TBFilePath(TBString::FromBytes(folder.c_str(), TBString::kEncodingUTF8)) + u"root")
    {
        TBFilePath const local = TBCMRepositoryCache::GetLocalFolder(root, server);
        TBFilePath const cache = TBCMRepositoryCache::GetCacheFolder(root, server, false);
        TBFilePath const paths[] = {local + u"Workspaces" + kLocal, cache + u"Workspaces" + kShared,
                                    cache + u"Workspaces" + u"AllModels.packets",
                                    cache + u"Network" + u"string.queries", cache + u"x.TBA"};
        for (int i = 0; i < 5; i++)
        {
            if (paths[i].GetParent().CreateDir())
                abort();
            targets[i] = paths[i].ToUTF8();
        }
        if (asynchronous.Open(server, root, kLocal, kShared, GetAppRootKey(), 0) != 0)
            abort();
    }

    std::string const folder;
    TBFilePath const root;
    TBString const server{u"http://127.0.0.1:9"};
    std::string targets[5];
    TBCMRepositoryCache asynchronous{1, 0};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 64 * 1024)
        return 0;
    TBStreamHttp::SetOnline(false);
    static Tree& tree = *new Tree;
    TBError::GetCurrent().GetErrors().RemoveAll();

    u32 const file = data[0] % 5;
    // Only the cache reads it: a plain write, never synced.
    {
        int const fd = ::open(tree.targets[file].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, data + 1, size - 1) != ssize_t(size - 1) || ::close(fd) != 0)
            abort();
    }

    if (file == 2 || file == 3)
    {
        // Only an asynchronous cache reads the packets and the string queries offline, in the
        // synchronisation its Open runs (whose result it ignores offline).
        (void)tree.asynchronous.Synchronize();
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
    else
    {
        // The configurations and the archives are read alike in both modes.
        TBCMRepositoryCache repository(0, 0);
        if (repository.Open(tree.server, tree.root, kLocal, kShared, GetAppRootKey(), 1) != 0)
            abort();
        // Whatever an archive indexed lies inside it.
        R<TBStreamCursor> window;
        (void)repository.FindInArchives(u"Iterations/x", window);
        (void)repository.Close();
    }
    // Each input starts from no file and leaves none.
    // The local folder keeps the lock the asynchronous cache holds.
    TBFuzzEmptyFolder(tree.folder, ".lock");
    if (file == 2 || file == 3)
    {
        // Without the files the cache lets go of what it read: nothing is kept from one input to the
        // next.
        if (tree.asynchronous.Synchronize() != 0)
            abort();
    }
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
