// Runs one test of the running test program again, as a fresh process placed in an
// application bundle of a temporary folder: "<folder>/<Name>.app/Contents/MacOS/<program>".
// Process-wide state (settings, language, caches) starts anew in it, and the program
// finds its bundle resources beside it. The child test is named DISABLED_..., so that
// only such a run executes it.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

class TBTestBundle
{
public:
    // bundleFolder: e.g. "/tmp/x/Demo.app". The program is linked (or copied) into
    // Contents/MacOS.
    explicit TBTestBundle(std::string bundleFolder) : m_bundle(std::move(bundleFolder)) {}

    std::string const& Folder() const { return m_bundle; }
    std::string ResourcesFolder() const { return m_bundle + "/Contents/Resources"; }
    std::string Program() const { return m_bundle + "/Contents/MacOS/" + ProgramName(); }

    // Makes the folders and places the running program; false with a message on failure.
    bool Make(std::string& message) const
    {
        std::string macos = m_bundle + "/Contents/MacOS";
        if (Run({"/bin/mkdir", "-p", macos, ResourcesFolder()}, "", message) != 0)
            return false;
        std::string self = SelfPath();
        // A hard link keeps the bundle's path as the program's own (/proc/self/exe).
        if (link(self.c_str(), Program().c_str()) == 0 || errno == EEXIST)
            return true;
        return Run({"/bin/cp", self, Program()}, "", message) == 0;
    }

    // Runs the test testName of the program in the bundle with these environment entries
    // added ("NAME=value"); the exit status, or -1 when it did not exit. Its output goes
    // to output.
    int RunTest(std::string const& testName, std::vector<std::string> const& environment,
                std::string& output) const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; e++)
        {
            std::string entry = *e;
            bool replaced = false;
            for (std::string const& added : environment)
                replaced =
                    replaced || entry.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        for (std::string const& entry : environment)
            env.push_back(entry);
        return Run({Program(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + testName}, "", output,
                   &env);
    }

    // Renames the bundle folder (the program inside keeps working from its new place).
    bool MoveTo(std::string const& newFolder)
    {
        if (rename(m_bundle.c_str(), newFolder.c_str()) != 0)
            return false;
        m_bundle = newFolder;
        return true;
    }

    static std::string SelfPath()
    {
        char path[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, size_t(n)) : std::string();
    }

    static std::string ProgramName()
    {
        std::string self = SelfPath();
        return self.substr(self.rfind('/') + 1);
    }

    // Runs argv; output collects its standard output and error.
    static int Run(std::vector<std::string> const& argv, std::string const& workingDirectory,
                   std::string& output, std::vector<std::string> const* environment = nullptr)
    {
        char pattern[] = "/tmp/TBTestBundle.XXXXXX";
        int capture = mkostemp(pattern, O_CLOEXEC);
        if (capture < 0)
            return -1;
        unlink(pattern);
        std::vector<char*> args;
        for (std::string const& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        if (environment)
        {
            for (std::string const& e : *environment)
                env.push_back(const_cast<char*>(e.c_str()));
            env.push_back(nullptr);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, capture, 1);
        posix_spawn_file_actions_adddup2(&actions, capture, 2);
        if (!workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        pid_t pid;
        int failed =
            posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment ? env.data() : environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (failed == 0)
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        output.clear();
        lseek(capture, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(capture, buffer, sizeof buffer)) > 0)
            output.append(buffer, size_t(n));
        close(capture);
        if (failed)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string m_bundle;
};
