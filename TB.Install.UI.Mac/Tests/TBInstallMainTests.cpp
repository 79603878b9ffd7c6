// The installer program as a user runs it: hard-linked into a product bundle, its window on a
// private Xvfb, its downloads from loopback servers over TLS. The tests follow the window
// through the painted root's widget dump (TB_WUI_DUMP), click with xdotool at the widgets'
// screen rectangles, and look at the window with the screenshot program.
#include "TBInstallUITestSupport.h"
#include "TBPlatScreenshot.h"
#include "TBPlatform.h"
#include "TBTestXServer.h"
#include "TBUIImageData.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestScreens.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

// After gtest: Xlib's macros (None, Status ...) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// Generous: the machine runs several builds at once.
constexpr int kShowSeconds = 60;
constexpr int kInstallSeconds = 120;
constexpr int kExitSeconds = 20;
// A cancelled installation ends within this; its download would take several times as long.
constexpr int kCancelSeconds = 10;

constexpr char const* kBucketHost = "tb-install.s3.eu-west-1.amazonaws.com";
constexpr char const* kAccessKeyId = "AKIDTBINSTALLMAIN";
constexpr char const* kSecretKey = "tb/Main+Secret/0123456789abcdefghij";

// One line of the dump: the widget at its last present.
struct Widget
{
    std::string path;
    std::string kind;
    bool visible = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string text;
};

