/*
 * Resolves paths to documents and records new versions of files and folder listings in a pending
 * transaction laid over the repository. Reads try the transaction first, so a caller sees its own
 * pending changes. A folder's listing is versioned content too: a document gives an iteration, the
 * iteration's digest gives a listing, and the listing gives the next document down. A file made by
 * ResolveFile in create mode starts with a null iteration; CreateDocument then gives it its first
 * content and SetDocument the later versions. StoreDirectory empties the path tables, so no
 * reference into them may be held across that call.
 */
#include "TBCMOperators.h"

#include "TBCMRootKeys.h"

#include "TBError.h"
#include "TBObjectCounterHandler.h"
#include "TBStreamBufferMemory.h"
#include "TBTBigDico.h"

namespace
{
// One loaded listing of the process-wide cache, known by the digest of its content: it never
// goes stale.
struct DirectoryCacheEntry
{
    TBCryptoSHA256 digest;
    TBCMDirectory directory;
};

// Least recently used first. Freed at the process's end.
struct DirectoryCache
{
    ~DirectoryCache() { Clear(); }
    void Clear()
    {
        for (i32 i = 0; i < entries.GetCount(); i++)
            delete entries[i];
        entries.RemoveAll();
    }
    TBTList<DirectoryCacheEntry*> entries;
};

// Built on the first call and shared by the TBCMOperators objects of the process, whatever their
// transaction: the digest alone identifies a listing.
DirectoryCache& GetDirectoryCache()
{
    static DirectoryCache cache;
    return cache;
}

TBString Normalise(TBString path)
{
    path.Replace(u'\\', u'/');
    TBString const twice(u"//"), once(u"/");
    // One pass can leave new pairs behind: "a////b" becomes "a//b", and only the next pass gives
    // "a/b".
    while (path.Find(twice) >= 0)
        path.Replace(twice, once);
    return path;
}

// Makes the keys of the path tables, so that "Docs/a" and "DOCS/A" meet in one entry. The spelling
// to show is kept in the item, not in the key.
TBString Upper(TBString text)
{
    text.MakeUpper();
    return text;
}

// An empty folder path stands for the base folder, so what lies directly in it gets no leading
// slash: "" and "a" give "a", while "x" and "a" give "x/a".
TBString Join(TBString const& folder, TBString const& name)
{
    return folder.GetLength() == 0 ? name : folder + u"/" + name;
}

TBKey NewKey()
{
    TBKey key;
    key.Generate();
    return key;
}
} // namespace

TBCMOperators::TBCMOperators(R<TBCMRepository> const& repository) : m_repository(repository)
{
}

TBCMOperators::~TBCMOperators() = default;

i32 TBCMOperators::GetDirectoryCacheCountForTesting()
{
    return GetDirectoryCache().entries.GetCount();
}

void TBCMOperators::ClearDirectoryCacheForTesting()
{
    GetDirectoryCache().Clear();
}

u32 TBCMOperators::Reset(int mode)
{
    // Replacing the transaction drops its pending changes, graphs and simulated contents together.
    // The path tables must go with it, as they may name documents that existed only there. The
    // process-wide listings can stay, since they are keyed by content.
    m_transaction = TBCMTransaction(mode);
    m_workspaces.RemoveAll();
    m_paths.RemoveAll();
    return 0;
}

// Asks the repository once for each workspace and keeps the answer until Reset clears it.
u32 TBCMOperators::GetWorkspace(TBString const& workspace, TBCMWorkspace& out)
{
    int found = 0;
    TBCMWorkspace& entry = m_workspaces.GetCreate(workspace, found);
    if (!found && m_repository->GetWorkspace(workspace, entry))
    {
        // A failed lookup must not answer an empty workspace the next time.
        m_workspaces.Remove(workspace);
        return 1;
    }
    out = m_workspaces.Get(workspace);
    return 0;
}

// A graph changed in this transaction wins over the stored one. Without that, a second change to a
// document would start from the stored graph and lose the arc added by the first.
u32 TBCMOperators::GetIterationGraph(TBCMDocument const& document, TBCMIterationGraph& out)
{
    int found = 0;
    TBCMIterationGraph const& graph = m_transaction.graphs.Get(document, found);
    if (found)
    {
        out = graph;
        return 0;
    }
    return m_repository->GetIterationGraph(document.GetKey(), out);
}

