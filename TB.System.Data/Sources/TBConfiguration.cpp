#include "TBConfiguration.h"
#include "TBBootstrap.h"
#include "TBCriticalSection.h"
#include "TBFilePath.h"
#include "TBGlobalUnlock.h"
#include "TBObjectCounterHandler.h"
#include "TBProcess.h"
#include "TBSettings.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamBufferRsc.h"
#include "TBStreamFile.h"
#include "TBTDictionary.h"
#include "TBTime.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace
{
constexpr char kBuildWorkspace[] = "Production_Dune_KRT";
constexpr char16_t kNull[] = u"null";
// An application resource, read directly: the program may have no stream factories registered.
constexpr char16_t kWorkspaceList[] = u"Workspaces.xml";

// The deployment this build talks to when nothing else is named.
constexpr char16_t kProductionServer[] = u"https://cm.tallowbrook.test/";
// An instance name before it gives the instance's own server.
constexpr char16_t kServerDomain[] = u".cm.tallowbrook.test";
constexpr char16_t kCustomerServer[] = u"https://keb.cm.tallowbrook.test/";
constexpr char16_t kCustomerDeployment[] = u"TW-Kitchen-KEB";
constexpr char16_t kErrorServer[] = u"https://errors.tallowbrook.test/";
constexpr char16_t kRenderingServer[] = u"https://render.tallowbrook.test/RayTrace";
constexpr char16_t kCdn[] = u"https://cdn.tallowbrook.test/";

// Worked-out values; kept until exit.
struct Cache
{
    TBString workspace;
    TBString dataWorkspace;
    TBString projectWorkspace;
    TBString appWorkspace;
    TBString serverUrl;
    TBString errorServerUrl;
    TBString renderingServerUrl;
    TBString cdnUrl;
    TBString timestampUrl;
    TBString accessKey;
    TBString secretKey;
    TBString endPoint;
    TBFilePath directory;
    bool workspaceListRead = false;
    TBXmlDom workspaceList;
};

Cache& GetCache()
{
    static Cache& cache = *new Cache();
    return cache;
}

// One configuration file: its lock, its parsed content and the stamp of the file it came from.
class ConfigSlot : public TBObject
{
    TB_CLASS(ConfigSlot, TBObject)
public:
    TBCriticalSection mutex;
    TBXmlDom dom;
    // Whole seconds, as the file reports them; null until first loaded.
    TBTime time;
    // The full stamp: a file rewritten twice within one second still reloads.
    struct timespec modified = {0, 0};
    i64 size = -1;
};

struct Slots
{
    TBCriticalSection mutex;
    TBTDictionary<TBFilePath, TBObjectCounterHandler<ConfigSlot>> byPath;
};

Slots& GetSlots()
{
    // Threads may still lock slots while the process exits: never destroyed.
    static Slots& slots = *new Slots();
    return slots;
}

// Plain data: filled with the global lock released.
struct FileStamp
{
    bool exists = false;
    struct timespec modified = {0, 0};
    i64 size = 0;
};

FileStamp StatFile(std::string const& path)
{
    FileStamp stamp;
    struct stat st;
    int result;
    {
        TBGlobalUnlock unlock;
        result = stat(path.c_str(), &st);
    }
    if (result == 0 && S_ISREG(st.st_mode))
    {
        stamp.exists = true;
        stamp.modified = st.st_mtim;
        stamp.size = st.st_size;
    }
    return stamp;
}

bool IsAbsent(TBString const& value)
{
    return value.IsEmpty() || value == kNull;
}

// The value after the first occurrence of the option among the application's arguments; an
// option that is the last argument has none.
TBString ArgumentValue(char16_t const* option)
{
    TBTList<TBString> arguments;
    (void)TBProcess::GetArguments(arguments); // always 0
    for (i32 i = 0; i + 1 < arguments.GetCount(); i++)
    {
        if (arguments[i] == option)
            return arguments[i + 1];
    }
    return TBString();
}

TBString SettingsValue(char16_t const* domain, char16_t const* name, char16_t const* key)
{
    return TBSettings::Get(domain, name)->strings.Get(key);
}

// The text of the first child of the bootstrap root so named; empty when there is none.
TBString BootstrapValue(char16_t const* key)
{
    TBString value = TBBootstrap::GetBootstrap().GetDocument().GetChildValue(key);
    return IsAbsent(value) ? TBString() : value;
}

TBXmlDom const& WorkspaceList()
{
    Cache& cache = GetCache();
    if (!cache.workspaceListRead)
    {
        cache.workspaceListRead = true;
        TBStreamBufferRsc resource;
        // Without a list the defaults apply; a damaged one leaves its record.
        if (resource.Open(kWorkspaceList) == 0 && TBXmlParser::Parse(resource, cache.workspaceList))
            cache.workspaceList.Clear();
    }
    return cache.workspaceList;
}

[[nodiscard]] u32 SaveSlot(ConfigSlot& slot, TBFilePath const& path)
{
    TBStreamBufferMemory text;
    if (TBXmlParser::Write(slot.dom, text, TBXmlParser::kLayoutIndented, true))
        return 1;
    if (TBStreamFile::WriteFileSafe(path, text.GetData(), u32(text.GetSize64())))
        return 1;
    // Our own write is no reason to read the file again.
    FileStamp stamp = StatFile(path.ToUTF8());
    slot.modified = stamp.modified;
    slot.size = stamp.size;
    slot.time = TBTime::FromTimeT(long(stamp.modified.tv_sec));
    return 0;
}

void ReloadIfChanged(ConfigSlot& slot, TBFilePath const& path)
{
    FileStamp stamp = StatFile(path.ToUTF8());
    if (!stamp.exists)
        return;
    if (slot.size == stamp.size && slot.modified.tv_sec == stamp.modified.tv_sec &&
        slot.modified.tv_nsec == stamp.modified.tv_nsec)
        return;
    TBStreamFile file;
    if (file.OpenRead(path))
        return;
    // A file caught in the middle of a write does not parse: the old content stays until
    // the file changes again.
    TBXmlDom fresh;
    if (TBXmlParser::Parse(file, fresh))
        return;
    slot.dom.Swap(fresh);
    slot.modified = stamp.modified;
    slot.size = stamp.size;
    slot.time = TBTime::FromTimeT(long(stamp.modified.tv_sec));
}
} // namespace

