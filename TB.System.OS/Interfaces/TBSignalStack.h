// The alternate stack on which a thread runs its crash signal handler, so that a stack
// overflow can still write a report. "Main" and every TBThread get one.
#pragma once

#include <csignal>
#include <cstddef>

class TBSignalStack
{
public:
    // Enough for the crash report: file and XML writer buffers and the digest of the executable.
    static constexpr size_t kSize = 256 * 1024;

    // Installs a stack for the calling thread unless it has one as large already (nothing when
    // memory cannot be had).
    TBSignalStack();
    // Puts the thread's earlier stack back.
    ~TBSignalStack();
    TBSignalStack(TBSignalStack const&) = delete;
    TBSignalStack& operator=(TBSignalStack const&) = delete;

    // Installs a stack for the calling thread for the rest of the process.
    static void InstallForever();

private:
    stack_t m_previous;
    void* m_memory;
};
