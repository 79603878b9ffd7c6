#include "TBStreamFactoryCM.h"

#include "TBCMDirectory.h"
#include "TBCMIteration.h"
#include "TBCMOperators.h"
#include "TBCMSession.h"
#include "TBError.h"
#include "TBStream.h"
#include "TBStreamCallback.h"
#include "TBStreamCursor.h"
#include "TBStringIndex.h"
#include "TBTime.h"

#include <memory>
#include <vector>

namespace
{

// This prefix and the three below are built on first use and their heap strings are never deleted,
// so the returned references stay usable even while other static objects are destroyed at exit.
TBString const& DocIdProtocol()
{
    static TBString const& text = *new TBString(u"tbcm://doc/id/");
    return text;
}

TBString const& DocNameProtocol()
{
    static TBString const& text = *new TBString(u"tbcm://doc/name/");
    return text;
}

TBString const& IterProtocol()
{
    static TBString const& text = *new TBString(u"tbcm://iter/");
    return text;
}

TBString const& AppProtocol()
{
    static TBString const& text = *new TBString(u"tbcm://app/");
    return text;
}

// Shared by the whole process and read each time _Search enters a folder.
int gSearchDepthLimit = TBStreamFactoryCM::kSearchDepthLimit;

// Sorts protocols by how their path is read: Document paths are resolved in a workspace, Iteration
// paths carry the iteration itself, and Other ends in an error.
enum class Form
{
    Document,
    Iteration,
    Other,
};

Form FormOf(TBString const& protocol)
{
    if (protocol == IterProtocol())
        return Form::Iteration;
    if (protocol == DocIdProtocol() || protocol == DocNameProtocol() || protocol == AppProtocol())
        return Form::Document;
    return Form::Other;
}

// The session of the prefix; none raises the operation's own "….NoRepository".
u32 GetSession(TBString const& protocol, char const* noRepository, R<TBCMSession>& session)
{
    // A failed lookup and a missing session are separate cases: the first returns without setting
    // noRepository, the second is a successful call that left session empty. After a return of 0
    // callers dereference the session unchecked.
    if (TBCMSession::GetSession(protocol, session))
        return 1;
    if (!session)
    {
        TBError::Set(__FILE__, __LINE__, noRepository);
        return 1;
    }
    return 0;
}

// The opening of the existence questions: the session, and a form the repository knows.
u32 OpenExistence(TBString const& protocol, TBString const& path, R<TBCMSession>& session, Form& form)
{
    if (GetSession(protocol, "IsStream.NoRepository", session))
        return 1;
    // The session is asked before the form, so an unknown protocol that has no session either is
    // reported as NoRepository. After a return of 0 the form is Document or Iteration.
    form = FormOf(protocol);
    if (form == Form::Other)
    {
        TBError::Set(__FILE__, __LINE__, "IsStream.UnknwonProtocol") << protocol << path;
        return 1;
    }
    return 0;
}

// The iteration an iteration URL names: its path up to the first "/".
u32 ParseIteration(TBString const& path, TBCMIteration& out)
{
    // Whatever follows the slash is ignored: "abc/readme.txt" parses "abc", and a path without a
    // slash is parsed whole.
    i32 const slash = path.Find(u'/');
    return out.FromString(slash < 0 ? path : path.Mid(0, slash));
}

TBString Upper(TBString text)
{
    text.MakeUpper();
    return text;
}

// The folder's listing at its current iteration in the session's workspace.
u32 GetListing(TBCMSession& session, TBCMDocument const& folder, TBCMDirectory& listing)
{
    TBCMOperators& operators = *session.GetOperators();
    TBCMIteration iteration;
    // The digest of the folder's iteration is the key to its listing. A null iteration is not
    // singled out here; ListFolder has to treat that case apart and therefore makes the two calls
    // itself.
    if (operators.GetIteration(session.GetLocalWorkspace(), folder, iteration, nullptr))
        return 1;
    return operators.GetDirectory(iteration.GetDigest(), listing);
}

// A path resolved below base in the session's workspace as a folder or a file.
u32 ResolveIn(TBCMSession& session, TBFilePath& remaining, TBCMDocument const& base, bool folder, int mode,
              int* cachedFlag, TBCMDocument& out)
{
    TBCMOperators& operators = *session.GetOperators();
    TBString const& workspace = session.GetLocalWorkspace();
    return folder ? operators.ResolveDirectory(workspace, remaining, out, base, mode, cachedFlag)
                  : operators.ResolveFile(workspace, remaining, out, base, mode, cachedFlag);
}

// A document URL cut into its base and remaining path and resolved in the session's workspace
// as a folder or a file.
u32 Resolve(TBCMSession& session, TBString const& protocol, TBString const& path, bool folder, int mode,
            int* cachedFlag, TBCMDocument& out)
{
    // ExtractDataFromPath shortens the path it is given, so it works on a copy.
    TBFilePath remaining = path;
    TBCMDocument base;
    if (TBStreamFactoryCM::ExtractDataFromPath(protocol, remaining, base))
        return 1;
    return ResolveIn(session, remaining, base, folder, mode, cachedFlag, out);
}

// Whether a document URL names a folder or a file: a URL that does not parse fails, a path that
// does not resolve is the answer "no".
u32 Exists(TBCMSession& session, TBString const& protocol, TBString const& path, bool folder, u32& out)
{
    TBFilePath remaining = path;
    TBCMDocument base;
    if (TBStreamFactoryCM::ExtractDataFromPath(protocol, remaining, base))
        return 1;
    TBCMDocument document;
    // The failure is folded into the answer, so out = 0 does not tell a missing path from a lookup
    // that failed for another reason. Resolve is not used here because it would merge this failure
    // with that of a URL that does not parse.
    u32 const failed =
        ResolveIn(session, remaining, base, folder, TBCMOperators::kModeFind, nullptr, document);
    out = !failed && !document.IsNull() ? 1 : 0;
    return 0;
}

// Whether a URL names a file (a folder): an iteration URL names one when its iteration is not
// null (and holds a listing); a document URL when its path resolves.
u32 AnswerExistence(TBString const& protocol, TBString const& path, bool folder, u32& out)
{
    // Set before anything can fail, so that a failed question leaves "no" behind.
    out = 0;
    R<TBCMSession> session;
    Form form = Form::Other;
    if (OpenExistence(protocol, path, session, form))
        return 1;
    if (form != Form::Iteration)
        return Exists(*session, protocol, path, folder, out);
    TBCMIteration iteration;
    if (ParseIteration(path, iteration))
        return 1;
    TBCMDirectory listing;
    // The null test comes first, so LoadDirectory is never asked for a null iteration's digest.
    // For a folder question a failed load is the answer "no", not an error; for a file question
    // the repository is not asked at all.
    out = !iteration.IsNull() &&
          (!folder || session->GetOperators()->LoadDirectory(iteration.GetDigest(), listing) == 0);
    return 0;
}

// The current iteration of the file a document URL names.
u32 ResolveIteration(TBCMSession& session, TBString const& protocol, TBString const& path, int* cachedFlag,
                     TBCMIteration& out)
{
    TBCMDocument document;
    if (Resolve(session, protocol, path, false, TBCMOperators::kModeFind, cachedFlag, document))
        return 1;
    return session.GetOperators()->GetIteration(session.GetLocalWorkspace(), document, out, nullptr);
}

// What the URLs of a folder's entries begin with: the folder's URL and one "/".
TBString ChildPrefix(TBString const& folderUrl, TBString const& protocol)
{
    return folderUrl == protocol || folderUrl.EndsWith(TBString(u"/")) ? folderUrl : folderUrl + u"/";
}

// Appends the URLs of a folder's files or subfolders.
u32 ListFolder(TBString const& protocol, TBString const& path, TBTList<TBString>& list, bool folders,
               char const* noRepository)
{
    R<TBCMSession> session;
    if (GetSession(protocol, noRepository, session))
        return 1;
    TBCMDocument folder;
    if (Resolve(*session, protocol, path, true, TBCMOperators::kModeFind, nullptr, folder))
        return 1;
    TBCMIteration iteration;
    if (session->GetOperators()->GetIteration(session->GetLocalWorkspace(), folder, iteration, nullptr))
        return 1;
    // A folder that never had a listing holds no file; its folders are asked of the repository.
    if (!folders && iteration.IsNull())
        return 0;
    TBCMDirectory listing;
    if (session->GetOperators()->GetDirectory(iteration.GetDigest(), listing))
        return 1;
    TBTList<TBCMDocument> entries;
    (void)(folders ? listing.GetDirectories(entries) : listing.GetFiles(entries));
    // The path as the caller gave it, so that the URLs read as the caller's.
    TBString const prefix = ChildPrefix(protocol + path, protocol);
    for (i32 i = 0; i < entries.GetCount(); i++)
        list.Add(prefix + listing.GetName(entries[i]));
    return 0;
}

} // namespace

