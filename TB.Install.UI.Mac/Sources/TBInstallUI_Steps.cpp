// The privileged steps: the cleanup, restore and commit of the targets, the plug-in step, and
// their runs as second runs of the program.
#include "TBInstallUI.h"
#include "TBInstallUIInternal.h"
#include "TBFolderDescriptor.h"
#include "TBInstallTargetWalk.h"
#include "TBObjectDeleteHandler.h"
#include "TBProcess.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamConsole.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace TBInstallUIInternal;

namespace
{
// An update moves each earlier target aside under a hidden name beside it and removes it only
// once the new one is in place; what is to be removed is renamed first, so a run killed at any
// point leaves names that tell the next run what to restore and what to remove.
constexpr char16_t const* kBackupPrefix = TBInstallBundle::kBackupPrefix;
constexpr char16_t const* kDiscardSuffix = TBInstallBundle::kDiscardSuffix;
constexpr char16_t const* kStagingSuffix = TBInstallBundle::kStagingSuffix;

// Without root rights a step goes through polkit's launcher, which answers these codes itself
// when the user dismissed its dialog, or was not authorised or could not start the program.
constexpr char16_t kPrivilegeLauncher[] = u"/usr/bin/pkexec";
constexpr int kLauncherDismissed = 126;
constexpr int kLauncherFailed = 127;

// The launcher gives the step a fresh environment, so its error records come back on its
// output: after the step, a line with the marker, the step's result and the byte count of the
// records' XML, then the XML. Only a frame seen whole counts.
constexpr char kStepFrameMarker[] = "\n#TBInstallStepResult ";
// What is kept of a privileged child's output for its failure record, and to find its frame.
constexpr u32 kOutputTailBytes = 2048;
constexpr size_t kOutputKeptBytes = 1024 * 1024;

// Keeps the last bytes written to it.
class OutputTail : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;

    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        return 0;
    }
    u32 Write(void const* buffer, u32 count) override
    {
        m_bytes.append(static_cast<char const*>(buffer), count);
        if (m_bytes.size() > kOutputKeptBytes)
            m_bytes.erase(0, m_bytes.size() - kOutputKeptBytes);
        return 0;
    }
    std::string const& GetBytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The step's last frame in output: its result and records; the output around it goes to text.
// False when the output holds no whole frame.
bool ReadStepFrame(std::string const& output, u32& result, TBError& records, std::string& text)
{
    size_t at = output.rfind(kStepFrameMarker);
    if (at == std::string::npos)
        return false;
    size_t header = at + sizeof kStepFrameMarker - 1;
    size_t lineEnd = output.find('\n', header);
    if (lineEnd == std::string::npos)
        return false;
    unsigned code = 0;
    unsigned long long length = 0;
    char tail = 0;
    if (sscanf(output.c_str() + header, "%u %llu%c", &code, &length, &tail) != 3 || tail != '\n' ||
        code > 1 || length > output.size() - lineEnd - 1)
        return false;
    TBXmlDom root;
    u32 parsed;
    {
        TBError::ReentryProtection quiet;
        TBStreamBufferConst xml(output.data() + lineEnd + 1, u32(length));
        parsed = TBXmlParser::Parse(xml, root);
    }
    TBError list;
    if (parsed || root.name != u"TBError" || list.FromXml(root))
        return false;
    result = code;
    records = list;
    text = output.substr(0, at) + output.substr(lineEnd + 1 + size_t(length));
    return true;
}

TBString TextTail(std::string const& bytes)
{
    std::string tail =
        bytes.size() > kOutputTailBytes ? bytes.substr(bytes.size() - kOutputTailBytes) : bytes;
    return TBString::FromBytes(tail.c_str(), TBString::kEncodingUTF8);
}

TBFilePath& Launcher()
{
    static TBFilePath& launcher = *new TBFilePath;
    return launcher;
}

bool IsTargetName(TBString const& relative)
{
    return relative.EndsWith(kApplicationSuffix) || relative.EndsWith(kPluginSuffix);
}

TBFilePath Sibling(TBFilePath const& target, char16_t const* suffix)
{
    return target.GetParent() + (TBString(kBackupPrefix) + target.GetName() + suffix);
}

std::function<void(TBString const&, TBString const&)>& TargetCheckedHook()
{
    static auto& hook = *new std::function<void(TBString const&, TBString const&)>;
    return hook;
}

// The earlier version a restore could not put back goes beside its target under the target's
// name and this: no target's name, nor a name of the installer's own.
constexpr char16_t kEarlierSuffix[] = u" (earlier version)";

// A target of a privileged step with the folder that holds it, opened by the walk that checked
// the way there: every look-up, rename and removal goes relative to that folder, so a folder on
// the way swapped for a link after the check cannot lead them outside the root.
struct TargetPlace
{
    TBString relative;
    TBString name;
    TBFilePath parent; // for the records
    // Closed when a folder on the way is missing: nothing of the target can lie there.
    std::unique_ptr<TBFolderDescriptor> folder{new TBFolderDescriptor};

