#include "TBInstallUI.h"
#include "TBEventRegister.h"
#include "TBFolderDescriptor.h"
#include "TBHttpClient.h"
#include "TBLittleEndian.h"
#include "TBObjectDeleteHandler.h"
#include "TBProcess.h"
#include "TBS3.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamCallback.h"
#include "TBStreamConsole.h"
#include "TBStreamCursor.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"
#include "TBUIPButton.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBWUIContainer.h"
#include "TBWUIShell.h"
#include "TBWUIWindow.h"
#include "TBWUIXml.h"
#include "TBXmlParser.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr char16_t kEventInstallProgress[] = u"TBInstallUI::InstallProgress";
constexpr char16_t kEventInstallEnd[] = u"TBInstallUI::InstallEnd";
const TBEventRegister kRegisterInstallProgress(u"TBInstallUI", u"InstallProgress",
                                               TBEvent(kEventInstallProgress));
const TBEventRegister kRegisterInstallEnd(u"TBInstallUI", u"InstallEnd", TBEvent(kEventInstallEnd));

constexpr char16_t kThreadName[] = u"Install";
constexpr char16_t kDownloadListFile[] = u"todownload";
constexpr char16_t kCookieFile[] = u"cookie";
constexpr char16_t kStartAtEndFile[] = u"startatend";
constexpr char16_t kS3AccessFile[] = u"s3Access";
constexpr char16_t kInstallsFolder[] = u"Installs";
constexpr char16_t kApplicationsFolder[] = u"Applications";
constexpr char16_t kPluginsFolder[] = u"Library/Internet Plug-Ins";
constexpr char16_t kPluginResources[] = u"/Resources";
constexpr char16_t kApplicationSuffix[] = u".app";
constexpr char16_t kPluginSuffix[] = u".plugin";
constexpr char16_t kNoAccessKey[] = u"null";
// An update moves each earlier target aside under a hidden name beside it and removes it only
// once the new one is in place; what is to be removed is renamed first, so a run killed at any
// point leaves names that tell the next run what to restore and what to remove.
constexpr char16_t kBackupPrefix[] = u".";
constexpr char16_t kBackupSuffix[] = u".tb-old";
constexpr char16_t kDiscardSuffix[] = u".tb-gone";
constexpr char16_t kHttpsPrefix[] = u"https://";
constexpr char16_t kObjectStorageMarker[] = u".s3";

// Without root rights a step goes through polkit's launcher, which answers these codes itself
// when the user dismissed its dialog, or was not authorised or could not start the program.
constexpr char16_t kPrivilegeLauncher[] = u"/usr/bin/pkexec";
constexpr int kLauncherDismissed = 126;
constexpr int kLauncherFailed = 127;

// The launcher gives the step a fresh environment, so its error records come back on its
// output: after the step, a line with the marker, the step's result and the byte count of the
// records' XML, then the XML. Only a frame seen whole counts.
constexpr char kStepFrameMarker[] = "\n#TBInstallStepResult ";

// An "executable" object is held in memory before it is unpacked: more is refused.
constexpr u64 kMaxExecutableDownload = u64(1) << 30;
// What an unpacked program may be at most: far more than any program, little enough that a
// small blob that claims more cannot fill the disk.
constexpr u64 kMaxUnpackedProgram = u64(256) << 20;
// An unpacked program: readable and executable by everyone.
constexpr i32 kExecutablePermissions = 0755;
// A download whose server declares no length may bring this much at most, whatever room the
// disk has; with a declared length that length bounds it. The size line never does: it only
// feeds the progress.
constexpr u64 kMaxUndeclaredDownload = u64(64) << 30;

// The caps above, or smaller ones a test set.
struct DownloadCaps
{
    u64 undeclared = kMaxUndeclaredDownload;
    u64 blob = kMaxExecutableDownload;
    u64 program = kMaxUnpackedProgram;
};

DownloadCaps& Caps()
{
    static DownloadCaps caps;
    return caps;
}
// Executable downloads must come with the transport's authentication.
constexpr char16_t kPlainHttpScheme[] = u"HTTP://";
// What is kept of a privileged child's output for its failure record, and to find its frame.
constexpr u32 kOutputTailBytes = 2048;
constexpr size_t kOutputKeptBytes = 1024 * 1024;

TBString Decimal(u64 value)
{
    return TBString::FromBytes(std::to_string(value).c_str(), TBString::EncodingUTF8);
}

// The progress of one transfer or copy, counted on from what the earlier ones did, and the
// installer's cancel. Without a total it tells nothing of the progress.
class Progress : public TBStreamCallback
{
public:
    Progress(TBInstallUI* installer, u64 total, u64 before)
        : m_installer(installer), m_total(total), m_before(before)
    {
    }
    void OnProgress(u32 done, u32 length) override
    {
        // A transfer tells the length its answer declared (0: none) before its first block.
        if (done == 0)
            m_declared = length;
        if (!!m_installer && m_total != 0)
            m_installer->SetProgress(m_before + done, m_total);
    }
    u32 IsCanceled() override { return !!m_installer && m_installer->IsCanceled() ? 1 : 0; }
    u64 GetDeclared() const { return m_declared; }

private:
    R<TBInstallUI> m_installer;
    u64 m_total;
    u64 m_before;
    u64 m_declared = 0;
};

