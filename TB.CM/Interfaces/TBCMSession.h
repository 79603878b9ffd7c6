// One open repository session per workspace key: the repository cache of the configured server,
// the operators over it, and the cache folder where provisions are unpacked. Sessions are made
// on first use by GetSession, at most one per key ("Local", "Projects", "App" + "/" + the
// workspace identifier), and delete themselves at the process end.
#pragma once

#include "TBCMOperators.h"
#include "TBCMRepositoryCache.h"
#include "TBError.h"
#include "TBEvent.h"
#include "TBEventSource.h"
#include "TBFilePath.h"
#include "TBStreamCallback.h"

class TBCMSession : public TBEventSource
{
    TB_CLASS(TBCMSession, TBEventSource)
public:
    // Fired on the main thread after the repository's "UploadComplete": the local workspace
    // was imported into the shared one and committed ("UploadComplete"), or that failed or
    // left conflicts ("AsyncError", with the records in GetLastError).
    static TBEvent EventUploadComplete();
    static TBEvent EventAsyncError();

    TBCMSession();
    ~TBCMSession() override;

    // The session serving a URL kind ("tbcm://app/", "tbcm://doc/name/", "tbcm://doc/id/",
    // "tbcm://iter/"), created on first use. 1 with session null when creation failed (a later
    // call tries again), and "GetSession.ProcessEnding" once the process end has begun.
    [[nodiscard]] static u32 GetSession(TBString const& kind, R<TBCMSession>& session);
    // Which key a kind uses: the application key for "tbcm://app/", the project key for
    // "tbcm://doc/id/", the data key for any other text.
    static void GetSessionKey(TBString const& kind, TBString& keyName, TBString& workspace);
    // "Local" and the data workspace.
    static void GetWSDataKey(TBString& keyName, TBString& workspace);
    // "Projects" and the project workspace, or the data key when both workspaces are one.
    static void GetWSProjectKey(TBString& keyName, TBString& workspace);
    // "App" and the application workspace, or the data or project key it equals.
    static void GetWSAppKey(TBString& keyName, TBString& workspace);
    // Builds and opens a session; on failure nothing stays but the folders and the imported
    // provisions.
    [[nodiscard]] static u32 CreateSession(TBString const& server, TBString const& keyName,
                                           TBString const& workspace, TBString const& kind,
                                           R<TBCMSession>& session, bool indexArchives);
    // The private workspace of a session: Base64 of the user name's UTF-8 bytes, "_", the key
    // name, "_", the workspace (the exact name; files use TBCMRepository::GetWorkspaceFileName).
    static TBString MakeLocalWorkspaceName(TBString const& user, TBString const& keyName,
                                           TBString const& workspace);

    R<TBCMRepositoryCache> const& GetRepository() const { return m_repository; }
    R<TBCMOperators> const& GetOperators() const { return m_operators; }
    // The private workspace every operator call of a session names.
    TBString const& GetLocalWorkspace() const;
    TBString const& GetSharedWorkspace() const;
    TBFilePath const& GetFolder() const { return m_folder; }
    TBError const& GetLastError() const { return m_lastError; }

    // Sends the operators' transaction to the repository and starts a new one.
    [[nodiscard]] u32 Commit();

    // Provisions: a provision from the application's resources was unpacked whole (the marker
    // written after its last entry exists).
    bool IsProvisionImported(TBString const& provisionName) const;
    [[nodiscard]] u32 ImportProvisionFile(TBString const& provisionName, TBString const& url,
                                          R<TBStreamCallback> const& progress);
    // Writes the marker, then unpacks the provision into the cache folder; a failed unpacking
    // is not tried again from the resources (its marker stays).
    [[nodiscard]] u32 ImportProvision(TBString const& provisionName, R<TBStream> const& source,
                                      R<TBStreamCallback> const& progress);

    void OnUploadComplete(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnProcessEnd(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    // The resources folder of the running program's bundle: "<Name>.app/Contents/Resources".
    static TBFilePath GetResourcesFolder();

private:
    void _ImportProvisions();
    void _KeepErrorAndFire(TBEvent const& event);

    R<TBCMRepositoryCache> m_repository;
    R<TBCMOperators> m_operators;
    TBFilePath m_folder;
    TBError m_lastError;
    TBEventSource::CallbackID m_processEnd = 0;
};

// Unpacks a provision container (an int32, then zlib data: magic, version, count, entries of a
// NUL-terminated UTF-16 name, an int32 size and the bytes) into folder. Existing files are kept.
// Names must stay inside the folder: an empty or absolute name, a "." or ".." component, a
// backslash or a NUL fails with "ExtractProvision.BadName" and writes nothing of that entry.
[[nodiscard]] u32 ExtractProvision(TBString const& provisionName, R<TBStream> const& source,
                                   TBFilePath const& folder);
