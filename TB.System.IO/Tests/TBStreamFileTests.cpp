#include "TBStreamFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBIOListener.h"
#include "TBStreamCallback.h"
#include "TBStreamTestSupport.h"
#include "TBTHashtable.h"

namespace
{

TBFilePath P(std::string const& utf8)
{
    return TBFilePath(TBTestString(utf8));
}

u64 SizeOnDisk(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? u64(st.st_size) : ~u64(0);
}

std::string BytePattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// Files of this process cannot grow past a limit while it lives: writes beyond
// it fail with EFBIG, as a full disk fails them with ENOSPC.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }
    bool IsSet() const { return m_set; }

private:
    struct rlimit m_saved;
    sighandler_t m_handler;
    bool m_set;
};

class TBStreamFileTest : public ::testing::Test
{
protected:
    void SetUp() override { TBTestClearErrors(); }

    std::string Path(std::string const& name) const { return folder.File(name); }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        DIR* dir = opendir(folder.Path().c_str());
        while (dirent* e = dir ? readdir(dir) : nullptr)
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.insert(e->d_name);
        if (dir)
            closedir(dir);
        return names;
    }

    TBTestTempDir folder;
    std::string const& root = folder.Path();
};

// Whatever the sizes of the writes, the file holds every whole buffer written so far and the
// rest waits, in order; a write that fails part way leaves the failed buffer's rest pending.
TEST_F(TBStreamFileTest, WritesOfAnySizeReachTheFileInWholeBuffers)
{
    std::vector<std::vector<u32>> const cases = {
        {1000, 5000, 4096, 3, 9000, 4093, 8192, 1},
        {4096, 4096, 100, 4096, 3996, 12288},
        {1, 4095, 1, 4095, 8191, 1},
    };
    for (std::vector<u32> const& sizes : cases)
    {
        SCOPED_TRACE(sizes.size());
        std::string data = BytePattern(65536);
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWrite(P(Path("f"))), 0u);
        u64 total = 0;
        for (u32 n : sizes)
        {
            ASSERT_EQ(stream.Write(data.data() + total, n), 0u);
            total += n;
            EXPECT_EQ(SizeOnDisk(Path("f")), total / 4096 * 4096) << "after " << total << " bytes";
        }
        ASSERT_EQ(stream.Close(), 0u);
        EXPECT_EQ(TBTestReadFile(Path("f")), data.substr(0, total));
    }

    struct Failure
    {
        u32 first;  // written before, pending
        u32 second; // the write that fails
        rlim_t limit;
    } const failures[] = {
        {1000, 10000, 2000}, // in the first buffer, inside the pending bytes' buffer
        {1000, 10000, 5000}, // in the second buffer
        {1000, 10000, 4096}, // at a buffer's start
    };
    for (Failure const& f : failures)
    {
        SCOPED_TRACE(f.limit);
        TBTestClearErrors();
        std::string data = BytePattern(f.first + f.second);
        u32 wrote;
        u32 closed;
        {
            FileSizeLimit limit(f.limit);
            ASSERT_TRUE(limit.IsSet());
            TBStreamFile stream;
            ASSERT_EQ(stream.OpenWrite(P(Path("g"))), 0u);
            ASSERT_EQ(stream.Write(data.data(), f.first), 0u);
            wrote = stream.Write(data.data() + f.first, f.second);
            closed = stream.Close();
        }
        EXPECT_EQ(wrote, 1u);
        EXPECT_EQ(closed, 1u);
        EXPECT_EQ(TBTestErrorId(), "Write.write");
        // What reached the file is the start of the data, up to the limit.
        EXPECT_EQ(TBTestReadFile(Path("g")), data.substr(0, size_t(f.limit)));
    }
}

TEST_F(TBStreamFileTest, WritesGatherInOneBuffer)
{
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenWrite(P(Path("f"))), 0u);
    std::string data = BytePattern(10000);
    ASSERT_EQ(stream.Write(data.data(), u32(data.size())), 0u);
    // Two full buffers went out during Write; 1,808 bytes wait for the close.
    EXPECT_EQ(SizeOnDisk(Path("f")), 8192u);
    u64 position = 0;
    ASSERT_EQ(stream.GetPos64(position), 0u);
    EXPECT_EQ(position, 10000u);
    ASSERT_EQ(stream.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("f")), data);
}

TEST_F(TBStreamFileTest, ReadsDeliverAtMostOneBuffer)
{
    std::string data = BytePattern(5000);
    TBTestWriteFile(Path("f"), data);
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenRead(P(Path("f"))), 0u);
    std::vector<char> buffer(100000);
    std::vector<u32> sizes;
    std::string read;
    for (int i = 0; i < 3; ++i)
    {
        u32 got = 12345;
        ASSERT_EQ(stream.Read(buffer.data(), u32(buffer.size()), &got), 0u);
        sizes.push_back(got);
        read.append(buffer.data(), got);
    }
    EXPECT_EQ(sizes, (std::vector<u32>{4096, 904, 0}));
    EXPECT_EQ(read, data);
}

TEST_F(TBStreamFileTest, PositionIsLogical)
{
    std::string data = BytePattern(6000);
    TBTestWriteFile(Path("f"), data);
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenReadWrite(P(Path("f"))), 0u);
    char ten[10];
    ASSERT_EQ(stream.ReadSafe(ten, 10), 0u);
    u64 position = 0;
    ASSERT_EQ(stream.GetPos64(position), 0u);
    EXPECT_EQ(position, 10u); // though 4,096 bytes came from the file
    EXPECT_EQ(stream.GetSize64(), 6000u);
    ASSERT_EQ(stream.GetPos64(position), 0u);
    EXPECT_EQ(position, 10u);
    // A write after reading lands at the logical position.
    ASSERT_EQ(stream.Write("XYZ", 3), 0u);
    char next[2];
    ASSERT_EQ(stream.ReadSafe(next, 2), 0u);
    EXPECT_EQ(std::string(next, 2), data.substr(13, 2));
    ASSERT_EQ(stream.SetPos64(5990), 0u);
    char tail[10];
    ASSERT_EQ(stream.ReadSafe(tail, 10), 0u);
    EXPECT_EQ(std::string(tail, 10), data.substr(5990));
    ASSERT_EQ(stream.Resize64(100), 0u);
    ASSERT_EQ(stream.GetPos64(position), 0u);
    EXPECT_EQ(position, 100u);
    EXPECT_EQ(stream.GetSize64(), 100u);
    ASSERT_EQ(stream.Resize64(200), 0u);
    EXPECT_EQ(stream.Sync(), 0u);
    ASSERT_EQ(stream.Close(), 0u);
    std::string expected = data.substr(0, 100) + std::string(100, '\0');
    expected.replace(10, 3, "XYZ");
    EXPECT_EQ(TBTestReadFile(Path("f")), expected);
}