std::string Unescape(std::string const& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); i++)
    {
        if (field[i] == '\\' && i + 1 < field.size())
        {
            char const c = field[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        else
            out += field[i];
    }
    return out;
}

// By the last component of each path; empty when the dump is missing or unreadable.
std::map<std::string, Widget> ReadDump(std::string const& file)
{
    std::map<std::string, Widget> widgets;
    std::istringstream lines(TBTestReadFile(file));
    std::string line;
    while (std::getline(lines, line))
    {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(cell);
        if (line.size() > 0 && line.back() == '\t')
            fields.push_back(std::string());
        Widget w;
        if (fields.size() != 5 ||
            sscanf(fields[3].c_str(), "%d,%d,%d,%d", &w.left, &w.top, &w.right, &w.bottom) != 4)
            continue;
        w.path = Unescape(fields[0]);
        w.kind = fields[1];
        w.visible = fields[2] == "1";
        w.text = Unescape(fields[4]);
        widgets[w.path.substr(w.path.rfind('/') + 1)] = w;
    }
    return widgets;
}

// Every entry below folder with its permissions, in name order.
std::string Modes(std::string const& folder)
{
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        struct stat st;
        if (lstat(it->path().c_str(), &st) == 0)
            lines.push_back(it->path().string().substr(folder.size()) + " " +
                            std::to_string(st.st_mode & 07777));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (std::string const& line : lines)
        out += line + "\n";
    return out;
}

// The English texts of the window, as the program shows them.
std::string Text(std::string const& key)
{
    std::istringstream lines(TBTestReadFile(std::string(TB_SOURCE_DIR) + "/Resources/NLS/TBInstallUI.txt"));
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    return std::string();
}

class TBInstallMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_x.Start(error)) << error;
        std::string const macos = bundle.Folder() + "/Contents/MacOS";
        ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + macos + "' '" + Home() + "'"), 0);
        m_program = macos + "/TBInstaller";
        // A hard link keeps the bundle's path as the program's own; another file system needs a copy.
        if (link(TB_INSTALLER_PROGRAM, m_program.c_str()) != 0)
        {
            ASSERT_EQ(TBTestTempDir::Run("cp '" TB_INSTALLER_PROGRAM "' '" + m_program + "'"), 0);
        }
        // One try per request: a fault shows at the first request.
        bundle.WriteResource("Settings/Network_HTTP.xml",
                             "<?xml version='1.0' encoding='UTF-8'?>\n"
                             "<Setting><Integer Name='retries'>0</Integer></Setting>\n");
        bundle.WriteResource("Icon.png",
                             TBTestReadFile(std::string(TB_SOURCE_DIR) + "/tools/TBInstallDemo/Icon.png"));
    }

    void TearDown() override
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            TBTestXServer::Wait(m_pid);
        }
        m_x.Stop();
    }

    std::string Home() const { return bundle.Temp("home"); }
    std::string DumpFile() const { return bundle.Temp("widgets.txt"); }
    std::string ErrorFileName() const { return "TBInstallMainTest-" + std::to_string(getpid()) + ".xml"; }

    // The program's environment: its own home, the dump, the test's authority, and an error
    // file instead of an alert that nobody would answer.
    void Launch(std::vector<std::string> const& arguments = {})
    {
        TBHttpTest::ScopedEnv home("HOME", Home());
        TBHttpTest::ScopedEnv data("XDG_DATA_HOME", Home() + "/data");
        TBHttpTest::ScopedEnv dump("TB_WUI_DUMP", DumpFile());
        TBHttpTest::ScopedEnv errors("TBProcessID", ErrorFileName());
        TBHttpTest::ScopedEnv platform("TB_PLATFORM", "x11");
        std::vector<std::string> argv = {m_program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_pid = m_x.Spawn(argv);
        ASSERT_GT(m_pid, 0);
    }

    // Polls until done holds (true) or the time is up or the program ended (false).
    bool WaitFor(std::function<bool()> const& done, int seconds)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (done())
                return true;
            if (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return done();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The program's exit code; -1 when it did not end in time or did not exit normally.
    int WaitForExit(int seconds)
    {
        if (m_pid > 0 && !WaitFor([] { return false; }, seconds) && m_pid > 0)
            return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    std::map<std::string, Widget> Window() const { return ReadDump(DumpFile()); }

    bool ShowsFailure()
    {
        auto w = Window();
        return w.count("Retry") && w["Retry"].visible;
    }
    bool ShowsCompletion()
    {
        auto w = Window();
        return w.count("Button") && w["Button"].text == Text("Close/Label") && w.count("Label") &&
               w["Label"].text == Text("Installation/Complete");
    }
    float ProgressValue()
    {
        auto w = Window();
        return w.count("Progress") ? std::stof("0" + w["Progress"].text) : -1.0f;
    }

    void Click(std::string const& id)
    {
        auto w = Window();
        ASSERT_TRUE(w.count(id)) << id;
        Widget const& widget = w[id];
        ASSERT_TRUE(widget.visible) << id;
        int const x = (widget.left + widget.right) / 2;
        int const y = (widget.top + widget.bottom) / 2;
        ASSERT_EQ(
            m_x.Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}),
            0);
    }

    // The window's content as it is on the screen, with the position of its top left corner.
    bool Screenshot(TBUIImageData& image, std::string const& name)
    {
        std::string const file = bundle.Temp(name);
        if (m_x.Run({TB_SCREENSHOT_PROGRAM, "Installation", file, "20"}) != 0)
            return false;
        // Seen with the other looks of the build.
        TBTestKeepScreenFile(file, "TBInstallMain-" + name);
        return image.LoadFile(TBString::FromBytes(file.c_str(), TBString::kEncodingUTF8)) == 0;
    }

    // What the failed program handed back instead of an alert.
    std::string ErrorRecords()
    {
        std::string const file = "/tmp/" + ErrorFileName();
        std::string const text = TBTestReadFile(file);
        unlink(file.c_str());
        return text;
    }

    TBInstallTestBundle bundle;
    TBTestXServer m_x;
    std::string m_program;
    pid_t m_pid = -1;
    int m_status = 0;
};

// A second authority and the storage stand-in under its real host name; both authorities are
// trusted through one bundle.
class TBInstallMainS3Test : public TBInstallMainTest
{
protected:
    void SetUp() override
    {
        TBInstallMainTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_ca.Make(kBucketHost));
        ASSERT_TRUE(m_s3.StartScript("TB.System.IO/Tests/Python/TBS3TestServer.py",
                                     {"--cert", m_ca.GetCertFile(), "--key", m_ca.GetKeyFile(), "--root",
                                      bundle.Temp("bucket"), "--host", kBucketHost, "--region", "eu-west-1",
                                      "--access", kAccessKeyId, "--secret", kSecretKey}));
        m_connectTo.reset(new TBHttpTest::ScopedEnv(
            "TB_HTTP_CONNECT_TO", std::string(kBucketHost) + ":443:" + std::to_string(m_s3.GetPort())));
        bundle.WriteResource("s3Access", std::string(kAccessKeyId) + "\n" + kSecretKey + "\n");
    }

    // After the file server started: one file of both authorities.
    void TrustBoth()
    {
        std::string const both = bundle.Temp("authorities.pem");
        TBTestWriteFile(both, TBTestReadFile(bundle.CaFile()) + TBTestReadFile(m_ca.GetCaFile()));
        m_trust.reset(new TBHttpTest::ScopedEnv("TB_HTTP_CA_BUNDLE", both));
    }

    TBHttpTest::TBHttpTestCA m_ca;
    TBHttpTest::TBHttpTestServer m_s3;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_connectTo;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_trust;
};
} // namespace