    TBString Beside(char16_t const* suffix) const { return TBString(kBackupPrefix) + name + suffix; }
    TBFilePath Shown(TBString const& entry) const { return parent + entry; }
    bool Has(TBString const& entry) const
    {
        return folder->GetKind(entry) != TBFolderDescriptor::KindMissing;
    }
    u32 Remove(TBString const& entry) const { return folder->Remove(entry, Shown(entry)); }
    u32 Rename(TBString const& from, TBString const& to) const
    {
        return folder->Rename(from, to, Shown(from), Shown(to));
    }
    // Renames entry to the name of what is being removed beside the target: a rename first, so
    // that a run killed while removing it never leaves a half-removed tree under a name that
    // counts. What an earlier removal left there and cannot be removed now goes aside under a
    // numbered name of that form (Stuck), which each restore and commit try to remove again.
    u32 Discard(TBString const& entry) const
    {
        TBString const discard = Beside(kDiscardSuffix);
        TBError const kept = TBError::GetCurrent();
        if (Remove(discard) == 0)
            return Rename(entry, discard);
        for (int n = 1; n <= kStuckDiscards; n++)
        {
            TBString const aside = Stuck(n);
            if (folder->Rename(discard, aside, Shown(discard), Shown(aside), false) == 0)
            {
                TBError::GetCurrent() = kept;
                return Rename(entry, discard);
            }
        }
        return 1;
    }
    // Discards the entry at the target's name when it is the entry checked: the rename goes by
    // name, so what it moved is looked at under its new name, and anything else that took the
    // name since is put back, never over what stands there now. discarded: whether it went.
    u32 DiscardChecked(TBInstallIdentity const& checked, bool& discarded) const
    {
        discarded = false;
        if (Discard(name))
            return 1;
        TBString const discard = Beside(kDiscardSuffix);
        TBInstallIdentity moved;
        if (Identify(*folder, discard, moved) && moved == checked)
        {
            discarded = true;
            return 0;
        }
        return folder->Rename(discard, name, Shown(discard), Shown(name), false);
    }
    static constexpr int kStuckDiscards = 8;
    TBString Stuck(int n) const
    {
        return TBString(kBackupPrefix) + name + u"." + TBString::FromInt(n) + kDiscardSuffix;
    }
    // Removes what is left beside the target of earlier removals: what cannot be removed stays
    // for the next try, and is no failure.
    void RemoveLeftOfRemovals() const
    {
        TBError const kept = TBError::GetCurrent();
        (void)Remove(Beside(kDiscardSuffix));
        for (int n = 1; n <= kStuckDiscards; n++)
            if (Has(Stuck(n)))
                (void)Remove(Stuck(n));
        TBError::GetCurrent() = kept;
    }
    // Moves the backup aside under a name the user finds beside the target, when something that
    // is not the run's stands at the target's name: no recovery then takes the backup for the
    // version to put back in its place. kept: the name it went to, or the backup's own.
    u32 KeepBackup(TBString& kept) const
    {
        TBString const backup = Beside(kBackupSuffix);
        kept = backup;
        for (int n = 1; n <= kStuckDiscards; n++)
        {
            TBString const aside =
                name + kEarlierSuffix + (n == 1 ? TBString() : u" " + TBString::FromInt(n));
            TBError const saved = TBError::GetCurrent();
            if (folder->Rename(backup, aside, Shown(backup), Shown(aside), false) == 0)
            {
                kept = aside;
                return 0;
            }
            TBError::GetCurrent() = saved;
        }
        return 1;
    }
};

// Walks to the folder of each target, refusing links on the way, and keeps it open. step: the
// step the walk is for (for the test hook), or null.
u32 OpenTargets(TBFilePath const& root, TBTList<TBString> const& targets, char16_t const* step,
                std::vector<TargetPlace>& places)
{
    places.clear();
    places.resize(size_t(targets.GetCount()));
    for (i32 i = 0; i < targets.GetCount(); i++)
    {
        TargetPlace& place = places[size_t(i)];
        place.relative = targets[i];
        TBFilePath const path(root + targets[i]);
        place.name = path.GetName();
        place.parent = path.GetParent();
        if (TBInstallBundle::CheckTargetFolders(root, targets[i], false, place.folder.get()))
            return 1;
        if (TargetCheckedHook() && step)
            TargetCheckedHook()(step, targets[i]);
    }
    return 0;
}

// Whether the path of relative (below the walk's root) still leads to the folder of device and
// inode that holds its entry; else the record says that shown was moved. The walk goes on from
// where its last one ended: checks of many folders of one tree cost what one walk through it does.
u32 CheckFolderStayed(TBInstallTargetWalk& walk, TBString const& relative, TBFilePath const& shown,
                      u64 device, u64 inode)
{
    TBFolderDescriptor const* now = nullptr;
    if (walk.Walk(relative, false, now))
        return 1;
    struct stat st;
    if (!now || fstat(now->Get(), &st) != 0 || u64(st.st_dev) != device || u64(st.st_ino) != inode)
    {
        TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved") << shown;
        return 1;
    }
    return 0;
}

u32 CheckFolderStayed(TBFilePath const& root, TBString const& relative, TBFilePath const& shown, u64 device,
                      u64 inode)
{
    TBInstallTargetWalk walk(root);
    return CheckFolderStayed(walk, relative, shown, device, inode);
}

// What the step did happened in the folders it checked: when one of them no longer stands where
// its path leads, the step's work is not where it was meant to be, and the step fails.
u32 CheckTargetsStayed(TBFilePath const& root, std::vector<TargetPlace> const& places)
{
    for (TargetPlace const& place : places)
    {
        if (!place.folder->IsOpen())
            continue;
        struct stat st = {}; // a folder that cannot be told fails the check
        (void)fstat(place.folder->Get(), &st);
        if (CheckFolderStayed(root, place.relative, place.parent, u64(st.st_dev), u64(st.st_ino)))
            return 1;
    }
    return 0;
}

