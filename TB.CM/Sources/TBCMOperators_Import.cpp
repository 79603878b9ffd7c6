// The import of one workspace into another, folder comparisons and their reports: the part of
// TBCMOperators that works on whole workspaces.
#include "TBCMOperators.h"

#include "TBCMRootKeys.h"
#include "TBError.h"
#include "TBObjectCounterHandler.h"
#include "TBStreamBufferMemory.h"
#include "TBTBigDico.h"

namespace
{
// Deeper than any real tree: a climb beyond it goes round a loop of a damaged file.
constexpr int kMaxClimb = 10000;

// BuildPath writes this prefix when it can't reach the workspace's root, and NeedsPath recognises
// it, so both must use the same text.
TBString const& IdPrefix()
{
    static TBString const prefix(u"tbcm://doc/id/");
    return prefix;
}

// A Find result of 0 means the path begins with the prefix. Such a fallback counts as unresolved,
// which lets ResolveOperationPaths ask the second workspace.
bool NeedsPath(TBString const& path)
{
    return path.GetLength() == 0 || path.Find(IdPrefix()) == 0;
}

TBString DigestText(TBCryptoSHA256 const& digest)
{
    TBString text;
    digest.ToString(text);
    return text;
}

TBString KeyText(TBKey const& key)
{
    TBString text;
    key.ToString(text);
    return text;
}

// Compares instead of subtracting, so large indices cannot overflow. The third parameter only
// takes the extra argument that QuickSort passes on.
int CompareIndices(i32 const& a, i32 const& b, int const&)
{
    return a < b ? -1 : a > b ? 1 : 0;
}
} // namespace

TBCMOperators::Operation TBCMOperators::_Report(Operation::Op type, TBCMDocument const& document,
                                                TBCMIteration const& iteration)
{
    Operation operation;
    operation.type = type;
    operation.document = document;
    // The information only decorates the report: an unreadable one leaves it blank.
    (void)m_repository->GetIterationInfo(iteration.GetDigest(), operation.comment, operation.time,
                                         operation.user);
    return operation;
}

// Compares two listings by document, with an empty name meaning "not listed". A document renamed
// from "a.txt" to "b.txt" gives one modified operation, not a removal and an addition. New content
// in a listed file gives none, as only names are compared.
u32 TBCMOperators::DiffDirectories(TBCMIteration const& older, TBCMIteration const& newer,
                                   TBTList<Operation>& operations)
{
    Operation info;
    (void)m_repository->GetIterationInfo(newer.GetDigest(), info.comment, info.time, info.user);
    TBCMDirectory before, after;
    if (LoadDirectory(older.GetDigest(), before) || LoadDirectory(newer.GetDigest(), after))
        return 1;
    TBTList<TBCMDocument> documents;
    before.GetAll(documents);
    for (i32 i = 0; i < documents.GetCount(); i++)
    {
        TBString const name = after.GetName(documents[i]);
        if (name == before.GetName(documents[i]))
            continue;
        Operation& operation = operations.Add(info);
        operation.document = documents[i];
        operation.type = name.GetLength() == 0 ? Operation::removed : Operation::modified;
    }
    documents.RemoveAll();
    after.GetAll(documents);
    for (i32 i = 0; i < documents.GetCount(); i++)
        if (before.GetName(documents[i]).GetLength() == 0)
        {
            Operation& operation = operations.Add(info);
            operation.document = documents[i];
            operation.type = Operation::added;
        }
    return 0;
}

