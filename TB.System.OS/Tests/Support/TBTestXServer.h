// A private X server (Xvfb) for the few tests that need a real display, and a
// way to run X tools (xdotool) against it.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class TBTestXServer
{
public:
    TBTestXServer() = default;
    ~TBTestXServer();
    TBTestXServer(TBTestXServer const&) = delete;
    TBTestXServer& operator=(TBTestXServer const&) = delete;

    // Starts Xvfb on a display number the server picks itself (-displayfd).
    // False with a reason when it cannot.
    bool Start(std::string& error);
    // Ends the server; also how a test loses its display.
    void Stop();
    // ":N" while running.
    std::string const& GetDisplay() const { return m_display; }

    // Runs a program found on PATH with DISPLAY set to this server, waits for it
    // and returns its exit status (-1 when it did not start or was killed).
    int Run(std::vector<std::string> const& argv) const;
    // The same without waiting; Wait collects it.
    pid_t Spawn(std::vector<std::string> const& argv) const;
    static int Wait(pid_t pid);
    // Ends the server from another thread without reaping it (Stop does that later): how a
    // watchdog frees a test whose window never got its keys.
    void Kill() const;

    // The xdotool command that waits for the visible window of this exact title, gives it the
    // keyboard and waits until it has it (so no key goes elsewhere), then types the keys.
    static std::vector<std::string> KeysTo(std::string const& title, std::vector<std::string> const& keys);

    // Puts each keysym on a key that has none, as a layout with these characters would. xdotool
    // maps a missing character to a spare key for one stroke and takes it back at once, which
    // races with every client's lookup; keys that stay put do not. False with a reason.
    bool BindSpareKeys(std::vector<unsigned long> const& keysyms, std::string& error) const;

private:
    pid_t m_pid = -1;
    std::string m_display;
};