// A version set in this transaction hides the repository's. The flag is passed on to the
// repository call alone: a hit in the transaction leaves it as the caller set it.
u32 TBCMOperators::GetIteration(TBString const& workspace, TBCMDocument const& document, TBCMIteration& out,
                                int* cachedFlag)
{
    int found = 0;
    TBTDictionary<TBCMDocument, TBCMIteration> const& changes = m_transaction.changes.Get(workspace, found);
    if (found)
    {
        TBCMIteration const& iteration = changes.Get(document, found);
        if (found)
        {
            out = iteration;
            return 0;
        }
    }
    return m_repository->GetDocument(workspace, document, out, cachedFlag);
}

// Writes to the transaction alone and always returns 0, which is why some callers drop the result.
u32 TBCMOperators::SetIteration(TBString const& workspace, TBCMDocument const& document,
                                TBCMIteration const& iteration)
{
    int found = 0;
    m_transaction.changes.GetCreate(workspace, found).Set(document, iteration);
    return 0;
}

// Reads a listing without using the process-wide cache. Listings made by a simulation are kept in
// the transaction's contents, so these are tried before the repository.
u32 TBCMOperators::LoadDirectory(TBCryptoSHA256 const& digest, TBCMDirectory& out)
{
    int found = 0;
    TBObjectCounterHandler<TBStreamBufferMemory> const kept = m_transaction.contents.Get(digest, found);
    if (found && kept)
    {
        // The kept stream stands wherever its last use left it, so it is rewound before each read.
        TBObjectCounterHandler<TBStreamBufferMemory> stream = kept;
        return stream->SetPos64(0) || out.Unstream(*stream) ? 1 : 0;
    }
    TBStreamBufferMemory memory;
    if (m_repository->ReadIteration(digest, memory) || memory.SetPos64(0))
        return 1;
    return out.Unstream(memory);
}

// Puts the process-wide cache in front of LoadDirectory. A listing that fails to load is not
// entered, so the next call tries again.
u32 TBCMOperators::GetDirectory(TBCryptoSHA256 const& digest, TBCMDirectory& out)
{
    TBTList<DirectoryCacheEntry*>& entries = GetDirectoryCache().entries;
    for (i32 i = 0; i < entries.GetCount(); i++)
    {
        DirectoryCacheEntry* entry = entries[i];
        if (entry->digest == digest)
        {
            // Taking the entry out and adding it again moves it to the end. Index 0 thus stays the
            // entry unused for longest, which the trimming below deletes first.
            entries.Remove(i);
            entries.Add(entry);
            out = entry->directory;
            return 0;
        }
    }
    // The trimming comes before the insertion, so the list can hold one entry more than the limit:
    // with a limit of 4, a fifth stays until the next miss. The list owns its entries, hence the
    // delete before each removal.
    while (entries.GetCount() > kDirectoryCacheLimit)
    {
        delete entries[0];
        entries.Remove(0);
    }
    DirectoryCacheEntry* entry = new DirectoryCacheEntry{digest, TBCMDirectory()};
    if (LoadDirectory(digest, entry->directory))
    {
        delete entry;
        return 1;
    }
    entries.Add(entry);
    out = entry->directory;
    return 0;
}

TBFilePath TBCMOperators::GetXRefPath(TBString const& workspace)
{
    return m_repository->GetCacheDirectory() + u"XRef" + TBCMRepository::GetWorkspaceFileName(workspace);
}

// Maps each document listed in the folder to that folder in the workspace's cross-reference file,
// the link BuildPath climbs. The listing is loaded first and handed back even when no file is
// written, because _Prime goes on to use it.
u32 TBCMOperators::_UpdateXRef(TBString const& workspace, TBCMDocument const& directory,
                               TBCMDirectory& listing)
{
    TBCMIteration iteration;
    if (GetIteration(workspace, directory, iteration, nullptr) ||
        LoadDirectory(iteration.GetDigest(), listing))
        return 1;
    if (m_repository->IsWorkspaceUnregistered(workspace) == 0)
        return 0;
    TBFilePath const path = GetXRefPath(workspace);
    // Each cache folder gets its own "XRef" folder.
    TBFilePath const folder = path.GetParent();
    if (!folder.IsDirectory() && folder.CreateDir())
        return 1;
    // Local, so that the file is closed and its path lock freed on every path.
    TBTBigDico<TBCMDocument, TBCMDocument> xref;
    // Creating is tried only when opening fails, so the links written for other folders are kept.
    if (xref.Open(path) && xref.Create(path, 10000))
        return 1;
    if (xref.EnableDigests(0))
        return 1;
    TBTList<TBCMDocument> documents;
    listing.GetAll(documents);
    // Links are set here but not removed. A document dropped from the folder may keep its old
    // link, and BuildPath detects this when the listing has no name for it.
    for (i32 i = 0; i < documents.GetCount(); i++)
        if (xref.Set(documents[i], directory))
            return 1;
    return xref.Close();
}