TEST_F(TBStreamFileTest, ClosedAndNullArgumentsFail)
{
    TBStreamFile stream;
    EXPECT_EQ(stream.GetSize64(), 0u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    char byte;
    u32 got = 7;
    EXPECT_EQ(stream.Read(&byte, 0, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.Write(&byte, 0), 0u);
    u64 position;
    struct Case
    {
        char const* id;
        std::function<u32()> call;
    } cases[] = {
        {"Read.NotOpen", [&] { return stream.Read(&byte, 1, &got); }},
        {"Write.NotOpen", [&] { return stream.Write(&byte, 1); }},
        {"Resize64.NotOpen", [&] { return stream.Resize64(1); }},
        {"SetPos64.NotOpen", [&] { return stream.SetPos64(1); }},
        {"GetPos64.NotOpen", [&] { return stream.GetPos64(position); }},
    };
    for (Case const& c : cases)
    {
        TBTestClearErrors();
        EXPECT_EQ(c.call(), 1u) << c.id;
        EXPECT_EQ(TBTestErrorId(), c.id);
    }
    EXPECT_EQ(stream.Close(), 0u);

    ASSERT_EQ(stream.OpenWrite(P(Path("f"))), 0u);
    EXPECT_EQ(stream.Read(nullptr, 1, &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.NoBuffer");
    EXPECT_EQ(stream.Write(nullptr, 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.NoBuffer");

    EXPECT_EQ(stream.OpenRead(P(Path("missing"))), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenRead.open");
    EXPECT_EQ(TBTestErrorArg(0), strerror(ENOENT));
    EXPECT_EQ(TBTestErrorArg(1), Path("missing"));
    EXPECT_EQ(stream.OpenWrite(P(Path("no/folder"))), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenWrite.fopen");
}

TEST_F(TBStreamFileTest, AFailingReadIsNoData)
{
    // A folder opens for reading, and read(2) refuses it.
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenRead(P(root)), 0u);
    char buffer[16];
    u32 got = 99;
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, &got), 1u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(TBTestErrorId(), "Read.read");
    EXPECT_EQ(TBTestErrorArg(0), strerror(EISDIR));
}

TEST_F(TBStreamFileTest, LongPathsAreNotCut)
{
    std::string folder = root;
    for (int i = 0; i < 6; ++i)
    {
        folder += "/" + std::string(200, char('a' + i));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    std::string path = folder + "/file";
    ASSERT_GT(path.size(), 1024u);
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenWriteSafe(P(path)), 0u);
    ASSERT_EQ(stream.Write("long", 4), 0u);
    ASSERT_EQ(stream.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(path), "long");
}

class OpenLog : public TBIOListener
{
public:
    u32 OnOpenRead(TBFilePath const& path, u32 size) override
    {
        opens.push_back("read " + TBTestUTF8(path) + " " + std::to_string(size));
        return 0;
    }
    u32 OnOpenWrite(TBFilePath const& path, u32 size) override
    {
        opens.push_back("write " + TBTestUTF8(path) + " " + std::to_string(size));
        return 0;
    }
    std::vector<std::string> opens;
};

TEST_F(TBStreamFileTest, ListenersHearOfEverySuccessfulOpen)
{
    TBTestWriteFile(Path("f"), "12345");
    OpenLog log;
    TBIOListener::GetListeners().Insert(R<TBIOListener>(&log));
    {
        TBStreamFile stream;
        EXPECT_EQ(stream.OpenRead(P(Path("f"))), 0u);
        EXPECT_EQ(stream.OpenReadWrite(P(Path("f"))), 0u);
        EXPECT_EQ(stream.OpenWrite(P(Path("g"))), 0u);
        EXPECT_EQ(stream.OpenRead(P(Path("missing"))), 1u);
        EXPECT_EQ(stream.OpenWriteSafe(P(Path("f"))), 0u);
        EXPECT_EQ(stream.Close(), 0u);
    }
    TBIOListener::GetListeners().Remove(R<TBIOListener>(&log));
    ASSERT_EQ(log.opens.size(), 4u);
    EXPECT_EQ(log.opens[0], "read " + Path("f") + " 5");
    EXPECT_EQ(log.opens[1], "write " + Path("f") + " 5");
    EXPECT_EQ(log.opens[2], "write " + Path("g") + " 0");
    // The safe write opens its temporary file beside the target: ".tb-", the target's digest,
    // "-" and a random key.
    EXPECT_EQ(log.opens[3].substr(0, 6 + root.size() + 5), "write " + root + "/.tb-");
    EXPECT_EQ(log.opens[3].size(), 6 + root.size() + 1 + 25 + 2);
}

TEST_F(TBStreamFileTest, AFailedCloseFailsTheNextOpen)
{
    TBTestWriteFile(Path("f"), "old");
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenWriteSafe(P(Path("f"))), 0u);
    ASSERT_EQ(stream.Write("new contents", 12), 0u);
    {
        FileSizeLimit limit(4);
        ASSERT_TRUE(limit.IsSet());
        // Reopening closes first: the write that cannot finish is not dropped quietly.
        EXPECT_EQ(stream.OpenRead(P(Path("f"))), 1u);
    }
    EXPECT_EQ(TBTestErrorId(), "Write.write");
    EXPECT_EQ(TBTestReadFile(Path("f")), "old");
    EXPECT_EQ(Names(), (std::set<std::string>{"f"}));
}

// ---- Progress ----

class ProgressRecorder : public TBStreamCallback
{
public:
    void OnProgress(u32 done, u32 total) override
    {
        calls.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    }
    u32 IsCanceled() override
    {
        calls.push_back("canceled?");
        return cancelAt >= 0 && int(calls.size()) > cancelAt;
    }
    std::vector<std::string> calls;
    int cancelAt = -1;
};

TEST_F(TBStreamFileTest, ProgressAsksFirstThenTells)
{
    TBTestWriteFile(Path("f"), BytePattern(5000));
    ProgressRecorder recorder;
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenRead(P(Path("f"))), 0u);
    stream.SetCallback(R<TBStreamCallback>(&recorder));
    char buffer[8192];
    u32 got;
    ASSERT_EQ(stream.Read(buffer, 100, &got), 0u);
    ASSERT_EQ(stream.Read(buffer, sizeof buffer, &got), 0u); // rest of the read-ahead: no file read
    ASSERT_EQ(stream.Read(buffer, sizeof buffer, &got), 0u);
    ASSERT_EQ(stream.Read(buffer, sizeof buffer, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"canceled?", "progress 4096/5000", "canceled?", "progress 5000/5000",
                                        "canceled?", "progress 5000/5000"}));

    // Canceling fails the read without a record of its own.
    ProgressRecorder canceling;
    canceling.cancelAt = 2;
    ASSERT_EQ(stream.SetPos64(0), 0u);
    stream.SetCallback(R<TBStreamCallback>(&canceling));
    TBError::Set(__FILE__, __LINE__, "Earlier.Error");
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, &got), 0u);
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "Earlier.Error");
}