TEST_F(TBInstallMainS3Test, InstallsThroughTheWindowToTheEnd)
{
    ASSERT_TRUE(bundle.StartServer());
    TrustBoth();
    std::string const notes = TBInstallTestData(70000, 1);
    std::string const data = TBInstallTestData(300000, 2);
    std::string const viewer = "#!/bin/sh\nexit 0\n";
    std::string const plugin = TBInstallTestData(5000, 3);
    bundle.Serve("notes.txt", notes);
    TBInstallTestBundle::Write(bundle.Temp("bucket") + "/release/data.bin", data);
    bundle.WriteResource("todownload",
                         TBInstallTestRecord(bundle.Url("/notes.txt"), "/Applications/Foo.app/notes.txt",
                                             "plain", notes.size()) +
                             TBInstallTestRecord(std::string("https://") + kBucketHost + "/release/data.bin",
                                                 "/Applications/Foo.app/Contents/data.bin", "plain",
                                                 data.size()));
    bundle.WriteResource("startatend", "0\n");
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/MacOS/Foo", viewer);
    ASSERT_EQ(chmod((bundle.Resources() + "/Installs/Applications/Foo.app/Contents/MacOS/Foo").c_str(), 0755),
              0);
    ASSERT_EQ(
        symlink("Foo", (bundle.Resources() + "/Installs/Applications/Foo.app/Contents/MacOS/foo").c_str()),
        0);
    bundle.WriteResource("Installs/Library/Internet Plug-Ins/Bar.plugin/Contents/Bar", plugin);

    Launch();
    ASSERT_TRUE(WaitFor([this] { return ShowsCompletion() || ShowsFailure(); }, kInstallSeconds))
        << TBTestReadFile(DumpFile());
    ASSERT_TRUE(ShowsCompletion()) << Window()["Label"].text;
    auto window = Window();
    EXPECT_FALSE(window["Retry"].visible);
    EXPECT_FALSE(window["Progress"].visible);

    // The window shows the bundle's icon at the top left, and the main button's title.
    TBUIImageData shot;
    ASSERT_TRUE(Screenshot(shot, "complete.png"));
    Widget const& root = window["TBInstallUI"];
    Widget const& icon = window["Icon"];
    int const iconX = (icon.left + icon.right) / 2 - root.left;
    int const iconY = icon.top + 10 - root.top;
    ASSERT_LT(iconY, shot.GetHeight());
    TBUIColor const blue = shot.GetPixels()[iconY * shot.GetWidth() + iconX];
    EXPECT_LT(blue.GetRed(), 128u);
    EXPECT_GT(blue.GetBlue(), 150u);

    Click("Button");
    EXPECT_EQ(WaitForExit(kExitSeconds), 0);
    EXPECT_EQ(ErrorRecords(), "");

    // The whole tree, byte for byte, with modes and link texts, and nothing else (no temporary
    // file left): as a folder made by hand says it must be.
    std::string const expected = bundle.Temp("expected");
    std::string const app = "/Applications/Foo.app";
    std::string const copy = app + "/Resources/Library/Internet Plug-Ins/Bar.plugin";
    TBInstallTestBundle::Write(expected + app + "/notes.txt", notes);
    TBInstallTestBundle::Write(expected + app + "/Contents/data.bin", data);
    TBInstallTestBundle::Write(expected + app + "/Contents/MacOS/Foo", viewer);
    ASSERT_EQ(chmod((expected + app + "/Contents/MacOS/Foo").c_str(), 0755), 0);
    ASSERT_EQ(symlink("Foo", (expected + app + "/Contents/MacOS/foo").c_str()), 0);
    TBInstallTestBundle::Write(expected + copy + "/Contents/Bar", plugin);
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + expected + "/Library/Internet Plug-Ins'"), 0);
    ASSERT_EQ(
        symlink((bundle.Root() + copy).c_str(), (expected + "/Library/Internet Plug-Ins/Bar.plugin").c_str()),
        0);
    EXPECT_EQ(TBInstallTestTree(bundle.Root()), TBInstallTestTree(expected));
    EXPECT_EQ(Modes(bundle.Root()), Modes(expected));
}