// Enters everything a folder lists into the path table, so that a neighbour resolved next is found
// without reading the listing again. The folder's own path comes in as `path`: with "Docs" and a
// listed "a.txt", the key is "DOCS/A.TXT" and the item keeps "Docs/a.txt".
u32 TBCMOperators::_Prime(TBString const& workspace, TBCMDocument const& root, TBCMDocument const& directory,
                          TBString const& path)
{
    TBCMDirectory listing;
    if (_UpdateXRef(workspace, directory, listing))
        return 1;
    TBCMWorkspace info;
    if (GetWorkspace(workspace, info))
        return 1;
    TBTList<TBCMDocument> documents;
    listing.GetFiles(documents);
    listing.GetDirectories(documents);
    // Under the root this resolution used: a folder reached from another base must not name
    // documents of the workspace's own tree.
    PathTable& paths = _Paths(workspace, root);
    for (i32 i = 0; i < documents.GetCount(); i++)
    {
        TBString const full = Join(path, listing.GetName(documents[i]));
        paths.Set(Upper(full), CacheItem{full, documents[i]});
    }
    return 0;
}

// Paths are relative to a base folder, so each pair of workspace and root has its own table,
// created on first use. Fetch the table again after StoreDirectory instead of keeping the
// reference.
TBCMOperators::PathTable& TBCMOperators::_Paths(TBString const& workspace, TBCMDocument const& root)
{
    int found = 0;
    return m_paths.GetCreate(workspace, found).GetCreate(root, found);
}

// A null `given` selects the workspace's own root; any other document is taken as the base without
// a lookup.
u32 TBCMOperators::_Root(TBString const& workspace, TBCMDocument const& given, TBCMDocument& root)
{
    if (!given.IsNull())
    {
        root = given;
        return 0;
    }
    TBCMWorkspace info;
    if (GetWorkspace(workspace, info))
        return 1;
    root = info.root;
    return 0;
}

// Gives the root a listing before something is created below it: a null digest means there is none
// yet, and an empty one is stored. With `forgiving`, a failed lookup goes on to that same test
// instead of ending the call.
u32 TBCMOperators::_RootContent(TBString const& workspace, TBCMDocument const& root, bool forgiving)
{
    TBCMIteration iteration;
    if (GetIteration(workspace, root, iteration, nullptr) && !forgiving)
        return 1;
    if (!iteration.GetDigest().IsNull())
        return 0;
    return StoreDirectory(workspace, root, TBCMDirectory());
}

