// The repository cache's own files from arbitrary bytes: the first byte chooses which file the
// rest becomes (local or shared configuration, packets, string-query cache, archive), then the
// cache is opened on them (offline, so that nothing leaves the process). Opening must end, a
// damaged file must be dropped or moved aside, and an archive entry must lie inside its file.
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

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 64 * 1024)
        return 0;
    static TBFilePath const root =
        TBFilePath(
            TBString::FromBytes(TBFuzzTemporaryFolder("TBCMCacheFuzz").c_str(), TBString::kEncodingUTF8)) +
        u"root";
    static TBString const server(u"http://127.0.0.1:9");
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamHttp::SetOnline(false);

    TBFilePath const local = TBCMRepositoryCache::GetLocalFolder(root, server);
    TBFilePath const cache = TBCMRepositoryCache::GetCacheFolder(root, server, false);
    TBFilePath target;
    switch (data[0] % 5)
    {
    case 0:
        target = local + u"Workspaces" + u"Local";
        break;
    case 1:
        target = cache + u"Workspaces" + u"AllModels";
        break;
    case 2:
        target = cache + u"Workspaces" + u"AllModels.packets";
        break;
    case 3:
        target = cache + u"Network" + u"string.queries";
        break;
    default:
        target = cache + u"x.TBA";
        break;
    }
    // Only the cache reads it: a plain write, never synced.
    if (target.GetParent().CreateDir())
        abort();
    {
        std::string const path = target.ToUTF8();
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, data + 1, size - 1) != ssize_t(size - 1) || ::close(fd) != 0)
            abort();
    }

    TBCMRepositoryCache repository(1, 0);
    if (repository.Open(server, root, u"Local", u"AllModels", GetAppRootKey(), 1) != 0)
        abort();
    // Whatever an archive indexed lies inside it.
    R<TBStreamCursor> window;
    (void)repository.FindInArchives(u"Iterations/x", window);
    (void)repository.Close();
    // Each input starts from nothing and leaves nothing.
    if (root.DeleteDirectory())
        abort();
    return 0;
}