void TBStreamFactoryCM::SetSearchDepthLimitForTesting(int limit)
{
    // Zero or a negative limit restores the default. The value stays in force until the next call,
    // so a test that lowers it has to set it back.
    gSearchDepthLimit = limit > 0 ? limit : kSearchDepthLimit;
}

TBString const& TBStreamFactoryCM::GetDocIdProtocol()
{
    return DocIdProtocol();
}

TBString const& TBStreamFactoryCM::GetDocNameProtocol()
{
    return DocNameProtocol();
}

TBString const& TBStreamFactoryCM::GetIterProtocol()
{
    return IterProtocol();
}

TBString const& TBStreamFactoryCM::GetAppProtocol()
{
    return AppProtocol();
}

u32 TBStreamFactoryCM::GetProtocols(TBTList<TBString>& protocols)
{
    // A protocol added to this list also needs a case in FormOf, or the operations will answer its
    // URLs with their unknown or unsupported protocol errors.
    protocols.Add(DocIdProtocol());
    protocols.Add(DocNameProtocol());
    protocols.Add(IterProtocol());
    protocols.Add(AppProtocol());
    return 0;
}

u32 TBStreamFactoryCM::ExtractDataFromPath(TBString const& protocol, TBFilePath& path, TBCMDocument& base)
{
    if (FormOf(protocol) != Form::Document)
    {
        TBError::Set(__FILE__, __LINE__, "ExtractDataFromPath.UnknwonProtocol") << protocol << path;
        return 1;
    }
    // Set ahead of the branch because the base is a folder in both cases, the workspace's root as
    // well as a folder given by key.
    base.SetDirectoryFlag(1);
    if (protocol != DocIdProtocol())
    {
        // The null key: the operators take it as the workspace's root.
        base.SetKey(TBKey::GetNull());
        return 0;
    }
    // With a key K, the path "K/docs/a.txt" has the root "K" and leaves "docs/a.txt". A lone "K"
    // has no root part, so its name is taken as the key and the remaining path becomes empty,
    // which means the keyed folder itself.
    TBString const root = path.GetRoot();
    TBString const keyText = root.IsEmpty() ? path.GetName() : root;
    TBKey key;
    if (key.FromString(keyText))
        return 1;
    // Any text of the key's shape parses, other letters as zeros; the null key would resolve
    // from the workspace's root instead of a folder.
    if (key.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "FromString") << keyText;
        return 1;
    }
    base.SetKey(key);
    // The path is cut only once the key has been accepted, so a failure leaves the caller's path
    // whole.
    path = root.IsEmpty() ? TBFilePath() : path.RemoveRoot();
    return 0;
}