// ---- The safe write ----

TEST_F(TBStreamFileTest, SafeWriteReplacesTheTargetWhole)
{
    TBTestWriteFile(Path("target"), "old contents");
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenWriteSafe(P(Path("target"))), 0u);
    std::string data = BytePattern(9000);
    ASSERT_EQ(stream.Write(data.data(), u32(data.size())), 0u);
    // Until the close the old file stands, and the new one grows beside it.
    EXPECT_EQ(TBTestReadFile(Path("target")), "old contents");
    EXPECT_EQ(Names().size(), 2u);
    ASSERT_EQ(stream.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("target")), data);
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));

    // A new target, and a second safe write of the same process.
    ASSERT_EQ(stream.OpenWriteSafe(P(Path("fresh"))), 0u);
    ASSERT_EQ(stream.Write("x", 1), 0u);
    ASSERT_EQ(stream.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("fresh")), "x");
    EXPECT_EQ(Names(), (std::set<std::string>{"target", "fresh"}));
}

TEST_F(TBStreamFileTest, AnAbandonedSafeWriteLeavesTheTargetAsItWas)
{
    TBTestWriteFile(Path("target"), "old contents");
    std::string data = BytePattern(9000); // more than one buffer: part of it is on disk already
    {
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWriteSafe(P(Path("target"))), 0u);
        ASSERT_EQ(stream.Write(data.data(), u32(data.size())), 0u);
        stream.Abandon();
        // Closed for good: the destructor has nothing left to put in place.
    }
    EXPECT_EQ(TBTestReadFile(Path("target")), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));

    // No target before: none after. A plain write is closed as it stands.
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenWriteSafe(P(Path("fresh"))), 0u);
    stream.Abandon();
    ASSERT_EQ(stream.OpenWrite(P(Path("plain"))), 0u);
    ASSERT_EQ(stream.Write("x", 1), 0u);
    stream.Abandon();
    EXPECT_EQ(TBTestReadFile(Path("plain")), "x");
    EXPECT_EQ(Names(), (std::set<std::string>{"target", "plain"}));
}

TEST_F(TBStreamFileTest, SafeWriteIntoAMissingFolderCreatesNothing)
{
    TBStreamFile stream;
    EXPECT_EQ(stream.OpenWriteSafe(P(Path("missing/target"))), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenWrite.fopen");
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(stream.Close(), 0u);
    EXPECT_TRUE(Names().empty());
}

TEST_F(TBStreamFileTest, SafeWriteOfTheLongestNames)
{
    // The temporary name is short whatever the target's: names up to the system's 255 bytes
    // are written; a longer one fails at the rename and leaves nothing behind.
    struct Case
    {
        size_t length;
        bool fits;
    } cases[] = {{220, true}, {254, true}, {255, true}, {256, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.length);
        std::string target = Path(std::string(c.length, 't'));
        if (c.fits)
            TBTestWriteFile(target, "old");
        TBTestClearErrors();
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWriteSafe(P(target)), 0u);
        ASSERT_EQ(stream.Write("new", 3), 0u);
        EXPECT_EQ(stream.Close(), c.fits ? 0u : 1u);
        if (c.fits)
            EXPECT_EQ(TBTestReadFile(target), "new");
        else
        {
            EXPECT_EQ(TBTestErrorId(), "Move.rename");
            EXPECT_EQ(TBTestErrorArg(0), strerror(ENAMETOOLONG));
        }
        EXPECT_EQ(Names().size(), c.fits ? 1u : 0u);
        unlink(target.c_str());
    }
}

TEST_F(TBStreamFileTest, SafeWriteWhoseRenameFailsKeepsTheTarget)
{
    // A non-empty folder cannot be replaced by a file.
    ASSERT_EQ(mkdir(Path("target").c_str(), 0755), 0);
    TBTestWriteFile(Path("target/inside"), "inside");
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenWriteSafe(P(Path("target"))), 0u);
    ASSERT_EQ(stream.Write("new", 3), 0u);
    EXPECT_EQ(stream.Close(), 1u);
    EXPECT_EQ(TBTestErrorId(), "Move.rename");
    EXPECT_EQ(TBTestErrorArg(0), strerror(EISDIR));
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
    EXPECT_EQ(TBTestReadFile(Path("target/inside")), "inside");
}

