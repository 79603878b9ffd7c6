// The framework test program's window built from a layout of painted test widgets, on a private
// Xvfb: its pixels as the layer reads them back equal the headless render of the same layout
// (also after an outside resize and after being covered), it idles without using the processor,
// keys and clicks reach the right widget, the close box posts Close once, and every window shows
// the process-wide cursor.
#include "TBGlobalUnlock.h"
#include "TBStreamFile.h"
#include "TBStreamTestSupport.h"
#include "TBTestCpu.h"
#include "TBTestProcess.h"
#include "TBTestXServer.h"
#include "TBTestXWatchdog.h"
#include "TBUIImageData.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Status ...) would break its headers.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// The window "Parity" at (100, 100), 320 x 240; the program puts "Other" to its right.
constexpr int kLeft = 100;
constexpr int kTop = 100;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kOtherLeft = kLeft + kWidth + 20;

char const kLayout[] = R"(<Layout Inset="8,8,8,8">
  <Column X="0" W="1"/><Column X="1" W="1"/><Row Y="1" W="1"/>
  <TBWUITestPaintedWidget ID="first" X="0" Y="0" color="ffd04040" focus="1" minw="120" minh="60"/>
  <TBWUITestPaintedWidget ID="second" X="1" Y="0" color="ff40a040" focus="1" minw="120" minh="60"/>
  <TBWUITestPaintedWidget ID="third" X="0" Y="1" W="2" A="LRTB" color="ff4060d0" focus="1" default="1" minw="100" minh="80"/>
</Layout>
)";

// One run of the framework test program with a layout, talked to through its standard input and
// output.
class ProgramRun
{
public:
    ProgramRun() = default;
    ProgramRun(ProgramRun const&) = delete;
    ProgramRun& operator=(ProgramRun const&) = delete;
    ~ProgramRun() { Stop(); }

