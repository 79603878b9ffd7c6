// The child processes of the benchmarks: tools and peers started without a shell.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace TBBench
{

// Starts a program found on the path (output to /dev/null when quiet); -1 when it cannot start.
inline pid_t Spawn(std::vector<std::string> const& args, bool quiet)
{
    std::vector<char*> argv;
    for (std::string const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit code of the child; -1 when it did not exit.
inline int Wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program found on the path, its output to /dev/null, and waits: whether it exited 0.
inline bool Run(std::vector<std::string> const& args)
{
    pid_t const pid = Spawn(args, true);
    return pid > 0 && Wait(pid) == 0;
}

} // namespace TBBench