// Puts on disk what a step changed in the folders of its places, by one sync per file system
// among them: the renames and removals there are then what a power cut leaves.
u32 SyncPlaces(std::vector<TargetPlace> const& places)
{
    std::vector<u64> synced;
    for (TargetPlace const& place : places)
    {
        if (!place.folder->IsOpen())
            continue;
        u64 const device = place.folder->GetFileSystem();
        if (std::find(synced.begin(), synced.end(), device) != synced.end())
            continue;
        synced.push_back(device);
        if (place.folder->SyncFileSystem(place.parent))
            return 1;
    }
    return 0;
}
// The identity a fresh target's marker beside place names, on the marker's own device; false
// when it cannot be read as such.
bool ReadFreshMarker(TargetPlace const& place, TBInstallIdentity& marked)
{
    std::string const name = TBFilePath(place.Beside(kFreshSuffix)).ToUTF8();
    char text[64] = {};
    ssize_t got = -1;
    {
        TBGlobalUnlock unlock;
        // A fifo or a device in its place would hold the open or the read, the root locked
        // meanwhile: only a regular file is a marker.
        int const file =
            openat(place.folder->Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (file >= 0 && fstat(file, &st) == 0 && S_ISREG(st.st_mode))
        {
            got = read(file, text, sizeof text - 1);
            marked.device = u64(st.st_dev);
        }
        if (file >= 0)
            close(file);
    }
    return got > 0 && ParseFreshMarker(text, marked.inode, marked.born);
}

// Follows a live restore's step argument: the device and inode of each entry the run made at a
// target's name.
constexpr char16_t kLiveArgument[] = u"/Live";
} // namespace

i32 TBInstallUI::RunStepArguments(TBTList<TBString> const& arguments)
{
    for (i32 i = 0; i < arguments.GetCount(); i++)
    {
        TBString const& step = arguments[i];
        if (step != kStepCleanup && step != kStepInstallPlugin && step != kStepRestore && step != kStepCommit)
            continue;
        TBInstallUI installer;
        // Run by hand during an installation, a step would restore, commit or remove what that
        // installation is working on; run by one, it must keep the root from a second one even
        // when its installer is killed. Only the plug-in step writes where nothing stood.
        TBFolderDescriptor lock;
        u32 result =
            installer.ReadInstallRoot() || installer._LockRoot(lock, step == kStepInstallPlugin, true);
        if (result == 0)
        {
            // A mark that proves nothing is told, as the installation's own clean-up tells it.
            if (step == kStepCleanup)
                result = installer.DoCleanup() || installer.m_kept > 0 ? 1 : 0;
            else if (step == kStepInstallPlugin)
                result = installer.DoInstallPlugin();
            else if (step == kStepRestore)
            {
                // A live restore: the run's own entries at the targets' names follow.
                installer.m_live = i + 1 < arguments.GetCount() && arguments[i + 1] == kLiveArgument;
                for (i32 a = i + 2; installer.m_live && a < arguments.GetCount(); a++)
                {
                    unsigned long long device = 0;
                    unsigned long long inode = 0;
                    unsigned long long born = 0;
                    char end = 0;
                    if (sscanf(TBFilePath(arguments[a]).ToUTF8().c_str(), "%llu:%llu:%llu%c", &device, &inode,
                               &born, &end) == 3)
                        installer.m_liveOwn.insert(TBInstallIdentity{u64(device), u64(inode), u64(born)});
                }
                result = installer.DoRestore() || installer.m_kept > 0 ? 1 : 0;
            }
            else
                result = installer.DoCommit();
        }
        _WriteStepFrame(result ? 1 : 0, result ? TBError::GetCurrent() : TBError());
        return result ? 1 : 0;
    }
    return -1;
}

void TBInstallUI::_WriteStepFrame(u32 result, TBError const& records)
{
    TBXmlDom root;
    TBStreamBufferMemory xml;
    if (records.ToXml(root) || TBXmlParser::Write(root, xml, TBXmlParser::kLayoutCompact, true))
        return; // no frame: the parent reads the step's exit code alone
    std::string frame =
        kStepFrameMarker + std::to_string(result) + " " + std::to_string(xml.GetSize64()) + "\n";
    frame.append(reinterpret_cast<char const*>(xml.GetData()), size_t(xml.GetSize64()));
    (void)TBStreamConsole::GetInstance().Write(frame.data(), u32(frame.size()));
}

void TBInstallUI::SetPrivilegeLauncherForTesting(TBFilePath const& launcher)
{
    Launcher() = launcher;
}

void TBInstallUI::_GetCandidates(TBTList<TBFilePath>& candidates) const
{
    bool failed = false;
    ListQuietly(_GetApplications(), candidates, failed);
    ListQuietly(_GetPlugins(), candidates, failed);
}

bool TBInstallUI::HasExistingTargets() const
{
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> candidates;
    _GetCandidates(candidates);
    for (i32 i = 0; i < candidates.GetCount(); i++)
    {
        TBString relative = TBInstallBundle::GetRelativeTarget(installs, candidates[i]);
        TBFilePath const target(m_root + relative);
        // A link is looked at itself: dangling or to a file it would block the way into the new
        // target as much as one to a folder, and the cleanup moves each aside.
        if (IsTargetName(relative) && (target.IsSymbolicLink() || target.IsDirectory()))
            return true;
    }
    return false;
}

u32 TBInstallUI::_GetTargets(TBTList<TBString>& targets)
{
    if (ReadInstallRoot())
        return 1;
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> candidates;
    if (ListFolders(_GetApplications(), candidates) || ListFolders(_GetPlugins(), candidates))
        return 1;
    for (i32 i = 0; i < candidates.GetCount(); i++)
    {
        TBString relative = TBInstallBundle::GetRelativeTarget(installs, candidates[i]);
        if (IsTargetName(relative))
            targets.Add(relative);
    }
    return 0;
}

void TBInstallUI::SetTargetCheckedHookForTesting(
    std::function<void(TBString const& step, TBString const& relative)> const& hook)
{
    TargetCheckedHook() = hook;
}

bool TBInstallUI::HasBackups() const
{
    return _HasLeftovers(true);
}

