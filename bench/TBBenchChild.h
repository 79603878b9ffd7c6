// A benchmark program run again as a child of itself, to measure one side in a fresh process (a
// heap that no other side has used) or in an environment of its own. The child does its one
// measurement and prints its seconds through Report; Run reads them.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class TBBenchChild
{
public:
    // Runs this program with the one argument and, when given, the environment entry
    // ("NAME=value", in place of the program's own NAME) and reads the seconds the child printed;
    // false when it could not start, failed or printed no time.
    static bool Run(char const* argument, char const* environment, double& seconds)
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        std::vector<char*> env;
        size_t const nameLength = environment ? strcspn(environment, "=") + 1 : 0;
        if (environment)
            env.push_back(const_cast<char*>(environment));
        for (char** e = environ; *e; e++)
            if (!environment || strncmp(*e, environment, nameLength) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        char self[] = "/proc/self/exe";
        char* args[] = {self, const_cast<char*>(argument), nullptr};
        pid_t pid;
        int const started = posix_spawn(&pid, self, &actions, nullptr, args, env.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (started != 0)
        {
            close(pipeFds[0]);
            return false;
        }
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                out.append(buffer, size_t(n));
        close(pipeFds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return false;
        seconds = strtod(out.c_str(), nullptr);
        return seconds > 0;
    }

    // The child's end: prints the seconds of its measurement for Run; the child's exit code (1 when
    // the measurement failed, negative seconds).
    static int Report(double seconds)
    {
        printf("%.9f\n", seconds);
        return seconds > 0 ? 0 : 1;
    }
};