u32 TBStreamFactoryCM::GetCanonicalName(TBString const& protocol, TBString& path)
{
    R<TBCMSession> session;
    if (GetSession(protocol, "GetCanonicalName.NoRepository", session))
        return 1;
    return GetCanonicalName(*session->GetOperators(), session->GetLocalWorkspace(), protocol, path);
}

u32 TBStreamFactoryCM::GetCanonicalName(TBCMOperators& operators, TBString const& workspace,
                                        TBString const& protocol, TBString& path)
{
    // An iteration path is handed back unchanged and unparsed.
    if (FormOf(protocol) == Form::Iteration)
        return 0;
    TBFilePath remaining = path;
    TBCMDocument base;
    if (ExtractDataFromPath(protocol, remaining, base))
        return 1;
    TBCMDocument document;
    // ResolveFile takes remaining by reference, and what it leaves there becomes the result. The
    // caller's path is written only after it has succeeded.
    if (operators.ResolveFile(workspace, remaining, document, base, TBCMOperators::kModeFind, nullptr))
        return 1;
    // A null base means the path counts from the workspace's root and needs no prefix. Otherwise
    // the base's text goes in front again, since ExtractDataFromPath cut it off: base, "/",
    // "docs/a.txt".
    if (base.IsNull())
        path = remaining;
    else
        path = base.ToString() + u"/" + remaining;
    return 0;
}

