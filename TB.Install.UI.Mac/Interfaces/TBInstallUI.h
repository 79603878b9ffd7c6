// The installer: reads the bundle's files, runs the installation on its "Install" thread and
// tells the window how it goes through two posted events; runs the steps that need
// administrator rights as a second run of the program itself.
#pragma once

#include "TBError.h"
#include "TBEvent.h"
#include "TBEventSource.h"
#include "TBFilePath.h"
#include "TBFolderDescriptor.h"
#include "TBInstallBundle.h"
#include "TBObjectDeleteHandler.h"
#include "TBStreamFile.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBThread.h"
#include "TBTimerEvent.h"
#include "TBTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class TBUIPButton;
class TBUIPImage;
class TBUIPLabel;
class TBUIPProgressBar;
class TBInstallTargetWalk;
class TBStream;
class TBWUIContainer;
class TBWUIXml;

// What an entry is known by: its device and inode, and its birth time in nanoseconds (0 where the
// file system keeps none), which an entry made later under the same inode number does not share.
struct TBInstallIdentity
{
    u64 device = 0;
    u64 inode = 0;
    u64 born = 0;
    bool operator==(TBInstallIdentity const& other) const
    {
        return device == other.device && inode == other.inode && born == other.born;
    }
    bool operator!=(TBInstallIdentity const& other) const { return !(*this == other); }
};

// An entry below the install root that an installation made itself (a file written where
// nothing stood, a folder its own mkdirat made, a link), known by its identity: what stands at
// its place later is the run's only while it is that entry.
struct TBInstallCreatedPlace
{
    static constexpr size_t kNoParent = ~size_t(0);
    // As written: below the staging folder of a target (staging) while that is not committed.
    // With a parent (a folder the run made, made before this one), only the name in that folder:
    // a way of thousands of made folders keeps no path of each.
    TBString relative;
    // The parent's index in the run's list of created places, or kNoParent.
    size_t parent = kNoParent;
    // The index of that target's staging in the installer, or -1.
    i32 staging = -1;
    TBInstallIdentity id;
};

// A target of DoInstallApplication (relative to the root). Its files are written below a hidden
// folder of the backups' form beside it ("." + name + ".tb-new"), which takes the target's name
// once the whole is on disk: until then nothing lies at the target's name, and a killed run
// leaves only that folder, for the next run to remove. Anything at the target's name when its
// first file comes is another program's, and fails the run ("Install.TargetOccupied").
struct TBInstallStaging
{
    enum State
    {
        kUndecided, // nothing written into the target yet
        kStaged,
    };
    TBString target;
    TBString staged;
    State state = kUndecided;
    // The staging folder that this run made.
    u64 device = 0;
    u64 inode = 0;
    u64 born = 0;
    // Renamed to the target's name.
    bool committed = false;
};

// The bundle's Installs tree as an installation lists it, once: the files, links and folders
// below its applications folder and below its plug-ins folder.
struct TBInstallTrees
{
    TBTList<TBFilePath> files;
    TBTList<TBFilePath> links;
    std::vector<TBInstallBundle::Folder> folders;
    TBTList<TBFilePath> pluginFiles;
    TBTList<TBFilePath> pluginLinks;
    std::vector<TBInstallBundle::Folder> pluginFolders;
};

// The identity of a created entry, as a key.
struct TBInstallIdentityHash
{
    size_t operator()(TBInstallIdentity const& id) const
    {
        return std::hash<u64>()(id.inode ^ (id.device * 0x9E3779B97F4A7C15ull) ^
                                (id.born * 0xC2B2AE3D27D4EB4Full));
    }
};

// The install thread writes the progress and the failed flag and then posts
// "TBInstallUI::InstallProgress" / "TBInstallUI::InstallEnd" (null argument, unique), so the
// main thread reads them only in the handlers of those events.
class TBInstallUI : public TBEventSource
{
    TB_CLASS(TBInstallUI, TBEventSource)

public:
    typedef TBInstallDownload Download;

    // The arguments with which the program runs one privileged step.
    static constexpr char16_t kStepCleanup[] = u"/DoCleanup";
    static constexpr char16_t kStepInstallPlugin[] = u"/DoInstallPlugin";
    static constexpr char16_t kStepRestore[] = u"/DoRestore";
    static constexpr char16_t kStepCommit[] = u"/DoCommit";

    TBInstallUI();
    // Cancels a running installation and waits for it to end (DeleteThread).
    ~TBInstallUI() override;