bool TBInstallUI::_HasLeftovers(bool fresh) const
{
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> candidates;
    _GetCandidates(candidates);
    for (i32 i = 0; i < candidates.GetCount(); i++)
    {
        TBString relative = TBInstallBundle::GetRelativeTarget(installs, candidates[i]);
        TBFilePath target(m_root + relative);
        if (IsTargetName(relative) &&
            (Exists(Sibling(target, kBackupSuffix)) || Exists(Sibling(target, kDiscardSuffix)) ||
             Exists(Sibling(target, kStagingSuffix)) || (fresh && Exists(Sibling(target, kFreshSuffix)))))
            return true;
    }
    return Exists(TBFilePath(m_root + u"/" + kDownloadsPending)) ||
           Exists(TBFilePath(m_root + u"/" + kDownloadsCommitted));
}

u32 TBInstallUI::DoCleanup()
{
    // What a killed run left is put right first, so that the earlier version is what goes aside.
    if (DoRestore())
        return 1;
    TBTList<TBString> targets;
    std::vector<TargetPlace> places;
    if (_GetTargets(targets) || OpenTargets(m_root, targets, kStepCleanup, places))
        return 1;
    for (TargetPlace const& place : places)
    {
        if (!place.folder->IsOpen())
            continue;
        // A link, to a plug-in or dangling, goes aside as the link it is.
        TBFolderDescriptor::Kind const kind = place.folder->GetKind(place.name);
        if ((kind == TBFolderDescriptor::KindFolder || kind == TBFolderDescriptor::KindLink) &&
            place.Rename(place.name, place.Beside(kBackupSuffix)))
            return 1;
    }
    return CheckTargetsStayed(m_root, places);
}

u32 TBInstallUI::DoRestore()
{
    m_kept = 0;
    // A killed run whose commit had begun had every target in place, its downloads with them:
    // the commit is completed.
    if (!m_live && Exists(TBFilePath(m_root + u"/" + kDownloadsCommitted)))
        return DoCommit();
    TBTList<TBString> targets;
    std::vector<TargetPlace> places;
    if (_GetTargets(targets) || OpenTargets(m_root, targets, kStepRestore, places))
        return 1;
    // A restore that changes anything is put on disk before it returns: the failure it follows
    // tells that the earlier version is back, and a power cut must not undo that.
    // During the run the window's end removes a fresh application file by file, as made; what the
    // plug-in step made where nothing stood goes now, by its mark, before the failure is told.
    TBString const plugins = TBString(u"/") + kPluginsFolder + u"/";
    auto settlesFresh = [this, &plugins](TargetPlace const& place)
    { return !m_live || place.relative.StartsWith(plugins); };
    bool const changes = std::any_of(
        places.begin(), places.end(),
        [&settlesFresh](TargetPlace const& place)
        {
            return place.folder->IsOpen() &&
                   (place.Has(place.Beside(kBackupSuffix)) || place.Has(place.Beside(kDiscardSuffix)) ||
                    place.Has(place.Beside(kStagingSuffix)) ||
                    (settlesFresh(place) && place.Has(place.Beside(kFreshSuffix))));
        });
    for (TargetPlace const& place : places)
    {
        if (!place.folder->IsOpen())
            continue;
        TBString const backup = place.Beside(kBackupSuffix);
        TBString const fresh = place.Beside(kFreshSuffix);
        TBInstallIdentity standing;
        bool const taken = Identify(*place.folder, place.name, standing);
        // A mark beside the target names what a run put at its name as that run's own.
        TBInstallIdentity marked;
        bool const hasFresh = place.Has(fresh);
        bool const proven =
            taken && hasFresh && ReadFreshMarker(place, marked) && marked.born != 0 && marked == standing;
        if (place.Has(backup))
        {
            // While the run that set the backup aside still runs, only its own new version gives
            // way at the target's name: what another program put there stays, and so does the
            // backup. The recovery of a killed run knows nothing of its own: what stands in the
            // backup's way goes the way of every removal.
            bool ours = !taken || !m_live || m_liveOwn.count(standing) > 0 || proven;
            if (taken && m_live && ours)
            {
                // Only the entry that was checked: what took the name since is not the run's.
                bool discarded = false;
                if (place.DiscardChecked(standing, discarded))
                    return 1;
                ours = discarded;
            }
            else if (taken && !m_live && place.Discard(place.name))
            {
                return 1;
            }
            if (!ours)
            {
                // The other program's entry stays at the name, and the earlier version beside it,
                // where no later restore takes it for the version to put back.
                TBString kept;
                if (place.KeepBackup(kept))
                    return 1;
                TBError::Add(kInstallUISource, __LINE__, "Install.TargetKept")
                    << place.Shown(place.name) << place.Shown(kept);
                m_kept++;
            }
            else if (place.folder->Rename(backup, place.name, place.Shown(backup), place.Shown(place.name),
                                          false))
            {
                return 1;
            }
        }
        else if (settlesFresh(place) && hasFresh)
        {
            // A new target without an earlier version that was not committed: the run that made
            // it is gone, and so is it, when it is still the entry the marker names. What cannot be
            // proven that entry (a later one under its inode number, a marker that cannot be read,
            // a file system that keeps no birth times) stays, and the record says so.
            bool discarded = false;
            if (proven && place.DiscardChecked(standing, discarded))
                return 1;
            if (taken && !discarded)
            {
                TBError::Add(kInstallUISource, __LINE__, "Install.FreshTargetKept")
                    << place.Shown(place.name) << place.Shown(fresh);
                m_kept++;
            }
        }
        // A new target that never took its name is no version of it. A live run's marker stays
        // until the window removes what the run made.
        // What is left of a removal is retried, as the commit does: a leftover that cannot be
        // removed fails no installation.
        place.RemoveLeftOfRemovals();
        if (place.Remove(place.Beside(kStagingSuffix)) || (settlesFresh(place) && place.Remove(fresh)))
            return 1;
    }
    // The downloads beside the targets end old with them.
    if (_SettleDownloads(false) || CheckTargetsStayed(m_root, places))
        return 1;
    _RemoveDownloadTemporaries();
    return changes ? SyncPlaces(places) : 0;
}