TBString TBConfiguration::GetWorkspace()
{
    Cache& cache = GetCache();
    if (cache.workspace.IsEmpty())
        cache.workspace = TBString::FromBytes(kBuildWorkspace, TBString::kEncodingUTF8);
    return cache.workspace;
}

TBString TBConfiguration::GetDataWorkspace()
{
    TBString& value = GetCache().dataWorkspace;
    if (!value.IsEmpty())
        return value;
    value = ArgumentValue(u"/cm-ws");
    if (value.IsEmpty())
        value = SettingsValue(u"Dev", u"Tools", u"workspace");
    if (value.IsEmpty())
        value = BootstrapValue(u"workspace");
    if (value.IsEmpty())
        value = _FindMapping(WorkspaceList(), u"workspace", u"build", GetWorkspace());
    if (value.IsEmpty())
        value = _DefaultDataWorkspace(GetWorkspace());
    return value;
}

TBString TBConfiguration::GetProjectWorkspace()
{
    TBString& value = GetCache().projectWorkspace;
    if (!value.IsEmpty())
        return value;
    value = ArgumentValue(u"/cm-ws-prj");
    if (value.IsEmpty())
        value = SettingsValue(u"Dev", u"Tools", u"workspace-projects");
    if (value.IsEmpty())
        value = BootstrapValue(u"workspace-projects");
    if (value.IsEmpty())
        value = _FindMapping(WorkspaceList(), u"workspace-project", u"data", GetDataWorkspace());
    if (value.IsEmpty())
        value = GetDataWorkspace();
    return value;
}

TBString TBConfiguration::GetAppWorkspace()
{
    TBString& value = GetCache().appWorkspace;
    if (!value.IsEmpty())
        return value;
    value = ArgumentValue(u"/cm-ws-app");
    if (value.IsEmpty())
        value = SettingsValue(u"Dev", u"Tools", u"workspace-app");
    if (value.IsEmpty())
        value = BootstrapValue(u"workspace-app");
    if (value.IsEmpty())
        value = _FindMapping(WorkspaceList(), u"workspace-app", u"build", GetWorkspace());
    if (value.IsEmpty())
        value = GetDataWorkspace() + u"_App";
    return value;
}

TBString TBConfiguration::GetServerUrl()
{
    TBString& value = GetCache().serverUrl;
    if (!value.IsEmpty())
        return value;
    TBString instance = SettingsValue(u"Network", u"Server", u"Instance");
    TBString build = GetWorkspace();
    if (!instance.IsEmpty())
        value = u"https://" + instance + kServerDomain + u"/";
    else if (SettingsValue(u"Identification", u"Attributes", u"deployment-id") == kCustomerDeployment ||
             build == u"Production_KEB" || build == u"PreProduction_KEB")
        value = kCustomerServer;
    else
    {
        value = BootstrapValue(u"cmserver");
        if (value.IsEmpty())
            value = kProductionServer;
    }
    return value;
}

