/*
 * Routes a URL to the stream factory registered for its prefix and hands the request on to it. A
 * call first passes through NormalizeURL, which swaps a mirrored remote prefix for its local
 * folder, then through Parse, which splits the result into protocol and path. URLs that come back
 * from a factory take the reverse way through DenormalizeURL, so callers keep seeing remote names.
 * The factory table, the alias tables and the listeners are process-wide, and the first two are
 * filled on first use. Listeners hear of opened streams, failed opens and folder listings.
 */
#include "TBStreamAccess.h"

#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBIPV4.h"
#include "TBSettings.h"
#include "TBStream.h"
#include "TBStreamAccessListener.h"
#include "TBStreamCallback.h"
#include "TBStreamFactory.h"
#include "TBStringIndex.h"

namespace
{
struct Registry
{
    TBTDictionary<TBString, R<TBStreamFactory>> factories;
    bool filled = false;
};

Registry& GetRegistry()
{
    // Never destroyed: factories are used until the process ends.
    static Registry& registry = *new Registry();
    return registry;
}

void FillRegistry()
{
    Registry& registry = GetRegistry();
    if (registry.filled)
        return;
    // Set before any factory is created, so a nested call during creation sees the table as filled
    // so far instead of starting over. It also means that a failed GetNames is not retried.
    registry.filled = true;
    TBTList<TBString> names;
    if (TBStreamFactoryRegistry::GetNames(TBClassModules, &TBClassModule::streamFactories, names) != 0)
        return;
    for (i32 i = 0; i < names.GetCount(); i++)
    {
        TBStreamFactory* factory =
            TBStreamFactoryRegistry::Create(TBClassModules, &TBClassModule::streamFactories, names[i]);
        if (factory == nullptr)
            continue;
        TBTList<TBString> protocols;
        if (factory->GetProtocols(protocols) != 0)
        {
            // Nothing in the table refers to this factory yet, so it can be deleted here; once its
            // protocols are registered it has to stay alive.
            delete factory;
            continue;
        }
        // The factory lives for the process: the registry only observes it.
        for (i32 j = 0; j < protocols.GetCount(); j++)
            registry.factories.Set(protocols[j], R<TBStreamFactory>(factory));
    }
}

// Remote repository prefixes mirrored in local folders ("CM-Connexions" in the documents folder).
struct Aliases
{
    TBTDictionary<TBString, TBString> remoteToLocal;
    TBTDictionary<TBString, TBString> localToRemote;
    TBStringIndex remotes;
    TBStringIndex locals;
    bool built = false;
};

Aliases& GetAliases()
{
    static Aliases& aliases = *new Aliases();
    return aliases;
}

void BuildAliases(TBTList<TBString> const& connexions)
{
    Aliases& aliases = GetAliases();
    // Marks an explicit list as final too: after SetAliases, EnsureAliases no longer reads the
    // settings.
    aliases.built = true;
    TBTList<TBString> remotes, locals;
    TBTDictionary<TBString, TBString> remoteToLocal, localToRemote;
    TBString const prefixes[] = {u"tbcm://doc/name/", u"tbcm://app/"};
    for (i32 i = 0; i < connexions.GetCount(); i++)
    {
        TBString const& entry = connexions[i];
        int colon = entry.Find(u':');
        if (colon < 0)
            continue;
        TBString name = entry.Mid(0, colon);
        TBString remote = entry.Mid(colon + 1, -1);
        TBString word = remote;
        for (TBString const& prefix : prefixes)
            if (word.StartsWith(prefix))
            {
                word = word.Mid(prefix.GetLength(), -1);
                break;
            }
        word.Replace(u'/', u'-');
        TBFilePath folder = TBFilePath::GetDocumentsDirectory();
        folder += TBString(u"CM-Connexions");
        folder += name + u"-" + word;
        // A remote whose folder does not exist gets no alias, so its URLs go on to the remote
        // factory unchanged.
        if (!folder.IsDirectory())
            continue;
        if (!remote.EndsWith(TBString(u"/")))
            remote += u"/";
        TBString local = static_cast<TBString const&>(folder) + u"/";
        remoteToLocal.Set(remote, local);
        localToRemote.Set(local, remote);
        localToRemote.Set(TBString(u"file://") + local, remote);
        remotes.Add(remote);
        locals.Add(local);
        locals.Add(TBString(u"file://") + local);
    }
    aliases.remoteToLocal = remoteToLocal;
    aliases.localToRemote = localToRemote;
    (void)aliases.remotes.Set(remotes);
    (void)aliases.locals.Set(locals);
}

void EnsureAliases()
{
    Aliases& aliases = GetAliases();
    if (aliases.built)
        return;
    // Built once, even when reading the settings comes back here through URL access.
    aliases.built = true;
    // The settings object lies in a cache that moves as it grows: the list is copied at once.
    TBTList<TBString> connexions = TBSettings::Get(TBString(u"TBCtrlStreamFilter"), TBString(u"Connexions"))
                                       ->stringLists.Get(u"Connexions");
    BuildAliases(connexions);
}

// Replaces a registered prefix of url by what the table maps it to; a url that is a registered
// folder without its final "/" maps to the mapped folder without it.
TBString MapPrefix(TBString const& url, TBStringIndex const& index,
                   TBTDictionary<TBString, TBString> const& table)
{
    TBString prefix = index.FindPrefix(url);
    if (!prefix.IsEmpty())
        return table.Get(prefix) + url.Mid(prefix.GetLength(), -1);
    int found = 0;
    TBString const& folder = table.Get(url + u"/", found);
    if (found)
        return folder.Mid(0, folder.GetLength() - 1);
    return url;
}

// Passes on the current error, so it has to run before anything else replaces that error.
void TellFailure()
{
    TBTHashtable<R<TBStreamAccessListener>>& listeners = TBStreamAccess::GetListeners();
    for (i32 i = 0; i < listeners.GetCount(); i++)
        if (TBStreamAccessListener* listener = listeners.GetKey(i).Get())
            listener->OnOpenReadFailed(TBError::GetCurrent());
}
} // namespace

