// The repository cache's own files from arbitrary bytes: the first byte chooses which file the
// rest becomes (local or shared configuration, packets, string-query cache, archive) and, for the
// files that both modes read, whether the cache is asynchronous; then the cache is opened on them
// (offline, so that nothing leaves the process). Opening must end, a damaged file must be dropped
// or moved aside, and an archive entry must lie inside its file.
#include "TBCMRepositoryCache.h"
#include "TBCMRootKeys.h"
#include "TBError.h"
#include "TBFuzzBasicRegistries.h"
#include "TBFuzzTemporaryFolder.h"
#include "TBGlobalLock.h"
#include "TBStreamHttp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {{nullptr, nullptr}};

namespace
{
// The folders of the one server below the run's root, made once: an input only empties them.
struct Tree
{
    Tree()
        : folder(TBFuzzTemporaryFolder("TBCMCacheFuzz")),
          root(TBFilePath(TBString::FromBytes(folder.c_str(), TBString::kEncodingUTF8)) + u"root")
    {
        TBFilePath const local = TBCMRepositoryCache::GetLocalFolder(root, server);
        TBFilePath const cache = TBCMRepositoryCache::GetCacheFolder(root, server, false);
        TBFilePath const paths[] = {local + u"Workspaces" + u"Local", cache + u"Workspaces" + u"AllModels",
                                    cache + u"Workspaces" + u"AllModels.packets",
                                    cache + u"Network" + u"string.queries", cache + u"x.TBA"};
        for (int i = 0; i < 5; i++)
        {
            if (paths[i].GetParent().CreateDir())
                abort();
            targets[i] = paths[i].ToUTF8();
        }
    }

    std::string const folder;
    TBFilePath const root;
    TBString const server{u"http://127.0.0.1:9"};
    std::string targets[5];
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 64 * 1024)
        return 0;
    static Tree const& tree = *new Tree;
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamHttp::SetOnline(false);

    u32 const file = data[0] % 5;
    // Only an asynchronous cache reads the packets and the string queries offline; the other files
    // are read alike in both modes, and a synchronous cache starts no upload thread.
    bool const asynchronous = file == 2 || file == 3 || (data[0] / 5) % 2 == 0;
    // Only the cache reads it: a plain write, never synced.
    {
        int const fd = ::open(tree.targets[file].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, data + 1, size - 1) != ssize_t(size - 1) || ::close(fd) != 0)
            abort();
    }

    {
        TBCMRepositoryCache repository(asynchronous, 0);
        if (repository.Open(tree.server, tree.root, u"Local", u"AllModels", GetAppRootKey(), 1) != 0)
            abort();
        // Whatever an archive indexed lies inside it.
        R<TBStreamCursor> window;
        (void)repository.FindInArchives(u"Iterations/x", window);
        (void)repository.Close();
    }
    // Each input starts from no file and leaves none.
    TBFuzzEmptyFolder(tree.folder);
    return 0;
}