// Walks down from the longest prefix already in the path table, reading one listing per remaining
// component and, in create mode, adding the folders that are missing. `canonical` and `out` are
// written only on success.
u32 TBCMOperators::_ResolveFolder(TBString const& workspace, TBString const& normalised,
                                  TBCMDocument const& root, int mode, int* cachedFlag, TBString& canonical,
                                  TBCMDocument& out)
{
    // The prefixes of the path, one per component: "A", "A/B", "A/B/C". A leading "/" names
    // the root; "A/" ends with an empty component, which answers its folder.
    TBTList<TBString> prefixes, components;
    // The loop runs one step past the last character so that the final component is taken too. For
    // "/A/B", the slash at 0 only moves `start` to 1, index 2 gives prefix "/A" with component
    // "A", and the end at 4 gives "/A/B" with "B".
    i32 start = 0;
    for (i32 i = 0; i <= normalised.GetLength(); i++)
        if (i == normalised.GetLength() || normalised.GetChars()[i] == u'/')
        {
            if (i > 0)
            {
                prefixes.Add(normalised.Mid(0, i));
                components.Add(normalised.Mid(start, i - start));
            }
            start = i + 1;
        }

    TBCMDocument folder = root;
    TBString path;
    // The longest prefix is tried first. For "A/B/C" with "A/B" in the table, `level` stops at 2
    // and only prefixes[2] is left to walk; with no hit it falls to 0 and the walk starts at the
    // root.
    i32 level = prefixes.GetCount();
    while (level > 0)
    {
        int found = 0;
        CacheItem const& item = _Paths(workspace, root).Get(Upper(prefixes[level - 1]), found);
        // The cache holds files too: a file's path is no folder to go on from.
        if (found && item.document.IsDirectory())
        {
            folder = item.document;
            path = item.path;
            if (cachedFlag)
                *cachedFlag = 1;
            break;
        }
        level--;
    }
    if (level == 0 && mode == kModeCreate && _RootContent(workspace, root, false))
        return 1;

    for (; level < prefixes.GetCount(); level++)
    {
        TBString const& prefix = prefixes[level];
        TBString const& component = components[level];
        TBString const key = Upper(prefix);
        // Normalise has collapsed double slashes and a leading one gives no component, so an empty
        // component can only be the last.
        if (component.GetLength() == 0)
        {
            _Paths(workspace, root).Set(key, CacheItem{TBString(), folder});
            (void)_Prime(workspace, root, folder, path); // a failed priming only costs lookups
            path = TBString();
            continue;
        }
        TBCMIteration iteration;
        // Once the flag is set it is withheld from later lookups, so a hit found on the way is not
        // overwritten.
        if (GetIteration(workspace, folder, iteration, cachedFlag && *cachedFlag == 0 ? cachedFlag : nullptr))
        {
            TBError::Add(__FILE__, __LINE__, "ResolveDirectory") << workspace << prefix;
            return 1;
        }
        TBCMDirectory listing;
        if (GetDirectory(iteration.GetDigest(), listing))
            return 1;
        TBCMDocument const listed = listing.GetDocument(component);
        if (!listed.IsNull() && listed.IsDirectory())
        {
            path = Join(path, listing.GetName(listed));
            folder = listed;
            _Paths(workspace, root).Set(key, CacheItem{path, folder});
            (void)_Prime(workspace, root, folder, path); // a failed priming only costs lookups
            continue;
        }
        if (!listed.IsNull())
        {
            TBError::Set(__FILE__, __LINE__, "ResolveDirectory.IsAFile") << prefix;
            return 1;
        }
        if (mode != kModeCreate)
        {
            TBError::Set(__FILE__, __LINE__, "ResolveDirectory.NotFound") << prefix;
            return 1;
        }
        // The parent's listing is stored with the new entry, then the new folder gets an empty
        // listing, which the next round of the loop needs to read. Both stores empty the path
        // tables, so the new key is entered only after them.
        TBCMDocument const created(NewKey(), 1);
        TBCMDirectory changed = listing;
        if (changed.Create(created, component) || StoreDirectory(workspace, folder, changed) ||
            StoreDirectory(workspace, created, TBCMDirectory()))
            return 1;
        path = Join(path, component);
        folder = created;
        _Paths(workspace, root).Set(key, CacheItem{path, folder});
    }
    canonical = path;
    out = folder;
    return 0;
}

// An empty path answers the base folder and leaves `path` alone. Otherwise `path` is replaced by
// the canonical one, but only on success.
u32 TBCMOperators::ResolveDirectory(TBString const& workspace, TBString& path, TBCMDocument& out,
                                    TBCMDocument const& root, int mode, int* cachedFlag)
{
    TBString const normalised = Normalise(path);
    TBCMDocument base;
    if (_Root(workspace, root, base))
        return 1;
    if (cachedFlag)
        *cachedFlag = 0;
    if (normalised.GetLength() == 0)
    {
        out = base;
        return 0;
    }
    TBString canonical;
    if (_ResolveFolder(workspace, normalised, base, mode, cachedFlag, canonical, out))
        return 1;
    path = canonical;
    return 0;
}

// Resolves a copy, for callers whose path must stay as it is.
u32 TBCMOperators::ResolveDirectory(TBString const& workspace, TBString const& path, TBCMDocument& out,
                                    TBCMDocument const& root, int mode, int* cachedFlag)
{
    TBString copy = path;
    return ResolveDirectory(workspace, copy, out, root, mode, cachedFlag);
}