    // env: the variables to set on top of the test's.
    bool Start(std::vector<std::string> const& env, std::string const& layout)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args = {TB_WUI_TEST_PROGRAM,
                                         "layout",
                                         layout,
                                         std::to_string(kLeft),
                                         std::to_string(kTop),
                                         std::to_string(kLeft + kWidth),
                                         std::to_string(kTop + kHeight)};
        std::vector<std::string> vars;
        for (char** e = environ; *e != nullptr; ++e)
        {
            std::string const var = *e;
            bool const replaced =
                std::any_of(env.begin(), env.end(),
                            [&](std::string const& v)
                            { return var.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0; });
            if (!replaced)
                vars.push_back(var);
        }
        vars.insert(vars.end(), env.begin(), env.end());
        std::vector<char*> argp;
        for (std::string& a : args)
            argp.push_back(&a[0]);
        argp.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& v : vars)
            envp.push_back(&v[0]);
        envp.push_back(nullptr);
        int const rc = posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        if (rc != 0)
            m_pid = -1;
        return rc == 0;
    }

    // Sends the command and returns the lines of its answer, the last one "ok" or "error ...";
    // an empty list when the program does not answer within 30 seconds.
    std::vector<std::string> Ask(std::string const& command)
    {
        if (!Send(command))
            return {};
        std::vector<std::string> lines;
        while (ReadLine(lines))
            if (lines.back() == "ok" || lines.back().compare(0, 6, "error ") == 0)
                return lines;
        return {};
    }

    // The last line of the answer: "ok", "error ...", or "no answer".
    std::string Result(std::string const& command)
    {
        std::vector<std::string> const lines = Ask(command);
        return lines.empty() ? "no answer" : lines.back();
    }

    // Sends the command without waiting for its answer.
    bool Send(std::string const& command)
    {
        std::string const line = command + "\n";
        return write(m_in, line.data(), line.size()) == ssize_t(line.size());
    }

    // Reads lines until one equals the given one; the lines read so far stay for the next Ask.
    bool ReadUntil(std::string const& wanted, std::vector<std::string>& lines)
    {
        while (ReadLine(lines))
            if (lines.back() == wanted)
                return true;
        return false;
    }

    // The new journal entries.
    std::vector<std::string> Journal()
    {
        std::vector<std::string> entries;
        for (std::string const& line : Ask("journal"))
            if (line.compare(0, 2, "j ") == 0)
                entries.push_back(line.substr(2));
        return entries;
    }

    // The program's processor time in milliseconds, -1 when it cannot be read.
    int64_t CpuMs() const
    {
        clockid_t clock;
        timespec ts;
        if (m_pid <= 0 || clock_getcpuclockid(m_pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
            return -1;
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    void Stop()
    {
        if (m_in >= 0)
            close(m_in); // the end of the input quits
        m_in = -1;
        if (m_pid > 0)
        {
            TBGlobalUnlock unlock;
            int status = 0;
            for (int i = 0; i < 500 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(m_pid, &status, WNOHANG) == 0)
            {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        m_pid = -1;
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
    }

private:
    bool ReadLine(std::vector<std::string>& lines)
    {
        TBGlobalUnlock unlock;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            size_t const end = m_buffer.find('\n');
            if (end != std::string::npos)
            {
                lines.push_back(m_buffer.substr(0, end));
                m_buffer.erase(0, end + 1);
                return true;
            }
            int const left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now())
                                     .count());
            pollfd p = {m_out, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return false;
            char chunk[4096];
            ssize_t const n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, size_t(n));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

bool Contains(std::vector<std::string> const& lines, std::string const& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class TBWUIXWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
        m_peer = XOpenDisplay(m_server.GetDisplay().c_str());
        ASSERT_NE(nullptr, m_peer);
        m_layout = m_home.Path() + "/layout.xml";
        std::ofstream(m_layout) << kLayout;
    }
    void TearDown() override
    {
        m_x.Stop();
        m_headless.Stop();
        if (m_peer != nullptr)
            XCloseDisplay(m_peer);
        m_server.Stop();
    }

    void Start(ProgramRun& run, char const* platform)
    {
        ASSERT_TRUE(run.Start({"DISPLAY=" + m_server.GetDisplay(), "TB_PLATFORM=" + std::string(platform),
                               "HOME=" + m_home.Path(), "XDG_DATA_HOME=" + m_home.Path()},
                              m_layout));
    }

    // Asks for the state until the window has this size and nothing waits to be drawn, twice in a
    // row (the second ask has seen what the display sent after the first).
    void Settle(ProgramRun& run, int width, int height)
    {
        std::string const settled = "state " + std::to_string(width) + " " + std::to_string(height) + " 1 0";
        int inARow = 0;
        std::string last;
        for (int round = 0; round < 500 && inARow < 2; ++round)
        {
            std::vector<std::string> const answer = run.Ask("state");
            ASSERT_FALSE(answer.empty()) << "the program does not answer";
            last = answer[0];
            inARow = last == settled ? inARow + 1 : 0;
            if (inARow == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(settled, last);
    }

    // Both programs' captures saved under the name; equal RGB values remove them, a difference
    // keeps both and says where they are.
    void ExpectSameScreens(std::string const& name)
    {
        std::string const folder =
            std::string(getenv("TB_BINARY_DIR") ? getenv("TB_BINARY_DIR") : "/tmp") + "/TBWUIXWindowCaptures";
        mkdir(folder.c_str(), 0755);
        std::string const stem = folder + "/" + name + "-" + std::to_string(getpid());
        std::string const x11 = stem + "-x11.png";
        std::string const headless = stem + "-headless.png";
        ASSERT_EQ("ok", m_x.Result("capture " + x11));
        ASSERT_EQ("ok", m_headless.Result("capture " + headless));
        TBUIImageData shown;
        TBUIImageData rendered;
        ASSERT_EQ(0u, shown.LoadFile(TBString::FromBytes(x11.c_str(), TBString::kEncodingUTF8)));
        ASSERT_EQ(0u, rendered.LoadFile(TBString::FromBytes(headless.c_str(), TBString::kEncodingUTF8)));
        ASSERT_EQ(rendered.GetWidth(), shown.GetWidth()) << name;
        ASSERT_EQ(rendered.GetHeight(), shown.GetHeight()) << name;
        int const count = shown.GetWidth() * shown.GetHeight();
        // The fills, the outlines, white and the shades of the anti-aliased names: a screen
        // without the names would have five.
        std::set<u32> colours;
        for (int i = 0; i < count; ++i)
            colours.insert(rendered.GetPixels()[i].GetValue() & 0xffffffu);
        EXPECT_GT(colours.size(), 8u) << name;
        int wrong = 0;
        int first = -1;
        for (int i = 0; i < count; ++i)
            if ((shown.GetPixels()[i].GetValue() & 0xffffffu) !=
                    (rendered.GetPixels()[i].GetValue() & 0xffffffu) &&
                wrong++ == 0)
                first = i;
        EXPECT_EQ(0, wrong) << name << ": first at " << first % shown.GetWidth() << ","
                            << first / shown.GetWidth() << "; both captures kept: " << x11 << " " << headless;
        if (wrong == 0)
        {
            unlink(x11.c_str());
            unlink(headless.c_str());
        }
    }

    // The entries of these kinds, in order.
    static std::vector<std::string> Only(std::vector<std::string> const& entries,
                                         std::vector<std::string> const& prefixes)
    {
        std::vector<std::string> out;
        for (std::string const& e : entries)
            for (std::string const& p : prefixes)
                if (e.compare(0, p.size(), p) == 0)
                {
                    out.push_back(e);
                    break;
                }
        return out;
    }

    // The journal from now on until it holds the entry (within about ten seconds).
    std::vector<std::string> JournalUntil(ProgramRun& run, std::string const& entry)
    {
        std::vector<std::string> entries;
        for (int round = 0; round < 500 && !Contains(entries, entry); ++round)
        {
            std::vector<std::string> const more = run.Journal();
            entries.insert(entries.end(), more.begin(), more.end());
            if (!Contains(entries, entry))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return entries;
    }

    // The server's window of this name, 0 when none.
    Window Named(std::string const& title)
    {
        std::string id;
        if (TBTestRun(
                {"env", "DISPLAY=" + m_server.GetDisplay(), "xdotool", "search", "--name", "^" + title + "$"},
                id) != 0)
            return 0;
        return Window(strtoul(id.c_str(), nullptr, 10));
    }

    TBTestXServer m_server;
    TBTestTempDir m_home;
    std::string m_layout;
    Display* m_peer = nullptr; // the test's own connection: the user, the window manager, another program
    ProgramRun m_x;
    ProgramRun m_headless;
};

} // namespace

TEST_F(TBWUIXWindow, TheScreenShowsTheHeadlessRenderAlsoAfterAnOutsideResizeAndBeingCovered)
{
    TBTestXWatchdog watchdog(m_server, 120);
    Start(m_headless, "headless");
    Start(m_x, "x11");
    Settle(m_headless, kWidth, kHeight);
    Settle(m_x, kWidth, kHeight);
    ExpectSameScreens("shown");

    // The window manager makes it larger: the layout follows and the widgets paint again.
    ASSERT_EQ(0, m_server.Run({"xdotool", "search", "--sync", "--name", "^Parity$", "windowsize", "%1", "400",
                               "300"}));
    ASSERT_EQ("ok", m_headless.Result("usersize 400 300"));
    Settle(m_headless, 400, 300);
    Settle(m_x, 400, 300);
    EXPECT_FALSE(Only(m_x.Journal(), {"paint:"}).empty());
    ExpectSameScreens("resized");

    // Another program's window covers ours and goes: the store repaints, no widget paints.
    Window cover = XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), kLeft - 20, kTop - 20, 500, 400, 0,
                                       0, 0x00ff00);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(m_peer, cover, CWOverrideRedirect, &a);
    XMapRaised(m_peer, cover);
    XSync(m_peer, False);
    XDestroyWindow(m_peer, cover);
    XSync(m_peer, False);
    Settle(m_x, 400, 300);
    EXPECT_EQ(std::vector<std::string>(), Only(m_x.Journal(), {"paint:"}));
    ExpectSameScreens("uncovered");

    // Shown and left alone, the program waits without using the processor.
    int64_t const before = m_x.CpuMs();
    ASSERT_GE(before, 0);
    {
        TBGlobalUnlock unlock;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_LT(m_x.CpuMs() - before, 1000 * kTBTestIdleCpuPercent / 100);
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(TBWUIXWindow, KeysClicksAndTheCloseBoxReachTheRightWidget)
{
    TBTestXWatchdog watchdog(m_server, 120);
    Start(m_x, "x11");
    Settle(m_x, kWidth, kHeight);
    EXPECT_TRUE(Contains(m_x.Journal(), "focus:first"));

    // Tab moves on to the second widget, which takes Control (no name) and Ctrl+S as key downs
    // and presses; Return is offered to its subtree, then to the window's, up to the default
    // widget, which takes it.
    ASSERT_EQ(0, m_server.Run(TBTestXServer::KeysTo("Parity", {"Tab", "ctrl+s", "Return"})));
    std::vector<std::string> const keys =
        Only(JournalUntil(m_x, "up:second:Return"), {"down:", "focus:", "unfocus:", "return:", "press:"});
    EXPECT_EQ((std::vector<std::string>{"down:first:Tab", "unfocus:first", "focus:second",
                                        "down:second:", "press:second:", "down:second:Ctrl+S",
                                        "press:second:Ctrl+S", "down:second:Return", "return:second",
                                        "return:first", "return:second", "return:third"}),
              keys);

    // A click, then one wheel step, 10 and 20 pixels into the third widget.
    std::vector<std::string> const where = m_x.Ask("where third");
    int x = 0;
    int y = 0;
    ASSERT_FALSE(where.empty());
    ASSERT_EQ(2, sscanf(where[0].c_str(), "where %d %d", &x, &y)) << where[0];
    ASSERT_EQ(0, m_server.Run({"xdotool", "mousemove", "--sync", std::to_string(kLeft + x + 10),
                               std::to_string(kTop + y + 20), "click", "1", "click", "4"}));
    std::vector<std::string> const mouse =
        Only(JournalUntil(m_x, "wheel:third:1:0:10,20"), {"click:", "release:", "wheel:"});
    EXPECT_EQ(
        (std::vector<std::string>{"click:third:1:10,20", "release:third:1:10,20", "wheel:third:1:0:10,20"}),
        mouse);

    // The window manager's close message, sent once: one Close, and the window stays.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = Named("Parity");
    ASSERT_NE(0u, close.xclient.window);
    close.xclient.message_type = XInternAtom(m_peer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(m_peer, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_peer, close.xclient.window, False, NoEventMask, &close);
    XSync(m_peer, False);
    std::vector<std::string> closes = Only(JournalUntil(m_x, "close"), {"close"});
    Settle(m_x, kWidth, kHeight); // visible still
    std::vector<std::string> const later = Only(m_x.Journal(), {"close"});
    closes.insert(closes.end(), later.begin(), later.end());
    EXPECT_EQ(std::vector<std::string>{"close"}, closes);
    EXPECT_FALSE(watchdog.Fired());
}

namespace
{

// The cursor image the server shows where the pointer is.
struct CursorImage
{
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<unsigned long> pixels;

    bool operator==(CursorImage const& o) const
    {
        return width == o.width && height == o.height && xhot == o.xhot && yhot == o.yhot &&
               pixels == o.pixels;
    }
};

CursorImage CursorAt(Display* d, int x, int y)
{
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
    CursorImage out;
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (image == nullptr)
        return out;
    out.width = image->width;
    out.height = image->height;
    out.xhot = image->xhot;
    out.yhot = image->yhot;
    out.pixels.assign(image->pixels, image->pixels + size_t(image->width) * size_t(image->height));
    XFree(image);
    return out;
}

// The program's requests travel on its own connection: the server may take them a little after
// the program has answered. True once the cursor there is the expected one, within two seconds.
bool Shows(Display* d, CursorImage const& expected, std::pair<int, int> const& place)
{
    for (int round = 0; round < 100; ++round)
    {
        if (CursorAt(d, place.first, place.second) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST_F(TBWUIXWindow, EveryWindowShowsTheProcessWideCursorAlsoWhileTheLoopIsBusy)
{
    TBTestXWatchdog watchdog(m_server, 120);
    int event = 0;
    int error = 0;
    ASSERT_TRUE(XFixesQueryExtension(m_peer, &event, &error));

    // The font cursors as the server shows them over a window of the test's own.
    Window probe = XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), 800, 600, 40, 40, 0, 0, 0);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(m_peer, probe, CWOverrideRedirect, &a);
    XMapRaised(m_peer, probe);
    auto reference = [&](unsigned int shape)
    {
        Cursor const cursor = XCreateFontCursor(m_peer, shape);
        XDefineCursor(m_peer, probe, cursor);
        CursorImage const image = CursorAt(m_peer, 820, 620);
        XUndefineCursor(m_peer, probe);
        XFreeCursor(m_peer, cursor);
        return image;
    };
    CursorImage const watch = reference(XC_watch);
    ASSERT_GT(watch.width, 0);

    Start(m_x, "x11");
    Settle(m_x, kWidth, kHeight);
    // Over a widget of "Parity", over the white of "Other".
    std::vector<std::pair<int, int>> const places = {{kLeft + 20, kTop + 20}, {kOtherLeft + 50, kTop + 50}};
    struct Case
    {
        int number; // the widget's cursor number
        unsigned int shape;
    } const cases[] = {
        {1, XC_hand2},    {2, XC_crosshair},         {4, XC_xterm},
        {5, XC_circle},   {7, XC_sb_h_double_arrow}, {8, XC_sb_v_double_arrow},
        {3, XC_left_ptr}, // no such number: the arrow
        {0, XC_left_ptr},
    };
    for (Case const& c : cases)
    {
        ASSERT_EQ("ok", m_x.Result("cursor " + std::to_string(c.number)));
        CursorImage const expected = reference(c.shape);
        for (auto const& place : places)
            EXPECT_TRUE(Shows(m_peer, expected, place))
                << "cursor " << c.number << " at " << place.first << "," << place.second;
        EXPECT_FALSE(expected == watch) << c.number;
    }

    // While a busy section blocks the loop, the watch shows everywhere; the arrow after it.
    ASSERT_EQ("ok", m_x.Result("cursor 4"));
    ASSERT_TRUE(m_x.Send("busy 5000"));
    std::vector<std::string> lines;
    ASSERT_TRUE(m_x.ReadUntil("busy", lines));
    for (auto const& place : places)
        EXPECT_TRUE(Shows(m_peer, watch, place)) << "busy at " << place.first;
    ASSERT_TRUE(m_x.ReadUntil("ok", lines));
    CursorImage const arrow = reference(XC_left_ptr);
    for (auto const& place : places)
        EXPECT_TRUE(Shows(m_peer, arrow, place)) << "after busy at " << place.first;
    EXPECT_FALSE(watchdog.Fired());
}
