/*
 * Hands out one shared session per key name and workspace, creating it on first request and
 * keeping a non-owning reference to it in a process-wide table. Creation prepares the cache
 * folder, unpacks provisions into it, opens the repository, then builds the operators on top of
 * it. When the repository reports its uploads complete, the session imports the shared workspace's
 * state into the local one, commits, and announces success, an error or conflicts. At process end
 * a flag blocks further sessions, and a live session commits what is left and deletes itself.
 */
#include "TBCMSession.h"

#include "TBCMRootKeys.h"
#include "TBConfiguration.h"
#include "TBEventRegister.h"
#include "TBHttpClient.h"
#include "TBMutex.h"
#include "TBProcess.h"
#include "TBSettings.h"
#include "TBStreamFactoryCM.h"
#include "TBStreamHttp.h"
#include "TBTDictionary.h"

namespace
{
constexpr char16_t kEventUploadComplete[] = u"TBCMSession::UploadComplete";
constexpr char16_t kEventAsyncError[] = u"TBCMSession::AsyncError";

TBEventRegister const kRegisterUploadComplete(u"TBCMSession", u"UploadComplete",
                                              TBEvent(kEventUploadComplete));
TBEventRegister const kRegisterAsyncError(u"TBCMSession", u"AsyncError", TBEvent(kEventAsyncError));

constexpr char16_t kKeyLocal[] = u"Local";
constexpr char16_t kKeyProjects[] = u"Projects";
constexpr char16_t kKeyApp[] = u"App";

constexpr char16_t kApplicationName[] = u"Tallowbrook";
constexpr u32 kServerServiceKind = 4;

// The table holds observers only: an entry whose session deleted itself reads as null.
struct Sessions
{
    TBMutex lock{false};
    TBTDictionary<TBString, R<TBCMSession>> table;
    // Set once "TBProcess::End" began: no session may be made during the teardown.
    bool ending = false;
    // Read and written with the lock held, so the end watch is connected a single time.
    bool watching = false;
};

Sessions& GetSessions()
{
    // Upload threads may still ask while the process exits: never destroyed.
    static Sessions& sessions = *new Sessions();
    return sessions;
}

// Marks the process end even when no session exists yet to hear of it.
class TBCMSessionEndWatch : public TBObject
{
    TB_CLASS(TBCMSessionEndWatch, TBObject)
public:
    void OnProcessEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { GetSessions().ending = true; }
};

// Call with the sessions lock held. GetSession does this before it tests the ending flag.
void WatchProcessEnd(Sessions& sessions)
{
    if (sessions.watching)
        return;
    sessions.watching = true;
    static TBCMSessionEndWatch& watch = *new TBCMSessionEndWatch();
    TBProcess::GetEventSource().Connect(R<TBObject>(&watch), TBProcess::EventEnd(),
                                        &TBCMSessionEndWatch::OnProcessEnd, R<TBObject>());
}

TBString SettingValue(char16_t const* name, TBString const& key)
{
    return TBSettings::Get(u"CM", name)->strings.Get(key);
}

// The "CM"/"XRef" value that governs the cross references of a workspace.
TBString XRefSettingName(TBString const& workspace)
{
    // The order decides when workspaces coincide: if the project workspace is also the data
    // workspace, "workspace" governs and "workspace-projects" is not consulted.
    if (workspace == TBConfiguration::GetDataWorkspace())
        return u"workspace";
    if (workspace == TBConfiguration::GetProjectWorkspace())
        return u"workspace-projects";
    if (workspace == TBConfiguration::GetAppWorkspace())
        return u"workspace-app";
    return u"workspace-other";
}

// Keeps the session's own list of unresolved conflicts as the error to announce, each document
// named by its address in the private workspace where it can be had (its key otherwise); false
// when there is none.
bool RaiseConflicts(TBCMOperators& operators, TBString const& workspace,
                    TBTList<TBCMOperators::Operation> const& operations)
{
    // Names are gathered before any conflict is recorded, because a failed BuildPath below empties
    // the thread's error list and would take conflicts already recorded with it.
    TBTList<TBString> names;
    for (i32 i = 0; i < operations.GetCount(); i++)
    {
        TBCMOperators::Operation const& operation = operations[i];
        if (operation.type != TBCMOperators::Operation::conflict)
            continue;
        TBString name = operation.path;
        // The path carried by the operation wins. BuildPath is asked when that is empty, and if it
        // fails too, the document key is used.
        if (name.IsEmpty() && operators.BuildPath(workspace, operation.document, name))
        {
            TBError::GetCurrent().GetErrors().RemoveAll();
            name = TBString();
        }
        names.Add(name.IsEmpty() ? operation.document.ToString() : name);
    }
    for (i32 i = 0; i < names.GetCount(); i++)
        if (i == 0)
            TBError::Set(__FILE__, __LINE__, "OnUploadComplete.Conflict") << names[i];
        else
            TBError::Add(__FILE__, __LINE__, "OnUploadComplete.Conflict") << names[i];
    return names.GetCount() != 0;
}
} // namespace