TEST_F(TBStreamFileTest, SafeWriteFailingToWriteKeepsTheTarget)
{
    std::string old = BytePattern(20000);
    struct Case
    {
        char const* when;
        size_t size;     // bytes written
        rlim_t limit;    // the file may not grow past
        bool writeFails; // during Write (a full buffer) rather than at the close
    } cases[] = {
        {"flush during Write", 10000, 5000, true},
        {"final flush at Close", 3000, 1000, false},
        {"final flush, partly written", 5000, 4096 + 100, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.when);
        TBTestWriteFile(Path("target"), old);
        TBTestClearErrors();
        std::string data = BytePattern(c.size);
        u32 wrote;
        u32 closed;
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.IsSet());
            TBStreamFile stream;
            ASSERT_EQ(stream.OpenWriteSafe(P(Path("target"))), 0u);
            wrote = stream.Write(data.data(), u32(data.size()));
            closed = stream.Close();
        }
        EXPECT_EQ(wrote, c.writeFails ? 1u : 0u);
        EXPECT_EQ(closed, 1u);
        EXPECT_EQ(TBTestErrorId(), "Write.write");
        EXPECT_EQ(TBTestErrorArg(0), strerror(EFBIG));
        // The file the caller asked for, not the temporary file that is gone by now.
        EXPECT_EQ(TBTestErrorArg(1), Path("target"));
        EXPECT_EQ(TBTestReadFile(Path("target")), old);
        EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
    }
}

TEST_F(TBStreamFileTest, WriteFileSafeReplacesOrKeepsTheTarget)
{
    TBTestWriteFile(Path("target"), "old contents");
    std::string data = BytePattern(9000);
    ASSERT_EQ(TBStreamFile::WriteFileSafe(P(Path("target")), data.data(), u32(data.size())), 0u);
    EXPECT_EQ(TBTestReadFile(Path("target")), data);
    ASSERT_EQ(TBStreamFile::WriteFileSafe(P(Path("target")), "", 0), 0u);
    EXPECT_EQ(TBTestReadFile(Path("target")), "");
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));

    EXPECT_EQ(TBStreamFile::WriteFileSafe(P(Path("missing/target")), "x", 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "OpenWrite.fopen");

    // A write that fails part way leaves the old contents and the write's record.
    TBTestWriteFile(Path("target"), "old contents");
    TBTestClearErrors();
    u32 wrote;
    {
        FileSizeLimit limit(5000);
        ASSERT_TRUE(limit.IsSet());
        wrote = TBStreamFile::WriteFileSafe(P(Path("target")), data.data(), u32(data.size()));
    }
    EXPECT_EQ(wrote, 1u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    EXPECT_EQ(TBTestErrorId(), "Write.write");
    EXPECT_EQ(TBTestReadFile(Path("target")), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
}

TEST_F(TBStreamFileTest, PlainWriteFailureFailsTheClose)
{
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.IsSet());
    TBStreamFile stream;
    ASSERT_EQ(stream.OpenWrite(P(Path("f"))), 0u);
    std::string data = BytePattern(3000);
    ASSERT_EQ(stream.Write(data.data(), u32(data.size())), 0u);
    EXPECT_EQ(stream.Flush(), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.write");
    // The bytes that did not fit stay pending and fail the close too.
    TBTestClearErrors();
    EXPECT_EQ(stream.Close(), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.write");
}

TEST_F(TBStreamFileTest, ASafeWriteDestroyedUnfinishedKeepsTheOldTarget)
{
    // A writer that fails upstream of the file (encoder, cipher, source) returns without Close.
    struct Case
    {
        char const* when;
        size_t size; // more than a buffer: part of it reached the temporary file
        bool existed;
    } cases[] = {{"nothing written", 0, true},
                 {"in the buffer", 100, true},
                 {"partly on disk", 9000, true},
                 {"new target", 9000, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.when);
        unlink(Path("target").c_str());
        if (c.existed)
            TBTestWriteFile(Path("target"), "old contents");
        std::string data = BytePattern(c.size);
        {
            TBStreamFile stream;
            ASSERT_EQ(stream.OpenWriteSafe(P(Path("target"))), 0u);
            ASSERT_EQ(stream.Write(data.data(), u32(data.size())), 0u);
        }
        if (c.existed)
        {
            EXPECT_EQ(TBTestReadFile(Path("target")), "old contents");
            EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
        }
        else
            EXPECT_TRUE(Names().empty());
    }
}

TEST_F(TBStreamFileTest, TwoSafeWritesOfOneTargetEachPutTheirOwnBytes)
{
    TBTestWriteFile(Path("target"), "old");
    std::string first = BytePattern(9000);
    std::string second(7000, 'b');
    TBStreamFile one;
    TBStreamFile two;
    ASSERT_EQ(one.OpenWriteSafe(P(Path("target"))), 0u);
    ASSERT_EQ(two.OpenWriteSafe(P(Path("target"))), 0u);
    // Interleaved, with flushes on both sides: each write has its own temporary file.
    for (size_t at = 0; at < 9000; at += 1000)
    {
        ASSERT_EQ(one.Write(first.data() + at, 1000), 0u);
        if (at < 7000)
        {
            ASSERT_EQ(two.Write(second.data() + at, 1000), 0u);
        }
    }
    EXPECT_EQ(Names().size(), 3u);
    ASSERT_EQ(one.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("target")), first);
    ASSERT_EQ(two.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("target")), second);
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
}

// Keys of temporary names chosen by the test: 00..., then 11..., and so on.
u8 g_nextKey = 0;
void CountingKeys(u8* key, u32 size)
{
    memset(key, g_nextKey, size);
    g_nextKey = u8(g_nextKey + 0x11);
}

class KeySourceGuard
{
public:
    explicit KeySourceGuard(TBStreamFile::KeySource source)
    {
        g_nextKey = 0;
        TBStreamFile::SetKeySourceForTesting(source);
    }
    ~KeySourceGuard() { TBStreamFile::SetKeySourceForTesting(nullptr); }
};

// The temporary name's prefix of a target: ".tb-" and the name's digest and "-".
std::string TemporaryPrefix(std::function<std::set<std::string>()> names, std::string const& target)
{
    TBStreamFile stream;
    EXPECT_EQ(stream.OpenWriteSafe(P(target)), 0u);
    std::string prefix;
    for (std::string const& name : names())
        if (name.compare(0, 4, ".tb-") == 0)
            prefix = name.substr(0, 13);
    stream.Abandon();
    return prefix;
}

TEST_F(TBStreamFileTest, ALinkPlantedAtATemporaryNameIsNeverFollowed)
{
    std::string prefix = TemporaryPrefix([this] { return Names(); }, Path("target"));
    ASSERT_EQ(prefix.size(), 13u);
    TBTestTempDir elsewhere;
    TBTestWriteFile(elsewhere.File("victim"), "victim");
    TBTestWriteFile(Path("target"), "old");
    // Links at the first two names the writer will try, and one that the clean-up of stale
    // temporary files meets.
    std::string zeros = prefix + std::string(12, '0');
    std::string ones = prefix + std::string(12, '1');
    std::string other = prefix + "ffffffffffff";
    for (std::string const& name : {zeros, ones, other})
        ASSERT_EQ(symlink(elsewhere.File("victim").c_str(), Path(name).c_str()), 0);
    {
        KeySourceGuard keys(CountingKeys);
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWriteSafe(P(Path("target"))), 0u);
        ASSERT_EQ(stream.Write("new", 3), 0u);
        EXPECT_EQ(Names().count(prefix + std::string(12, '2')), 1u);
        ASSERT_EQ(stream.Close(), 0u);
    }
    EXPECT_EQ(TBTestReadFile(elsewhere.File("victim")), "victim");
    EXPECT_EQ(TBTestReadFile(Path("target")), "new");
    // Not ours: the links stay as they were.
    EXPECT_EQ(Names(), (std::set<std::string>{"target", zeros, ones, other}));
}