// Passes writes on while they stay within a limit; the write that would pass it fails with id.
class LimitedWriter : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;

    LimitedWriter(TBStream& inner, u64 limit, char const* id, TBString const& what)
        : m_inner(inner), m_limit(limit), m_id(id), m_what(what)
    {
    }
    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        return 0;
    }
    u32 Write(void const* buffer, u32 count) override
    {
        if (u64(count) > m_limit - m_written)
        {
            TBError::Set(__FILE__, __LINE__, m_id) << m_what << Decimal(m_limit);
            return 1;
        }
        m_written += count;
        return m_inner.Write(buffer, count);
    }
    u64 GetWritten() const { return m_written; }

private:
    TBStream& m_inner;
    u64 m_limit;
    u64 m_written = 0;
    char const* m_id;
    TBString m_what;
};

// The bytes the installing user may still put on the file system of folder; as many as a u64
// holds when that cannot be told (the writes then say it).
u64 FreeSpace(int folder)
{
    struct statvfs st;
    if (fstatvfs(folder, &st) != 0)
        return ~u64(0);
    return u64(st.f_bavail) * u64(st.f_frsize);
}

// Where a download goes: no further than the length its answer declared, or without one than
// cap; never beyond most, nor beyond the room on the disk that takes it (room).
class DownloadWriter : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;

    DownloadWriter(TBStream& inner, Progress const& progress, u64 cap, u64 most, u64 room, TBString const& url,
                   TBFilePath const& target)
        : m_inner(inner), m_progress(progress), m_cap(cap), m_most(most), m_room(room), m_url(url),
          m_target(target)
    {
    }
    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        return 0;
    }
    u32 Write(void const* buffer, u32 count) override
    {
        u64 const declared = m_progress.GetDeclared();
        u64 const after = m_written + count;
        // A declared length that cannot fit fails at once rather than once the disk is full.
        if (declared > m_room || after > m_room)
        {
            TBError::Set(__FILE__, __LINE__, "DoInstallApplication.NoSpace") << m_url << m_target.GetParent()
                                                                              << Decimal(m_room);
            return 1;
        }
        u64 limit = declared ? declared : m_cap;
        if (limit > m_most)
            limit = m_most;
        if (after > limit)
        {
            TBError::Set(__FILE__, __LINE__, "DoInstallApplication.DownloadTooLarge") << m_url << Decimal(limit);
            return 1;
        }
        m_written = after;
        return m_inner.Write(buffer, count);
    }

private:
    TBStream& m_inner;
    Progress const& m_progress;
    u64 m_cap;
    u64 m_most;
    u64 m_room;
    TBString m_url;
    TBFilePath m_target;
    u64 m_written = 0;
};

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
    return TBString::FromBytes(tail.c_str(), TBString::EncodingUTF8);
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

// Listing helpers for the queries that cannot fail: their records do not stay behind.
void ListQuietly(TBFilePath const& folder, TBTList<TBFilePath>& list, bool& failed)
{
    if (!folder.IsDirectory())
        return;
    TBError saved = TBError::GetCurrent();
    if (folder.GetDirectories(list, u"*"))
        failed = true;
    TBError::GetCurrent() = saved;
}

// A missing folder lists nothing; a folder that cannot be listed fails.
u32 ListFolders(TBFilePath const& folder, TBTList<TBFilePath>& list)
{
    if (!folder.IsDirectory())
        return 0;
    return folder.GetDirectories(list, u"*");
}

// Overwrites the text's characters before letting it go: a secret leaves no copy in memory.
void WipeText(TBString& text)
{
    int const length = text.GetLength();
    if (length > 0)
        explicit_bzero(text.GetBuffer(length), size_t(length) * sizeof(char16_t));
    text = TBString();
}

// Whether an optional bundle file is there to be read (present); anything else in its place
// fails, named, instead of reading as no file.
u32 OptionalFile(TBFilePath const& path, bool& present)
{
    present = path.IsFile();
    struct stat st;
    if (present || lstat(path.ToUTF8().c_str(), &st) != 0)
        return 0;
    TBError::Set(__FILE__, __LINE__, "StartInstall.NotAFile") << path;
    return 1;
}

// Whether anything, a dangling link included, lies at path.
bool Exists(TBFilePath const& path)
{
    return path.IsSymbolicLink() || path.IsDirectory() || path.IsFile();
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
    bool Has(TBString const& entry) const { return folder->GetKind(entry) != TBFolderDescriptor::KindMissing; }
    u32 Remove(TBString const& entry) const { return folder->Remove(entry, Shown(entry)); }
    u32 Rename(TBString const& from, TBString const& to) const
    {
        return folder->Rename(from, to, Shown(from), Shown(to));
    }
    // Renames entry to the name of what is being removed beside the target: a rename first, so
    // that a run killed while removing it never leaves a half-removed tree under a name that
    // counts.
    u32 Discard(TBString const& entry) const
    {
        TBString const discard = Beside(kDiscardSuffix);
        return Remove(discard) || Rename(entry, discard);
    }
};

// Walks to the folder of each target, refusing links on the way, and keeps it open.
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
        if (TargetCheckedHook())
            TargetCheckedHook()(step, targets[i]);
    }
    return 0;
}

