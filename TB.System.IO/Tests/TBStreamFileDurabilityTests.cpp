// What a safe write puts on disk, by its durability: the file and the folder, the file only, or
// nothing; the target is replaced whole in every case. The program's fsync calls are counted
// on their way to the system.
#include "TBStreamFile.h"

#include "TBError.h"
#include "TBStreamTestSupport.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace
{
std::atomic<int> fsyncCalls{0};
} // namespace

extern "C" int fsync(int fd)
{
    fsyncCalls++;
    return int(syscall(SYS_fsync, fd));
}

TEST(TBStreamFileDurability, ASafeWriteSyncsWhatItsDurabilityAsks)
{
    struct Case
    {
        TBStreamFile::Durability durability;
        int fsyncs;
    } const cases[] = {
        {TBStreamFile::kDurable, 2},
        {TBStreamFile::kDurableContents, 1},
        {TBStreamFile::kNotSynced, 0},
    };
    TBTestTempDir folder;
    std::string const target = folder.File("target");
    for (Case const& c : cases)
    {
        SCOPED_TRACE(int(c.durability));
        for (std::string const& content : {std::string("first"), std::string("second, longer")})
        {
            int const before = fsyncCalls;
            ASSERT_EQ(TBStreamFile::WriteFileSafe(
                          TBString::FromBytes(target.c_str(), TBString::kEncodingUTF8), content.data(),
                          u32(content.size()), TBStreamFile::kKeepPermissions, c.durability),
                      0u);
            EXPECT_EQ(fsyncCalls - before, c.fsyncs);
            EXPECT_EQ(TBTestReadFile(target), content);
        }
    }
    // Asked for nothing else, a safe write is durable.
    TBStreamFile file;
    ASSERT_EQ(file.OpenWriteSafe(TBString::FromBytes(target.c_str(), TBString::kEncodingUTF8)), 0u);
    ASSERT_EQ(file.Write("third", 5), 0u);
    int const before = fsyncCalls;
    ASSERT_EQ(file.Close(), 0u);
    EXPECT_EQ(fsyncCalls - before, 2);
    EXPECT_EQ(TBTestReadFile(target), "third");
}