TEST_F(TBStreamFileTest, StaleTemporaryFilesOfTheTargetGo)
{
    std::string prefix = TemporaryPrefix([this] { return Names(); }, Path("target"));
    std::string otherPrefix = TemporaryPrefix([this] { return Names(); }, Path("other"));
    ASSERT_EQ(prefix.size(), 13u);
    ASSERT_NE(prefix, otherPrefix);
    // What a killed run leaves: a temporary file that nobody holds.
    TBTestWriteFile(Path(prefix + "0123456789ab"), "stale");
    TBTestWriteFile(Path(otherPrefix + "0123456789ab"), "another target's");
    TBStreamFile live;
    ASSERT_EQ(live.OpenWriteSafe(P(Path("target"))), 0u);
    std::set<std::string> withLive = Names();
    EXPECT_EQ(withLive.count(prefix + "0123456789ab"), 0u);
    ASSERT_EQ(withLive.size(), 2u); // the live temporary file and the other target's
    // A second writer leaves the first one's temporary file alone.
    ASSERT_EQ(TBStreamFile::WriteFileSafe(P(Path("target")), "second", 6), 0u);
    EXPECT_EQ(Names().size(), 3u);
    ASSERT_EQ(live.Write("first", 5), 0u);
    ASSERT_EQ(live.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("target")), "first");
    EXPECT_EQ(Names(), (std::set<std::string>{"target", otherPrefix + "0123456789ab"}));
}

// The folder is not read again at every write: what a read found of other targets waits, and
// goes when its own target is written.
TEST_F(TBStreamFileTest, StaleTemporaryFilesOfAnotherTargetGoWhenItIsWritten)
{
    std::string a = TemporaryPrefix([this] { return Names(); }, Path("a"));
    std::string b = TemporaryPrefix([this] { return Names(); }, Path("b"));
    ASSERT_EQ(b.size(), 13u);
    ASSERT_NE(a, b);
    TBTestWriteFile(Path(b + "0123456789ab"), "stale");
    TBTestWriteFile(Path(b + "ba9876543210"), "stale too");
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ(TBStreamFile::WriteFileSafe(P(Path("a")), "a", 1), 0u);
        EXPECT_EQ(Names(), (std::set<std::string>{"a", b + "0123456789ab", b + "ba9876543210"})) << round;
    }
    ASSERT_EQ(TBStreamFile::WriteFileSafe(P(Path("b")), "b", 1), 0u);
    EXPECT_EQ(Names(), (std::set<std::string>{"a", "b"}));
}