namespace
{
// The bar's filled length in a screenshot: the run of the fill's colour from the bar's left end
// along a row of its flat lower half.
int FilledLength(TBUIImageData const& shot, Widget const& root, Widget const& bar)
{
    int const y = (bar.top + bar.bottom * 3) / 4 - root.top;
    int const left = bar.left + 2 - root.left;
    int const right = bar.right - 2 - root.left;
    TBUIColor const* row = shot.GetPixels() + y * shot.GetWidth();
    int x = left;
    while (x < right && row[x] == row[left])
        x++;
    return x - left;
}
} // namespace

TEST_F(TBInstallMainTest, TheBarGrowsDuringASlowDownload)
{
    // About four seconds for the whole file.
    std::string data;
    ASSERT_TRUE(bundle.ListSlowDownload(800000, 4, data));
    Launch();
    TBUIImageData first;
    TBUIImageData second;
    ASSERT_TRUE(WaitFor([this] { return ProgressValue() > 0.1f; }, kShowSeconds))
        << TBTestReadFile(DumpFile());
    ASSERT_TRUE(Screenshot(first, "first.png"));
    float const value = ProgressValue();
    ASSERT_TRUE(WaitFor([this, value] { return ProgressValue() > value + 0.2f; }, kShowSeconds));
    ASSERT_LT(ProgressValue(), 1.0f) << "the download was too fast to be seen";
    ASSERT_TRUE(Screenshot(second, "second.png"));

    auto window = Window();
    ASSERT_TRUE(window["Progress"].visible);
    ASSERT_EQ(first.GetWidth(), second.GetWidth());
    ASSERT_EQ(first.GetHeight(), second.GetHeight());
    int const a = FilledLength(first, window["TBInstallUI"], window["Progress"]);
    int const b = FilledLength(second, window["TBInstallUI"], window["Progress"]);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a) << "the boundary did not move right";

    ASSERT_TRUE(WaitFor([this] { return ShowsCompletion(); }, kInstallSeconds));
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/slow.bin") == data);
    Click("Button");
    EXPECT_EQ(WaitForExit(kExitSeconds), 0);
}

TEST_F(TBInstallMainTest, RetryAfterAServerErrorAndAfterADroppedConnection)
{
    std::string const first = TBInstallTestData(40000, 5);
    std::string const second = TBInstallTestData(90000, 6);
    bundle.Serve("first.bin", first);
    bundle.Serve("second.bin", second);
    // The first try of the first file gets a 500; the first try of the second file is cut
    // after 30000 bytes; everything after that is served.
    ASSERT_TRUE(bundle.StartServer({"--fault", "/first.bin=1:500", "--fault", "/second.bin=1:drop=30000"}));
    bundle.WriteResource("todownload",
                         TBInstallTestRecord(bundle.Url("/first.bin"), "/Applications/Foo.app/first.bin",
                                             "plain", first.size()) +
                             TBInstallTestRecord(bundle.Url("/second.bin"),
                                                 "/Applications/Foo.app/second.bin", "plain", second.size()));
    Launch();
    std::string shown;
    for (int attempt = 0; attempt < 2; attempt++)
    {
        SCOPED_TRACE(attempt == 0 ? "after the 500" : "after the drop");
        // A new failure: the retry may fail again faster than the window can be watched.
        ASSERT_TRUE(WaitFor([this, &shown] { return ShowsFailure() && Window()["Label"].text != shown; },
                            kInstallSeconds))
            << TBTestReadFile(DumpFile());
        auto window = Window();
        shown = window["Label"].text;
        EXPECT_FALSE(window["Progress"].visible);
        EXPECT_EQ(window["Button"].text, Text("Cancel/Label"));
        EXPECT_FALSE(shown.empty());
        EXPECT_NE(shown, "Unknown error");
        // Nothing half-written: the failed file is not there, nor any temporary file.
        std::string const failed = attempt == 0 ? "first.bin" : "second.bin";
        EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app").find(failed), std::string::npos);
        EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app").find(".tb-"), std::string::npos);
        Click("Retry");
    }
    ASSERT_TRUE(WaitFor([this] { return ShowsCompletion(); }, kInstallSeconds)) << TBTestReadFile(DumpFile());
    EXPECT_EQ(bundle.ListRoot("/Applications/Foo.app"), "first.bin\nsecond.bin\n");
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/first.bin") == first);
    EXPECT_TRUE(bundle.ReadRoot("/Applications/Foo.app/second.bin") == second);
    Click("Button");
    EXPECT_EQ(WaitForExit(kExitSeconds), 0);
}