u32 TBStreamFactoryCM::OpenRead(TBString const& protocol, TBString const& path,
                                TBObjectDeleteHandler<TBStream>& out, R<TBStreamCallback> const& callback,
                                u32* flag)
{
    // A failed open leaves the handle empty, not holding the caller's previous stream.
    out.SetObject(nullptr);
    R<TBCMSession> session;
    if (GetSession(protocol, "OpenRead.NoRepository", session))
        return 1;
    Form const form = FormOf(protocol);
    if (form == Form::Other)
    {
        TBError::Set(__FILE__, __LINE__, "OpenRead.UnknwonProtocol") << protocol << path;
        return 1;
    }
    TBCMIteration iteration;
    R<TBStreamCallback> progress;
    if (form == Form::Iteration)
    {
        if (ParseIteration(path, iteration))
            return 1;
    }
    else
    {
        // Only this branch writes flag and uses callback. For an iteration URL flag keeps the
        // value the caller gave it, so callers that read it must initialise it. It is written
        // before the check for content, so a failed open may have changed it too.
        int cached = 0;
        if (ResolveIteration(*session, protocol, path, flag ? &cached : nullptr, iteration))
            return 1;
        if (flag)
            *flag = cached ? 1 : 0;
        progress = callback;
    }
    // A document without content: there is nothing to ask the server for.
    if (iteration.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "OpenRead.UnknownIteration") << protocol + path;
        return 1;
    }
    R<TBStreamCursor> in;
    if (session->GetRepository()->OpenIteration(iteration.GetDigest(), in, progress))
        return 1;
    // A reader holds nothing to commit: deleting it is all that closing it does.
    out.SetObject(in.Get());
    return 0;
}

u32 TBStreamFactoryCM::OpenReadEx(TBString const& protocol, TBString const& path,
                                  TBObjectDeleteHandler<TBStream>& out)
{
    // The empty callback and the null flag ask for neither progress nor the cache answer.
    return OpenRead(protocol, path, out, R<TBStreamCallback>(), nullptr);
}