u32 TBInstallUI::_BeginCommitDownloads()
{
    TBFolderDescriptor root;
    if (TBInstallBundle::CheckTargetFolders(m_root, TBString(), false, &root))
        return 1;
    if (!root.IsOpen() || root.GetKind(kDownloadsPending) == TBFolderDescriptor::KindMissing)
        return 0;
    TBFilePath const shown(m_root.IsEmpty() ? TBFilePath(u"/") : m_root);
    return root.Rename(kDownloadsPending, kDownloadsCommitted, TBFilePath(m_root + u"/" + kDownloadsPending),
                       TBFilePath(m_root + u"/" + kDownloadsCommitted)) ||
           root.SyncEntries(shown);
}

u32 TBInstallUI::_SettleDownloads(bool keep)
{
    TBFolderDescriptor root;
    if (TBInstallBundle::CheckTargetFolders(m_root, TBString(), false, &root))
        return 1;
    char16_t const* const name = keep ? kDownloadsCommitted : kDownloadsPending;
    if (!root.IsOpen() || root.GetKind(name) == TBFolderDescriptor::KindMissing)
        return 0;
    TBFilePath const record(m_root + u"/" + name);
    // Only a regular file is the record; a fifo in its place must not hold the step.
    std::string text;
    int error = 0;
    {
        std::string const native = TBFilePath(name).ToUTF8();
        TBGlobalUnlock unlock;
        int const file = openat(root.Get(), native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (file < 0)
            error = errno;
        else if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode))
            error = EINVAL;
        char buffer[65536];
        ssize_t got = 0;
        while (!error && (got = read(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(got));
        if (!error && got < 0)
            error = errno;
        if (file >= 0)
            close(file);
    }
    if (error)
    {
        errno = error;
        TBError::SetErrno(kInstallUISource, __LINE__, "Install.DownloadRecord") << record;
        return 1;
    }
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1)
    {
        end = text.find('\n', at);
        if (end == std::string::npos)
            break; // a line cut short by a kill was never acted on
        lines.push_back(text.substr(at, end - at));
    }
    // Undone in the reverse order of their making: a path downloaded twice ends as it was first.
    TBInstallTargetWalk walk(m_root);
    bool changed = false;
    for (size_t i = lines.size(); i-- > 0;)
    {
        std::string const& line = lines[i];
        unsigned long long inode = 0;
        unsigned long long born = 0;
        int skip = 0;
        bool const replaced = line.compare(0, 2, "r ") == 0;
        // A commit keeps the files made at free names: only the kept earlier files go.
        if (replaced)
            skip = 2;
        else if (keep || sscanf(line.c_str(), "n %llu %llu %n", &inode, &born, &skip) != 2 || skip == 0)
            continue;
        TBString const relative = TBString::FromBytes(line.c_str() + skip, TBString::kEncodingUTF8);
        TBFilePath const path(m_root + relative);
        TBFolderDescriptor const* folder = nullptr;
        if (walk.Walk(relative, false, folder))
            return 1;
        if (!folder)
            continue;
        TBString const entry = path.GetName();
        TBString const backup = TBString(kBackupPrefix) + entry + kBackupSuffix;
        TBFilePath const shownBackup(path.GetParent() + backup);
        if (replaced)
        {
            u64 backupDevice = 0;
            u64 backupInode = 0;
            if (!Identify(*folder, backup, backupDevice, backupInode))
                continue;
            // A backup that is still a second name of the file at the target's name (the new one
            // never took its place) is only that name: a rename between the two would do nothing.
            u64 d = 0;
            u64 n = 0;
            bool const same = Identify(*folder, entry, d, n) && d == backupDevice && n == backupInode;
            if (keep || same ? folder->Remove(backup, shownBackup)
                             : folder->Rename(backup, entry, shownBackup, path))
                return 1;
            changed = true;
            continue;
        }
        // A file the run made at a free name, while it is that file. Without a birth time it
        // cannot be told from another file under the same number: it stays. It is moved aside
        // and looked at there before it goes: what took the name in between is put back, never
        // removed.
        TBInstallIdentity made;
        TBInstallIdentity now;
        u64 folderInode = 0;
        if (born == 0 || folder->GetIdentity(made.device, folderInode) != 0)
            continue;
        made.inode = u64(inode);
        made.born = u64(born);
        if (!Identify(*folder, entry, now) || now != made)
            continue;
        TBString const gone = TBString(kBackupPrefix) + entry + TBInstallBundle::kDiscardSuffix;
        TBFilePath const shownGone(path.GetParent() + gone);
        if (folder->Remove(gone, shownGone) || folder->Rename(entry, gone, path, shownGone, false))
            return 1;
        if (Identify(*folder, gone, now) && now == made)
        {
            if (folder->Remove(gone, shownGone))
                return 1;
            changed = true;
        }
        else if (folder->Rename(gone, entry, shownGone, path, false))
            return 1;
    }
    // What was put back is on disk before the record that names it goes.
    if (changed && !keep && walk.Sync())
        return 1;
    return root.Remove(name, record);
}

void TBInstallUI::_RemoveDownloadTemporaries()
{
    // What cannot be read or walked leaves its temporaries to the next download of its target:
    // none of it is a failure of the restore.
    TBError const saved = TBError::GetCurrent();
    TBTList<Download> downloads;
    TBFilePath const list = m_resources + kDownloadListFile;
    if (list.IsFile())
    {
        TBStreamFile* stream = new TBStreamFile;
        TBObjectDeleteHandler<TBStreamFile> owner(stream);
        if (stream->OpenRead(list) || TBInstallBundle::ReadDownloadList(R<TBStream>(stream), downloads))
            downloads.RemoveAll();
    }
    TBInstallTargetWalk walk(m_root);
    for (i32 i = 0; i < downloads.GetCount(); i++)
    {
        TBString const& path = downloads[i].path;
        TBFolderDescriptor const* folder = nullptr;
        if (walk.Walk(path, false, folder) == 0 && folder)
            TBStreamFile::RemoveStaleTemporariesAt(folder->Get(), path.Mid(path.ReverseFind(u'/') + 1, -1));
    }
    TBError::GetCurrent() = saved;
}

