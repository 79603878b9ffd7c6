#include "TBUIImageCache.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "Support/TBTestImages.h"
#include "Support/TBTestPng.h"
#include "TBTestMainLoop.h"
#include "TBTestWaitUntil.h"

#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBProcess.h"
#include "TBThread.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using TBTestMainLoop::kHung;
using TBTestMainLoop::kWatchdogMs;

// RGBA pixels whose value follows the position, so that a filter visibly changes them.
std::string VariedPng(int width, int height)
{
    TBTestPngImage png;
    png.width = width;
    png.height = height;
    png.colorType = 6;
    for (int i = 0; i < width * height; i++)
    {
        png.samples.push_back(u16(i * 37 % 256));
        png.samples.push_back(u16(i * 11 % 256));
        png.samples.push_back(u16(i * 5 % 256));
        png.samples.push_back(255);
    }
    return TBTestPngEncode(png);
}

// Grey pixels: the cheapest file for the large images of the memory rule. Its rows are alike,
// so the file is made of one row repeated, not of a sample per pixel.
std::string GreyPng(int width, int height)
{
    TBTestPngImage png;
    png.width = width;
    png.height = height;
    png.colorType = 0;
    std::string row(size_t(width) + 1, char(128));
    row[0] = '\0';
    std::string const raw = TBTestRepeated(row, size_t(height));
    return TBTestPngFile(png, raw);
}

// The names the OS keeps for this process's threads.
std::vector<std::string> OsThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

TBString Url(std::string const& path)
{
    return TBTestString(path.c_str());
}

// Listens to the cache's event and records the thread it arrives on.
class CacheListener : public TBObject
{
    TB_CLASS(CacheListener, TBObject)

public:
    int calls = 0;
    std::thread::id thread;
    std::function<void()> action;

    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        calls++;
        thread = std::this_thread::get_id();
        if (action)
            action();
    }
};

struct TBUIImageCacheTest : ::testing::Test
{
    void SetUp() override { TBTestClearErrors(); }

    std::string Write(std::string const& name, std::string const& bytes)
    {
        TBTestWriteFile(folder.File(name), bytes);
        return folder.File(name);
    }

    TBTestTempDir folder;
};

// The main loop on the headless backend, ended by the test's handler or by a watchdog.
struct TBUIImageCacheThreadTest : TBUIImageCacheTest
{
    void SetUp() override
    {
        TBUIImageCacheTest::SetUp();
        TBEventSource::ProcessPosted();
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        watchdog = TBPlat::TimerStart(
            kWatchdogMs, 0,
            [](uint32_t, void*)
            {
                TBGlobalLock lock;
                TBEventSource::SetRunCode(kHung);
            },
            nullptr);
    }
    void TearDown() override
    {
        TBPlat::TimerStop(watchdog);
        TBEventSource::SetRunCode(TBEventSource::kRunCodeRunning);
        TBEventSource::ProcessPosted();
        TBPlat::Shutdown();
    }

    uint32_t watchdog = 0;
};
} // namespace

TEST_F(TBUIImageCacheTest, SynchronousRequestsLoadOnceAndShareTheImage)
{
    std::string const path = Write("a.png", VariedPng(5, 3));
    TBUIImageCache cache;
    R<TBUIImage> first;
    ASSERT_EQ(0u, cache.GetImage(Url(path), first, false, false)) << TBTestErrorId();
    ASSERT_TRUE(!!first);
    EXPECT_EQ(5.0f, first->GetSize().x);
    EXPECT_EQ(3.0f, first->GetSize().y);
    EXPECT_EQ(5 * 3 * 4, cache.GetTotalBytes());

    // Gone from disk: only the cache can answer the second request.
    ASSERT_EQ(0, unlink(path.c_str()));
    R<TBUIImage> second;
    ASSERT_EQ(0u, cache.GetImage(Url(path), second, false, false)) << TBTestErrorId();
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(1, cache.GetSlotCount());
    EXPECT_EQ(TBVector2(5.0f, 3.0f).x, cache.GetImageSize(Url(path), false).x);
}