u32 TBStreamFactoryCM::Write(TBString const& protocol, TBString const& path, TBStream& source)
{
    R<TBCMSession> session;
    if (GetSession(protocol, "Write.NoRepository", session))
        return 1;
    Form const form = FormOf(protocol);
    if (form == Form::Other)
    {
        TBError::Set(__FILE__, __LINE__, "Write.UnknwonProtocol") << protocol << path;
        return 1;
    }
    if (form == Form::Iteration)
    {
        // The text is compared, not parsed: any text but the digest's own is refused, after the
        // content is stored.
        TBCMIteration stored;
        TBString const comment = TBFilePath::GetExecutablePath().GetParent();
        if (session->GetRepository()->StoreIteration(source, comment, TBTime::Now(), stored, false))
            return 1;
        TBString digest;
        stored.GetDigest().ToString(digest);
        i32 const slash = path.Find(u'/');
        if ((slash < 0 ? path : path.Mid(0, slash)) != digest)
        {
            TBError::Set(__FILE__, __LINE__, "Write.InvalidHash") << path << digest;
            return 1;
        }
        return 0;
    }
    TBCMDocument document;
    // The create mode lets the path name a document that has no iteration yet; the other
    // operations here resolve with kModeFind and do not ask for that.
    if (Resolve(*session, protocol, path, false, TBCMOperators::kModeCreate, nullptr, document))
        return 1;
    TBCMOperators& operators = *session->GetOperators();
    TBString const workspace = session->GetLocalWorkspace();
    TBCMIteration iteration;
    if (operators.GetIteration(workspace, document, iteration, nullptr))
        return 1;
    // A null iteration marks a document without content, which has to be created; one that already
    // has an iteration gets the source as its new content.
    u32 const failed = iteration.IsNull() ? operators.CreateDocument(workspace, document, source)
                                          : operators.SetDocument(workspace, document, source);
    if (failed)
        return 1;
    // Every failure above returns first, so a write that went wrong is not committed by this call.
    return session->Commit();
}

u32 TBStreamFactoryCM::Delete(TBString const& protocol, TBString const& path)
{
    R<TBCMSession> session;
    if (GetSession(protocol, "Delete.NoRepository", session))
        return 1;
    if (FormOf(protocol) != Form::Document)
    {
        TBError::Set(__FILE__, __LINE__, "Delete.UnknwonProtocol") << protocol << path;
        return 1;
    }
    TBFilePath remaining = path;
    TBCMDocument base;
    if (ExtractDataFromPath(protocol, remaining, base))
        return 1;
    TBCMOperators& operators = *session->GetOperators();
    TBString const workspace = session->GetLocalWorkspace();
    TBCMDocument folder;
    TBCMDirectory listing;
    // An entry is deleted by changing its parent: for "docs/a.txt" the folder "docs" is resolved
    // and "a.txt" is looked up in its listing. The entry itself is never opened, so a folder
    // leaves the listing without a look at what it holds.
    if (operators.ResolveDirectory(workspace, remaining.GetParent(), folder, base, TBCMOperators::kModeFind,
                                   nullptr) ||
        GetListing(*session, folder, listing))
        return 1;
    TBCMDocument const entry = listing.GetDocument(remaining.GetName());
    if (entry.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "Delete.NotFound") << path;
        return 1;
    }
    // The order matters: the listing is stored only after the entry has been taken out of it, and
    // committed only after it has been stored.
    if (listing.Remove(entry) || operators.StoreDirectory(workspace, folder, listing))
        return 1;
    return session->Commit();
}

