/*
 * Checks where workspaces, addresses and credentials come from, and how named configuration slots
 * follow their XML files. Values are cached for the process, so each combination of arguments,
 * settings files and bootstrap copy is tried in a child process of its own. The slot tests set a
 * temporary directory first and then reach the document through a TBConfigurationLock, which
 * decides on locking whether the file has to be parsed again. The last test holds a slot in one
 * thread while another waits for it.
 */
#include "TBConfiguration.h"
#include "TBGlobalUnlock.h"
#include "TBProcess.h"
#include "TBThread.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "../../TB.System.IO/Tests/TBXmlTestSupport.h"
#include "TBTestWaitUntil.h"
#include "TBTestDataFolder.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

std::string LockedValue(TBConfigurationLock const& lock)
{
    return TBTestUTF8(lock->GetChildValue(u"v"));
}

// Gives the file a modification time of the same second with other nanoseconds.
void SetStamp(std::string const& path, long nanoseconds)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The call below sets both times, so the access time is passed back as it was read.
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_nsec = nanoseconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The pair becomes the file name, so Dev_Tools ends up in Settings/Dev_Tools.xml. Several calls
// may share the folder, but they must come before the configuration is first asked, as answers are
// cached.
void WriteSetting(std::string const& data, std::string const& pair, std::string const& entries)
{
    std::string folder = data + "/" + TBTestProductDataFolder() + "/Settings";
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + folder + "'"), 0);
    TBTestWriteFile(folder + "/" + pair + ".xml",
                    std::string(TBTestXmlDeclaration) + "<Setting>" + entries + "</Setting>");
}
} // namespace