u32 TBInstallUI::DoCommit()
{
    TBTList<TBString> targets;
    std::vector<TargetPlace> places;
    if (_GetTargets(targets) || OpenTargets(m_root, targets, kStepCommit, places))
        return 1;
    // The downloads beside the targets are committed first: from here on the recovery of a killed
    // run completes the commit instead of restoring the earlier versions, so all end new together.
    if (_BeginCommitDownloads())
        return 1;
    bool changed = false;
    // All renames first: a run killed among them leaves at most the targets after it restored.
    for (TargetPlace const& place : places)
    {
        TBString const backup = place.Beside(kBackupSuffix);
        if (!place.folder->IsOpen() || !place.Has(backup))
            continue;
        if (place.Discard(backup))
            return 1;
        changed = true;
    }
    // From here on the new targets are complete and nothing is left to restore: what stays of an
    // earlier version that cannot be removed now (a tree deeper than the descriptors free, a
    // folder of another owner) is no failure of the installation, and the next run's cleanup
    // removes it.
    std::vector<TargetPlace const*> marked;
    for (TargetPlace const& place : places)
    {
        TBString const discard = place.Beside(kDiscardSuffix);
        TBString const fresh = place.Beside(kFreshSuffix);
        if (!place.folder->IsOpen())
            continue;
        // The new target is committed: the recovery must not take it for an unfinished one. The
        // mark goes only while what stands at the name is what it names: else the commit would
        // make whatever took the name since pass for the new version.
        if (place.Has(fresh))
        {
            TBInstallIdentity named;
            TBInstallIdentity standing;
            if (!ReadFreshMarker(place, named) || !Identify(*place.folder, place.name, standing) ||
                named != standing)
            {
                TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved")
                    << place.Shown(place.name);
                return 1;
            }
            if (place.Remove(fresh))
                return 1;
            marked.push_back(&place);
        }
        bool left = place.Has(discard);
        for (int n = 1; !left && n <= TargetPlace::kStuckDiscards; n++)
            left = place.Has(place.Stuck(n));
        if (!left)
            continue;
        place.RemoveLeftOfRemovals();
        changed = true;
    }
    if (CheckTargetsStayed(m_root, places))
        return 1;
    // What the downloads replaced goes as the earlier versions do: what cannot be removed now
    // stays, with the record, for the next run's cleanup.
    {
        TBError const kept = TBError::GetCurrent();
        if (_SettleDownloads(true))
            TBError::GetCurrent() = kept;
    }
    // The installation counts as complete once this returns: a backup renamed only in memory
    // would bring the earlier version back after a power cut, a marker removed only in memory
    // would have the recovery discard the new target.
    if (changed)
        return SyncPlaces(places);
    for (TargetPlace const* place : marked)
    {
        if (place->folder->SyncEntries(place->parent))
            return 1;
    }
    return 0;
}

u32 TBInstallUI::_NoteBackups()
{
    m_backups.clear();
    TBTList<TBString> targets;
    std::vector<TargetPlace> places;
    if (_GetTargets(targets) || OpenTargets(m_root, targets, nullptr, places))
        return 1;
    for (TargetPlace const& place : places)
    {
        u64 device = 0;
        u64 inode = 0;
        if (Identify(*place.folder, place.Beside(kBackupSuffix), device, inode))
            m_backups.push_back({place.relative, device, inode});
    }
    return 0;
}

u32 TBInstallUI::_CheckCommit()
{
    // Checked where the commit acts, as it does: with the same walk and its hook.
    TBTList<TBString> targets;
    std::vector<TargetPlace> places;
    if (_GetTargets(targets) || OpenTargets(m_root, targets, kStepCommit, places))
        return 1;
    for (TargetPlace const& place : places)
    {
        u64 device = 0;
        u64 inode = 0;
        for (KnownEntry const& backup : m_backups)
        {
            TBString const name = place.Beside(kBackupSuffix);
            if (backup.relative == place.relative && (!Identify(*place.folder, name, device, inode) ||
                                                      device != backup.device || inode != backup.inode))
            {
                TBError::Set(kInstallUISource, __LINE__, "Install.BackupMoved") << place.Shown(name);
                return 1;
            }
        }
        for (TBInstallStaging const& staging : m_staging)
        {
            if (staging.committed && staging.target == place.relative &&
                (!Identify(*place.folder, place.name, device, inode) || device != staging.device ||
                 inode != staging.inode))
            {
                TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved")
                    << place.Shown(place.name);
                return 1;
            }
        }
    }
    return 0;
}