TEST_F(TBUIImageCacheTest, AFilterAfterTheHashIsAppliedAndAnUnknownOneKeepsFailing)
{
    std::string const path = Write("f.png", VariedPng(4, 4));
    TBUIImageCache cache;
    R<TBUIImage> plain;
    R<TBUIImage> grey;
    ASSERT_EQ(0u, cache.GetImage(Url(path), plain, false, false)) << TBTestErrorId();
    ASSERT_EQ(0u, cache.GetImage(Url(path + "#Gray"), grey, false, false)) << TBTestErrorId();
    ASSERT_TRUE(!!plain && !!grey);
    EXPECT_NE(plain.Get(), grey.Get());
    TBUIImageData expected;
    ASSERT_EQ(0u, plain->CopyTo(expected));
    ASSERT_EQ(0u, TBUIImageCache::FilterImage(u"Gray", expected));
    EXPECT_EQ(Pixels(expected), Pixels(grey->GetData()));
    EXPECT_NE(Pixels(plain->GetData()), Pixels(grey->GetData()));

    TBString const unknown = Url(path + "#Sepia");
    for (int round = 0; round < 2; round++)
    {
        R<TBUIImage> none;
        TBTestClearErrors();
        EXPECT_EQ(1u, cache.GetImage(unknown, none, false, false));
        EXPECT_FALSE(!!none);
        EXPECT_EQ("FilterImage.UnknownFilter", TBTestErrorId()) << round;
        EXPECT_EQ("Sepia", TBTestErrorArg(0)) << round;
    }
    // The empty name is no filter at all.
    EXPECT_EQ(0u, TBUIImageCache::FilterImage(TBString(), expected));
}

TEST_F(TBUIImageCacheTest, ResourceUrlsSplitOnlyAtALaterHash)
{
    TBUIImageCache cache;
    R<TBUIImage> plain;
    R<TBUIImage> grey;
    ASSERT_EQ(0u, cache.GetImage(u"#Style/Check.png", plain, false, false)) << TBTestErrorId();
    ASSERT_EQ(0u, cache.GetImage(u"#Style/Check.png#Gray", grey, false, false)) << TBTestErrorId();
    ASSERT_TRUE(!!plain && !!grey);
    EXPECT_EQ(12.0f, plain->GetSize().x);
    TBUIImageData expected;
    ASSERT_EQ(0u, plain->CopyTo(expected));
    ASSERT_EQ(0u, TBUIImageCache::FilterImage(u"Gray", expected));
    EXPECT_EQ(Pixels(expected), Pixels(grey->GetData()));
}

// Missing, corrupt and empty requests fail with their own records; a failure is remembered as
// it was, even once the file is mended.
TEST_F(TBUIImageCacheTest, FailedLoadsGiveTheirErrorAndAreRemembered)
{
    std::string const good = VariedPng(3, 3);
    struct
    {
        std::string name;
        std::string bytes; // none: no file
        char const* id;
    } const cases[] = {
        {"missing.png", "", "OpenRead.open"},
        {"text.png", "not an image at all", "Load.UnknownFormat"},
        {"cut.png", good.substr(0, good.size() / 2), "Read.OutOfBound"},
    };
    TBUIImageCache cache;
    for (auto const& c : cases)
    {
        std::string const path = c.bytes.empty() ? folder.File(c.name) : Write(c.name, c.bytes);
        TBTestClearErrors();
        R<TBUIImage> out;
        EXPECT_EQ(1u, cache.GetImage(Url(path), out, false, false)) << c.name;
        EXPECT_FALSE(!!out);
        std::string const id = TBTestErrorId();
        EXPECT_NE("(no error)", id) << c.name;
        if (c.id)
        {
            EXPECT_EQ(c.id, id) << c.name;
        }

        Write(c.name, good);
        TBTestClearErrors();
        EXPECT_EQ(1u, cache.GetImage(Url(path), out, false, false)) << c.name;
        EXPECT_EQ(id, TBTestErrorId()) << c.name;
        EXPECT_EQ(0, cache.GetTotalBytes());
    }
    TBTestClearErrors();
    R<TBUIImage> out;
    EXPECT_EQ(1u, cache.GetImage(TBString(), out, false, false));
    EXPECT_EQ("GetImage.RequestForNullURL", TBTestErrorId());
    // A failed size is remembered as (0, 0).
    TBVector2 const size = cache.GetImageSize(Url(folder.File("missing.png")), false);
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
}