    static TBEvent EventInstallProgress();
    static TBEvent EventInstallEnd();

    // The program's step mode: for the first of the arguments that names a step, runs that step
    // on a fresh installer, writes its result and error records to the standard output for the
    // parent and returns 0 or 1; -1 when no argument names one. The step holds the install
    // root's lock while it runs: the one of the installation that runs it when it got that
    // installation's locked root as its standard input (RunPrivileged), else its own; 1 with
    // "Install.RootBusy" and nothing changed while another installation or step holds it.
    static i32 RunStepArguments(TBTList<TBString> const& arguments);

    // Reads the bundle files and starts the install thread. 1 when a thread exists
    // ("StartInstall.AlreadyRunning"), a file cannot be read or the thread cannot start.
    [[nodiscard]] u32 StartInstall();
    // The progress, 0.0 to 1.0; after a failed installation 1 with its error made current.
    [[nodiscard]] u32 GetProgress(float& progress);
    // Forgets the thread, then deletes it, which waits for its body to end, and waits until its
    // system thread has ended (the network's per-thread clean-up included). 0.
    u32 DeleteThread();
    // Whether an install thread exists (it deletes itself when its body has ended).
    bool IsRunning() const { return !!m_thread; }
    // Asks the running installation to stop; any thread may. It stops at its next download
    // block, download, copy or privileged step (a step already running is waited for), or at the
    // latest right before the commit's first change, puts the earlier targets back and ends with
    // "Install.Canceled". Asked once the commit has begun, it changes nothing: the installation
    // completes and says so. StartInstall clears the request.
    void Cancel() { m_canceled.store(true); }
    bool IsCanceled() const { return m_canceled.load(); }

    // The thread body and its steps.
    void InstallThread(R<TBObject> const& argument);
    [[nodiscard]] u32 Install();
    // The downloads and the copies of the applications and plug-ins; what they wrote is on disk
    // when it returns 0. A target where nothing stands (a fresh install, or an update's after
    // the cleanup) is written below its staging folder (TBInstallStaging) in place, no file
    // synced on its own; the whole is put on disk at once, and then the staging folder is renamed
    // to the target's name, that rename on disk too before it returns. Any other file is a safe
    // write whose contents are on disk before it takes the target's place: the downloads among
    // them are put on disk together, then renamed each (_PutDownloadsInPlace).
    [[nodiscard]] u32 DoInstallApplication();
    // The same for the trees listed already (Install lists them before anything changes).
    [[nodiscard]] u32 DoInstallApplication(TBInstallTrees const& trees);
    bool HasPlugins() const;
    // Lists the Installs tree: its failures are ListTree's.
    [[nodiscard]] u32 ListTrees(TBInstallTrees& trees) const;

    // The privileged steps. An update keeps each earlier target (an application or plug-in
    // folder, or a link of any kind in a target's place) under a backup name beside it until the
    // new one is complete.
    bool HasExistingTargets() const;
    // Whether backups, what is left of removing them, a new target that never took its name, or
    // the marker of a new target not yet committed lie beside the targets.
    bool HasBackups() const;
    // Puts right what a killed run left (DoRestore), then moves each existing target aside.
    [[nodiscard]] u32 DoCleanup();
    [[nodiscard]] u32 DoInstallPlugin();
    // Puts each backup back in its target's place, and removes what a commit left and the
    // staging folders of new targets, and the temporary files a killed run's downloads left; a
    // new target without an earlier version that was not committed (TBInstallBundle::
    // kFreshSuffix) is discarded when the marker proves it the entry the run made (its inode and
    // birth time, on the marker's own file system); what it cannot prove stays, with
    // "Install.FreshTargetKept" (the entry, the marker). During a run (its own restore) only what
    // the run put at a target's name gives way to the backup (m_liveOwn, or what a marker
    // proves): anything else stays, with its backup, "Install.TargetKept" (the target, the
    // backup); and what the plug-in step made, which its marker proves, goes (the window's end
    // removes the run's applications). The downloads beside the targets that the record of them
    // names end old too (_SettleDownloads); a killed run whose commit had begun is committed
    // instead (DoCommit). What it changed of the targets is on disk when it returns 0.
    [[nodiscard]] u32 DoRestore();
    // Marks the record of the downloads committed, then removes the backups and the markers of
    // fresh targets: the new targets are complete; then what the downloads replaced. 1 only
    // when a backup or a marker is left under its name or the changes are not on disk; what
    // cannot be removed of an earlier version once it was renamed for removal stays for the next
    // run's cleanup, and the commit succeeds.
    [[nodiscard]] u32 DoCommit();
    // Runs the program itself with the step argument: directly when it already runs as root,
    // or for the plug-in step when the user may write where it writes; else through pkexec.
    // During an installation its standard input is the locked root (pkexec passes the standard
    // descriptors on and closes the others), so the root stays locked until the step has ended,
    // whatever becomes of the installer. Waits for its end; 1 when it could not run or did not
    // succeed, with the step's own records when it ran ("Install.PrivilegedStepFailed"), else the
    // launcher's account:
    // "StartInstall.AuthorizationCopyRights" when the user dismissed its dialog,
    // "Install.AuthorizationExecuteWithPrivileges" when it could not start the step.
    [[nodiscard]] u32 RunPrivileged(TBString const& step);
    // The launcher RunPrivileged goes through, root or not (tests); empty: the default.
    static void SetPrivilegeLauncherForTesting(TBFilePath const& launcher);
    // A download without a declared length, and an "executable" download, cut at these byte
    // counts instead of the shipped caps; 0: the shipped cap (tests).
    static void SetDownloadCapsForTesting(u64 undeclared, u64 blob);
    // Called by DoCleanup, DoRestore and DoCommit (the step's argument) right after the walk that
    // checked the way to each target (relative to the root); empty: none (tests).
    static void SetTargetCheckedHookForTesting(
        std::function<void(TBString const& step, TBString const& relative)> const& hook);