namespace
{
// A display nobody serves: a listening socket where the X server's would be. A client that
// connects is seen by Accepted.
class TBTrapDisplay
{
public:
    TBTrapDisplay()
    {
        mkdir("/tmp/.X11-unix", 01777);
        for (int n = 900; n < 1000 && m_fd < 0; n++)
        {
            std::string const path = "/tmp/.X11-unix/X" + std::to_string(n);
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(fd, 4) == 0)
            {
                m_fd = fd;
                m_path = path;
                m_display = ":" + std::to_string(n);
            }
            else if (fd >= 0)
                close(fd);
        }
    }
    ~TBTrapDisplay()
    {
        if (m_fd >= 0)
        {
            close(m_fd);
            unlink(m_path.c_str());
        }
    }
    std::string const& Display() const { return m_display; }
    bool Accepted()
    {
        int const client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return false;
        close(client);
        return true;
    }

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_display;
};
} // namespace

TEST_F(TBInstallMainTest, AStepArgumentRunsTheStepWithoutTouchingADisplay)
{
    // An earlier installation to clean up.
    bundle.WriteResource("Installs/Applications/Foo.app/Contents/Info.plist", "new");
    bundle.WriteRoot("/Applications/Foo.app/Contents/Info.plist", "old");
    TBTrapDisplay trap;
    ASSERT_FALSE(trap.Display().empty());
    for (bool withDisplay : {false, true})
    {
        SCOPED_TRACE(withDisplay ? "a display that must not be used" : "no DISPLAY");
        bundle.WriteRoot("/Applications/Foo.app/Contents/Info.plist", "old");
        std::vector<std::string> env = {"HOME=" + Home(), "PATH=/usr/bin:/bin", "TB_WUI_DUMP=" + DumpFile()};
        // The sanitizer builds' settings go along, nothing else of ours.
        for (char const* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
            if (char const* value = getenv(name))
                env.push_back(std::string(name) + "=" + value);
        if (withDisplay)
            env.push_back("DISPLAY=" + trap.Display());
        std::vector<std::string> args = {m_program, "x", "/DoCleanup", "/DoInstallPlugin"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, m_program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        EXPECT_EQ(TBTestXServer::Wait(pid), 0);
        EXPECT_FALSE(trap.Accepted()) << "the step connected to the display";
        // The cleanup ran (the old application went aside), and no window wrote a dump.
        EXPECT_FALSE(std::filesystem::exists(bundle.Root() + "/Applications/Foo.app/Contents/Info.plist"));
        EXPECT_FALSE(std::filesystem::exists(DumpFile()));
    }
}

namespace
{
// The processes that run the program file at path (a privileged step is one).
int ProcessesOf(std::string const& path)
{
    int count = 0;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error))
    {
        std::string const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        std::filesystem::path const exe = std::filesystem::read_symlink(entry.path() / "exe", gone);
        if (!gone && exe.string() == path)
            count++;
    }
    return count;
}
} // namespace

// A long download over an earlier application, stopped by cancel once the bar moves: the program
// ends with 0 within seconds, without starting the application, and leaves the earlier
// application as it was, without a partial or temporary file, and no process behind it.
class TBInstallMainCancelTest : public TBInstallMainTest
{
protected:
    // Cancels with cancel during a download; the program ends with status (a termination
    // request's: 128 + the signal's number, as a shell reports a process the signal ended).
    void CancelMidBody(std::function<void()> const& cancel, int status = 0)
    {
        std::string data;
        ASSERT_TRUE(bundle.ListSlowDownload(8000000, 7, data)); // forty seconds
        bundle.WriteResource("startatend", "1\n");
        std::string const started = bundle.WriteStartedApplication();
        bundle.WriteRoot("/Applications/Foo.app/Contents/MacOS/Foo", "earlier");
        std::string const before = TBInstallTestTree(bundle.Root());
        Launch();
        ASSERT_TRUE(WaitFor([this] { return ProgressValue() > 0.01f; }, kShowSeconds))
            << TBTestReadFile(DumpFile());
        ASSERT_LT(ProgressValue(), 0.5f);
        cancel();
        EXPECT_EQ(WaitForExit(kCancelSeconds), status) << TBTestReadFile(DumpFile());
        EXPECT_EQ(ErrorRecords(), "");
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), before);
        EXPECT_EQ(ProcessesOf(m_program), 0);
        EXPECT_FALSE(std::filesystem::exists(started));
    }
};