TBString TBConfiguration::GetErrorServerUrl()
{
    TBString& value = GetCache().errorServerUrl;
    if (value.IsEmpty())
    {
        value = BootstrapValue(u"error");
        if (value.IsEmpty())
            value = kErrorServer;
    }
    return value;
}

TBString TBConfiguration::GetRenderingServerUrl()
{
    TBString& value = GetCache().renderingServerUrl;
    if (value.IsEmpty())
    {
        value = BootstrapValue(u"rendering");
        if (value.IsEmpty())
            value = kRenderingServer;
    }
    return value;
}

TBString TBConfiguration::GetCdnUrl()
{
    TBString& value = GetCache().cdnUrl;
    if (value.IsEmpty())
    {
        value = BootstrapValue(u"cdn");
        if (value.IsEmpty())
            value = kCdn;
    }
    return value;
}

TBString TBConfiguration::GetWorkspaceTimestampUrl()
{
    TBString& value = GetCache().timestampUrl;
    if (value.IsEmpty())
    {
        value = BootstrapValue(u"ws-timestamp");
        if (value.IsEmpty())
            value = kNull;
    }
    return value;
}

u32 TBConfiguration::GetS3Credentials(TBString& accessKey, TBString& secretKey, TBString& endPoint)
{
    Cache& cache = GetCache();
    if (cache.accessKey.IsEmpty())
    {
        cache.accessKey = kNull;
        cache.secretKey = kNull;
        cache.endPoint = kNull;
        // Unlike the other values, the last element of a name counts.
        TBXmlDom const& document = TBBootstrap::GetBootstrap().GetDocument();
        for (i32 i = 0; i < document.children.GetCount(); i++)
        {
            TBXmlDom const& child = document.children[i];
            if (child.name == u"accessKey")
                cache.accessKey = child.text;
            else if (child.name == u"secretKey")
                cache.secretKey = child.text;
            else if (child.name == u"endPoint")
                cache.endPoint = child.text;
        }
    }
    accessKey = cache.accessKey;
    secretKey = cache.secretKey;
    endPoint = cache.endPoint;
    return 0;
}

u32 TBConfiguration::SetDirectory(TBString const& directory)
{
    GetCache().directory = directory;
    return 0;
}

TBXmlDom* TBConfiguration::AccessSlot(TBString const& name, int mode)
{
    TBFilePath& directory = GetCache().directory;
    if (directory.IsEmpty())
        directory = TBFilePath::GetExecutablePath().GetParent();
    TBFilePath path = directory + (name + u".xml");

    Slots& slots = GetSlots();
    ConfigSlot* slot;
    {
        // Never held while waiting for another lock, so taking it cannot deadlock.
        slots.mutex.Lock();
        int found = 0;
        TBObjectCounterHandler<ConfigSlot>& owner = slots.byPath.GetCreate(path, found);
        if (!found)
            owner = new ConfigSlot();
        slot = owner.Get();
        slots.mutex.Unlock();
    }

    if (mode == kModeSave)
    {
        // The failure's record is left for the caller.
        (void)SaveSlot(*slot, path);
        return &slot->dom;
    }
    if (mode == kModeUnlock)
    {
        slot->mutex.Unlock();
        return &slot->dom;
    }
    // Another thread may hold the slot and need the global lock to finish with it.
    if (!slot->mutex.TryLock())
    {
        TBGlobalUnlock unlock;
        slot->mutex.Lock();
    }
    ReloadIfChanged(*slot, path);
    return &slot->dom;
}

TBString TBConfiguration::_DefaultDataWorkspace(TBString const& buildWorkspace)
{
    if (buildWorkspace.StartsWith(u"Production_") || buildWorkspace.StartsWith(u"PreProduction_") ||
        buildWorkspace.StartsWith(u"ReleaseFix_"))
        return buildWorkspace;
    return u"AllModels";
}

TBString TBConfiguration::_FindMapping(TBXmlDom const& list, TBString const& element,
                                       TBString const& attribute, TBString const& value)
{
    for (i32 i = 0; i < list.children.GetCount(); i++)
    {
        TBXmlDom const& child = list.children[i];
        if (child.name == element && child.attributes.Get(attribute) == value)
            return child.text;
    }
    return TBString();
}

TBConfigurationLock::TBConfigurationLock(TBString const& name)
    : m_name(name), m_dom(TBConfiguration::AccessSlot(name, TBConfiguration::kModeLock))
{
}

TBConfigurationLock::~TBConfigurationLock()
{
    (void)TBConfiguration::AccessSlot(m_name, TBConfiguration::kModeUnlock); // always the DOM
}
