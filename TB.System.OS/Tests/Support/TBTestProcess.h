// Runs a program for a test (a reference tool, a python peer) and collects what it prints.
#pragma once

#include "TBGlobalUnlock.h"

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Standard output goes into output, standard error stays the test's. Returns the exit code,
// or -1 when the program could not be started or did not exit normally. The global lock is
// released while the program runs.
inline int TBTestRun(std::vector<std::string> const& argv, std::string& output)
{
    output.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> args;
    for (std::string const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (started != 0)
    {
        close(fds[0]);
        return -1;
    }
    int status = 0;
    {
        TBGlobalUnlock unlock;
        char buffer[65536];
        for (;;)
        {
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0)
                output.append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        close(fds[0]);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