// What the step did happened in the folders it checked: when one of them no longer stands where
// its path leads, the step's work is not where it was meant to be, and the step fails.
u32 CheckTargetsStayed(TBFilePath const& root, std::vector<TargetPlace> const& places)
{
    for (TargetPlace const& place : places)
    {
        if (!place.folder->IsOpen())
            continue;
        TBFolderDescriptor now;
        if (TBInstallBundle::CheckTargetFolders(root, place.relative, false, &now))
            return 1;
        if (!now.IsSameFolder(*place.folder))
        {
            TBError::Set(__FILE__, __LINE__, "Install.TargetFolderMoved") << place.parent;
            return 1;
        }
    }
    return 0;
}
} // namespace

TBInstallUI::TBInstallUI()
    : m_canceled(false), m_failed(0), m_progress(0.0f), m_resources(TBInstallBundle::GetResourcesFolder()),
      m_cancelling(false)
{
}

TBInstallUI::~TBInstallUI()
{
    // The thread works on this object: it must end soon, not when its downloads are done.
    Cancel();
    (void)DeleteThread();
}

TBEvent TBInstallUI::EventInstallProgress()
{
    return TBEvent(kEventInstallProgress);
}

TBEvent TBInstallUI::EventInstallEnd()
{
    return TBEvent(kEventInstallEnd);
}