u32 TBStreamFactoryCM::Rename(TBString const& protocol, TBString const& path, TBString const& newPath)
{
    R<TBCMSession> session;
    if (GetSession(protocol, "Rename.NoRepository", session))
        return 1;
    Form const form = FormOf(protocol);
    if (form == Form::Iteration)
    {
        TBError::Set(__FILE__, __LINE__, "Rename.IterationIsReadOnly");
        return 1;
    }
    if (form == Form::Other)
    {
        TBError::Set(__FILE__, __LINE__, "Rename.UnknwonProtocol") << protocol << path << newPath;
        return 1;
    }
    TBFilePath source = path, target = newPath;
    TBCMDocument sourceBase, targetBase;
    if (ExtractDataFromPath(protocol, source, sourceBase) ||
        ExtractDataFromPath(protocol, target, targetBase))
        return 1;
    // An empty last component names no entry: the new name would be listed nowhere and the
    // entry lost.
    TBString const oldName = source.GetName(), newName = target.GetName();
    if (oldName.IsEmpty() || newName.IsEmpty())
    {
        TBError::Set(__FILE__, __LINE__, "Rename.InvalidOperation");
        return 1;
    }
    TBCMOperators& operators = *session->GetOperators();
    TBString const workspace = session->GetLocalWorkspace();
    TBCMDocument sourceFolder, targetFolder;
    TBCMDirectory sourceListing, targetListing;
    if (operators.ResolveDirectory(workspace, source.GetParent(), sourceFolder, sourceBase,
                                   TBCMOperators::kModeFind, nullptr) ||
        GetListing(*session, sourceFolder, sourceListing))
        return 1;
    // Parents spelled differently (letter case, separators, another base) may be one folder:
    // then one listing takes both changes, or the second store would undo the first.
    if (operators.ResolveDirectory(workspace, target.GetParent(), targetFolder, targetBase,
                                   TBCMOperators::kModeFind, nullptr))
        return 1;
    // When both parents are one folder, targetListing stays unfilled, and the steps below must
    // work on sourceListing alone.
    bool const oneFolder = sourceFolder == targetFolder;
    if (!oneFolder && GetListing(*session, targetFolder, targetListing))
        return 1;
    TBCMDocument const entry = sourceListing.GetDocument(oldName);
    if (entry.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "Rename.NotFound") << path;
        return 1;
    }
    // A folder moved into itself or below itself would leave the tree with everything in it.
    if (entry.IsDirectory())
    {
        // Two cases need no walk: the target path may start at the entry itself, given by key, or
        // its parent folder may be the entry.
        bool inside = targetBase == entry || targetFolder == entry;
        TBString const parent = target.GetParent();
        // Resolves each leading part of the target's parent. For "a/b/c" the separators at 1 and 3
        // give "a" and "a/b"; the full path was already compared as targetFolder. Documents are
        // compared instead of text, so another spelling of the same folder is caught. A part that
        // does not resolve ends the rename before either listing has changed.
        for (i32 i = 0; i < parent.GetLength() && !inside; i++)
        {
            char16_t const unit = parent.GetChars()[i];
            if (unit != u'/' && unit != u'\\')
                continue;
            TBCMDocument above;
            if (operators.ResolveDirectory(workspace, parent.Mid(0, i), above, targetBase,
                                           TBCMOperators::kModeFind, nullptr))
                return 1;
            inside = above == entry;
        }
        if (inside)
        {
            TBError::Set(__FILE__, __LINE__, "Rename.InvalidOperation");
            return 1;
        }
    }
    // The entry leaves its old listing before it is created under the new name, so a rename within
    // one folder never has it listed twice. Up to StoreDirectory the changes exist only in the
    // listings held here.
    if (sourceListing.Remove(entry))
        return 1;
    // Across two folders the target is stored first: if that fails, the source folder has not yet
    // been stored without the entry.
    if (oneFolder)
    {
        if (sourceListing.Create(entry, newName) ||
            operators.StoreDirectory(workspace, sourceFolder, sourceListing))
            return 1;
    }
    else if (targetListing.Create(entry, newName) ||
             operators.StoreDirectory(workspace, targetFolder, targetListing) ||
             operators.StoreDirectory(workspace, sourceFolder, sourceListing))
        return 1;
    // A move left in the transaction would be lost if the process ended before the next commit.
    return session->Commit();
}

u32 TBStreamFactoryCM::GetStreams(TBString const& protocol, TBString const& path, TBTList<TBString>& list)
{
    if (FormOf(protocol) != Form::Document)
    {
        // The session is asked first: its absence is the answer that counts.
        R<TBCMSession> session;
        if (GetSession(protocol, "GetStreams.NoRepository", session))
            return 1;
        TBError::Set(__FILE__, __LINE__, "GetStreams.UnsupportedProtocol") << protocol;
        return 1;
    }
    return ListFolder(protocol, path, list, false, "GetStreams.NoRepository");
}