TEST_F(TBUIImageCacheTest, AReloadDeletesTheOldImageForEveryHolder)
{
    std::string const path = Write("r.png", VariedPng(2, 2));
    TBUIImageCache cache;
    R<TBUIImage> old;
    ASSERT_EQ(0u, cache.GetImage(Url(path), old, false, false)) << TBTestErrorId();
    EXPECT_EQ(2.0f, cache.GetImageSize(Url(path), false).x);
    Write("r.png", VariedPng(6, 1));
    R<TBUIImage> fresh;
    ASSERT_EQ(0u, cache.GetImage(Url(path), fresh, false, true)) << TBTestErrorId();
    EXPECT_FALSE(!!old);
    ASSERT_TRUE(!!fresh);
    EXPECT_EQ(6.0f, fresh->GetSize().x);
    // The remembered size went with the old image.
    EXPECT_EQ(6.0f, cache.GetImageSize(Url(path), false).x);
    EXPECT_EQ(6 * 4, cache.GetTotalBytes());
    // An image deleted elsewhere is loaded again.
    fresh.Delete();
    R<TBUIImage> again;
    ASSERT_EQ(0u, cache.GetImage(Url(path), again, false, false)) << TBTestErrorId();
    EXPECT_TRUE(!!again);
    EXPECT_EQ(1, cache.GetSlotCount());
}

// A lone slot is kept 30 requests after its last use and dropped by the 31st; requests of any
// cache count.
TEST_F(TBUIImageCacheTest, ALoneSlotAgesOutAfterThirtyRequests)
{
    std::string const a = Write("a.png", VariedPng(1, 1));
    std::string const b = Write("b.png", VariedPng(1, 1));
    for (int later : {30, 31})
    {
        TBUIImageCache cache;
        TBUIImageCache other;
        R<TBUIImage> kept;
        R<TBUIImage> scratch;
        ASSERT_EQ(0u, cache.GetImage(Url(a), kept, false, false)) << TBTestErrorId();
        ASSERT_EQ(0u, other.GetImage(Url(b), scratch, false, false));
        for (int i = 2; i < later; i++)
            ASSERT_EQ(0u, other.GetImage(Url(b), scratch, false, false));
        R<TBUIImage> next;
        ASSERT_EQ(0u, cache.GetImage(Url(b), next, false, false));
        EXPECT_EQ(later == 30, !!kept) << later;
        EXPECT_EQ(later == 30 ? 2 : 1, cache.GetSlotCount()) << later;
    }
}