// Tries the path table, then resolves the parent folder and searches its listing for the name.
// `out` and `path` are set together and only on success.
u32 TBCMOperators::ResolveFile(TBString const& workspace, TBString& path, TBCMDocument& out,
                               TBCMDocument const& root, int mode, int* cachedFlag)
{
    TBString const normalised = Normalise(path);
    TBCMDocument base;
    if (_Root(workspace, root, base))
        return 1;
    if (cachedFlag)
        *cachedFlag = 0;
    TBString const key = Upper(normalised);
    int found = 0;
    CacheItem const& item = _Paths(workspace, base).Get(key, found);
    // The cache holds folders too: a folder's path is looked up again, and refused.
    if (found && item.document.IsFile())
    {
        out = item.document;
        path = item.path;
        if (cachedFlag)
            *cachedFlag = 1;
        return 0;
    }
    // Without a slash the result is -1, so the whole text is the name. "/a" gives 0 and also an
    // empty parent, while "x/y/a" gives the parent "x/y" and the name "a".
    i32 const slash = normalised.ReverseFind(u'/');
    TBString const parentPart = slash > 0 ? normalised.Mid(0, slash) : TBString();
    TBString const name = normalised.Mid(slash + 1, normalised.GetLength() - slash - 1);
    if (name.GetLength() == 0)
    {
        // "A/" names no file: a document created here would be listed nowhere.
        TBError::Set(__FILE__, __LINE__, "ResolveFile.NotFound") << normalised;
        return 1;
    }
    TBCMDocument folder = base;
    TBString folderPath;
    if (parentPart.GetLength() > 0)
    {
        // No flag is passed here, so the caller's flag speaks only for the lookup of the parent
        // folder's iteration below.
        if (_ResolveFolder(workspace, parentPart, base, mode, nullptr, folderPath, folder))
            return 1;
    }
    else if (mode == kModeCreate && _RootContent(workspace, base, m_repository->IsAsynchronousCache()))
        return 1;

    TBCMIteration iteration;
    TBCMDirectory listing;
    if (GetIteration(workspace, folder, iteration, cachedFlag) ||
        GetDirectory(iteration.GetDigest(), listing))
        return 1;
    TBCMDocument const listed = listing.GetDocument(name);
    if (!listed.IsNull() && listed.IsFile())
    {
        TBString const canonical = Join(folderPath, listing.GetName(listed));
        _Paths(workspace, base).Set(key, CacheItem{canonical, listed});
        out = listed;
        path = canonical;
        return 0;
    }
    // The mode is tested before the kind of the listed document: a folder of that name answers
    // NotFound when only looking, and IsADirectory when creating.
    if (mode != kModeCreate)
    {
        TBError::Set(__FILE__, __LINE__, "ResolveFile.NotFound") << normalised;
        return 1;
    }
    if (!listed.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "ResolveFile.IsADirectory") << normalised;
        return 1;
    }
    TBCMDocument const created(NewKey(), 0);
    TBCMDirectory changed = listing;
    if (changed.Create(created, name))
        return 1;
    // Entered once the listing is stored: a failed store leaves the transaction as it was.
    if (StoreDirectory(workspace, folder, changed))
        return 1;
    // The null entry makes the new document known to the transaction, so GetIteration answers it
    // without asking the repository. CreateDocument requires such a null version.
    SetIteration(workspace, created, TBCMIteration::GetNull());
    TBString const canonical = Join(folderPath, name);
    _Paths(workspace, base).Set(key, CacheItem{canonical, created});
    out = created;
    path = canonical;
    return 0;
}

u32 TBCMOperators::ResolveFile(TBString const& workspace, TBString const& path, TBCMDocument& out,
                               TBCMDocument const& root, int mode, int* cachedFlag)
{
    TBString copy = path;
    return ResolveFile(workspace, copy, out, root, mode, cachedFlag);
}

// Loads the document's graph and links `child` under `parent`. With an asynchronous cache the
// graph may not load, so the parent is first added as a root to give the arc a starting point.
u32 TBCMOperators::_AddToGraph(TBCMDocument const& document, TBCMIteration const& parent,
                               TBCMIteration const& child, TBCMIterationGraph& graph)
{
    if (m_repository->IsAsynchronousCache())
    {
        // The parent is usually present: both failures are forgiven here.
        (void)GetIterationGraph(document, graph);
        (void)graph.AddRoot(parent);
    }
    else if (GetIterationGraph(document, graph))
        return 1;
    return graph.AddArc(parent, child);
}