u32 TBStreamFactoryCM::GetFolders(TBString const& protocol, TBString const& path, TBTList<TBString>& list)
{
    // Unlike in GetStreams, the protocol is judged before the session, so an unsupported one is
    // reported as such even when there is no repository.
    if (FormOf(protocol) != Form::Document)
    {
        TBError::Set(__FILE__, __LINE__, "GetFolders.UnsupportedProtocol") << protocol;
        return 1;
    }
    return ListFolder(protocol, path, list, true, "GetFolders.NoRepository");
}

u32 TBStreamFactoryCM::Search(TBString const& protocol, TBString const& path, TBString const& pattern,
                              TBTList<TBString>& list, u32 flags)
{
    if (FormOf(protocol) != Form::Document)
    {
        TBError::Set(__FILE__, __LINE__, "Search.UnsupportedProtocol") << protocol;
        return 1;
    }
    R<TBCMSession> session;
    if (GetSession(protocol, "Search.NoRepository", session))
        return 1;
    TBFilePath remaining = path;
    TBCMDocument base;
    if (ExtractDataFromPath(protocol, remaining, base))
        return 1;
    // The pattern is compiled once in upper case, and _Search raises each name the same way, so
    // "readme" finds "ReadMe". The URLs in the list keep the names as the listing has them.
    TBTList<TBString> pieces;
    (void)TBStringWildcardCompile(pieces, Upper(pattern));
    TBCMDocument folder;
    if (ResolveIn(*session, remaining, base, true, TBCMOperators::kModeFind, nullptr, folder))
    {
        TBError::Add(__FILE__, __LINE__, "Search") << protocol << path;
        return 1;
    }
    // The text handed on is the URL as the caller wrote it, not the resolved path, so the results
    // begin with what was asked for.
    return _Search(*session, protocol, folder, protocol + path, pieces, list, flags);
}

u32 TBStreamFactoryCM::_Search(TBCMSession& session, TBString const& protocol, TBCMDocument const& folder,
                               TBString const& baseText, TBTList<TBString> const& pieces,
                               TBTList<TBString>& list, u32 flags)
{
    // Depth first without recursion: one level per folder on the way down. A listing that names
    // one of its own ancestors would otherwise be walked until the stack ran out.
    struct Level
    {
        TBCMDocument folder;
        TBString prefix;
        TBCMDirectory listing;
        TBTList<TBCMDocument> folders;
        // Index of the first subfolder not yet handled. It is advanced before the child is
        // entered, so the walk goes on with the next one when the child's level has been popped.
        i32 next = 0;
    };
    // Levels are held by pointer so that each keeps its address when the vector grows: the loop
    // below holds a reference to the last level while enter pushes another.
    std::vector<std::unique_ptr<Level>> levels;
    auto enter = [&](TBCMDocument const& document, TBString const& text) -> u32
    {
        // The size counts the folders now open, the start folder included. A limit of 3 allows the
        // start folder and two levels below it; one level more fails the whole search. Matches
        // found before that stay in the list.
        if (int(levels.size()) >= gSearchDepthLimit)
        {
            TBError::Set(__FILE__, __LINE__, "_Search") << text;
            return 1;
        }
        auto level = std::make_unique<Level>();
        level->folder = document;
        level->prefix = ChildPrefix(text, protocol);
        if (GetListing(session, document, level->listing))
        {
            TBError::Add(__FILE__, __LINE__, "_Search") << text;
            return 1;
        }
        (void)level->listing.GetDirectories(level->folders);
        // Pushed only after its listing has loaded, so the loop never meets a half-filled level.
        levels.push_back(std::move(level));
        return 0;
    };
    auto matches = [&pieces](TBString const& name) { return TBStringWildcardMatch(pieces, Upper(name)); };

    if (enter(folder, baseText))
        return 1;
    while (!levels.empty())
    {
        Level& level = *levels.back();
        // Subfolders come before the level's own files. If the start folder holds a file y and a
        // folder b with a file x, and everything matches, the list receives b, b/x, y.
        if (level.next < level.folders.GetCount())
        {
            TBCMDocument const child = level.folders[level.next++];
            TBString const name = level.listing.GetName(child);
            if ((flags & kSearchFolders) && matches(name))
                list.Add(level.prefix + name);
            // Only the folders on the current way down are compared, so a folder listed in two
            // separate branches is walked in both. One that closes a circle is still added when
            // its name matches, but it is not entered again.
            bool onTheWay = false;
            for (size_t i = 0; i < levels.size() && !onTheWay; i++)
                onTheWay = levels[i]->folder == child;
            if (!onTheWay && enter(child, level.prefix + name))
                return 1;
            continue;
        }
        if (flags & kSearchStreams)
        {
            TBTList<TBCMDocument> files;
            (void)level.listing.GetFiles(files);
            for (i32 i = 0; i < files.GetCount(); i++)
            {
                TBString const name = level.listing.GetName(files[i]);
                if (matches(name))
                    list.Add(level.prefix + name);
            }
        }
        levels.pop_back();
    }
    return 0;
}