u32 TBInstallUI::DoInstallPlugin()
{
    if (ReadInstallRoot())
        return 1;
    TBTList<TBFilePath> applications;
    if (ListFolders(_GetApplications(), applications))
        return 1;
    // One walk for all the folders the step writes in; each folder it hands out is noted for the
    // final check, and the walk knows the file systems to put on disk.
    m_walk.reset(new TBInstallTargetWalk(m_root));
    m_usedFolders.clear();
    // Without an application the plug-in folders are copied: one where nothing stands is written
    // under its staging name and takes its own name once on disk, as a new application does.
    if (applications.GetCount() == 0 && _PrepareStaging())
        return 1;
    m_noteFolders = true;
    m_markAll = true;
    u32 failed = _InstallPlugins(applications);
    m_noteFolders = false;
    m_markAll = false;
    // What the step made counts once it is on disk: the commit that follows removes what it
    // replaced.
    if (!failed)
        failed = m_walk->Sync();
    if (!failed)
        failed = _CommitStaging();
    // The links and copies were made in the folders that were checked (this runs as root): a
    // folder swapped for a link meanwhile could not take them elsewhere, but then they are not
    // where their paths lead, and the step fails as the cleanup, restore and commit do. The
    // committed plug-in folders are looked at where their paths lead, after their commit, by one
    // walk that goes from each folder to the next.
    TBInstallTargetWalk check(m_root);
    for (size_t i = 0; !failed && i < m_usedFolders.size(); i++)
    {
        KnownEntry const& used = m_usedFolders[i];
        TBString relative = used.relative;
        for (size_t s = m_firstStaging; s < m_staging.size(); s++)
        {
            TBInstallStaging const& staging = m_staging[s];
            if (staging.committed && IsAtOrBelow(relative, staging.staged))
                relative = staging.target + relative.Mid(staging.staged.GetLength(), -1);
        }
        failed = CheckFolderStayed(check, relative, TBFilePath(m_root + relative).GetParent(), used.device,
                                   used.inode);
    }
    for (size_t s = m_firstStaging; !failed && s < m_staging.size(); s++)
    {
        TBInstallStaging const& staging = m_staging[s];
        if (!staging.committed)
            continue;
        TBFilePath const target(m_root + staging.target);
        TBFolderDescriptor now;
        u64 device = 0;
        u64 inode = 0;
        failed = TBInstallBundle::CheckTargetFolders(m_root, staging.target, false, &now);
        if (!failed && (!Identify(now, target.GetName(), device, inode) || device != staging.device ||
                        inode != staging.inode))
        {
            TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved") << target;
            failed = 1;
        }
    }
    m_usedFolders.clear();
    m_walk.reset();
    // A step that failed leaves nothing it made: no link of it leads into an application the
    // run then removes. A committed plug-in folder goes as the run's restore finds it.
    if (failed)
        (void)_RemoveCreated(); // its records follow the failure's
    return failed;
}

u32 TBInstallUI::_InstallPlugins(TBTList<TBFilePath> const& applications)
{
    TBFilePath installs = _GetInstalls();
    if (applications.GetCount() == 0)
    {
        TBTList<TBFilePath> files;
        TBTList<TBFilePath> links;
        std::vector<TBInstallBundle::Folder> folders;
        if (TBInstallBundle::ListTree(_GetPlugins(), files, links, &folders))
            return 1;
        // Each file read in its folder, opened from the one above (as the application's copy does).
        TBInstallTargetWalk sources(installs);
        for (i32 i = 0; i < files.GetCount(); i++)
        {
            TBString relative = TBInstallBundle::GetRelativeTarget(installs, files[i]);
            TBString written;
            i32 staging = -1;
            TBFolderDescriptor const* folder = nullptr;
            TBFolderDescriptor const* from = nullptr;
            TBFolderDescriptor::Kind entry;
            if (sources.Walk(relative, false, from) || _Place(relative, written, staging) ||
                _TargetFolder(written, staging, folder, entry))
                return 1;
            // A staged plug-in counts once it is whole: its files are put on disk with it.
            TBFilePath::CopyWrite const how = entry == TBFolderDescriptor::KindMissing && staging >= 0
                                                  ? TBFilePath::kCopyNewUnsynced
                                                  : TBFilePath::kCopyDurable;
            if (TBFilePath::CopyFile(files[i], TBFilePath(m_root + relative), R<TBStreamCallback>(), folder,
                                     how, from))
                return 1;
        }
        return _CopyLinks(links, TBString()) || _MakeFolders(folders, _GetPlugins(), TBString());
    }
    TBString application = TBInstallBundle::GetRelativeTarget(installs, applications[0]);
    TBTList<TBFilePath> plugins;
    if (ListFolders(_GetPlugins(), plugins))
        return 1;
    for (i32 i = 0; i < plugins.GetCount(); i++)
    {
        TBString relative = TBInstallBundle::GetRelativeTarget(installs, plugins[i]);
        // Made in the folder that was checked. The cleanup moved aside what stood at the name:
        // only a link this run made there gives way; anything else is another program's.
        TBFolderDescriptor const* folder = nullptr;
        TBFolderDescriptor::Kind entry;
        if (_TargetFolder(relative, -1, folder, entry))
            return 1;
        TBFilePath destination(m_root + application + kPluginResources + relative);
        TBFilePath const link(m_root + relative);
        TBString const name = link.GetName();
        // Where nothing stands, the link is marked as the run's own from its first moment on.
        if (entry == TBFolderDescriptor::KindMissing)
        {
            if (_MakeFreshLink(*folder, relative, destination))
                return 1;
            continue;
        }
        bool const own = _WillOwn(*folder, name, entry, -1);
        // A link only in place of the run's own: where the name was free, never in place of what
        // appeared there since.
        if (destination.CreateLink(link, folder, own && entry != TBFolderDescriptor::KindMissing))
            return 1;
        // Noted, so that a failure later in the step takes it away again.
        if (own)
            _NoteCreated(relative, -1, *folder, name);
    }
    return 0;
}

