/*
 * Starts an Xvfb process, learns its display number through a pipe and runs other programs against
 * that display. A successful Start has to come before Spawn, Run or BindSpareKeys, which all use
 * the display name it stores. Stop ends and reaps the process and clears that state; Start calls
 * it first, so a second Start replaces the server. Run is Spawn followed by Wait.
 */
#include "TBTestXServer.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// The descriptor number the server writes its display number to.
constexpr int kDisplayFd = 63;
// A server that has not answered by then will not.
constexpr int kStartLimitMs = 30000;

// The result points into texts, which must stay alive and unchanged until the spawn call has
// returned. The closing null ends the array, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& t : texts)
        out.push_back(&t[0]);
    out.push_back(nullptr);
    return out;
}

} // namespace

TBTestXServer::~TBTestXServer()
{
    Stop();
}

bool TBTestXServer::Start(std::string& error)
{
    Stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        error = std::string("pipe2: ") + strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec, but a duplicate made by dup2 is not, so the server
    // inherits just this copy of the write end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb",      "-displayfd",  std::to_string(kDisplayFd),
                                     "-nolisten", "tcp",         "-screen",
                                     "0",         "1024x768x24", "-noreset"};
    std::vector<char*> argv = Pointers(args);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that dies early shows up as end of file instead
    // of a wait for the full limit.
    close(fds[1]);
    if (rc != 0)
    {
        close(fds[0]);
        error = std::string("cannot start Xvfb: ") + strerror(rc);
        return false;
    }
    // Stored before the display is known, so that Stop can end the server when the loop below
    // fails.
    m_pid = pid;

    std::string number;
    for (;;)
    {
        // The limit applies to each byte, not to the whole answer. The digits are gathered up to
        // the newline: "7" and a newline give ":7".
        pollfd p = {fds[0], POLLIN, 0};
        int ready = poll(&p, 1, kStartLimitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char c;
        if (ready <= 0 || read(fds[0], &c, 1) != 1)
            break;
        if (c == '\n')
        {
            m_display = ":" + number;
            close(fds[0]);
            return true;
        }
        number += c;
    }
    close(fds[0]);
    error = "Xvfb did not report a display";
    Stop();
    return false;
}

void TBTestXServer::Stop()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        Wait(m_pid);
    }
    m_pid = -1;
    m_display.clear();
}

void TBTestXServer::Kill() const
{
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
}

std::vector<std::string> TBTestXServer::KeysTo(std::string const& title, std::vector<std::string> const& keys)
{
    // The title is used as a regular expression; the anchors keep "Box 1" from matching "Box 10".
    // "%1" stands for the first window that the search found.
    std::vector<std::string> args = {
        "xdotool",     "search", "--sync", "--onlyvisible", "--name",   "^" + title + "$",
        "windowfocus", "--sync", "%1",     "key",           "--window", "%1"};
    args.insert(args.end(), keys.begin(), keys.end());
    return args;
}

bool TBTestXServer::BindSpareKeys(std::vector<unsigned long> const& keysyms, std::string& error) const
{
    Display* d = XOpenDisplay(m_display.c_str());
    if (d == nullptr)
    {
        error = "cannot open " + m_display;
        return false;
    }
    int low = 0;
    int high = 0;
    XDisplayKeycodes(d, &low, &high);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
    size_t next = 0;
    for (int code = high; map != nullptr && code >= low && next < keysyms.size(); --code)
    {
        bool empty = true;
        // The map holds per entries for each keycode, beginning at low: with low 8 and per 7,
        // keycode 10 starts at entry 14.
        for (int i = 0; i < per; ++i)
            empty = empty && map[(code - low) * per + i] == NoSymbol;
        if (!empty)
            continue;
        // The same keysym goes on the plain and the shifted level, so Shift does not change the
        // character.
        KeySym both[2] = {keysyms[next], keysyms[next]};
        XChangeKeyboardMapping(d, code, 2, both, 1);
        ++next;
    }
    if (map != nullptr)
        XFree(map);
    // Waits until the server has handled the changes, so they are in place when this method
    // returns.
    XSync(d, False);
    XCloseDisplay(d);
    if (next < keysyms.size())
        error = "not enough spare keys";
    return next == keysyms.size();
}

pid_t TBTestXServer::Spawn(std::vector<std::string> const& argv) const
{
    std::vector<std::string> args = argv;
    std::vector<char*> argp = Pointers(args);
    std::vector<std::string> env;
    // The inherited DISPLAY is left out, so that the one added below is the only entry.
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0)
            env.push_back(*e);
    env.push_back("DISPLAY=" + m_display);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0)
        return -1;
    return pid;
}

int TBTestXServer::Wait(pid_t pid)
{
    // Spawn's -1 must not reach waitpid, which would take it to mean any child and could reap the
    // server.
    if (pid <= 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int TBTestXServer::Run(std::vector<std::string> const& argv) const
{
    return Wait(Spawn(argv));
}