    // Reads the install root from the bundle (StartInstall and the steps do it themselves).
    [[nodiscard]] u32 ReadInstallRoot();

    // What StartInstall read.
    TBTList<Download> const& GetDownloads() const { return m_downloads; }
    TBString const& GetCookie(i32 index) const { return index == 0 ? m_cookie1 : m_cookie2; }
    TBString const& GetStartAtEnd() const { return m_startAtEnd; }
    TBString const& GetAccessKeyId() const { return m_accessKeyId; }
    // Empty again once the install thread is done with it.
    TBString const& GetSecretAccessKey() const { return m_secretAccessKey; }
    TBFilePath const& GetResourcesFolder() const { return m_resources; }
    TBFilePath const& GetInstallRoot() const { return m_root; }

    // Where the bundle files are looked for instead of beside the executable (tests).
    void SetResourcesFolderForTesting(TBFilePath const& folder) { m_resources = folder; }
    // Stores the fraction and posts "InstallProgress"; done and total in bytes.
    void SetProgress(u64 done, u64 total);

    // ---- The window: a painted root holding the layout, all on the main thread.
    // The layout's widget IDs and kinds.
    static constexpr char16_t kIdIcon[] = u"Icon";
    static constexpr char16_t kIdLabel[] = u"Label";
    static constexpr char16_t kIdButton[] = u"Button";
    static constexpr char16_t kIdRetry[] = u"Retry";
    static constexpr char16_t kIdProgress[] = u"Progress";