u32 TBInstallUI::_MakeFreshLink(TBFolderDescriptor const& folder, TBString const& relative,
                                TBFilePath const& destination)
{
    // Made under the staging name, marked beside its place as the run's and put on disk with the
    // mark, and only then given its name: whatever ends the run, its ending or the recovery finds
    // it marked as the run's, and removes it with the application it leads into.
    TBFilePath const link(m_root + relative);
    TBString const name = link.GetName();
    TBString const staged = TBString(kBackupPrefix) + name + kStagingSuffix;
    TBFilePath const shownStaged(link.GetParent() + staged);
    if (folder.Remove(staged, shownStaged))
        return 1;
    if (int error = folder.MakeLink(staged, destination.ToUTF8(), false))
    {
        errno = error;
        TBError::SetErrno(kInstallUISource, __LINE__, "DoInstallApplication.symlink") << destination << link;
        return 1;
    }
    TBInstallIdentity made;
    if (!Identify(folder, staged, made))
    {
        TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved") << shownStaged;
        return 1;
    }
    if (_MarkFresh(folder, relative, made, true))
        return 1;
    // Never in place of what appeared at the name meanwhile, and only the link that was marked.
    TBInstallIdentity named;
    if (folder.Rename(staged, name, shownStaged, link, false))
        return 1;
    if (!Identify(folder, name, named) || named != made)
    {
        TBError::Set(kInstallUISource, __LINE__, "Install.TargetFolderMoved") << link;
        return 1;
    }
    // Noted after its mark, it goes before it.
    _AddCreated(relative, -1, made);
    return 0;
}

bool TBInstallUI::_MayWriteWithoutRights(TBString const& step)
{
    // The other steps follow what failed with the user's own rights.
    if (step != kStepInstallPlugin)
        return false;
    TBError const saved = TBError::GetCurrent();
    TBFilePath const installs = _GetInstalls();
    TBTList<TBFilePath> applications;
    TBTList<TBFilePath> places;
    TBTList<TBFilePath> links;
    bool listed = ReadInstallRoot() == 0 && ListFolders(_GetApplications(), applications) == 0;
    // With an application the step links each plug-in folder, else it copies every entry.
    if (listed)
        listed = applications.GetCount() > 0 ? ListFolders(_GetPlugins(), places) == 0
                                             : TBInstallBundle::ListTree(_GetPlugins(), places, links) == 0 &&
                                                   ListFolders(_GetPlugins(), links) == 0;
    TBError::GetCurrent() = saved;
    if (!listed)
        return false;
    for (i32 i = 0; i < links.GetCount(); i++)
        places.Add(links[i]);
    for (i32 i = 0; i < places.GetCount(); i++)
    {
        // What the step writes goes into the entry's folder, made where it is missing: the
        // nearest folder that exists must take it.
        std::string folder =
            TBFilePath(m_root + TBInstallBundle::GetRelativeTarget(installs, places[i])).ToUTF8();
        struct stat st;
        do
        {
            size_t const slash = folder.rfind('/');
            folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
        } while (!folder.empty() && lstat(folder.c_str(), &st) != 0);
        if (folder.empty())
            folder = "/";
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return false;
    }
    return true;
}

u32 TBInstallUI::RunPrivileged(TBString const& step)
{
    TBFilePath self = TBFilePath::GetExecutablePath();
    TBFilePath launcher = Launcher();
    // The launcher asks for a password at every start: not for what the user may do anyway.
    if (launcher.IsEmpty() && geteuid() != 0 && !_MayWriteWithoutRights(step))
        launcher = TBFilePath(kPrivilegeLauncher);
    bool launched = !launcher.IsEmpty();
    TBTList<TBString> arguments;
    if (launched)
        arguments.Add(self);
    arguments.Add(step);
    // A live restore tells the step what the run made at the targets' names.
    if (step == kStepRestore && m_live)
    {
        arguments.Add(kLiveArgument);
        for (TBInstallIdentity const& own : m_liveOwn)
            arguments.Add(TBString::FromBytes((std::to_string(own.device) + ":" + std::to_string(own.inode) +
                                               ":" + std::to_string(own.born))
                                                  .c_str(),
                                              TBString::kEncodingUTF8));
    }
    TBTList<TBString> environment;
    (void)TBProcess::GetEnvironment(environment); // always 0
    TBProcess child;
    if (child.Start(launched ? launcher : self, arguments, environment, TBFilePath(),
                    m_rootLock.IsOpen() ? m_rootLock.Get() : -1))
    {
        TBError::Add(kInstallUISource, __LINE__, "Install.AuthorizationExecuteWithPrivileges")
            << step << TBString();
        return 1;
    }
    // The step ends when its output does; the child is reaped and its exit status read.
    OutputTail* output = new OutputTail;
    TBObjectDeleteHandler<OutputTail> owner(output);
    int code = 0;
    u32 waited = child.Wait(code, 0, R<TBStream>(output));

    // The step's own account, which comes back whatever the launcher did to its environment.
    u32 result = 1;
    TBError records;
    std::string text;
    if (ReadStepFrame(output->GetBytes(), result, records, text))
    {
        // The frame is written once the step is done: what the process does after it (its exit
        // code included) does not change what the step did.
        if (result == 0)
        {
            TBError::GetCurrent() = TBError();
            return 0;
        }
        TBError::GetCurrent() = records;
        TBError::Add(kInstallUISource, __LINE__, "Install.PrivilegedStepFailed")
            << step << code << TextTail(text);
        return 1;
    }
    TBString tail = TextTail(output->GetBytes());
    if (waited)
    {
        // A step started without the launcher left its records in the error file.
        TBError::Add(kInstallUISource, __LINE__, "Install.PrivilegedStepFailed") << step << code << tail;
        return 1;
    }
    // No frame: the step did not run to its end. Its own codes are 0 and 1, so the launcher's
    // codes can only be the launcher's.
    if (launched && code == kLauncherDismissed)
    {
        TBError::Set(kInstallUISource, __LINE__, "StartInstall.AuthorizationCopyRights") << step << tail;
        return 1;
    }
    if (launched && code == kLauncherFailed)
    {
        TBError::Set(kInstallUISource, __LINE__, "Install.AuthorizationExecuteWithPrivileges")
            << step << tail;
        return 1;
    }
    TBError::Set(kInstallUISource, __LINE__, "Install.PrivilegedStepFailed") << step << code << tail;
    return 1;
}