TEST(TBConfiguration, DefaultDataWorkspace)
{
    // The first three builds keep their own name as data workspace and the others share AllModels.
    // The lower-case production_x is among the latter, so the comparison minds the case.
    struct Case
    {
        char16_t const* build;
        char16_t const* data;
    } cases[] = {
        {u"Production_Dune_KRT", u"Production_Dune_KRT"},
        {u"PreProduction_X", u"PreProduction_X"},
        {u"ReleaseFix_2", u"ReleaseFix_2"},
        {u"Development_X", u"AllModels"},
        {u"production_x", u"AllModels"},
        {u"", u"AllModels"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TBConfiguration::_DefaultDataWorkspace(c.build), TBString(c.data)) << TBTestUTF8(c.build);
    EXPECT_EQ(TBConfiguration::GetWorkspace(), TBString(u"Production_Dune_KRT"));
}

TEST(TBConfiguration, WorkspaceListMapsByTheFirstMatchingElement)
{
    // Each of the first three elements misses the wanted one in a single point: the value, the
    // element name or the attribute name. Of the two that match, the earlier counts.
    TBXmlDom list = TBTestParseXml("<workspaces>"
                                   "<workspace build='Other'>wrong build</workspace>"
                                   "<workspace-app build='B'>wrong element</workspace-app>"
                                   "<workspace data='B'>wrong attribute</workspace>"
                                   "<workspace build='B'>first</workspace>"
                                   "<workspace build='B'>second</workspace>"
                                   "</workspaces>");
    EXPECT_EQ(TBConfiguration::_FindMapping(list, u"workspace", u"build", u"B"), TBString(u"first"));
    EXPECT_EQ(TBConfiguration::_FindMapping(list, u"workspace-app", u"build", u"B"),
              TBString(u"wrong element"));
    // The attribute does occur in the list, but on another element, and that gives an empty string
    // and no error.
    EXPECT_TRUE(TBConfiguration::_FindMapping(list, u"workspace-project", u"data", u"B").IsEmpty());
}

// Identifiers and addresses are worked out once per process: each case runs in a fresh one.
TEST(TBConfiguration, SourcesInOrder)
{
    // With nothing set, the data workspace is the build's own name, the project workspace follows
    // it, and the app workspace adds _App. The later cases replace parts of this, and prepare has
    // to write its files before the first question is asked.
    struct Case
    {
        char const* name;
        void (*prepare)(std::string const& data);
        char const* expected; // "data|project|app|server|error|timestamp|access|secret|endpoint"
    } cases[] = {
        {"nothing set", [](std::string const&) {},
         "Production_Dune_KRT|Production_Dune_KRT|Production_Dune_KRT_App|https://cm.tallowbrook.test/|"
         "https://errors.tallowbrook.test/|https://cm.tallowbrook.test/workspace-timestamp|null|null|null"},
        {"settings and a local bootstrap copy",
         [](std::string const& data)
         {
             WriteSetting(data, "Dev_Tools", "<String Name='workspace'>MyData</String>");
             // The instance goes in front of the standard host, giving acme.cm, and so beats the
             // server named in the bootstrap copy.
             WriteSetting(data, "Network_Server", "<String Name='Instance'>acme</String>");
             // This copy wins with serial 50 and replaces the resource document as a whole, so the
             // timestamp address it lacks reads null. Of the two access keys the last counts, and
             // the error server written as null falls back to the standard one.
             TBTestWriteFile(data + "/" + TBTestProductDataFolder() + "/Bootstrap.xml",
                             "<bootstrap serial='50'><cmserver>https://other.test/</cmserver>"
                             "<workspace-app>BootApp</workspace-app><accessKey>first</accessKey>"
                             "<secretKey>s</secretKey><accessKey>last</accessKey><error>null</error>"
                             "</bootstrap>");
         },
         "MyData|MyData|BootApp|https://acme.cm.tallowbrook.test/|https://errors.tallowbrook.test/"
         "|null|last|s|null"},
        {"customer deployment",
         [](std::string const& data)
         {
             // The last part of the identifier, in lower case, becomes the host prefix keb. The
             // timestamp address keeps the plain host.
             WriteSetting(data, "Identification_Attributes",
                          "<String Name='deployment-id'>TW-Kitchen-KEB</String>");
             WriteSetting(data, "Dev_Tools",
                          "<String Name='workspace-projects'>Projects</String><String "
                          "Name='workspace-app'>App</String>");
         },
         "Production_Dune_KRT|Projects|App|https://keb.cm.tallowbrook.test/|https://errors.tallowbrook.test/|"
         "https://cm.tallowbrook.test/workspace-timestamp|null|null|null"},
        {"arguments before settings",
         [](std::string const& data)
         {
             WriteSetting(
                 data, "Dev_Tools",
                 "<String Name='workspace'>MyData</String><String Name='workspace-app'>App</String>");
             // ArgData beats both the later Second and the setting MyData. The app option has no
             // value behind it, so the setting App is used.
             TBTList<TBString> arguments;
             // The first occurrence with a value wins; an option at the end has none.
             for (char16_t const* a : {u"file.txt", u"/cm-ws", u"ArgData", u"/cm-ws", u"Second",
                                       u"/cm-ws-prj", u"ArgProjects", u"/cm-ws-app"})
                 arguments.Add(a);
             TBProcess::SetArguments(arguments);
         },
         "ArgData|ArgProjects|App|https://cm.tallowbrook.test/|https://errors.tallowbrook.test/|"
         "https://cm.tallowbrook.test/workspace-timestamp|null|null|null"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto check = [&]()
        {
            TBTestTempDir data;
            setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
            c.prepare(data.Path());
            TBString access, secret, endPoint;
            EXPECT_EQ(TBConfiguration::GetS3Credentials(access, secret, endPoint), 0u);
            std::string got = TBTestUTF8(TBConfiguration::GetDataWorkspace()) + "|" +
                              TBTestUTF8(TBConfiguration::GetProjectWorkspace()) + "|" +
                              TBTestUTF8(TBConfiguration::GetAppWorkspace()) + "|" +
                              TBTestUTF8(TBConfiguration::GetServerUrl()) + "|" +
                              TBTestUTF8(TBConfiguration::GetErrorServerUrl()) + "|" +
                              TBTestUTF8(TBConfiguration::GetWorkspaceTimestampUrl()) + "|" +
                              TBTestUTF8(access) + "|" + TBTestUTF8(secret) + "|" + TBTestUTF8(endPoint);
            // Cached: a second call answers the same.
            bool same = TBConfiguration::GetServerUrl() == TBConfiguration::GetServerUrl();
            fprintf(stderr, "got %s\n", got.c_str());
            // The exit below skips the destructor of the folder, so it is removed here.
            TBTestTempDir::Run("rm -rf '" + data.Path() + "'");
            exit(got == c.expected && same ? 0 : 1);
        };
        EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
    }
}

TEST(TBConfiguration, SlotReloadsWhenTheFileChanges)
{
    TBTestTempDir dir;
    // From here on the slot Demo stands for Demo.xml in this folder.
    ASSERT_EQ(TBConfiguration::SetDirectory(TBTestString(dir.Path())), 0u);
    std::string file = dir.File("Demo.xml");
    {
        // No file: an empty document.
        TBConfigurationLock lock(u"Demo");
        EXPECT_TRUE(lock->name.IsEmpty());
    }
    TBTestWriteFile(file, "<c><v>1</v></c>");
    // A fixed stamp makes sure that the rewrite further down gets a different one.
    SetStamp(file, 100);
    {
        TBConfigurationLock lock(u"Demo");
        EXPECT_EQ(LockedValue(lock), "1");
        // Never saved, this text is a marker: parsing the file again would bring back 1.
        lock->SetChildValue(u"v", u"in memory");
    }
    {
        // Unchanged file: not parsed again.
        TBConfigurationLock lock(u"Demo");
        EXPECT_EQ(LockedValue(lock), "in memory");
    }
    // Rewritten within the same second: the full stamp still tells.
    TBTestWriteFile(file, "<c><v>2</v></c>");
    // The new text is as long as the old one, so the size of the file would not give the change
    // away.
    SetStamp(file, 200);
    {
        TBConfigurationLock lock(u"Demo");
        EXPECT_EQ(LockedValue(lock), "2");
    }
    // Caught half-written: the old content stays, the parse failure is recorded.
    TBTestWriteFile(file, "<c><v>3</v");
    // Cleared so that an error found below must come from reading the broken file.
    TBTestClearErrors();
    {
        TBConfigurationLock lock(u"Demo");
        EXPECT_EQ(LockedValue(lock), "2");
        EXPECT_NE(TBTestErrorId(), "(no error)");
    }
    TBTestWriteFile(file, "<c><v>4</v></c>");
    // The failed attempt does not block the slot: once the file is whole again with a new stamp,
    // it is read.
    SetStamp(file, 400);
    {
        TBConfigurationLock lock(u"Demo");
        EXPECT_EQ(LockedValue(lock), "4");
        // The same thread may lock the slot again.
        TBConfigurationLock again(u"Demo");
        // Both locks work on one document, not on copies.
        EXPECT_EQ(&again.GetDom(), &lock.GetDom());
    }
    // A deleted file leaves what was read.
    ASSERT_EQ(unlink(file.c_str()), 0);
    TBConfigurationLock lock(u"Demo");
    EXPECT_EQ(LockedValue(lock), "4");
}

TEST(TBConfiguration, SaveWritesSafelyAndIsNotReadBack)
{
    TBTestTempDir dir;
    ASSERT_EQ(TBConfiguration::SetDirectory(TBTestString(dir.Path())), 0u);
    std::string file = dir.File("Saved.xml");
    TBTestWriteFile(file, "<c><v>old</v></c>");
    {
        TBConfigurationLock lock(u"Saved");
        lock->SetChildValue(u"v", u"new");
        // Saving needs no release of the lock first, as the same thread may enter the slot again.
        // What is changed afterwards stays in memory.
        TBConfiguration::AccessSlot(u"Saved", TBConfiguration::kModeSave);
        lock->SetChildValue(u"v", u"after save");
    }
    EXPECT_EQ(TBTestUTF8(TBTestParseXml(TBTestReadFile(file)).GetChildValue(u"v")), "new");
    // A search limited to position 0 is a test for the beginning of the text.
    EXPECT_EQ(TBTestReadFile(file).rfind(TBTestXmlDeclaration, 0), 0u);
    {
        TBConfigurationLock lock(u"Saved");
        // The save changed the file, but that must not count as a change from outside. Otherwise
        // this lock would parse it and find new.
        EXPECT_EQ(LockedValue(lock), "after save");
    }

    // A write that fails half-way (a file-size limit stands for a full disk) keeps the file.
    std::string before = TBTestReadFile(file);
    {
        TBConfigurationLock lock(u"Saved");
        lock->SetChildValue(u"v", std::u16string(5000, u'x').c_str());
        // Going over the file-size limit raises SIGXFSZ, which ends the process by default.
        // Ignored, it lets the write return an error instead.
        auto old = signal(SIGXFSZ, SIG_IGN);
        rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The limit of 64 bytes is far below the 5000 characters to be written. The hard limit
        // stays as it is, since an ordinary process could not raise it again.
        rlimit limit = {64, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        TBTestClearErrors();
        TBConfiguration::AccessSlot(u"Saved", TBConfiguration::kModeSave);
        // Put back before anything else is checked, because the limit holds for every file the
        // process writes.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        signal(SIGXFSZ, old);
        EXPECT_NE(TBTestErrorId(), "(no error)");
    }
    EXPECT_EQ(TBTestReadFile(file), before);
    // The count includes hidden files, so a temporary file left behind by the failed save would
    // show.
    EXPECT_EQ(TBTestTempDir::Run("test $(ls -A '" + dir.Path() + "' | wc -l) -eq 1"), 0);
}

namespace
{
// Runs in the second thread. The flags are atomic because both threads use them at the same time,
// while the text is read after the thread has ended.
class SlotUser : public TBObject
{
    TB_CLASS(SlotUser, TBObject)
public:
    std::atomic<int> arrived{0};
    std::atomic<int> done{0};
    TBString seen;
    void Run(R<TBObject> const&)
    {
        // Set ahead of the lock, so the main thread can tell that the worker has got this far
        // while the slot is still taken.
        arrived = 1;
        TBConfigurationLock lock(u"Shared");
        seen = lock->GetChildValue(u"v");
        done = 1;
    }
};
} // namespace

TEST(TBConfiguration, AThreadWaitsForTheSlotWithTheGlobalLockReleased)
{
    TBTestTempDir dir;
    ASSERT_EQ(TBConfiguration::SetDirectory(TBTestString(dir.Path())), 0u);
    SlotUser user;
    R<TBThread> thread;
    {
        TBConfigurationLock lock(u"Shared");
        lock->SetChildValue(u"v", u"set while held");
        ASSERT_EQ(TBThread::Create(thread, u"SlotUser", R<TBObject>(&user), &SlotUser::Run, R<TBObject>(),
                                   true, false, false),
                  0u);
        // The worker blocks on the slot; the wait for it must not hold the global lock,
        // or this thread could not run on.
        ASSERT_TRUE(TBTestWaitUntil([&]() { return user.arrived.load() == 1; }));
        {
            // Gives up the global lock for a moment so that the worker can run. If the slot did
            // not hold it back, it could now finish.
            TBGlobalUnlock unlock;
            sched_yield();
        }
        EXPECT_EQ(user.done.load(), 0);
    }
    // The slot was released at the end of the block above. Waiting inside it would never end, as
    // the worker needs the slot to finish.
    ASSERT_EQ(thread->Wait(), 0u);
    EXPECT_EQ(user.done.load(), 1);
    // The worker sees a change that was never saved, so both threads share the document in memory.
    EXPECT_EQ(user.seen, TBString(u"set while held"));
    thread.Delete();
}