    // Loads the layout "WUI/" + layout + ".xml" into root, takes its five widgets, sets their
    // texts and the icon, connects the handlers and starts the one-second start timer. 1 when
    // the layout cannot be loaded or lacks one of the widgets ("BuildUI.MissingWidget": the
    // layout, the ID, the kind wanted).
    [[nodiscard]] u32 BuildUI(R<TBWUIContainer> const& root, TBString const& layout);
    // BuildUI with the layout read from definition instead of the resource (tests).
    [[nodiscard]] u32 BuildUIForTesting(R<TBWUIContainer> const& root, TBString const& layout,
                                        TBStream& definition);
    void OnStartTimer(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnInstallProgress(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // After a cancel from the window: ends the loop, having removed what the run made, unless
    // the installation completed all the same, which it then shows.
    void OnInstallEnd(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // Cancel, Close or Start. During an installation: cancels it (the loop ends with its end);
    // otherwise starts the application when "startatend" is "1" and the user did not cancel,
    // and ends the loop.
    void OnButton(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnRetry(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // The window's close box: as the button during an installation, else ends the loop.
    void OnClose(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // A termination request (SIGTERM, SIGINT): as the close box, and the program then ends with
    // the status of a process that signal ended.
    void OnTerminate(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // Whether the window asked the installation to stop.
    bool IsCancelling() const { return m_cancelling; }
    // Starts the application of the last folder listed in the Installs tree's applications
    // folder, at its place below the install root: the program named after the folder in its
    // Contents/MacOS, else the first executable file there; detached, without a shell. Nothing
    // when there is none.
    void StartApp();

private:
    [[nodiscard]] u32 _BuildUI(TBWUIXml const& xml, TBString const& layout);
    TBString _Text(char16_t const* key);
    // The label's text; the window grows to show it whole.
    void _SetLabel(TBString const& text);
    // The failed state: the current error's message, Retry, "Cancel", no progress bar.
    void _ShowFailure();
    // Cancels the running installation; the window says so and waits for its end.
    void _CancelFromWindow();
    // Removes what a failed installation made, when the window ends or retries from its failed
    // state; an update's earlier version, restored at the failure, stays, and so does what others
    // put there meanwhile.
    void _RemoveLeftovers();
    // Takes the install root's lock into lock: one installation at a time works below a root. With
    // make a missing root is made to hold it; without, a missing root is left so and nothing is
    // locked (0). 1 with "Install.RootBusy" (the root) while another run holds it. For a step,
    // a standard input that is the root's folder is locked instead: the installation that runs
    // the step handed it down, locked.
    [[nodiscard]] u32 _LockRoot(TBFolderDescriptor& lock, bool make, bool step = false);
    // Notes each backup the cleanup made (by the target's path), for _CheckCommit. 1 when the
    // way to one cannot be walked.
    [[nodiscard]] u32 _NoteBackups();
    // Before the commit, which would otherwise remove another version than the run set aside, or
    // none, and call complete what is not the run's: 1 with "Install.BackupMoved" when a backup
    // the run made no longer stands under its name as the entry it was, with
    // "Install.TargetFolderMoved" when a target the run made (its staging folder, renamed) is no
    // longer that folder.
    [[nodiscard]] u32 _CheckCommit();
    // 1 with "Install.Canceled" when the installation is to stop.
    [[nodiscard]] u32 _StopIfCanceled();
    // What follows a failed step: one cut short by a cancel fails with the cancel and loses
    // what the run made; the earlier targets come back. 1.
    u32 _Fail();
    // Notes the entry name of folder, at relative (as written) below the root, as made by the run.
    void _NoteCreated(TBString const& relative, i32 staging, TBFolderDescriptor const& folder,
                      TBString const& name);
    void _AddCreated(TBString const& relative, i32 staging, TBInstallIdentity const& id,
                     size_t parent = TBInstallCreatedPlace::kNoParent);
    // Whether what the run writes at the entry name of folder (entry: what stands there now) is
    // the run's own: nothing stood there, or the run's own entry, or it lies in a staged target.
    bool _WillOwn(TBFolderDescriptor const& folder, TBString const& name, TBFolderDescriptor::Kind entry,
                  i32 staging) const;
    // Removes what _NoteCreated noted that still stands as it was made, the latest first (so a
    // folder after what lies in it); a folder only when it is empty. 1 with the records of the
    // removals that failed.
    u32 _RemoveCreated();
    // Forgets what the run made.
    void _ForgetCreated();

    static void _WriteStepFrame(u32 result, TBError const& records);
    // Whether the step writes only into folders the user may write (the nearest existing
    // folder of each place, as the effective user).
    bool _MayWriteWithoutRights(TBString const& step);
    TBFilePath _GetInstalls() const;
    TBFilePath _GetApplications() const;
    TBFilePath _GetPlugins() const;
    // The sub-folders of the applications and plug-ins folders that name targets.
    void _GetCandidates(TBTList<TBFilePath>& candidates) const;
    // The candidates' targets relative to the root; the steps check the way to each.
    [[nodiscard]] u32 _GetTargets(TBTList<TBString>& targets);
    // Removes the temporary files that a killed run's downloads left beside their targets (the
    // download list's), those no live writer holds; for DoRestore, which does not fail by it.
    void _RemoveDownloadTemporaries();
    // DoRestore or DoCommit (the step), with the privileged step when the own rights do not do.
    // A restore keeps the failure's records first. A commit that succeeded with the own rights
    // but left remains of an earlier version tries the privileged step on them, and succeeds
    // whatever it does.
    u32 _PutBackups(char16_t const* step);
    [[nodiscard]] u32 _Download(Download const& record, u64 total, u64& done);
    // A download whose safe write is complete but for its sync and rename: it waits, holding its
    // temporary file, for the sync that all pending ones share, then takes its target's place.
    struct PendingDownload
    {
        TBObjectDeleteHandler<TBStreamFile> file;
        // As for _NoteCreated: where it is written, its staging, whether it is the run's own.
        TBString written;
        i32 staging = -1;
        bool own = false;
        TBInstallIdentity id;
        // The folder it is written in, its name there, and whether something stood at it.
        std::unique_ptr<TBFolderDescriptor> folder;
        TBString name;
        bool stood = false;
    };
    // Adds the download written to file (flushed here) to the pending ones, and puts them in
    // place when they are as many as may wait.
    [[nodiscard]] u32 _Defer(TBObjectDeleteHandler<TBStreamFile>& file, TBString const& written, i32 staging,
                             bool own, TBFolderDescriptor const& folder, TBString const& name, bool stood);
    // Puts the pending downloads on disk with one sync, then renames each into its target's
    // place in the list's order: each target holds its old or its new contents whole at every
    // moment, a kill or a power cut included. What they replace is kept, and what they are
    // recorded, before that sync (_RecordDownloads): they end old or new with the targets. A
    // failure abandons those not yet in place.
    [[nodiscard]] u32 _PutDownloadsInPlace();
    // Notes the pending downloads in the run's record of them (kDownloadsPending), and keeps the
    // file each one replaces under its backup name beside it.
    [[nodiscard]] u32 _RecordDownloads();
    // What the record of the downloads names: with keep (a commit) the kept earlier files go,
    // else (a restore) they come back and the files made at free names go; then the record goes.
    // 0 when there is no record.
    [[nodiscard]] u32 _SettleDownloads(bool keep);
    // Renames the record of the downloads to kDownloadsCommitted, on disk: the commit has begun.
    [[nodiscard]] u32 _BeginCommitDownloads();
    // Copies source (of size bytes, as listed; opened in its folder from, when given) to
    // relative; with progress, counts it in done.
    [[nodiscard]] u32 _Copy(TBFilePath const& source, TBFolderDescriptor const* from,
                            TBString const& relative, u64 size, u64 total, u64& done, bool progress);
    // The plug-in step's links into the first of applications, or without one its copies.
    [[nodiscard]] u32 _InstallPlugins(TBTList<TBFilePath> const& applications);
    // The plug-in step's link to destination at relative, where nothing stood: marked as the
    // run's (kFreshSuffix) and on disk with its mark before it takes its name.
    [[nodiscard]] u32 _MakeFreshLink(TBFolderDescriptor const& folder, TBString const& relative,
                                     TBFilePath const& destination);
    // Installs each link of the tree as a link, at prefix + its target.
    [[nodiscard]] u32 _CopyLinks(TBTList<TBFilePath> const& links, TBString const& prefix);
    // The downloads and the copies of DoInstallApplication.
    [[nodiscard]] u32 _InstallFiles(TBInstallTrees const& trees);
    // Makes each of folders (listed below top, a folder of the Installs tree) at prefix + its
    // target, staged where it is a target or lies in one: what the files did not make. A staged
    // folder then takes its mode in the bundle, once what lies in it is written.
    [[nodiscard]] u32 _MakeFolders(std::vector<TBInstallBundle::Folder> const& folders, TBFilePath const& top,
                                   TBString const& prefix);
    // The folders of folders from first + 1 to end (those below folders[first]), made and
    // entered from the staged folder of folders[first] (in the staging folder staging), where
    // the walk stands, each from the one above; each takes its mode when it is left, and
    // folders[first] last. Those it makes are noted as the run's, each in the one above.
    [[nodiscard]] u32 _MakeStagedFolders(std::vector<TBInstallBundle::Folder> const& folders, size_t first,
                                         size_t end, i32 staging);
    // The folder that is to hold the entry written (relative to the root, in the staging folder
    // staging or none), made where missing, and what stands at the entry, by the walk that the
    // files of one installation share. The folders it makes are noted as the run's.
    [[nodiscard]] u32 _TargetFolder(TBString const& written, i32 staging, TBFolderDescriptor const*& folder,
                                    TBFolderDescriptor::Kind& entry);
    // Where the entry relative is written: below the staging folder of its target when nothing
    // stood at the target (staging receives its index; such files count only with the whole
    // target, so they are written in place and put on disk with the rest at once), else at
    // relative (staging -1). The first entry of a target decides, and makes its staging folder.
    [[nodiscard]] u32 _Place(TBString const& relative, TBString& written, i32& staging);
    // Lists the targets (m_targets), each with its staging undecided.
    [[nodiscard]] u32 _PrepareStaging();
    [[nodiscard]] u32 _BeginStaging(i32 staging);
    // Marks the target relative, which had no earlier version, as the run's own and not yet
    // committed (a file beside it, TBInstallBundle::kFreshSuffix, in folder, naming the entry id
    // that is to take its name) until DoCommit. durable: the marker and the entries of folder are
    // on disk when it returns 0 (else they go with the next sync of the walk).
    [[nodiscard]] u32 _MarkFresh(TBFolderDescriptor const& folder, TBString const& relative,
                                 TBInstallIdentity const& id, bool durable = false);
    // HasBackups, the markers of fresh targets left out unless fresh.
    bool _HasLeftovers(bool fresh) const;
    // Notes what the plug-in step put at each plug-in's name as the run's own.
    [[nodiscard]] u32 _NotePluginTargets();
    // Runs the plug-in step. The folders on the way to the plug-ins' places that were missing
    // before it and stand after it (whatever its result) are the step's (m_pluginWay): every
    // ending of the run removes them once the restore has taken the plug-ins out of them.
    [[nodiscard]] u32 _RunPluginStep();
    // Removes the folders of m_pluginWay that are still the ones the step made and are empty,
    // deepest first, and forgets them; what cannot be removed stays, without a record.
    void _RemovePluginWay();
    // Gives each staged target its name: the commit of what DoInstallApplication wrote, on disk
    // when it returns 0.
    [[nodiscard]] u32 _CommitStaging();
    // Where the created entry stands now.
    TBString _CreatedPath(TBInstallCreatedPlace const& created) const;

    // An entry below the root as the run knew it: its path relative to the root, and the device
    // and inode of what stood there (for the plug-in step, of the folder that holds the entry).
    struct KnownEntry
    {
        TBString relative;
        u64 device;
        u64 inode;
    };

    R<TBThread> m_thread;
    // The system thread of the latest installation, joined before another starts and before
    // the installer goes; 0 when none is left to join.
    pthread_t m_systemThread;
    std::atomic<bool> m_canceled;
    i32 m_failed;
    TBError m_savedError;
    float m_progress;
    TBTList<Download> m_downloads;
    // What this run made below the root, in the order made (never shortened but whole: the
    // places' parents are indices of it), and their devices and inodes.
    std::vector<TBInstallCreatedPlace> m_created;
    std::unordered_set<TBInstallIdentity, TBInstallIdentityHash> m_createdIds;
    // The targets of DoInstallApplication (relative paths), their staging (the last run's from
    // m_firstStaging on; earlier ones stay while m_created names them) and the walk to their
    // folders.
    TBTList<TBString> m_targets;
    std::vector<TBInstallStaging> m_staging;
    size_t m_firstStaging = 0;
    size_t m_lastStaging = 0;
    std::unique_ptr<TBInstallTargetWalk> m_walk;
    std::vector<PendingDownload> m_pending;
    // While the plug-in step runs: the folders _TargetFolder handed out.
    bool m_noteFolders;
    // Every target made is marked as the run's (_MarkFresh), an update's too: the plug-in step's
    // run learns from the marks what the step made.
    bool m_markAll = false;
    std::vector<KnownEntry> m_usedFolders;
    // The backups this run's cleanup made.
    std::vector<KnownEntry> m_backups;
    // The install root's lock while Install runs; its steps get it as their standard input.
    TBFolderDescriptor m_rootLock;
    // A restore while the run that set the backups aside still runs (else the recovery of a
    // killed one): at a target's name it removes only what the run put there (m_liveOwn), keeps
    // anything else (m_kept counts those), and leaves the markers of fresh targets to the window.
    bool m_live = false;
    std::unordered_set<TBInstallIdentity, TBInstallIdentityHash> m_liveOwn;
    // The folders the plug-in step made on the way to the plug-ins' places, top down.
    std::vector<std::pair<TBString, TBInstallIdentity>> m_pluginWay;
    u32 m_kept = 0;
    TBString m_cookie1;
    TBString m_cookie2;
    TBString m_startAtEnd;
    TBString m_accessKeyId;
    TBString m_secretAccessKey;
    TBFilePath m_resources;
    // Without a trailing "/": empty for "/".
    TBFilePath m_root;
    // The window.
    R<TBWUIContainer> m_rootView;
    TBTimerEvent m_startTimer;
    R<TBUIPButton> m_button;
    R<TBUIPButton> m_retry;
    R<TBUIPLabel> m_label;
    R<TBUIPImage> m_icon;
    R<TBUIPProgressBar> m_progressBar;
    bool m_cancelling;
    // A termination request came: the loop ends with the installation, whatever its end.
    bool m_terminating = false;
};