// The newest slot stays whatever its size; older ones go while the total is over 65 MiB - 1.
TEST_F(TBUIImageCacheTest, TheMemoryRuleKeepsTheNewestSlot)
{
    std::string const small = Write("small.png", GreyPng(1, 1));
    struct
    {
        int width, height;
        bool smallKept;
    } const cases[] = {
        {882, 19319, true},  // 68,157,432 + 4 bytes: at the limit
        {4200, 4200, false}, // 70,560,000 bytes alone
    };
    for (auto const& c : cases)
    {
        std::string const big = Write("big.png", GreyPng(c.width, c.height));
        TBUIImageCache cache;
        R<TBUIImage> first;
        R<TBUIImage> large;
        ASSERT_EQ(0u, cache.GetImage(Url(small), first, false, false)) << TBTestErrorId();
        ASSERT_EQ(0u, cache.GetImage(Url(big), large, false, false)) << TBTestErrorId();
        i64 const bytes = i64(c.width) * c.height * 4;
        EXPECT_TRUE(!!large);
        EXPECT_EQ(c.smallKept, !!first) << c.width;
        EXPECT_EQ(c.smallKept ? bytes + 4 : bytes, cache.GetTotalBytes());
        EXPECT_EQ(c.smallKept ? 2 : 1, cache.GetSlotCount());
    }
}

TEST_F(TBUIImageCacheTest, LowMemoryClearsEverything)
{
    std::string const path = Write("m.png", VariedPng(2, 2));
    TBUIImageCache cache;
    R<TBUIImage> image;
    ASSERT_EQ(0u, cache.GetImage(Url(path), image, false, false)) << TBTestErrorId();
    EXPECT_EQ(2.0f, cache.GetImageSize(Url(path), false).x);
    TBProcess::GetEventSource().Fire(TBProcess::EventLowMemory(), R<TBObject>());
    EXPECT_FALSE(!!image);
    EXPECT_EQ(0, cache.GetSlotCount());
    EXPECT_EQ(0, cache.GetTotalBytes());
    // The remembered size went too: the next answer comes from a new load.
    Write("m.png", VariedPng(7, 2));
    EXPECT_EQ(7.0f, cache.GetImageSize(Url(path), false).x);
}

// An asynchronous request queues one load; the worker's event reaches the main thread, and the
// image is then served from the cache.
TEST_F(TBUIImageCacheThreadTest, AsynchronousLoadsPostTheirEventToTheMainThread)
{
    std::string const path = Write("w.png", VariedPng(9, 4));
    std::string const missing = folder.File("none.png");
    TBUIImageCache cache;
    CacheListener listener;
    cache.Connect(R<TBObject>(&listener), TBUIImageCache::GetImageLoadedEvent(), &CacheListener::On,
                  R<TBObject>());
    listener.action = [&]
    {
        if (cache.GetPendingCount() == 0)
            TBEventSource::SetRunCode(0);
    };

    R<TBUIImage> out;
    for (TBString const& url : {Url(path), Url(missing)})
        for (int round = 0; round < 2; round++)
        {
            EXPECT_EQ(0u, cache.GetImage(url, out, true, false));
            EXPECT_FALSE(!!out);
        }
    EXPECT_EQ(2, cache.GetPendingCount());
    EXPECT_EQ(0.0f, cache.GetImageSize(Url(path), true).x);

    EXPECT_EQ(0, TBEventSource::RunMainLoop());
    EXPECT_GE(listener.calls, 1);
    EXPECT_EQ(std::this_thread::get_id(), listener.thread);
    EXPECT_EQ(2, cache.GetSlotCount());

    ASSERT_EQ(0, unlink(path.c_str()));
    ASSERT_EQ(0u, cache.GetImage(Url(path), out, false, false)) << TBTestErrorId();
    ASSERT_TRUE(!!out);
    EXPECT_EQ(9.0f, out->GetSize().x);
    TBTestClearErrors();
    EXPECT_EQ(1u, cache.GetImage(Url(missing), out, true, false));
    EXPECT_EQ("OpenRead.open", TBTestErrorId());
}

