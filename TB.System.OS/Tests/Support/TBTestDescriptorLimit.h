// Fewer descriptors for the process: a test of code that must work with few of them left.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>

// The highest descriptor the process has open.
inline int TBTestHighestDescriptor()
{
    int highest = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return 1024;
    while (struct dirent* item = readdir(dir))
        highest = std::max(highest, atoi(item->d_name));
    closedir(dir);
    return highest;
}

// Lowers the process's soft limit of open descriptors for its lifetime.
class TBTestDescriptorLimit
{
public:
    explicit TBTestDescriptorLimit(rlim_t limit)
    {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &m_saved), 0);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    // At least free descriptors left above the highest one open now.
    static rlim_t Leaving(int free) { return rlim_t(TBTestHighestDescriptor() + 1 + free); }
    ~TBTestDescriptorLimit() { EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &m_saved), 0); }
    TBTestDescriptorLimit(TBTestDescriptorLimit const&) = delete;
    TBTestDescriptorLimit& operator=(TBTestDescriptorLimit const&) = delete;

private:
    rlimit m_saved{};
};