// Merges the source's listing `s` into the target's `t`, starting from their last common version,
// or from an empty listing if there is none. A name conflict adds an operation and returns success
// with the target unchanged.
u32 TBCMOperators::_MergeDirectory(TBString const& target, TBCMDocument const& document,
                                   TBCMIteration const& s, TBCMIteration const& t, TBCMIterationGraph& graph,
                                   TBTList<Operation>& operations)
{
    TBCMIteration common;
    if (graph.GetPreviousCommon(t, s, common))
        return 1;
    TBCMDirectory base, merged, theirs;
    if ((!common.IsNull() && LoadDirectory(common.GetDigest(), base)) ||
        LoadDirectory(t.GetDigest(), merged) || LoadDirectory(s.GetDigest(), theirs))
        return 1;
    if (merged.AutoMerge(theirs, base))
    {
        // A name conflict is reported, not failed: the error's text goes into the message, the
        // source version's comment stays the comment.
        Operation operation = _Report(Operation::conflict, document, s);
        operation.message = TBError::GetCurrent().GetMessage();
        operations.Add(operation);
        return 0;
    }
    bool const simulation = m_transaction.IsSimulation();
    TBObjectCounterHandler<TBStreamBufferMemory> memory(new TBStreamBufferMemory());
    TBCMIteration created;
    if (merged.Stream(*memory) || memory->SetPos64(0) ||
        m_repository->StoreIteration(*memory, TBString(), TBTime::Now(), created, simulation))
        return 1;
    // DiffDirectories reads the merged listing back by its digest at the end, so a simulation must
    // keep it here first.
    if (simulation)
        m_transaction.contents.Set(created.GetDigest(), memory);
    // The new version gets both sides as parents. The source's version then counts as an ancestor
    // of the target's, so a later import of it does not merge again.
    if (graph.AddArc(s, created) || graph.AddArc(t, created))
        return 1;
    m_transaction.graphs.Set(document, graph);
    SetIteration(target, document, created);
    return DiffDirectories(t, created, operations);
}

