// The repository cache's own files from arbitrary bytes: the first byte chooses which file the
// rest becomes (local or shared configuration, packets, string-query cache, archive), then the
// cache is opened on them (offline, so that nothing leaves the process). Opening must end, a
// damaged file must be dropped or moved aside, and an archive entry must lie inside its file.
#include "TBCMRepositoryCache.h"
#include "TBCMRootKeys.h"
#include "TBError.h"
#include "TBFuzzBasicRegistries.h"
#include "TBGlobalLock.h"
#include "TBStreamFile.h"
#include "TBStreamHttp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {{nullptr, nullptr}};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 64 * 1024)
        return 0;
    static TBFilePath const root = []
    {
        char pattern[] = "/tmp/TBCMCacheFuzz.XXXXXX";
        char const* made = mkdtemp(pattern);
        if (made == nullptr)
            abort();
        return TBFilePath(TBString::FromBytes(made, TBString::EncodingUTF8));
    }();
    static TBString const server(u"http://127.0.0.1:9");
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamHttp::SetOnline(false);
    if (root.DeleteDirectory())
        TBError::GetCurrent().GetErrors().RemoveAll();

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
    if (target.GetParent().CreateDir() || TBStreamFile::WriteFileSafe(target, data + 1, u32(size - 1)))
        abort();

    TBCMRepositoryCache repository(1, 0);
    if (repository.Open(server, root, u"Local", u"AllModels", GetAppRootKey(), 1) != 0)
        abort();
    // Whatever an archive indexed lies inside it.
    R<TBStreamCursor> window;
    (void)repository.FindInArchives(u"Iterations/x", window);
    (void)repository.Close();
    return 0;
}
