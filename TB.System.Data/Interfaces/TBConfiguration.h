// Which deployment the program talks to, and shared access to configuration XML files.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBXmlDom;

// Static operations only. Each identifier and address is worked out once per process from a
// fixed order of sources (user settings, the bootstrap document, the workspace list
// "#Workspaces.xml", built-in defaults); an empty result is worked out again next time. The
// bootstrap's text "null" stands for an absent value.
class TBConfiguration
{
public:
    static constexpr int kModeLock = 0;
    static constexpr int kModeUnlock = 2;
    static constexpr int kModeSave = 3;

    // The build workspace compiled into the program.
    static TBString GetWorkspace();
    static TBString GetDataWorkspace();
    static TBString GetProjectWorkspace();
    static TBString GetAppWorkspace();

    static TBString GetServerUrl();
    static TBString GetErrorServerUrl();
    static TBString GetRenderingServerUrl();
    static TBString GetCdnUrl();
    // "null" when the bootstrap document names none.
    static TBString GetWorkspaceTimestampUrl();
    // The object-storage credentials of the bootstrap document ("null" when absent); 0.
    static u32 GetS3Credentials(TBString& accessKey, TBString& secretKey, TBString& endPoint);

    // The folder of the configuration files (default: the executable's folder).
    static u32 SetDirectory(TBString const& directory);
    // The DOM of the configuration file "<directory>/<name>.xml". kModeLock locks its slot
    // (the global lock released while waiting; the same thread may lock again) and reloads
    // the file when its modification time or size changed: the new content replaces the old
    // only when it parses, else its record is left and the old content kept. kModeUnlock
    // unlocks. kModeSave, while locked, writes the DOM to the file (safe write); a failure
    // leaves its record.
    static TBXmlDom* AccessSlot(TBString const& name, int mode);

    // The data workspace when no source names one.
    static TBString _DefaultDataWorkspace(TBString const& buildWorkspace);
    // The text of the first element of the list so named whose attribute has the value.
    static TBString _FindMapping(TBXmlDom const& list, TBString const& element, TBString const& attribute,
                                 TBString const& value);
};

// Holds the slot of a configuration file locked for its lifetime; the DOM may be read and
// changed meanwhile.
class TBConfigurationLock
{
public:
    explicit TBConfigurationLock(TBString const& name);
    ~TBConfigurationLock();
    TBConfigurationLock(TBConfigurationLock const&) = delete;
    TBConfigurationLock& operator=(TBConfigurationLock const&) = delete;

    TBXmlDom& GetDom() const { return *m_dom; }
    TBXmlDom* operator->() const { return m_dom; }

private:
    TBString m_name;
    TBXmlDom* m_dom;
};