// A temporary file held by a live writer is left alone, and goes once that writer ended without
// finishing, although nothing else changed the folder meanwhile.
TEST_F(TBStreamFileTest, ATemporaryFileHeldByAWriterGoesOnceItsWriterEnded)
{
    std::string prefix = TemporaryPrefix([this] { return Names(); }, Path("a"));
    ASSERT_EQ(prefix.size(), 13u);
    std::string const held = prefix + "0123456789ab";
    TBTestWriteFile(Path(held), "in the works");
    int writer = open(Path(held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(TBStreamFile::WriteFileSafe(P(Path("a")), "a", 1), 0u);
    EXPECT_EQ(Names(), (std::set<std::string>{"a", held}));
    close(writer); // the writer is gone, its file is stale now
    ASSERT_EQ(TBStreamFile::WriteFileSafe(P(Path("a")), "a", 1), 0u);
    EXPECT_EQ(Names(), (std::set<std::string>{"a"}));
}

// A recovery that writes nothing removes what killed writers of a target left, as a write of it
// would: not a file a live writer holds, a link of that form, nor another target's file.
TEST_F(TBStreamFileTest, StaleTemporaryFilesOfATargetGoWithoutAWrite)
{
    std::string const prefix = TemporaryPrefix([this] { return Names(); }, Path("a"));
    std::string const other = TemporaryPrefix([this] { return Names(); }, Path("b"));
    ASSERT_EQ(prefix.size(), 13u);
    ASSERT_NE(prefix, other);
    TBTestWriteFile(Path("a"), "old");
    TBTestWriteFile(Path(prefix + "0123456789ab"), "stale");
    TBTestWriteFile(Path(prefix + "ba9876543210"), "held");
    TBTestWriteFile(Path(other + "0123456789ab"), "another target's");
    TBTestTempDir elsewhere;
    TBTestWriteFile(elsewhere.File("victim"), "victim");
    ASSERT_EQ(symlink(elsewhere.File("victim").c_str(), Path(prefix + "ffffffffffff").c_str()), 0);
    int writer = open(Path(prefix + "ba9876543210").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
    int const at = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    TBStreamFile::RemoveStaleTemporariesAt(at, u"a");
    EXPECT_EQ(Names(), (std::set<std::string>{"a", prefix + "ba9876543210", prefix + "ffffffffffff",
                                              other + "0123456789ab"}));
    close(writer);
    TBStreamFile::RemoveStaleTemporariesAt(at, u"a");
    close(at);
    EXPECT_EQ(Names(), (std::set<std::string>{"a", prefix + "ffffffffffff", other + "0123456789ab"}));
    EXPECT_EQ(TBTestReadFile(Path("a")), "old");
    EXPECT_EQ(TBTestReadFile(elsewhere.File("victim")), "victim");
}

TEST_F(TBStreamFileTest, SafeWritePermissions)
{
    mode_t savedMask = umask(022);
    struct Case
    {
        char const* what;
        int existing; // -1: no target
        i32 permissions;
        mode_t expected;
    } cases[] = {
        {"new file", -1, TBStreamFile::kKeepPermissions, 0644},
        {"kept", 0640, TBStreamFile::kKeepPermissions, 0640},
        {"kept without set-user-id", 04755, TBStreamFile::kKeepPermissions, 0755},
        {"kept without set-group-id", 02750, TBStreamFile::kKeepPermissions, 0750},
        {"secret over a readable file", 0644, TBStreamFile::kPrivatePermissions, 0600},
        {"program", -1, 0755, 0755},
        {"set-user-id asked", 0644, 04755, 04755},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        unlink(Path("target").c_str());
        if (c.existing >= 0)
        {
            TBTestWriteFile(Path("target"), "old");
            ASSERT_EQ(chmod(Path("target").c_str(), mode_t(c.existing)), 0);
        }
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWriteSafe(P(Path("target")), c.permissions), 0u);
        ASSERT_EQ(stream.Write("new", 3), 0u);
        if (c.permissions == TBStreamFile::kPrivatePermissions)
            for (std::string const& name : Names())
                if (name != "target")
                {
                    // Private from its creation, not only once in place.
                    struct stat st;
                    ASSERT_EQ(stat(Path(name).c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, 0600u);
                }
        ASSERT_EQ(stream.Close(), 0u);
        struct stat st;
        ASSERT_EQ(stat(Path("target").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(TBTestReadFile(Path("target")), "new");
    }
    umask(savedMask);
}

TEST_F(TBStreamFileTest, ANewFileIsWrittenWhereItStandsOrNotAtAll)
{
    // Under a mask that would take the asked-for bits away: they are the file's from the start.
    mode_t const savedMask = umask(077);
    int const at = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    struct Case
    {
        char const* what;
        i32 permissions;
        bool close; // else abandoned
        mode_t expected;
    } const cases[] = {
        {"a file kept", 0644, true, 0644},
        {"a program kept", 0755, true, 0755},
        {"under the mask", TBStreamFile::kKeepPermissions, true, 0600},
        {"abandoned", 0644, false, 0644},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        unlink(Path("new").c_str());
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWriteNewAt(at, u"new", P(Path("new")), c.permissions), 0u) << TBTestErrorId();
        // In place from the first byte: no temporary name beside it.
        EXPECT_EQ(Names(), std::set<std::string>{"new"});
        struct stat st;
        ASSERT_EQ(stat(Path("new").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        ASSERT_EQ(stream.Write("contents", 8), 0u);
        if (c.close)
        {
            ASSERT_EQ(stream.Close(), 0u);
            EXPECT_EQ(TBTestReadFile(Path("new")), "contents");
        }
        else
        {
            stream.Abandon();
            EXPECT_EQ(Names(), std::set<std::string>{});
        }
    }
    {
        // A writer that ends without its Close leaves nothing.
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWriteNewAt(at, u"dropped", P(Path("dropped"))), 0u);
        ASSERT_EQ(stream.Write("part", 4), 0u);
    }
    EXPECT_EQ(Names(), std::set<std::string>{});
    umask(savedMask);

    // Whatever stands at the name stays as it is, and a link is never followed.
    TBTestWriteFile(Path("file"), "old");
    TBTestWriteFile(Path("elsewhere"), "outside");
    ASSERT_EQ(symlink("elsewhere", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("missing", Path("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    for (char16_t const* name : {u"file", u"link", u"dangling", u"folder", u"a/b", u".."})
    {
        SCOPED_TRACE(TBTestUTF8(name));
        TBTestClearErrors();
        TBStreamFile stream;
        EXPECT_EQ(stream.OpenWriteNewAt(at, name, P(Path("x"))), 1u);
        EXPECT_EQ(TBTestErrorId(), "OpenWrite.fopen");
    }
    EXPECT_EQ(TBTestReadFile(Path("file")), "old");
    EXPECT_EQ(TBTestReadFile(Path("elsewhere")), "outside");
    EXPECT_EQ(Names(), (std::set<std::string>{"file", "elsewhere", "link", "dangling", "folder"}));
    close(at);
}

constexpr char kKillTarget[] = "TB_STREAMFILE_KILL_TARGET";
constexpr size_t kKillSize = 1 << 18;

// Writes kKillSize bytes into target in pieces and closes; writes one byte to ready once the
// temporary file is open.
int WriteInPieces(std::string const& target, char fill, int ready)
{
    std::string fresh(kKillSize, fill);
    TBStreamFile stream;
    if (stream.OpenWriteSafe(P(target)))
        return 2;
    if (ready >= 0 && write(ready, "o", 1) != 1)
        return 5;
    for (size_t at = 0; at < fresh.size(); at += 65536)
        if (stream.Write(fresh.data() + at, 65536))
            return 3;
    return stream.Close() ? 4 : 0;
}

// This program again, as a fresh process that runs the child's test only.
pid_t StartWriter(std::string const& target, int ready)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = 0;
    std::string variable = std::string(kKillTarget) + "=" + target;
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    environment.push_back(&variable[0]);
    environment.push_back(nullptr);
    char filter[] = "--gtest_filter=TBStreamFileChild.DISABLED_WriteInPieces";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {self, filter, disabled, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int error = posix_spawn(&child, self, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

// A safe write at a folder takes a name that was free when it began only while it is free: what
// another program made there meanwhile (a file, a folder, a link) stays as it is, and the write
// fails naming the place. A target that stood is replaced whatever took its place.
TEST_F(TBStreamFileTest, ASafeWriteAtAFolderNeverReplacesWhatAppearedAtAFreeName)
{
    int const at = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    struct Case
    {
        char const* what;
        bool stood;                                        // a file stood at the name at the open
        std::function<void(std::string const&)> meanwhile; // what another program does then
        bool replaced;
    };
    std::vector<Case> const cases = {
        {"free, still free", false, [](std::string const&) {}, true},
        {"free, a file appeared", false, [](std::string const& p) { TBTestWriteFile(p, "theirs"); }, false},
        {"free, a folder appeared", false, [](std::string const& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
         false},
        {"free, a link appeared", false,
         [](std::string const& p) { ASSERT_EQ(symlink("theirs", p.c_str()), 0); }, false},
        {"stood, still there", true, [](std::string const&) {}, true},
        {"stood, replaced by another file", true,
         [](std::string const& p)
         {
             ASSERT_EQ(unlink(p.c_str()), 0);
             TBTestWriteFile(p, "theirs");
         },
         true},
        {"stood, removed", true, [](std::string const& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string const target = Path("target");
        if (unlink(target.c_str()) != 0)
            (void)rmdir(target.c_str());
        if (c.stood)
            TBTestWriteFile(target, "old");
        TBStreamFile stream;
        ASSERT_EQ(stream.OpenWriteSafeAt(at, u"target", P(target), TBStreamFile::kKeepPermissions,
                                         TBStreamFile::kNotSynced),
                  0u)
            << TBTestErrorId();
        ASSERT_EQ(stream.Write("new", 3), 0u);
        c.meanwhile(target);
        struct stat before = {};
        (void)lstat(target.c_str(), &before);
        TBTestClearErrors();
        if (c.replaced)
        {
            ASSERT_EQ(stream.Close(), 0u) << TBTestErrorId();
            EXPECT_EQ(TBTestReadFile(target), "new");
        }
        else
        {
            EXPECT_EQ(stream.Close(), 1u);
            EXPECT_EQ(TBTestErrorId(), "Close.TargetAppeared");
            EXPECT_EQ(TBTestErrorArg(1), target);
            struct stat after = {};
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (S_ISREG(after.st_mode))
            {
                EXPECT_EQ(TBTestReadFile(target), "theirs");
            }
        }
        // No temporary file is left either way.
        EXPECT_EQ(Names(), std::set<std::string>{"target"});
    }
    close(at);
}

TEST_F(TBStreamFileTest, AWriterKilledAtAnyPointLeavesTheOldOrTheNewFile)
{
    std::string old(kKillSize, 'o');
    std::string fresh(kKillSize, 'n');
    // The time one write takes here: the kills are spread over it.
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    ASSERT_EQ(WriteInPieces(Path("target"), 'o', -1), 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    long span =
        std::max(200L, long((end.tv_sec - start.tv_sec) * 1000000 + (end.tv_nsec - start.tv_nsec) / 1000));
    unsigned seed = unsigned(getpid());
    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE(run);
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        pid_t child = StartWriter(Path("target"), ready[1]);
        close(ready[1]);
        ASSERT_GT(child, 0);
        char byte;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        usleep(useconds_t(rand_r(&seed) % span));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        std::string now = TBTestReadFile(Path("target"));
        ASSERT_TRUE(now == old || now == fresh) << "size " << now.size();
        // Beside it at most the killed writer's temporary file, which the next write removes.
        std::set<std::string> names = Names();
        names.erase("target");
        ASSERT_LE(names.size(), 1u);
        for (std::string const& name : names)
            EXPECT_EQ(name.compare(0, 4, ".tb-"), 0) << name;
        ASSERT_EQ(WriteInPieces(Path("target"), 'o', -1), 0);
        EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
    }
}

// The writer that the test above kills.
TEST(TBStreamFileChild, DISABLED_WriteInPieces)
{
    char const* target = getenv(kKillTarget);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(WriteInPieces(target, 'n', 3), 0);
}

// ---- Copy between files ----

TEST_F(TBStreamFileTest, CopyDataAfterAPartialRead)
{
    std::string data = BytePattern(3 * 1024 * 1024 + 5);
    TBTestWriteFile(Path("src"), data);
    TBStreamFile from;
    TBStreamFile to;
    ASSERT_EQ(from.OpenRead(P(Path("src"))), 0u);
    ASSERT_EQ(to.OpenWrite(P(Path("dst"))), 0u);
    char head[7];
    ASSERT_EQ(from.ReadSafe(head, sizeof head), 0u);
    ASSERT_EQ(to.Write("head:", 5), 0u);
    ASSERT_EQ(TBStreamFile::CopyData(from, to), 0u);
    ASSERT_EQ(to.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("dst")), "head:" + data.substr(7));
}

TEST_F(TBStreamFileTest, CopyDataReportsTheFailingSide)
{
    std::string data = BytePattern(100000);
    TBTestWriteFile(Path("src"), data);
    TBStreamFile from;
    TBStreamFile to;
    ASSERT_EQ(from.OpenRead(P(Path("src"))), 0u);
    ASSERT_EQ(to.OpenWrite(P(Path("dst"))), 0u);
    {
        FileSizeLimit limit(50000);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_EQ(TBStreamFile::CopyData(from, to), 1u);
    }
    EXPECT_EQ(TBTestErrorId(), "Write.write");
    EXPECT_EQ(TBTestErrorArg(0), strerror(EFBIG));
    EXPECT_EQ(TBTestErrorArg(1), Path("dst"));
}

// Whether anything stood at a safe write's target is read before the global lock is taken back:
// taking it may change errno, and a target then taken for one that stood was replaced when
// another program put a file there meanwhile.
TEST_F(TBStreamFileTest, ANewTargetIsKnownWhateverTakingTheLockBackDoes)
{
    int const at = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    std::string const target = Path("target");
    TBStreamFile stream;
    {
        TBGlobalLock lock;
        TBGlobalUnlock::SetReleaseHookForTesting([](void*) { errno = EAGAIN; }, nullptr);
        u32 const opened = stream.OpenWriteSafeAt(at, u"target", P(target), TBStreamFile::kKeepPermissions,
                                                  TBStreamFile::kNotSynced);
        TBGlobalUnlock::SetReleaseHookForTesting(nullptr, nullptr);
        ASSERT_EQ(opened, 0u) << TBTestErrorId();
    }
    ASSERT_EQ(stream.Write("new", 3), 0u);
    TBTestWriteFile(target, "theirs");
    TBTestClearErrors();
    EXPECT_EQ(stream.Close(), 1u);
    EXPECT_EQ(TBTestErrorId(), "Close.TargetAppeared");
    EXPECT_EQ(TBTestReadFile(target), "theirs");
    close(at);
}

// The copy takes the size its open saw rather than asking again: a file that changed between the
// open and the copy is still copied as it is then, and the progress ends at what was copied.
TEST_F(TBStreamFileTest, CopyDataOfAFileThatChangedSinceItsOpen)
{
    struct Case
    {
        char const* what;
        size_t before;
        size_t after;
    };
    Case const cases[] = {
        {"unchanged", 300000, 300000},
        {"grown past the kernel's first block", 5000, (1 << 20) + 7000},
        {"shrunk", 300000, 1234},
        {"emptied", 300000, 0},
        {"was empty, now has bytes", 0, 9000},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBTestWriteFile(Path("src"), BytePattern(c.before));
        TBStreamFile from;
        TBStreamFile to;
        ASSERT_EQ(from.OpenRead(P(Path("src"))), 0u);
        std::string const now = BytePattern(c.after);
        TBTestWriteFile(Path("src"), now); // the same file, truncated and written again
        ProgressRecorder recorder;
        from.SetCallback(R<TBStreamCallback>(&recorder));
        ASSERT_EQ(to.OpenWrite(P(Path("dst"))), 0u);
        ASSERT_EQ(TBStreamFile::CopyData(from, to), 0u);
        ASSERT_EQ(to.Close(), 0u);
        EXPECT_EQ(TBTestReadFile(Path("dst")), now);
        ASSERT_FALSE(recorder.calls.empty());
        std::string const end = "progress " + std::to_string(c.after) + "/" + std::to_string(c.after);
        EXPECT_EQ(recorder.calls.back(), end);
    }
}

// The permissions of the file a read opened, for a copy to give its own copy.
TEST_F(TBStreamFileTest, TheOpenedPermissionsAreTheFileReads)
{
    TBTestWriteFile(Path("f"), "x");
    ASSERT_EQ(chmod(Path("f").c_str(), 04751), 0);
    TBStreamFile stream;
    EXPECT_EQ(stream.GetOpenedPermissions(), -1);
    ASSERT_EQ(stream.OpenRead(P(Path("f"))), 0u);
    // Another file that takes the path is not the file read.
    TBTestWriteFile(Path("other"), "y");
    ASSERT_EQ(chmod(Path("other").c_str(), 0600), 0);
    ASSERT_EQ(rename(Path("other").c_str(), Path("f").c_str()), 0);
    EXPECT_EQ(stream.GetOpenedPermissions(), 04751);
    ASSERT_EQ(stream.Close(), 0u);
    EXPECT_EQ(stream.GetOpenedPermissions(), -1);
    ASSERT_EQ(stream.OpenWrite(P(Path("g"))), 0u);
    EXPECT_EQ(stream.GetOpenedPermissions(), -1);
    ASSERT_EQ(stream.Close(), 0u);
}

TEST_F(TBStreamFileTest, CopyDataFromAFileThatReadsAsEmpty)
{
    // Files of /proc have no size and give their bytes to read(2) only.
    std::string expected = TBTestReadFile("/proc/self/cmdline");
    ASSERT_FALSE(expected.empty());
    TBStreamFile from;
    TBStreamFile to;
    ASSERT_EQ(from.OpenRead(TBString(u"/proc/self/cmdline")), 0u);
    ASSERT_EQ(to.OpenWrite(P(Path("dst"))), 0u);
    ASSERT_EQ(TBStreamFile::CopyData(from, to), 0u);
    ASSERT_EQ(to.Close(), 0u);
    EXPECT_EQ(TBTestReadFile(Path("dst")), expected);
}

// ---- Texts ----

// What the user reads when a file fails: the file and the system's reason, never a raw key.
TEST_F(TBStreamFileTest, FailuresTellTheFileAndTheReason)
{
    struct Case
    {
        char const* what;
        std::function<u32(TBStreamFile&)> fail;
        std::string path;
        int reason;
    };
    std::vector<Case> const cases = {
        {"read of a missing file", [&](TBStreamFile& s) { return s.OpenRead(P(Path("missing"))); },
         Path("missing"), ENOENT},
        {"write into a missing folder", [&](TBStreamFile& s) { return s.OpenWrite(P(Path("no/folder"))); },
         Path("no/folder"), ENOENT},
        {"write onto a folder", [&](TBStreamFile& s) { return s.OpenWrite(P(root)); }, root, EISDIR},
        {"write past the space there is",
         [&](TBStreamFile& s)
         {
             FileSizeLimit limit(1000);
             std::string data = BytePattern(3000);
             if (!limit.IsSet() || s.OpenWrite(P(Path("full"))) || s.Write(data.data(), u32(data.size())))
                 return 0u;
             return s.Flush();
         },
         Path("full"), EFBIG},
        {"safe write past the space there is",
         [&](TBStreamFile& s)
         {
             FileSizeLimit limit(1000);
             std::string data = BytePattern(3000);
             if (!limit.IsSet() || s.OpenWriteSafe(P(Path("kept"))) || s.Write(data.data(), u32(data.size())))
                 return 0u;
             return s.Close();
         },
         Path("kept"), EFBIG},
        // Raised by the writes at a folder, which have a source file of their own.
        {"safe write into a missing folder",
         [&](TBStreamFile& s) { return s.OpenWriteSafe(P(Path("no/x"))); }, Path("no/x"), ENOENT},
        {"new file where a file stands",
         [&](TBStreamFile& s)
         {
             TBTestWriteFile(Path("taken"), "taken");
             int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             u32 const failed = s.OpenWriteNewAt(folder, u"taken", P(Path("taken")));
             close(folder);
             return failed;
         },
         Path("taken"), EEXIST},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        TBTestClearErrors();
        TBStreamFile stream;
        ASSERT_EQ(c.fail(stream), 1u);
        std::string message = TBTestUTF8(TBError::GetCurrent().GetMessage());
        EXPECT_EQ(message.find("Error ["), std::string::npos) << message;
        EXPECT_NE(message.find("'" + c.path + "'"), std::string::npos) << message;
        EXPECT_NE(message.find(strerror(c.reason)), std::string::npos) << message;
        EXPECT_EQ(message.find(".tb-"), std::string::npos) << message;
    }
}

} // namespace