i32 TBInstallUI::RunStepArguments(TBTList<TBString> const& arguments)
{
    for (i32 i = 0; i < arguments.GetCount(); i++)
    {
        u32 result;
        if (arguments[i] == kStepCleanup)
        {
            TBInstallUI installer;
            result = installer.DoCleanup();
        }
        else if (arguments[i] == kStepInstallPlugin)
        {
            TBInstallUI installer;
            result = installer.DoInstallPlugin();
        }
        else if (arguments[i] == kStepRestore)
        {
            TBInstallUI installer;
            result = installer.DoRestore();
        }
        else if (arguments[i] == kStepCommit)
        {
            TBInstallUI installer;
            result = installer.DoCommit();
        }
        else
        {
            continue;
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
    if (records.ToXml(root) || TBXmlParser::Write(root, xml, TBXmlParser::LayoutCompact, true))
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

u32 TBInstallUI::ReadInstallRoot()
{
    return TBInstallBundle::ReadInstallRoot(m_resources, m_root);
}

u32 TBInstallUI::StartInstall()
{
    if (!!m_thread)
    {
        TBError::Set(__FILE__, __LINE__, "StartInstall.AlreadyRunning");
        return 1;
    }
    m_downloads.RemoveAll();
    if (ReadInstallRoot())
        return 1;
    bool present = false;
    TBFilePath list = m_resources + kDownloadListFile;
    if (OptionalFile(list, present))
        return 1;
    if (present)
    {
        TBStreamFile* stream = new TBStreamFile;
        TBObjectDeleteHandler<TBStreamFile> owner(stream);
        if (stream->OpenRead(list) || TBInstallBundle::ReadDownloadList(R<TBStream>(stream), m_downloads))
            return 1;
    }
    TBTList<TBString> lines;
    TBFilePath cookie = m_resources + kCookieFile;
    if (OptionalFile(cookie, present))
        return 1;
    if (present)
    {
        if (TBInstallBundle::ReadLines(cookie, 2, lines))
            return 1;
        m_cookie1 = lines[0];
        m_cookie2 = lines[1];
    }
    TBFilePath startAtEnd = m_resources + kStartAtEndFile;
    if (OptionalFile(startAtEnd, present))
        return 1;
    if (present)
    {
        if (TBInstallBundle::ReadLines(startAtEnd, 1, lines))
            return 1;
        m_startAtEnd = lines[0];
    }
    TBFilePath access = m_resources + kS3AccessFile;
    if (OptionalFile(access, present))
        return 1;
    if (present)
    {
        if (TBInstallBundle::ReadLines(access, 2, lines))
            return 1;
        m_accessKeyId = lines[0];
        m_secretAccessKey = lines[1];
    }
    m_failed = 0;
    m_canceled.store(false);
    return TBThread::Create(m_thread, kThreadName, R<TBObject>(this), &TBInstallUI::InstallThread,
                            R<TBObject>(), true, true, false);
}

u32 TBInstallUI::GetProgress(float& progress)
{
    progress = m_progress;
    if (m_failed)
    {
        TBError::GetCurrent() = m_savedError;
        return 1;
    }
    return 0;
}

u32 TBInstallUI::DeleteThread()
{
    R<TBThread> thread = m_thread;
    m_thread = R<TBThread>();
    thread.Delete();
    return 0;
}

void TBInstallUI::SetProgress(u64 done, u64 total)
{
    // Nothing to count: the bar stays where it is rather than showing a division by zero.
    m_progress = total ? float(done) / float(total) : 0.0f;
    Post(EventInstallProgress(), R<TBObject>(), true);
}

void TBInstallUI::InstallThread(R<TBObject> const&)
{
    u32 const failed = Install();
    // The downloads are done: the key that signed them goes (a retry reads it again).
    WipeText(m_secretAccessKey);
    if (failed)
    {
        m_savedError = TBError::GetCurrent();
        m_failed = 1;
    }
    else
    {
        m_failed = 0;
    }
    Post(EventInstallProgress(), R<TBObject>(), true);
    Post(EventInstallEnd(), R<TBObject>(), true);
}

u32 TBInstallUI::_StopIfCanceled()
{
    if (!IsCanceled())
        return 0;
    TBError::Set(__FILE__, __LINE__, "Install.Canceled");
    return 1;
}

u32 TBInstallUI::_Fail()
{
    // What a cancel cut short fails without a record of its own, or with one that is no reason.
    if (IsCanceled())
    {
        TBError::Set(__FILE__, __LINE__, "Install.Canceled");
        // The user wanted none of it: what the run made goes, before the earlier version comes
        // back in its place.
        (void)_RemoveCreated();
    }
    // The earlier version comes back in place of the incomplete one.
    _PutBackups(kStepRestore);
    return 1;
}

void TBInstallUI::_NoteCreated(TBString const& relative)
{
    TBTList<TBString> pieces;
    relative.Split(pieces, u'/');
    TBString place;
    for (i32 i = 0; i < pieces.GetCount(); i++)
    {
        if (pieces[i].IsEmpty())
            continue;
        place += u"/" + pieces[i];
        if (!Exists(TBFilePath(m_root + place)))
        {
            m_created.Add(place);
            return;
        }
    }
}

u32 TBInstallUI::_RemoveCreated()
{
    // A failure's own records stay first.
    TBError const failure = TBError::GetCurrent();
    TBError removal;
    for (i32 i = m_created.GetCount() - 1; i >= 0; i--)
    {
        TBString const& relative = m_created[i];
        TBFilePath const path(m_root + relative);
        TBFolderDescriptor folder;
        TBError::GetCurrent() = TBError();
        if (TBInstallBundle::CheckTargetFolders(m_root, relative, false, &folder) ||
            (folder.IsOpen() && folder.Remove(path.GetName(), path)))
        {
            TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
            for (i32 e = 0; e < errors.GetCount(); e++)
                removal.GetErrors().Add(errors[e]);
        }
    }
    m_created.RemoveAll();
    TBError::GetCurrent() = failure;
    TBTList<TBError::Error> const& errors = removal.GetErrors();
    for (i32 e = 0; e < errors.GetCount(); e++)
        TBError::GetCurrent().GetErrors().Add(errors[e]);
    return errors.GetCount() > 0 ? 1 : 0;
}

u32 TBInstallUI::Install()
{
    m_created.RemoveAll();
    m_progress = 0.0f;
    Post(EventInstallProgress(), R<TBObject>(), true);
    if (_StopIfCanceled())
        return 1;
    if (HasExistingTargets() || HasBackups())
    {
        // What the user's own rights cannot move is left to the privileged step. A step that
        // runs is not cut short: it is waited for, and the cancel is seen after it.
        if (DoCleanup() || HasExistingTargets())
        {
            if (_StopIfCanceled() || RunPrivileged(kStepCleanup))
                return _Fail();
        }
    }
    if (DoInstallApplication() || (HasPlugins() && (_StopIfCanceled() || RunPrivileged(kStepInstallPlugin))))
        return _Fail();
    if (_PutBackups(kStepCommit))
        return 1;
    m_progress = 1.0f;
    Post(EventInstallProgress(), R<TBObject>(), true);
    return 0;
}

u32 TBInstallUI::_PutBackups(char16_t const* step)
{
    bool commit = TBString(step) == kStepCommit;
    // A failure's own records stay first; the restore adds its own after them.
    TBError failure = commit ? TBError() : TBError::GetCurrent();
    u32 result = 0;
    if ((commit ? DoCommit() : DoRestore()) || HasBackups())
        result = RunPrivileged(step);
    if (!commit)
    {
        TBError restore = TBError::GetCurrent();
        TBError::GetCurrent() = failure;
        if (result)
        {
            TBTList<TBError::Error> const& errors = restore.GetErrors();
            for (i32 i = 0; i < errors.GetCount(); i++)
                TBError::GetCurrent().GetErrors().Add(errors[i]);
        }
    }
    return result;
}

TBFilePath TBInstallUI::_GetInstalls() const
{
    return m_resources + kInstallsFolder;
}

TBFilePath TBInstallUI::_GetApplications() const
{
    return _GetInstalls() + kApplicationsFolder;
}

TBFilePath TBInstallUI::_GetPlugins() const
{
    return _GetInstalls() + kPluginsFolder;
}

bool TBInstallUI::HasPlugins() const
{
    TBTList<TBFilePath> files;
    TBTList<TBFilePath> links;
    TBError saved = TBError::GetCurrent();
    // A folder that cannot be listed still calls for the step, which then reports why.
    bool failed = TBInstallBundle::ListTree(_GetPlugins(), files, links) != 0;
    TBError::GetCurrent() = saved;
    return files.GetCount() > 0 || links.GetCount() > 0 || failed;
}

u32 TBInstallUI::DoInstallApplication()
{
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> files;
    TBTList<TBFilePath> links;
    TBTList<TBFilePath> applications;
    if (TBInstallBundle::ListTree(_GetApplications(), files, links) ||
        ListFolders(_GetApplications(), applications))
        return 1;
    // 64-bit counts: the sizes of a list and a tree may pass 4 GiB together.
    u64 total = 0;
    for (i32 i = 0; i < files.GetCount(); i++)
        total += files[i].GetSize64();
    for (i32 i = 0; i < m_downloads.GetCount(); i++)
        total += u64(m_downloads[i].size > 0 ? m_downloads[i].size : 0);
    u64 done = 0;
    for (i32 i = 0; i < m_downloads.GetCount(); i++)
    {
        if (_StopIfCanceled() || _Download(m_downloads[i], total, done))
            return 1;
    }
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        if (_Copy(files[i], TBInstallBundle::GetRelativeTarget(installs, files[i]), total, done, true))
            return 1;
    }
    if (_CopyLinks(links, TBString()))
        return 1;
    if (applications.GetCount() == 0)
        return 0;
    TBTList<TBFilePath> plugins;
    TBTList<TBFilePath> pluginLinks;
    if (TBInstallBundle::ListTree(_GetPlugins(), plugins, pluginLinks))
        return 1;
    TBString inside = TBInstallBundle::GetRelativeTarget(installs, applications[0]) + kPluginResources;
    for (i32 i = 0; i < plugins.GetCount(); i++)
    {
        if (_Copy(plugins[i], inside + TBInstallBundle::GetRelativeTarget(installs, plugins[i]), total, done,
                  false))
            return 1;
    }
    return _CopyLinks(pluginLinks, inside);
}

u32 TBInstallUI::_CopyLinks(TBTList<TBFilePath> const& links, TBString const& prefix)
{
    TBFilePath installs = _GetInstalls();
    for (i32 i = 0; i < links.GetCount(); i++)
    {
        // Only a link that stays inside its application or plug-in folder: this may run as root.
        TBFilePath top = links[i];
        for (TBFilePath const& base : {_GetApplications(), _GetPlugins()})
        {
            TBString const rest = links[i].Mid(base.GetLength() + 1, -1);
            if (links[i].StartsWith(base + u"/") && rest.Find(u'/') > 0)
                top = TBFilePath(base + u"/" + rest.Mid(0, rest.Find(u'/')));
        }
        if (TBInstallBundle::CheckLink(top, links[i]))
            return 1;
        TBString relative = prefix + TBInstallBundle::GetRelativeTarget(installs, links[i]);
        _NoteCreated(relative);
        TBFolderDescriptor folder;
        if (TBInstallBundle::CheckTargetFolders(m_root, relative, true, &folder) ||
            links[i].CopyLink(TBFilePath(m_root + relative), &folder))
            return 1;
    }
    return 0;
}

u32 TBInstallUI::_Copy(TBFilePath const& source, TBString const& relative, u64 total, u64& done,
                       bool progress)
{
    if (_StopIfCanceled())
        return 1;
    _NoteCreated(relative);
    TBFolderDescriptor folder;
    if (TBInstallBundle::CheckTargetFolders(m_root, relative, true, &folder))
        return 1;
    // Every copy can be cancelled; only some count for the progress.
    Progress callback(this, progress ? total : 0, done);
    if (TBFilePath::CopyFile(source, TBFilePath(m_root + relative), R<TBStreamCallback>(&callback), &folder))
        return 1;
    if (progress)
    {
        done += source.GetSize64();
        SetProgress(done, total);
    }
    return 0;
}

u32 TBInstallUI::_Download(Download const& record, u64 total, u64& done)
{
    _NoteCreated(record.path);
    TBFolderDescriptor folder;
    if (TBInstallBundle::CheckTargetFolders(m_root, record.path, true, &folder))
        return 1;
    TBFilePath target = TBFilePath(m_root + record.path);
    // The file is written in the folder that was checked, whatever its path names meanwhile.
    TBString name = record.path.Mid(record.path.ReverseFind(u'/') + 1, -1);
    Progress progress(this, total, done);
    R<TBStreamCallback> callback(&progress);

    // A signed object-storage GET when keys are configured and the URL names such a host.
    bool signedGet = false;
    TBString bucket, hostPart, key;
    // Only an https URL whose host holds the marker: the keys must never sign a request
    // that goes in the clear, nor one whose path merely mentions the marker.
    if (!m_accessKeyId.IsEmpty() && m_accessKeyId != kNoAccessKey &&
        record.url.StartsWith(TBString(kHttpsPrefix)))
    {
        TBString url = record.url.Mid(TBString(kHttpsPrefix).GetLength(), -1);
        i32 hostEnd = url.Find(u'/');
        i32 marker = url.Find(TBString(kObjectStorageMarker));
        if (marker >= 0 && (hostEnd < 0 || marker < hostEnd))
        {
            i32 slash = hostEnd;
            // Without an object key the request would name the bucket itself.
            if (slash < 0 || slash + 1 >= url.GetLength())
            {
                TBError::Set(__FILE__, __LINE__, "DoInstallApplication.NoObjectKey") << record.url;
                return 1;
            }
            signedGet = true;
            bucket = url.Mid(0, marker);
            hostPart = url.Mid(marker, slash + 1 - marker);
            key = url.Mid(slash + 1, -1);
        }
    }
    bool executable = record.mode == TBInstallBundle::kModeExecutable;
    TBString scheme = record.url.Mid(0, TBString(kPlainHttpScheme).GetLength());
    scheme.MakeUpper();
    if (executable && scheme == kPlainHttpScheme)
    {
        TBError::Set(__FILE__, __LINE__, "DoInstallApplication.PlainHttpExecutable") << record.url;
        return 1;
    }
    auto transfer = [&](TBStream& out, u64 cap, u64 most, u64 room) -> u32
    {
        DownloadWriter limited(out, progress, cap, most, room, record.url, target);
        if (signedGet)
            return TBS3::SignedGet(bucket, m_accessKeyId, m_secretAccessKey, hostPart, key, limited,
                                   callback);
        return TBHttpClient::Download(record.url, limited, callback);
    };

    if (executable)
    {
        TBStreamBufferMemory blob;
        if (transfer(blob, Caps().blob, Caps().blob, ~u64(0)) || blob.SetPos64(0))
            return 1;
        done += blob.GetSize64();
        SetProgress(done, total);
        // The unpacked file must be as long as the blob's length field says, and no longer.
        u32 declared = blob.GetSize64() >= 4 ? TBLittleEndian::Get32(blob.GetData()) : 0;
        // A few bytes of blob may claim any length: what it claims must be a program's and fit.
        if (declared > Caps().program)
        {
            TBError::Set(__FILE__, __LINE__, "DoInstallApplication.ProgramTooLarge")
                << target << Decimal(declared) << Decimal(Caps().program);
            return 1;
        }
        u64 const room = FreeSpace(folder.Get());
        if (declared > room)
        {
            TBError::Set(__FILE__, __LINE__, "DoInstallApplication.NoSpaceForProgram")
                << target << Decimal(declared) << Decimal(room);
            return 1;
        }
        TBStreamFile file;
        // Executable from the moment it is in place: no kill can leave the program unrunnable.
        if (file.OpenWriteSafeAt(folder.Get(), name, target, kExecutablePermissions))
            return 1;
        LimitedWriter unpacked(file, declared, "DoInstallApplication.UnpackedSize", target);
        if (TBStreamCursor::Uncompress(blob, unpacked))
        {
            file.Abandon();
            return 1;
        }
        if (unpacked.GetWritten() != declared)
        {
            file.Abandon();
            TBError::Set(__FILE__, __LINE__, "DoInstallApplication.UnpackedSize")
                << target << Decimal(declared);
            return 1;
        }
        return file.Close();
    }

    TBStreamFile file;
    if (file.OpenWriteSafeAt(folder.Get(), name, target))
        return 1;
    if (transfer(file, Caps().undeclared, ~u64(0), FreeSpace(folder.Get())))
    {
        // The earlier file stays whole: nothing of a failed transfer takes its place.
        file.Abandon();
        return 1;
    }
    if (file.Close())
        return 1;
    done += target.GetSize64();
    SetProgress(done, total);
    return 0;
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
        if (IsTargetName(relative) && TBFilePath(m_root + relative).IsDirectory())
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

void TBInstallUI::SetDownloadCapsForTesting(u64 undeclared, u64 blob)
{
    Caps() = DownloadCaps();
    if (undeclared)
        Caps().undeclared = undeclared;
    if (blob)
        Caps().blob = blob;
}

void TBInstallUI::SetTargetCheckedHookForTesting(
    std::function<void(TBString const& step, TBString const& relative)> const& hook)
{
    TargetCheckedHook() = hook;
}

bool TBInstallUI::HasBackups() const
{
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> candidates;
    _GetCandidates(candidates);
    for (i32 i = 0; i < candidates.GetCount(); i++)
    {
        TBString relative = TBInstallBundle::GetRelativeTarget(installs, candidates[i]);
        TBFilePath target(m_root + relative);
        if (IsTargetName(relative) &&
            (Exists(Sibling(target, kBackupSuffix)) || Exists(Sibling(target, kDiscardSuffix))))
            return true;
    }
    return false;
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
    TBTList<TBString> targets;
    std::vector<TargetPlace> places;
    if (_GetTargets(targets) || OpenTargets(m_root, targets, kStepRestore, places))
        return 1;
    for (TargetPlace const& place : places)
    {
        if (!place.folder->IsOpen())
            continue;
        TBString const backup = place.Beside(kBackupSuffix);
        // What stands in the backup's way goes the way of every removal.
        if (place.Has(backup) &&
            ((place.Has(place.name) && place.Discard(place.name)) || place.Rename(backup, place.name)))
            return 1;
        if (place.Remove(place.Beside(kDiscardSuffix)))
            return 1;
    }
    return CheckTargetsStayed(m_root, places);
}

u32 TBInstallUI::DoCommit()
{
    TBTList<TBString> targets;
    std::vector<TargetPlace> places;
    if (_GetTargets(targets) || OpenTargets(m_root, targets, kStepCommit, places))
        return 1;
    // All renames first: a run killed among them leaves at most the targets after it restored.
    for (TargetPlace const& place : places)
    {
        TBString const backup = place.Beside(kBackupSuffix);
        if (place.folder->IsOpen() && place.Has(backup) && place.Discard(backup))
            return 1;
    }
    for (TargetPlace const& place : places)
    {
        if (place.folder->IsOpen() && place.Remove(place.Beside(kDiscardSuffix)))
            return 1;
    }
    return CheckTargetsStayed(m_root, places);
}

u32 TBInstallUI::DoInstallPlugin()
{
    if (ReadInstallRoot())
        return 1;
    TBFilePath installs = _GetInstalls();
    TBTList<TBFilePath> applications;
    if (ListFolders(_GetApplications(), applications))
        return 1;
    if (applications.GetCount() == 0)
    {
        TBTList<TBFilePath> files;
        TBTList<TBFilePath> links;
        if (TBInstallBundle::ListTree(_GetPlugins(), files, links))
            return 1;
        for (i32 i = 0; i < files.GetCount(); i++)
        {
            TBString relative = TBInstallBundle::GetRelativeTarget(installs, files[i]);
            TBFolderDescriptor folder;
            if (TBInstallBundle::CheckTargetFolders(m_root, relative, true, &folder) ||
                TBFilePath::CopyFile(files[i], TBFilePath(m_root + relative), R<TBStreamCallback>(), &folder))
                return 1;
        }
        return _CopyLinks(links, TBString());
    }
    TBString application = TBInstallBundle::GetRelativeTarget(installs, applications[0]);
    TBTList<TBFilePath> plugins;
    if (ListFolders(_GetPlugins(), plugins))
        return 1;
    for (i32 i = 0; i < plugins.GetCount(); i++)
    {
        TBString relative = TBInstallBundle::GetRelativeTarget(installs, plugins[i]);
        // Made in the folder that was checked (this runs as root): a folder swapped for a link
        // meanwhile cannot take the link elsewhere. A link of an earlier installation gives
        // way; the cleanup leaves a lone dangling one.
        TBFolderDescriptor folder;
        if (TBInstallBundle::CheckTargetFolders(m_root, relative, true, &folder))
            return 1;
        TBFilePath destination(m_root + application + kPluginResources + relative);
        if (destination.CreateLink(TBFilePath(m_root + relative), &folder))
            return 1;
    }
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
                                             : TBInstallBundle::ListTree(_GetPlugins(), places, links) == 0;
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
    TBTList<TBString> environment;
    (void)TBProcess::GetEnvironment(environment); // always 0
    TBProcess child;
    if (child.Start(launched ? launcher : self, arguments, environment, TBFilePath()))
    {
        TBError::Add(__FILE__, __LINE__, "Install.AuthorizationExecuteWithPrivileges") << step << TBString();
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
        TBError::Add(__FILE__, __LINE__, "Install.PrivilegedStepFailed") << step << code << TextTail(text);
        return 1;
    }
    TBString tail = TextTail(output->GetBytes());
    if (waited)
    {
        // A step started without the launcher left its records in the error file.
        TBError::Add(__FILE__, __LINE__, "Install.PrivilegedStepFailed") << step << code << tail;
        return 1;
    }
    // No frame: the step did not run to its end. Its own codes are 0 and 1, so the launcher's
    // codes can only be the launcher's.
    if (launched && code == kLauncherDismissed)
    {
        TBError::Set(__FILE__, __LINE__, "StartInstall.AuthorizationCopyRights") << step << tail;
        return 1;
    }
    if (launched && code == kLauncherFailed)
    {
        TBError::Set(__FILE__, __LINE__, "Install.AuthorizationExecuteWithPrivileges") << step << tail;
        return 1;
    }
    TBError::Set(__FILE__, __LINE__, "Install.PrivilegedStepFailed") << step << code << tail;
    return 1;
}

// ---- The window

namespace
{
constexpr char16_t kIconFile[] = u"Icon.png";
constexpr char16_t kFileScheme[] = u"file://";
constexpr float kStartDelaySeconds = 1.0f;
constexpr char16_t kStartAtEndOn[] = u"1";
constexpr char16_t kTextProgress[] = u"Installation/Progress";
constexpr char16_t kTextComplete[] = u"Installation/Complete";
constexpr char16_t kTextCancelling[] = u"Installation/Cancelling";
constexpr char16_t kTextCancel[] = u"Cancel/Label";
constexpr char16_t kTextRetry[] = u"Retry/Label";
constexpr char16_t kTextStartApp[] = u"StartApp/Label";
constexpr char16_t kTextClose[] = u"Close/Label";
constexpr char16_t kMacOSFolder[] = u"Contents/MacOS";

bool IsExecutableFile(TBFilePath const& path)
{
    return path.IsFile() && access(path.ToUTF8().c_str(), X_OK) == 0;
}

// The layout's widget of an ID, of the kind wanted; else a record that names what is missing.
template <class T>
u32 TakeWidget(TBWUIXml const& xml, TBString const& layout, char16_t const* id, R<T>& widget)
{
    widget.SafeSet(xml.GetWidget(id));
    if (!widget)
    {
        TBError::Set(__FILE__, __LINE__, "BuildUI.MissingWidget")
            << layout << id << T::GetClassType()->GetName();
        return 1;
    }
    return 0;
}
} // namespace

u32 TBInstallUI::BuildUI(R<TBWUIContainer> const& root, TBString const& layout)
{
    m_rootView = root;
    TBWUIXml xml;
    if (xml.Load(root, layout) != 0)
        return 1;
    return _BuildUI(xml, layout);
}

u32 TBInstallUI::BuildUIForTesting(R<TBWUIContainer> const& root, TBString const& layout,
                                   TBStream& definition)
{
    m_rootView = root;
    TBWUIXml xml;
    if (xml.Parse(root, definition) != 0)
        return 1;
    return _BuildUI(xml, layout);
}

u32 TBInstallUI::_BuildUI(TBWUIXml const& xml, TBString const& layout)
{
    if (TakeWidget(xml, layout, kIdIcon, m_icon) || TakeWidget(xml, layout, kIdLabel, m_label) ||
        TakeWidget(xml, layout, kIdButton, m_button) || TakeWidget(xml, layout, kIdRetry, m_retry) ||
        TakeWidget(xml, layout, kIdProgress, m_progressBar))
        return 1;
    // A bundle without its icon shows none; the window does not depend on it.
    TBError const saved = TBError::GetCurrent();
    if (m_icon->SetImageURL(kFileScheme + (GetResourcesFolder() + kIconFile)) != 0)
        TBError::GetCurrent() = saved;
    _SetLabel(_Text(kTextProgress));
    m_button->SetTitle(_Text(kTextCancel));
    m_retry->SetTitle(_Text(kTextRetry));
    m_retry->SetVisible(false);

    R<TBObject> const self(this);
    m_startTimer.Connect(self, TBTimerEvent::EventTimeout(), &TBInstallUI::OnStartTimer, R<TBObject>());
    (void)m_startTimer.Start(kStartDelaySeconds);
    Connect(self, EventInstallProgress(), &TBInstallUI::OnInstallProgress, R<TBObject>());
    Connect(self, EventInstallEnd(), &TBInstallUI::OnInstallEnd, R<TBObject>());
    m_button->Connect(self, TBUIPWidget::EventClick(), &TBInstallUI::OnButton, R<TBObject>());
    m_retry->Connect(self, TBUIPWidget::EventClick(), &TBInstallUI::OnRetry, R<TBObject>());
    return 0;
}

TBString TBInstallUI::_Text(char16_t const* key)
{
    return !!m_rootView ? m_rootView->GetNLSText(key, TBString()) : TBString();
}

void TBInstallUI::_SetLabel(TBString const& text)
{
    if (!m_label)
        return;
    (void)m_label->SetText(text);
    // A long message makes the window grow instead of being cut.
    R<TBWUIWindow> window;
    for (R<TBWUIContainer> up = m_rootView; !!up && !window; up = up->GetParent())
        window.SafeSet(up);
    if (!!window)
        window->AdjustSize(false);
}

void TBInstallUI::_ShowFailure()
{
    if (!m_label || !m_retry || !m_button || !m_progressBar)
        return;
    _SetLabel(TBError::GetCurrent().GetMessage());
    m_retry->SetVisible(true);
    m_button->SetTitle(_Text(kTextCancel));
    m_progressBar->SetVisible(false);
}

void TBInstallUI::OnStartTimer(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    (void)m_startTimer.Stop();
    if (StartInstall() != 0)
        _ShowFailure();
}

void TBInstallUI::OnInstallProgress(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    float progress = 0.0f;
    // After a failure the saved error becomes current here; the failure shows at the end.
    TBError const saved = TBError::GetCurrent();
    if (GetProgress(progress) != 0)
    {
        TBError::GetCurrent() = saved;
        return;
    }
    if (!!m_progressBar)
        (void)m_progressBar->SetValue(progress);
}

void TBInstallUI::OnInstallEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // The user wanted out: however the installation ended, nothing more is shown or started.
    if (m_cancelling)
    {
        TBWUIQuit();
        return;
    }
    if (!m_label || !m_retry || !m_button || !m_progressBar)
        return;
    float progress = 0.0f;
    if (GetProgress(progress) != 0)
    {
        _ShowFailure();
        return;
    }
    _SetLabel(_Text(kTextComplete));
    m_progressBar->SetVisible(false);
    if (GetStartAtEnd() == kStartAtEndOn)
    {
        m_button->SetTitle(_Text(kTextStartApp));
        StartApp();
        TBWUIQuit();
        return;
    }
    m_button->SetTitle(_Text(kTextClose));
}

void TBInstallUI::OnButton(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // Waiting here for the thread would freeze the window until the installation ended.
    if (IsRunning())
    {
        _CancelFromWindow();
        return;
    }
    if (GetStartAtEnd() == kStartAtEndOn)
        StartApp();
    TBWUIQuit();
}

void TBInstallUI::OnClose(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (IsRunning())
    {
        _CancelFromWindow();
        return;
    }
    TBWUIQuit();
}

void TBInstallUI::_CancelFromWindow()
{
    if (m_cancelling)
        return;
    m_cancelling = true;
    Cancel();
    if (!!m_button)
        m_button->SetEnabled(false);
    _SetLabel(_Text(kTextCancelling));
}

void TBInstallUI::OnRetry(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_label || !m_retry || !m_button || !m_progressBar)
        return;
    (void)DeleteThread();
    m_retry->SetVisible(false);
    _SetLabel(_Text(kTextProgress));
    (void)m_progressBar->SetValue(0.0f);
    m_progressBar->SetVisible(true);
    if (StartInstall() != 0)
        _ShowFailure();
}

void TBInstallUI::StartApp()
{
    // Nothing to start is no failure of the installation: its records do not stay behind.
    TBError const saved = TBError::GetCurrent();
    TBTList<TBFilePath> applications;
    bool failed = false;
    ListQuietly(_GetApplications(), applications, failed);
    if (applications.GetCount() == 0 || ReadInstallRoot() != 0)
    {
        TBError::GetCurrent() = saved;
        return;
    }
    TBString const name = applications[applications.GetCount() - 1].GetName();
    TBFilePath const folder =
        TBFilePath(GetInstallRoot() + u"/" + kApplicationsFolder + u"/" + name) + kMacOSFolder;
    TBString const program = name.EndsWith(kApplicationSuffix)
                                 ? name.Mid(0, name.GetLength() - TBStringLength(kApplicationSuffix))
                                 : name;
    TBFilePath executable = folder + program;
    if (!IsExecutableFile(executable))
    {
        executable = TBFilePath();
        TBTList<TBFilePath> files;
        if (folder.IsDirectory() && folder.GetFiles(files, u"*") == 0)
            for (i32 i = 0; i < files.GetCount() && executable.IsEmpty(); i++)
                if (IsExecutableFile(files[i]))
                    executable = files[i];
    }
    if (!executable.IsEmpty())
        (void)TBWUIShell::StartProgram(executable); // the user sees whether it came
    TBError::GetCurrent() = saved;
}