u32 TBStreamFactoryCM::GetLastModificationDate(TBString const& protocol, TBString const& path, TBTime& out)
{
    R<TBCMSession> session;
    if (GetSession(protocol, "GetLastModificationDate.NoRepository", session))
        return 1;
    Form const form = FormOf(protocol);
    if (form == Form::Other)
    {
        TBError::Set(__FILE__, __LINE__, "GetLastModificationDate.UnknwonProtocol") << protocol << path;
        return 1;
    }
    TBCMIteration iteration;
    // The date belongs to an iteration: the one named in an iteration URL, or the current one of
    // the document.
    if (form == Form::Iteration ? ParseIteration(path, iteration)
                                : ResolveIteration(*session, protocol, path, nullptr, iteration))
        return 1;
    TBString text, user;
    return session->GetRepository()->GetIterationInfo(iteration.GetDigest(), text, out, user);
}

u32 TBStreamFactoryCM::IsStream(TBString const& protocol, TBString const& path, u32& out)
{
    return AnswerExistence(protocol, path, false, out);
}

u32 TBStreamFactoryCM::IsStreamInCache(TBString const& protocol, TBString const& path, u32& cached)
{
    cached = 0;
    R<TBCMSession> session;
    Form form = Form::Other;
    if (OpenExistence(protocol, path, session, form))
        return 1;
    TBCMIteration iteration;
    if (form == Form::Iteration)
    {
        if (ParseIteration(path, iteration))
            return 1;
        // For an iteration URL the answer rests on the iteration not being null; the cache is not
        // consulted.
        cached = iteration.IsNull() ? 0 : 1;
        return 0;
    }
    int flag = 0;
    TBCMDocument document;
    // Unlike in IsStream, a path that does not resolve is an error here and not the answer "no".
    if (Resolve(*session, protocol, path, false, TBCMOperators::kModeFind, &flag, document))
        return 1;
    cached = flag ? 1 : 0;
    return 0;
}

u32 TBStreamFactoryCM::IsFolder(TBString const& protocol, TBString const& path, u32& out)
{
    return AnswerExistence(protocol, path, true, out);
}

u32 TBStreamFactoryCM::GetHash(TBString const& protocol, TBString const& path, TBString& hash)
{
    R<TBCMSession> session;
    if (GetSession(protocol, "OpenRead.NoRepository", session))
        return 1;
    TBCMIteration iteration;
    // Only document URLs get past this step: for an iteration URL ExtractDataFromPath raises its
    // protocol error.
    if (ResolveIteration(*session, protocol, path, nullptr, iteration))
        return 1;
    iteration.GetDigest().ToString(hash);
    return 0;
}