TBEvent TBCMSession::EventUploadComplete()
{
    return TBEvent(kEventUploadComplete);
}

TBEvent TBCMSession::EventAsyncError()
{
    return TBEvent(kEventAsyncError);
}

TBCMSession::TBCMSession() = default;

// A session given up halfway through creation also ends here: its unset connection is skipped, and
// deleting a null pointer does nothing. The operators go before the repository because they were
// built on it.
TBCMSession::~TBCMSession()
{
    if (m_processEnd)
        TBProcess::GetEventSource().Disconnect(m_processEnd);
    delete m_operators.Get();
    delete m_repository.Get();
}

TBString const& TBCMSession::GetLocalWorkspace() const
{
    return m_repository->GetLocalWorkspaceName();
}

TBString const& TBCMSession::GetSharedWorkspace() const
{
    return m_repository->GetSharedWorkspaceName();
}

void TBCMSession::GetWSDataKey(TBString& keyName, TBString& workspace)
{
    keyName = kKeyLocal;
    workspace = TBConfiguration::GetDataWorkspace();
}

// When the project and data workspaces are the same, the data key is returned, so both kinds of
// request meet in one table entry instead of opening two sessions on one workspace.
void TBCMSession::GetWSProjectKey(TBString& keyName, TBString& workspace)
{
    TBString project = TBConfiguration::GetProjectWorkspace();
    if (project == TBConfiguration::GetDataWorkspace())
        return GetWSDataKey(keyName, workspace);
    keyName = kKeyProjects;
    workspace = project;
}

// Same folding as for projects, tried against data first and then projects. With all three
// workspaces equal to W, the result is "Local" and W.
void TBCMSession::GetWSAppKey(TBString& keyName, TBString& workspace)
{
    TBString app = TBConfiguration::GetAppWorkspace();
    if (app == TBConfiguration::GetDataWorkspace())
        return GetWSDataKey(keyName, workspace);
    if (app == TBConfiguration::GetProjectWorkspace())
        return GetWSProjectKey(keyName, workspace);
    keyName = kKeyApp;
    workspace = app;
}

// A kind that is neither the application nor the document id protocol falls to the data workspace.
void TBCMSession::GetSessionKey(TBString const& kind, TBString& keyName, TBString& workspace)
{
    if (kind == TBStreamFactoryCM::GetAppProtocol())
        GetWSAppKey(keyName, workspace);
    else if (kind == TBStreamFactoryCM::GetDocIdProtocol())
        GetWSProjectKey(keyName, workspace);
    else
        GetWSDataKey(keyName, workspace);
}

// For key name "Projects" and workspace W the result is the encoded user followed by
// "_Projects_W". Without credentials the user part is empty, leaving "_Projects_W".
TBString TBCMSession::MakeLocalWorkspaceName(TBString const& user, TBString const& keyName,
                                             TBString const& workspace)
{
    return user.ToBase64() + u"_" + keyName + u"_" + workspace;
}

