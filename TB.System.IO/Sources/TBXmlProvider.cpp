#include "TBXmlProvider.h"

#include "TBClassRegistries.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBStreamAccessListener.h"
#include "TBStreamCallback.h"
#include "TBXmlDom.h"

namespace
{
R<TBXmlProvider>& RepositoryProvider()
{
    static R<TBXmlProvider>& provider = *new R<TBXmlProvider>();
    static bool created = false;
    if (!created)
    {
        // Set before the attempt, so creation is tried once; if it yields nothing, the reference
        // stays null and later loads take the stream path.
        created = true;
        // Made once and kept for the process; the reference only observes it.
        provider = TBXmlProviderRegistry::Create(TBClassModules, &TBClassModule::xmlProviders,
                                                 TBString(u"TBXmlProviderCM"));
    }
    return provider;
}
} // namespace

TBTHashtable<R<TBStreamAccessListener>>& TBXmlProvider::GetListeners()
{
    static auto& listeners = *new TBTHashtable<R<TBStreamAccessListener>>();
    return listeners;
}

u32 TBXmlProvider::LoadURL(TBString const& url, TBXmlDom& root, bool version2)
{
    R<TBXmlProvider>& provider = RepositoryProvider();
    if (!!provider && url.StartsWith(TBString(u"tbcm://")))
        return provider->Load(url, root, version2, 0) != 0 ? 1 : 0;
    TBObjectDeleteHandler<TBStream> stream;
    // A failed open returns before root is touched, whereas a failed parse leaves it empty.
    if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()) != 0)
        return 1;
    return TBXmlParser::Parse(*stream, root);
}