namespace
{
// What the X server holds of the program's window: its place, size, size hints and class.
struct ServerWindow
{
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
    int screenWidth = 0, screenHeight = 0;
    long hintFlags = 0;
    int minWidth = 0, minHeight = 0;
    std::string name, className;
};

ServerWindow ReadServerWindow(std::string const& display, std::string const& title)
{
    ServerWindow out;
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr)
        return out;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count && !out.found; i++)
    {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) == 0 || name == nullptr)
            continue;
        bool const match = title == name;
        XFree(name);
        if (!match)
            continue;
        out.found = true;
        Window child = 0;
        XWindowAttributes a{};
        XGetWindowAttributes(d, children[i], &a);
        XTranslateCoordinates(d, children[i], DefaultRootWindow(d), 0, 0, &out.x, &out.y, &child);
        out.width = a.width;
        out.height = a.height;
        out.screenWidth = DisplayWidth(d, DefaultScreen(d));
        out.screenHeight = DisplayHeight(d, DefaultScreen(d));
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(d, children[i], &hints, &supplied) != 0)
        {
            out.hintFlags = hints.flags;
            out.minWidth = hints.min_width;
            out.minHeight = hints.min_height;
        }
        XClassHint names{};
        if (XGetClassHint(d, children[i], &names) != 0)
        {
            out.name = names.res_name;
            out.className = names.res_class;
            XFree(names.res_name);
            XFree(names.res_class);
        }
    }
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(d);
    return out;
}

// The pixels of a widget's rectangle in a screenshot that match.
int CountPixels(TBUIImageData const& shot, Widget const& root, Widget const& widget,
                std::function<bool(TBUIColor const&)> const& match)
{
    int count = 0;
    for (int y = std::max(0, widget.top - root.top); y < std::min(shot.GetHeight(), widget.bottom - root.top);
         y++)
        for (int x = std::max(0, widget.left - root.left);
             x < std::min(shot.GetWidth(), widget.right - root.left); x++)
            count += match(shot.GetPixels()[y * shot.GetWidth() + x]);
    return count;
}

// Of the focus ring's colour.
int RingPixels(TBUIImageData const& shot, Widget const& root, Widget const& widget)
{
    return CountPixels(shot, root, widget,
                       [](TBUIColor const& c)
                       { return c.GetRed() == 0x1E && c.GetGreen() == 0x5A && c.GetBlue() == 0xC8; });
}

// Unlike the window's white background.
int InkPixels(TBUIImageData const& shot, Widget const& root, Widget const& widget)
{
    return CountPixels(shot, root, widget,
                       [](TBUIColor const& c)
                       { return c.GetRed() < 200 || c.GetGreen() < 200 || c.GetBlue() < 200; });
}
} // namespace