// Brings the target up to the source's versions within the transaction and lists what changes. The
// steps are access checks, collecting the documents, announcing the reads, then deciding document
// by document. A failure part way leaves the changes already entered in the transaction.
u32 TBCMOperators::Import(TBString const& source, TBString const& target, TBTList<Operation>& operations,
                          bool resolvePaths)
{
    // A simulation skips these checks. Otherwise the target must be shared or belong to the
    // current user, and its locker must be this session.
    if (!m_transaction.IsSimulation())
    {
        TBCMWorkspace workspace;
        if (GetWorkspace(target, workspace))
            return 1;
        if (workspace.shared == 0 && workspace.user != m_repository->GetUser())
        {
            TBError::Set(__FILE__, __LINE__, "Import.AccesDenied")
                << target << m_repository->GetUser() << workspace.user;
            return 1;
        }
        TBKey locker;
        (void)m_repository->GetLocker(target, locker); // a failed answer leaves the zero key
        if (locker != m_repository->GetSessionKey())
        {
            TBError::Set(__FILE__, __LINE__, "Import.AccesDenied")
                << target << KeyText(locker) << KeyText(m_repository->GetSessionKey());
            return 1;
        }
    }

    TBTHashtable<TBCMDocument> documents;
    if (m_repository->GetModifiedDocuments(source, target, documents))
        return 1;
    // Adds the documents changed in this transaction on either side, which the repository's answer
    // need not include. A document changed on both sides is handled once, as the table holds each
    // key a single time.
    for (TBString const* workspace : {&source, &target})
    {
        int found = 0;
        TBTDictionary<TBCMDocument, TBCMIteration> const& changes =
            m_transaction.changes.Get(*workspace, found);
        if (found)
            for (i32 i = 0; i < changes.GetCount(); i++)
                documents.LocateInsert(changes.GetKey(i));
    }

    for (i32 i = 0; i < documents.GetCount(); i++)
    {
        TBCMDocument const& document = documents.GetKey(i);
        TBCMIteration s, t;
        if (GetIteration(source, document, s, nullptr) || GetIteration(target, document, t, nullptr))
            return 1;
        if (s == t)
            continue;
        // Announcements only: this system's repository ignores them.
        (void)m_repository->PrepareRead(TBCMRepository::GetIterationGraphsFolder(),
                                        KeyText(document.GetKey()) + u".xml");
        for (TBCMIteration const* side : {&s, &t})
        {
            if (side->GetDigest().IsNull())
                continue;
            TBString const digest = DigestText(side->GetDigest());
            if (document.IsDirectory())
                (void)m_repository->PrepareRead(TBCMRepository::GetIterationsFolder(), digest);
            (void)m_repository->PrepareRead(TBCMRepository::GetIterationsFolder(), digest + u".xml");
        }
    }

    for (i32 i = 0; i < documents.GetCount(); i++)
    {
        TBCMDocument const document = documents.GetKey(i);
        TBCMIteration s, t;
        if (GetIteration(source, document, s, nullptr) || GetIteration(target, document, t, nullptr))
            return 1;
        // The source has no version to bring over. A document dropped from a folder is seen
        // through that folder's listing instead.
        if (s.IsNull())
            continue;
        if (t.IsNull())
        {
            // The target has no version yet, so it takes the source's without a merge. If the
            // folder comparison also reports the document as added, FilterDoubles later drops this
            // modified operation for the same path.
            SetIteration(target, document, s);
            if (m_transaction.IsSimulation())
                operations.Add(_Report(Operation::modified, document, s));
            continue;
        }
        // Iterations can differ while their content is the same; there is nothing to import then.
        if (s.GetDigest() == t.GetDigest())
            continue;
        // The relation is asked in both directions: `r1` decides the outcome and `r2` helps to
        // reveal a loop. When neither version descends from the other, a file is only reported as
        // a conflict and the target keeps its version, while a folder is merged.
        TBCMIterationGraph graph;
        int r1 = TBCMIterationGraph::kRelationNone, r2 = TBCMIterationGraph::kRelationNone;
        if (GetIterationGraph(document, graph) || graph.GetRelation(s, t, r1) || graph.GetRelation(t, s, r2))
            return 1;
        if (r1 == 1 && r2 == 1)
        {
            // Both "descend" from each other through a key-less entry: the keyed one is newer.
            if (s.GetKey().IsNull() && !t.GetKey().IsNull())
                r2 = 0;
            else if (!s.GetKey().IsNull() && t.GetKey().IsNull())
                r1 = 0;
        }
        if (r1 == TBCMIterationGraph::kRelationAncestor)
        {
            // The target's version is an ancestor of the source's, so the target moves forward
            // without a merge.
            SetIteration(target, document, s);
            if (document.IsFile())
                operations.Add(_Report(Operation::modified, document, s));
            else if (DiffDirectories(t, s, operations))
                return 1;
        }
        else if (r1 == TBCMIterationGraph::kRelationDescendant)
        {
            // The target already includes the source's version and keeps its own. Descent in both
            // directions means a loop in the graph, which is reported only in a simulation.
            if (r2 == TBCMIterationGraph::kRelationDescendant && m_transaction.IsSimulation())
            {
                Operation operation = _Report(Operation::cycle, document, s);
                operation.message = u"Iteration cycle";
                operations.Add(operation);
            }
        }
        else if (document.IsFile())
            operations.Add(_Report(Operation::conflict, document, s));
        else if (_MergeDirectory(target, document, s, t, graph, operations))
            return 1;
    }

    // The target is asked for paths first, and the source for what the target cannot place.
    // FilterDoubles must come after, since it matches operations by path and fails on an empty
    // one.
    if (resolvePaths && (ResolveOperationPaths(target, source, operations) || FilterDoubles(operations)))
        return 1;
    return 0;
}

// Fills in missing paths and those that begin with the id prefix; other paths are kept, so a
// second call does not look them up again.
u32 TBCMOperators::ResolveOperationPaths(TBString const& first, TBString const& second,
                                         TBTList<Operation>& operations)
{
    for (i32 i = 0; i < operations.GetCount(); i++)
    {
        if (!NeedsPath(operations[i].path))
            continue;
        TBString path;
        if (BuildPath(first, operations[i].document, path))
            return 1;
        // The second answer replaces the first even if it is an id form again, so the operation
        // still ends with a path that isn't empty.
        if (NeedsPath(path) && BuildPath(second, operations[i].document, path))
            return 1;
        operations[i].path = path;
    }
    return 0;
}

