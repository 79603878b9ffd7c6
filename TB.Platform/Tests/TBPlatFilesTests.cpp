/*
 * Checks on a real temporary folder that a file system sync accepts open descriptors and returns
 * EBADF for a closed or negative one.
 */
#include "TBPlatFiles.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

TEST(TBPlatFiles, SyncFileSystemSyncsAnOpenFolderAndTellsABadDescriptor)
{
    char pattern[] = "/tmp/TBPlatFilesTests.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string const folder = pattern;
    int const file = open((folder + "/f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "data", 4), 4);
    int const at = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    EXPECT_EQ(TBPlat::SyncFileSystem(at), 0);
    EXPECT_EQ(TBPlat::SyncFileSystem(file), 0); // any descriptor on the file system does
    close(file);
    close(at);
    // Nothing was opened since the close, so the old number names no descriptor.
    EXPECT_EQ(TBPlat::SyncFileSystem(at), EBADF);
    EXPECT_EQ(TBPlat::SyncFileSystem(-1), EBADF);
    // rmdir removes only an empty folder, so the file goes first.
    unlink((folder + "/f").c_str());
    rmdir(folder.c_str());
}
