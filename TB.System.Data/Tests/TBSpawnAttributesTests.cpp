/*
 * Checks that a child started with the attributes of TBSpawnAttributes has no signal blocked and
 * does not ignore one that its parent ignores. The test blocks and ignores a signal, lets cat
 * print its own /proc status through a pipe, first without the attributes and then with them, and
 * compares the masks. The first start proves that the state is inherited at all.
 */
#include "TBSpawnAttributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace
{

// The child's own SigBlk and SigIgn masks, as /proc shows them to cat.
struct ChildSignals
{
    bool read = false;
    unsigned long long blocked = 0;
    unsigned long long ignored = 0;
};

// Looks for the field at the start of a line and reads the hexadecimal number behind it; the 2
// skips the newline and the colon. A missing field gives a mask with every bit set, which cannot
// pass for an empty one.
unsigned long long Mask(std::string const& status, std::string const& field)
{
    size_t at = status.find("\n" + field + ":");
    return at == std::string::npos ? ~0ull
                                   : std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
}

ChildSignals StartCat(posix_spawnattr_t const* attributes)
{
    ChildSignals out;
    int fds[2];
    // Both ends close when the child starts cat; only the copy made on descriptor 1 stays open
    // there.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>("/proc/self/status"), nullptr};
    pid_t child = -1;
    int error = posix_spawn(&child, "/bin/cat", &actions, attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, its read would not see the end of the data.
    close(fds[1]);
    std::string status;
    char buffer[4096];
    ssize_t n;
    while (error == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        status.append(buffer, size_t(n));
    close(fds[0]);
    int result = 0;
    if (error != 0 || waitpid(child, &result, 0) != child || !WIFEXITED(result) || WEXITSTATUS(result) != 0)
        return out;
    out.read = true;
    out.blocked = Mask(status, "SigBlk");
    out.ignored = Mask(status, "SigIgn");
    return out;
}

// Blocks and ignores a signal in this thread for the scope of a test.
class HeldSignal
{
public:
    explicit HeldSignal(int signal) : m_signal(signal)
    {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_BLOCK, &one, &m_mask);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(signal, &ignore, &m_action);
    }
    ~HeldSignal()
    {
        sigaction(m_signal, &m_action, nullptr);
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

private:
    int m_signal;
    sigset_t m_mask;
    struct sigaction m_action;
};

} // namespace

TEST(TBSpawnAttributes, ChildStartsWithNoSignalBlockedOrIgnored)
{
    HeldSignal held(SIGWINCH);
    // Signal n is bit n - 1 of the mask.
    unsigned long long const bit = 1ull << (SIGWINCH - 1);

    // Without the attributes the child inherits both.
    ChildSignals plain = StartCat(nullptr);
    ASSERT_TRUE(plain.read);
    ASSERT_NE(plain.blocked & bit, 0u);
    ASSERT_NE(plain.ignored & bit, 0u);

    ChildSignals clean = StartCat(TBSpawnAttributes().Get());
    ASSERT_TRUE(clean.read);
    EXPECT_EQ(clean.blocked, 0u);
    // The C library's own signals (32, 33) stay as it set them.
    EXPECT_EQ(clean.ignored & bit, 0u);
}