// Climbs the cross-reference file from the document to its parents and puts each name in front of
// the path. For "x.txt" in folder "A" under the root, the first step gives "x.txt" and the second
// "A/x.txt", where the climb ends at the root. `out` is written only on success.
u32 TBCMOperators::BuildPath(TBString const& workspace, TBCMDocument const& document, TBString& out)
{
    TBCMWorkspace info;
    if (GetWorkspace(workspace, info))
        return 1;
    // Local, so that the file is closed and its path lock freed on every path.
    TBTBigDico<TBCMDocument, TBCMDocument> xref;
    if (xref.Open(GetXRefPath(workspace)) || xref.EnableDigests(1))
        return 1;
    TBCMDocument current = document, parent;
    TBString path;
    bool lost = false;
    for (int step = 0;; step++)
    {
        if (step == kMaxClimb)
        {
            TBError::Set(__FILE__, __LINE__, "BuildPath.Cycle") << document.ToString();
            return 1;
        }
        TBCMDocument entry;
        u32 found = 0;
        // The file only proposes a parent. The parent's current listing must still name the
        // document, as links can be older than the listings.
        if (xref.Get(current, entry, found))
            return 1;
        if (!found)
            break;
        parent = entry;
        TBCMIteration iteration;
        if (GetIteration(workspace, parent, iteration, nullptr))
            return 1;
        if (iteration.IsNull())
            break;
        TBCMDirectory listing;
        if (GetDirectory(iteration.GetDigest(), listing))
            return 1;
        TBString const name = listing.GetName(current);
        if (name.GetLength() == 0)
        {
            // The folder no longer lists what lies below: only the key still names it.
            lost = true;
            path = TBString();
            break;
        }
        path = path.GetLength() == 0 ? name : name + u"/" + path;
        if (parent == info.root)
            break;
        current = parent;
    }
    TBString result;
    // An empty path means no step succeeded or a link was lost, so the id alone is given. A climb
    // that ended before the root gives the parent's id followed by the path below it. Only a climb
    // that reached the root gives a plain path, with its own prefix for the two shared roots.
    if (path.GetLength() == 0)
        result = IdPrefix() + (lost ? document : current).ToString();
    else if (parent != info.root)
        result = IdPrefix() + parent.ToString() + u"/" + path;
    else if (info.root.GetKey() == GetNamedRootKey())
        result = TBString(u"tbcm://doc/name/") + path;
    else if (info.root.GetKey() == GetAppRootKey())
        result = TBString(u"tbcm://app/") + path;
    else
        result = path;
    // Closed explicitly so that a failure is returned before `out` is written.
    if (xref.Close())
        return 1;
    out = result;
    return 0;
}

// Drops a modified operation when the same path also has an added one, in either order. With
// modified at 0, added at 1 and modified at 2 for one path, index 0 is marked at step 1 and index
// 2 at step 2, leaving the added one. Other combinations, such as conflict and modified, are all
// kept.
u32 TBCMOperators::FilterDoubles(TBTList<Operation>& operations)
{
    struct Kept
    {
        Operation::Op type;
        i32 index;
    };
    TBTDictionary<TBString, Kept> kept;
    TBTList<i32> marked;
    for (i32 i = 0; i < operations.GetCount(); i++)
    {
        Operation const& operation = operations[i];
        if (operation.path.GetLength() == 0)
        {
            TBError::Set(__FILE__, __LINE__, "FilterDoubles.OperationWithNullString");
            return 1;
        }
        int found = 0;
        // The entry holds the latest unmarked operation for the path. Its fields have meaning only
        // when `found` is set, so that is tested before they are read.
        Kept& entry = kept.GetCreate(operation.path, found);
        if (found && operation.type == Operation::modified && entry.type == Operation::added)
            marked.Add(i);
        else
        {
            if (found && operation.type == Operation::added && entry.type == Operation::modified)
                marked.Add(entry.index);
            // Replacing the entry right after its index was marked ensures that no index is marked
            // twice; a repeated one would remove an unrelated operation below.
            entry = Kept{operation.type, i};
        }
    }
    // A kept entry may be marked after a later one: remove from the highest index down.
    marked.QuickSort(CompareIndices, 0);
    for (i32 i = marked.GetCount() - 1; i >= 0; i--)
        operations.Remove(marked[i]);
    return 0;
}