// A listener deleted while its load runs hears nothing; another one still does. A cache deleted
// while loads run waits for them, and its posted event is dropped with it.
TEST_F(TBUIImageCacheThreadTest, DeletingARequesterOrTheCacheDuringALoadIsSafe)
{
    std::string const path = Write("big.png", VariedPng(600, 400));
    {
        TBUIImageCache cache;
        auto gone = std::make_unique<CacheListener>();
        CacheListener stays;
        cache.Connect(R<TBObject>(gone.get()), TBUIImageCache::GetImageLoadedEvent(), &CacheListener::On,
                      R<TBObject>());
        cache.Connect(R<TBObject>(&stays), TBUIImageCache::GetImageLoadedEvent(), &CacheListener::On,
                      R<TBObject>());
        stays.action = [&] { TBEventSource::SetRunCode(0); };
        R<TBUIImage> out;
        ASSERT_EQ(0u, cache.GetImage(Url(path), out, true, false));
        gone.reset();
        EXPECT_EQ(0, TBEventSource::RunMainLoop());
        EXPECT_EQ(1, stays.calls);
        EXPECT_EQ(1, cache.GetSlotCount());
    }
    for (int round = 0; round < 4; round++)
    {
        auto cache = std::make_unique<TBUIImageCache>();
        CacheListener listener;
        cache->Connect(R<TBObject>(&listener), TBUIImageCache::GetImageLoadedEvent(), &CacheListener::On,
                       R<TBObject>());
        R<TBUIImage> out;
        ASSERT_EQ(0u, cache->GetImage(Url(path), out, true, false));
        ASSERT_EQ(0u, cache->GetImage(Url(path + "#Gray"), out, true, false));
        // Round 0 deletes before any worker starts; later ones while a load is likely running.
        if (round > 0)
        {
            ASSERT_TRUE(TBTestWaitUntil([&] { return cache->GetPendingCount() < 2; }));
        }
        cache.reset();
        TBEventSource::ProcessPosted();
        EXPECT_EQ(0, listener.calls) << round;
    }
}

// A synchronous request on the main thread races the worker's load of the same URL: one slot,
// one image, whichever load ends first.
TEST_F(TBUIImageCacheThreadTest, ASynchronousRequestDuringTheWorkersLoadKeepsOneSlot)
{
    std::string const path = Write("race.png", VariedPng(500, 300));
    for (int round = 0; round < 4; round++)
    {
        TBUIImageCache cache;
        R<TBUIImage> out;
        ASSERT_EQ(0u, cache.GetImage(Url(path), out, true, false));
        R<TBUIImage> now;
        ASSERT_EQ(0u, cache.GetImage(Url(path), now, false, false)) << TBTestErrorId();
        ASSERT_TRUE(TBTestWaitUntil([&] { return cache.GetPendingCount() == 0; }));
        R<TBUIImage> later;
        ASSERT_EQ(0u, cache.GetImage(Url(path), later, false, false)) << TBTestErrorId();
        EXPECT_TRUE(!!now);
        EXPECT_EQ(now.Get(), later.Get());
        EXPECT_EQ(1, cache.GetSlotCount());
        EXPECT_EQ(500 * 300 * 4, cache.GetTotalBytes());
    }
}

// The queue's two workers run from construction to destruction; their names, 15 bytes, are
// exactly what the OS keeps.
TEST_F(TBUIImageCacheThreadTest, TheTwoWorkersAreNamedAfterTheQueue)
{
    auto const count = [](std::string const& name)
    {
        std::vector<std::string> const names = OsThreadNames();
        return std::count(names.begin(), names.end(), name);
    };
    long const before0 = count("TBUIImageCache0");
    long const before1 = count("TBUIImageCache1");
    {
        TBUIImageCache cache;
        EXPECT_TRUE(TBTestWaitUntil([&] { return count("TBUIImageCache0") == before0 + 1; }));
        EXPECT_TRUE(TBTestWaitUntil([&] { return count("TBUIImageCache1") == before1 + 1; }));
    }
    // The destructor waits for both workers to leave.
    EXPECT_TRUE(TBTestWaitUntil([&] { return count("TBUIImageCache0") == before0; }));
    EXPECT_TRUE(TBTestWaitUntil([&] { return count("TBUIImageCache1") == before1; }));
}