TBTDictionary<TBString, R<TBStreamFactory>>& TBStreamAccess::GetFactories()
{
    FillRegistry();
    return GetRegistry().factories;
}

TBTHashtable<R<TBStreamAccessListener>>& TBStreamAccess::GetListeners()
{
    static auto& listeners = *new TBTHashtable<R<TBStreamAccessListener>>();
    return listeners;
}

void TBStreamAccess::SetAliases(TBTList<TBString> const& connexions)
{
    BuildAliases(connexions);
}

u32 TBStreamAccess::Parse(TBString const& url, TBString& protocol, TBString& path,
                          R<TBStreamFactory>& factory)
{
    TBTDictionary<TBString, R<TBStreamFactory>>& factories = GetFactories();
    for (i32 i = 0; i < factories.GetCount(); i++)
        if (url.StartsWith(factories.GetKey(i)))
        {
            protocol = factories.GetKey(i);
            path = url.Mid(protocol.GetLength(), -1);
            factory = factories.GetValue(i);
            return 0;
        }
    TBString file(u"file://");
    int found = 0;
    R<TBStreamFactory> const& plain = factories.Get(file, found);
    if (!found)
    {
        TBError::Set(__FILE__, __LINE__, "Parse.UnkownProtocol") << url;
        return 1;
    }
    protocol = file;
    path = url;
    factory = plain;
    return 0;
}

TBString TBStreamAccess::NormalizeURL(TBString const& url)
{
    TBString normal = url;
    normal.Replace(u'\\', u'/');
    EnsureAliases();
    Aliases& aliases = GetAliases();
    if (aliases.remoteToLocal.GetCount() == 0)
        return normal;
    return MapPrefix(normal, aliases.remotes, aliases.remoteToLocal);
}