// The lock is held across lookup, creation and table entry, so two threads asking for one key
// cannot both create a session. The caller receives a reference it must not delete. On failure it
// is null and the error is set.
u32 TBCMSession::GetSession(TBString const& kind, R<TBCMSession>& session)
{
    session = nullptr;
    TBString keyName, workspace;
    GetSessionKey(kind, keyName, workspace);
    // For example "Local/W" for the data workspace W.
    TBString const key = keyName + u"/" + workspace;

    Sessions& sessions = GetSessions();
    sessions.lock.Lock();
    WatchProcessEnd(sessions);
    if (sessions.ending)
    {
        sessions.lock.Unlock();
        TBError::Set(__FILE__, __LINE__, "GetSession.ProcessEnding") << kind;
        return 1;
    }
    session = sessions.table.Get(key);
    if (!session.Get())
    {
        // Fixed by the kind that creates the session, as are the root key and session URL. A later
        // request of another kind that maps to the same key gets the existing session unchanged.
        bool const indexArchives =
            kind == TBStreamFactoryCM::GetDocNameProtocol() || kind == TBStreamFactoryCM::GetAppProtocol();
        TBString server;
        TBHttpClient::GetServiceURL(server, kServerServiceKind);
        if (CreateSession(server, keyName, workspace, kind, session, indexArchives))
        {
            sessions.lock.Unlock();
            session = nullptr;
            return 1;
        }
        sessions.table.Set(key, session);
    }
    sessions.lock.Unlock();
    return 0;
}

TBFilePath TBCMSession::GetResourcesFolder()
{
    // Two levels up from the executable: "X/MacOS/app" gives "X/Resources".
    return TBFilePath::GetExecutablePath().GetParent().GetParent() + u"Resources";
}

u32 TBCMSession::CreateSession(TBString const& server, TBString const& keyName, TBString const& workspace,
                               TBString const& kind, R<TBCMSession>& session, bool indexArchives)
{
    session = nullptr;
    TBString user;
    (void)TBStreamHttp::GetAuthenticationUser(server, user); // no credentials: an empty user
    TBString const localWorkspace = MakeLocalWorkspaceName(user, keyName, workspace);

    // Until Detach, an early return deletes the half-built session.
    TBObjectDeleteHandler<TBCMSession> created(new TBCMSession());
    TBCMSession& self = *created;
    TBFilePath const root = TBFilePath::GetApplicationDataDirectory(kApplicationName);
    bool const crypted = SettingValue(u"Config", u"crypted-cache") == u"true";
    // Made with its parents.
    self.m_folder = root + (crypted ? u"Cache2" : u"Cache");
    if (self.m_folder.CreateDir())
        return 1;

    // Done while m_repository is still null, so ImportProvision skips its own indexing, and the
    // unpacked files are in the folder by the time Open runs.
    self._ImportProvisions();

    bool const asynchronous = SettingValue(u"Config", u"operation-mode") == u"asynchronous";
    TBObjectDeleteHandler<TBCMRepositoryCache> repository(
        new TBCMRepositoryCache(asynchronous ? 1 : 0, crypted ? 1 : 0));
    // Needs the exact text "false"; a different value leaves both workspaces unregistered.
    // Registration comes before Open.
    if (SettingValue(u"XRef", XRefSettingName(workspace)) == u"false")
    {
        (void)repository->RegisterWorkspace(localWorkspace); // always 0
        (void)repository->RegisterWorkspace(workspace);
    }
    TBKey const& rootKey =
        kind.StartsWith(TBStreamFactoryCM::GetAppProtocol()) ? GetAppRootKey() : GetNamedRootKey();
    (void)repository->SetSessionUrl(kind); // always 0
    if (repository->Open(server, root, localWorkspace, workspace, rootKey, indexArchives ? 1 : 0))
        return 1;
    // From here the session's destructor deletes the repository.
    self.m_repository = repository.Detach();
    self.m_repository->Connect(R<TBObject>(&self), TBCMRepositoryCache::EventUploadComplete(),
                               &TBCMSession::OnUploadComplete, R<TBObject>());
    self.m_operators = new TBCMOperators(R<TBCMRepository>(self.m_repository));
    // The handle is kept so that the destructor can disconnect it.
    self.m_processEnd = TBProcess::GetEventSource().Connect(R<TBObject>(&self), TBProcess::EventEnd(),
                                                            &TBCMSession::OnProcessEnd, R<TBObject>());
    session = created.Detach();
    return 0;
}