// Requires a document that already has a version. Content with the same digest as the current
// version ends the call early, without a new iteration or arc.
u32 TBCMOperators::SetDocument(TBString const& workspace, TBCMDocument const& document, TBStream& content)
{
    TBCMIteration current;
    if (GetIteration(workspace, document, current, nullptr))
        return 1;
    if (current.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "SetDocument.UnknownDocument") << document.ToString();
        return 1;
    }
    // The content is buffered because it is read twice, once for the digest and once for storing,
    // with a rewind before each.
    TBStreamBufferMemory memory;
    TBCryptoSHA256 digest;
    if (TBStream::Copy(content, memory) || memory.SetPos64(0) || digest.FromStream(memory))
        return 1;
    if (digest == current.GetDigest())
        return 0;
    TBCMIteration created;
    TBCMIterationGraph graph;
    if (memory.SetPos64(0) ||
        m_repository->StoreIteration(memory, TBString(), TBTime::Now(), created, false) ||
        _AddToGraph(document, current, created, graph))
        return 1;
    m_transaction.graphs.Set(document, graph);
    return SetIteration(workspace, document, created);
}

// Accepts only a document whose current version is null. The first version has no parent, so it
// becomes the root of a new graph.
u32 TBCMOperators::CreateDocument(TBString const& workspace, TBCMDocument const& document, TBStream& content)
{
    TBCMIteration current;
    if (GetIteration(workspace, document, current, nullptr))
        return 1;
    if (!current.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "CreateDocument.AlreadyExist") << document.ToString();
        return 1;
    }
    TBCMIteration created;
    if (m_repository->StoreIteration(content, TBString(), TBTime::Now(), created, false))
        return 1;
    TBCMIterationGraph graph;
    if (graph.AddRoot(created))
        return 1;
    m_transaction.graphs.Set(document, graph);
    return SetIteration(workspace, document, created);
}

// Stores a listing as the next version of a folder. The graph and the iteration enter the
// transaction only after the steps that can fail, so an error leaves both as they were.
u32 TBCMOperators::StoreDirectory(TBString const& workspace, TBCMDocument const& directory,
                                  TBCMDirectory const& listing)
{
    // Any cached path may run through the listing being replaced. The tables are cleared even if
    // the store then fails, which costs only new lookups.
    m_paths.RemoveAll();
    TBObjectCounterHandler<TBStreamBufferMemory> memory(new TBStreamBufferMemory());
    TBCMIteration created;
    bool const simulation = m_transaction.IsSimulation();
    if (listing.Stream(*memory) || memory->SetPos64(0) ||
        m_repository->StoreIteration(*memory, TBString(), TBTime::Now(), created, simulation))
        return 1;
    TBCMIteration current;
    // With an asynchronous cache, a failed lookup counts as a folder without a version, and the
    // listing then becomes a root of the graph instead of a child.
    if (GetIteration(workspace, directory, current, nullptr))
    {
        if (!m_repository->IsAsynchronousCache())
            return 1;
        current = TBCMIteration::GetNull();
    }
    TBCMIterationGraph graph;
    if (current.IsNull())
    {
        // The roots have one key in every workspace: their graph may hold the first listings of
        // other workspaces, which a new graph would drop. Any other new folder has a new key.
        bool const sharedKey =
            directory.GetKey() == GetNamedRootKey() || directory.GetKey() == GetAppRootKey();
        if (sharedKey && GetIterationGraph(directory, graph))
        {
            // None yet (or unreadable): the listing starts a graph of its own, as before.
            graph.Clear();
            TBError::GetCurrent().GetErrors().RemoveAll();
        }
        (void)graph.AddRoot(created);
    }
    else if (_AddToGraph(directory, current, created, graph))
        return 1;
    m_transaction.graphs.Set(directory, graph);
    // A simulation stores nothing: its listings stay readable from the transaction.
    if (simulation)
        m_transaction.contents.Set(created.GetDigest(), memory);
    return SetIteration(workspace, directory, created);
}