TBString TBStreamAccess::DenormalizeURL(TBString const& url)
{
    EnsureAliases();
    Aliases& aliases = GetAliases();
    if (aliases.localToRemote.GetCount() == 0)
        return url;
    return MapPrefix(url, aliases.locals, aliases.localToRemote);
}

u32 TBStreamAccess::OpenRead(TBString const& url, TBObjectDeleteHandler<TBStream>& out,
                             R<TBStreamCallback> const& callback)
{
    // Cleared first, so that a url Parse rejects leaves no earlier stream in the handler.
    out.SetObject(nullptr);
    TBString protocol, path;
    R<TBStreamFactory> factory;
    if (Parse(NormalizeURL(url), protocol, path, factory) != 0)
        return 1;
    // The network is started only for these protocols and before the factory may need it. The test
    // is on the matched prefix, so a remote url mapped to a local folder does not start it.
    if (protocol.StartsWith(TBString(u"tbcm://")) || protocol.StartsWith(TBString(u"http://")) ||
        protocol.StartsWith(TBString(u"https://")))
        TBIPV4::Startup();
    u32 flag = 0;
    u32 result = factory->OpenRead(protocol, path, out, callback, nullptr);
    if (result != 0)
    {
        out.SetObject(nullptr);
        TellFailure();
        return result;
    }
    // Listeners get the url as the caller wrote it, not the mapped one, and share one flag
    // variable that starts at 0.
    TBTHashtable<R<TBStreamAccessListener>>& listeners = GetListeners();
    for (i32 i = 0; i < listeners.GetCount(); i++)
        if (TBStreamAccessListener* listener = listeners.GetKey(i).Get())
            listener->OnOpenRead(url, out, &flag);
    return 0;
}

u32 TBStreamAccess::GetFolders(TBString const& url, TBTList<TBString>& list)
{
    TBString protocol, path;
    R<TBStreamFactory> factory;
    if (Parse(NormalizeURL(url), protocol, path, factory) != 0)
        return 1;
    // The factory appends to the caller's list, so only the entries from here on are mapped back;
    // those already in the list stay untouched.
    i32 first = list.GetCount();
    if (factory->GetFolders(protocol, path, list) != 0)
        return 1;
    for (i32 i = first; i < list.GetCount(); i++)
        list[i] = DenormalizeURL(list[i]);
    TBTHashtable<R<TBStreamAccessListener>>& listeners = GetListeners();
    for (i32 i = 0; i < listeners.GetCount(); i++)
        if (TBStreamAccessListener* listener = listeners.GetKey(i).Get())
            listener->OnGetFolders(url, list);
    return 0;
}

// Rewrites url in place. For example "a\.\b\" becomes "a/./b/", then "a/b/", then "a/b", before
// the factory canonicalizes the path. When Parse or the factory fails, url keeps this trimmed
// form.
u32 TBStreamAccess::GetCanonicalURL(TBString& url)
{
    if (url.IsEmpty())
        return 0;
    url.Replace(u'\\', u'/');
    url.Replace(TBString(u"/./"), TBString(u"/"));
    int length = url.GetLength();
    while (length > 0 && url.GetChars()[length - 1] == u'/')
        length--;
    url = url.Mid(0, length);
    TBString protocol, path;
    R<TBStreamFactory> factory;
    if (Parse(NormalizeURL(url), protocol, path, factory) != 0)
        return 1;
    if (factory->GetCanonicalName(protocol, path) != 0)
        return 1;
    url = DenormalizeURL(protocol + path);
    return 0;
}

// An error is the return value, not the answer: out is 0 when the url cannot be parsed, and any
// factory failure is returned as 1.
u32 TBStreamAccess::IsStream(TBString const& url, u32& out)
{
    out = 0;
    TBString protocol, path;
    R<TBStreamFactory> factory;
    if (Parse(NormalizeURL(url), protocol, path, factory) != 0)
        return 1;
    return factory->IsStream(protocol, path, out) != 0 ? 1 : 0;
}