// The window as a person meets it, by the keyboard: Return pressed by habit during a download lets
// it go on; Tab draws the focus on the main button; Escape cancels as the close box does. It opened
// centred at its final size, which its size hints give as its smallest, under the program's class;
// the user's smaller size is refused and the status text stays whole.
TEST_F(TBInstallMainCancelTest, KeysDuringADownloadAndTheWindowsSizeAndPlace)
{
    CancelMidBody(
        [this]
        {
            float const before = ProgressValue();
            ASSERT_EQ(m_x.Run({"xdotool", "key", "Return"}), 0);
            ASSERT_TRUE(WaitFor([&] { return ProgressValue() > before + 0.03f; }, kShowSeconds))
                << "the download stopped after Return";
            EXPECT_EQ(Window()["Label"].text, Text("Installation/Progress")) << "Return cancelled";

            ServerWindow const shown = ReadServerWindow(m_x.GetDisplay(), "Installation");
            ASSERT_TRUE(shown.found);
            EXPECT_EQ(shown.name, "TBInstaller");
            EXPECT_EQ(shown.className, "TBInstaller");
            EXPECT_EQ(shown.hintFlags & PMinSize, PMinSize);
            EXPECT_EQ(shown.minWidth, shown.width);
            EXPECT_EQ(shown.minHeight, shown.height);
            EXPECT_NEAR(shown.x, (shown.screenWidth - shown.width) / 2, 1) << "not centred";
            EXPECT_NEAR(shown.y, (shown.screenHeight - shown.height) / 2, 1) << "not centred";

            // Smaller than the layout: refused, and the text stays whole.
            ASSERT_EQ(m_x.Run({"xdotool", "search", "--name", "^Installation$", "windowsize", "260", "80"}),
                      0);
            ServerWindow now;
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    now = ReadServerWindow(m_x.GetDisplay(), "Installation");
                    return now.width == shown.width && now.height == shown.height;
                },
                kShowSeconds))
                << now.width << " x " << now.height;
            TBUIImageData shot;
            ASSERT_TRUE(Screenshot(shot, "refused-smaller.png"));
            auto window = Window();
            EXPECT_EQ(shot.GetWidth(), shown.width);
            EXPECT_EQ(shot.GetHeight(), shown.height);
            EXPECT_GT(window["Label"].bottom - window["Label"].top, 10);
            EXPECT_GT(InkPixels(shot, window["TBInstallUI"], window["Label"]), 50) << "the text is gone";
            EXPECT_EQ(RingPixels(shot, window["TBInstallUI"], window["Button"]), 0);

            ASSERT_EQ(m_x.Run({"xdotool", "key", "Tab"}), 0);
            TBUIImageData focused;
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    return Screenshot(focused, "focus-after-tab.png") &&
                           RingPixels(focused, window["TBInstallUI"], window["Button"]) >
                               2 * (window["Button"].right - window["Button"].left);
                },
                kShowSeconds))
                << "no focus ring on the main button after Tab";
            EXPECT_GT(ProgressValue(), 0.0f);
            ASSERT_EQ(m_x.Run({"xdotool", "key", "Escape"}), 0);
        });
}

TEST_F(TBInstallMainCancelTest, TheButtonDuringADownloadCancelsIt)
{
    CancelMidBody([this] { Click("Button"); });
}

TEST_F(TBInstallMainCancelTest, ATerminationRequestDuringADownloadCancelsIt)
{
    CancelMidBody([this] { ASSERT_EQ(kill(m_pid, SIGTERM), 0); }, 128 + SIGTERM);
}

// A download that stalls in its body, on a fresh install, and a termination request (a shutdown's
// SIGTERM, Ctrl+C's SIGINT): the program rolls back as after the close box within seconds, ends
// with the status a shell expects of a process that signal ended (128 + its number), and leaves
// nothing below the install root, no temporary file, and no process behind it.
TEST_F(TBInstallMainCancelTest, ATerminationRequestEndsAStalledDownload)
{
    std::string const data = TBInstallTestData(1000000, 8);
    bundle.Serve("stalled.bin", data);
    ASSERT_TRUE(bundle.StartServer());
    bundle.WriteResource("todownload",
                         TBInstallTestRecord(bundle.Url("/stalled.bin?stall=100000"),
                                             "/Applications/Foo.app/Contents/Resources/stalled.bin", "plain",
                                             data.size()));
    for (int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(strsignal(signal));
        unlink(DumpFile().c_str());
        Launch();
        ASSERT_TRUE(WaitFor([this] { return ProgressValue() > 0.05f; }, kShowSeconds))
            << TBTestReadFile(DumpFile());
        // Stalled: the bytes sent before the stall, and no more.
        ASSERT_LT(ProgressValue(), 0.2f);
        EXPECT_TRUE(
            std::filesystem::is_directory(bundle.Root() + "/Applications/Foo.app/Contents/Resources"));
        ASSERT_EQ(kill(m_pid, signal), 0);
        EXPECT_EQ(WaitForExit(kCancelSeconds), 128 + signal) << TBTestReadFile(DumpFile());
        EXPECT_EQ(ErrorRecords(), "");
        EXPECT_EQ(TBInstallTestTree(bundle.Root()), "");
        EXPECT_EQ(ProcessesOf(m_program), 0);
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            TBTestXServer::Wait(m_pid);
            m_pid = -1;
        }
    }
}

TEST_F(TBInstallMainCancelTest, ClosingTheWindowDuringADownloadCancelsIt)
{
    CancelMidBody(
        [this]
        {
            TBHttpTest::ScopedEnv display("DISPLAY", m_x.GetDisplay());
            ASSERT_EQ(TBPlat::CloseWindowByTitle("Installation", 5000), 0u) << TBPlat::LastError();
        });
}