void TBCMSession::_ImportProvisions()
{
    TBString const extension = u"*.TBP";
    auto provisionName = [](TBFilePath const& file)
    {
        TBString name = file.GetName();
        // Drops the four characters of ".TBP": "Base.TBP" has eight, so "Base" remains.
        return name.Mid(0, name.GetLength() - 4);
    };
    // Application provisions: once, remembered by their marker. Their failures do not stop
    // the session (the records stay on the thread's list).
    TBTList<TBFilePath> files;
    TBFilePath const resources = GetResourcesFolder();
    if (resources.IsDirectory() && resources.GetFiles(files, extension) == 0)
    {
        for (i32 i = 0; i < files.GetCount(); i++)
        {
            TBString const name = provisionName(files[i]);
            if (!IsProvisionImported(name))
                (void)ImportProvisionFile(name, u"file://" + files[i], R<TBStreamCallback>());
        }
    }
    // Dropped provisions: imported at every creation, then removed; one that fails is kept
    // aside as "<name>.TBP.failed" so that its content is not lost.
    files.RemoveAll();
    if (m_folder.GetFiles(files, extension))
        return;
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        TBString const name = provisionName(files[i]);
        if (ImportProvisionFile(name, u"file://" + files[i], R<TBStreamCallback>()) == 0)
            (void)files[i].Delete(); // a provision left behind is imported again next time
        else
        {
            // The failed import's error is put back after the rename, which may itself change the
            // current error.
            TBError kept = TBError::GetCurrent();
            (void)files[i].Move(TBFilePath(static_cast<TBString const&>(files[i]) + u".failed"));
            TBError::GetCurrent() = kept;
        }
    }
}

// The transaction is reset after a successful commit. If the commit fails it keeps its changes, so
// a later Commit can try them again.
u32 TBCMSession::Commit()
{
    if (m_repository->Commit(m_operators->GetTransaction()))
        return 1;
    (void)m_operators->Reset(TBCMTransaction::kModeNormal); // always 0
    return 0;
}

// The error is copied before firing, since handlers run on may change the current one.
void TBCMSession::_KeepErrorAndFire(TBEvent const& event)
{
    m_lastError = TBError::GetCurrent();
    Fire(event, R<TBObject>());
}

// Each path fires exactly one event: AsyncError when the import, the commit or a conflict stops
// it, otherwise UploadComplete.
void TBCMSession::OnUploadComplete(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    TBTList<TBCMOperators::Operation> operations;
    if (m_operators->Import(GetLocalWorkspace(), GetSharedWorkspace(), operations, false))
        return _KeepErrorAndFire(EventAsyncError());
    // Committed before conflicts are looked at, so what was imported is kept even when AsyncError
    // follows for a conflict.
    if (Commit())
        return _KeepErrorAndFire(EventAsyncError());
    // A conflict leaves the shared version in place: the work is not shared, say so.
    if (RaiseConflicts(*m_operators, GetLocalWorkspace(), operations))
        return _KeepErrorAndFire(EventAsyncError());
    Fire(EventUploadComplete(), R<TBObject>());
}

void TBCMSession::OnProcessEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // Set first, so that GetSession refuses new sessions while this one commits and goes away.
    GetSessions().ending = true;
    // A change reported as done (a move) may still sit in the transaction.
    TBCMTransaction const& transaction = m_operators->GetTransaction();
    // An empty transaction is not committed. A failure is reported at once because the session is
    // about to be gone.
    if ((transaction.changes.GetCount() || transaction.graphs.GetCount()) && Commit())
        TBError::ReportCurrent();
    // The destructor disconnects this handler and frees operators and repository; no member may be
    // touched after this line.
    delete this;
}
