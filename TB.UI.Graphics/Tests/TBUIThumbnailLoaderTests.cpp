#include "TBUIThumbnailLoader.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "Support/TBTestPng.h"
#include "TBTestWaitUntil.h"

#include "TBGlobalUnlock.h"
#include "TBObjectDeleteHandler.h"
#include "TBProcess.h"
#include "TBStreamBufferMemory.h"
#include "TBThread.h"
#include "TBUIImageData.h"
#include "TBUIThumbnail.h"
#include "TBUIThumbnailAccess.h"
#include "TBUIThumbnailFactory.h"
#include "TBUIThumbnailImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace
{
constexpr u32 kTestColour = 0xff112233u;
constexpr int kBigSide = 256; // 256 KiB of pixels

// Closed until opened; waiting threads give up the global lock.
class Gate
{
public:
    // Passes straight through when the gate is open. The global lock is given up before m_mutex is
    // taken, and as locals are destroyed in reverse order, m_mutex is released before the global
    // lock is taken back. A thread that holds the global lock while it calls Open, Close or
    // Entered therefore cannot deadlock with one in here.
    void Wait()
    {
        TBGlobalUnlock unlock;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counted before the wait, so that Entered() == 1 tells a test that the worker has already
        // begun its task and is held here.
        m_entered++;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Also restarts the count, because the gate outlives a single test: Entered() means arrivals
    // since the last Close, not threads waiting now.
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        m_entered = 0;
    }
    int Entered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_entered = 0;
};

// Serves "test://": the path says how. "fail..." cannot answer readiness, "now..." is ready
// at once, the rest are not; a path holding "bad" fails to make, "gate..." waits at the gate, "big..." is
// 256 x 256; the others are 3 x 2 of the test colour.
class TestAccess : public TBUIThumbnailAccess
{
    TB_CLASS(TestAccess, TBUIThumbnailAccess)
public:
    u32 GetProtocols(TBTList<TBString>& protocols) override
    {
        protocols.Add(TBString(u"test://"));
        return 0;
    }
    u32 IsThumbnailReady(TBString const&, TBString const& path, TBString const&, u32& ready) override
    {
        if (path.StartsWith(TBString(u"fail")))
        {
            TBError::Set(__FILE__, __LINE__, "Test.NotReady") << path;
            return 1;
        }
        ready = path.StartsWith(TBString(u"now")) ? 1 : 0;
        return 0;
    }
    u32 MakeThumbnail(TBString const&, TBString const& path, TBString const&, TBUIImageData& image) override
    {
        // Counted before the gate and before any failure, so a held or failed making counts too.
        // Tests use this to prove that a key was not made twice.
        makes[TBTestUTF8(path)]++;
        if (path.StartsWith(TBString(u"gate")))
            gate.Wait();
        if (path.Find(TBString(u"bad")) >= 0)
        {
            TBError::Set(__FILE__, __LINE__, "Test.Bad") << path;
            return 1;
        }
        // Only paths that start with "nowbig" get the big square. Zero stands for the small 3 x 2
        // image.
        int const side = path.StartsWith(TBString(u"nowbig")) ? kBigSide : 0;
        if (image.Create(side ? side : 3, side ? side : 2))
            return 1;
        // The memory test only counts the big ones' bytes.
        if (side)
            return 0;
        for (int i = 0; i < image.GetWidth() * image.GetHeight(); i++)
            image.GetPixels()[i] = TBUIColor(kTestColour);
        return 0;
    }

    // Calls of MakeThumbnail by path without the protocol. Tests use count() to check that a path
    // was never made, since operator[] would insert it with a zero.
    std::map<std::string, int> makes;
    Gate gate;
};

// Makes no thumbnail itself: the loader only asks whether its type is supported.
class TestFactory : public TBUIThumbnailFactory
{
    TB_CLASS(TestFactory, TBUIThumbnailFactory)
public:
    u32 GetTypes(TBTList<TBString>& types) override
    {
        types.Add(TBString(u"TST"));
        return 0;
    }
    u32 CreateThumbnail(TBString const&, TBString const&, TBStream*, TBUIImageData&) override { return 1; }
};

TestAccess& Access()
{
    static TestAccess* access = []
    {
        TestAccess* made = new TestAccess();
        TBUIThumbnailAccess::GetAccesses().Set(TBString(u"test://"), R<TBUIThumbnailAccess>(made));
        TBUIThumbnailFactory::GetFactories().Set(TBString(u"TST"),
                                                 R<TBUIThumbnailFactory>(new TestFactory()));
        return made;
    }();
    return *access;
}

// Records each "ThumbnailLoaded" that its requester receives: the thread, and what the loader
// answers for the key at that moment.
class LoadedListener : public TBObject
{
    TB_CLASS(LoadedListener, TBObject)
public:
    // Asks the loader from inside the event, which shows whether the result was stored before the
    // event was fired. The ask passes a null requester, so it adds no one to be told.
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        calls++;
        R<TBThread> thread;
        TBThread::GetCurrent(thread);
        // A "?" stands for a thread that has no TBThread object.
        threadName = !thread ? std::string("?") : TBTestUTF8(thread->GetName());
        if (!!loader)
        {
            R<TBUIImage> image;
            loader->GetThumbnail(R<TBObject>(), key, TBString(u"TST"), TBVector2(192, 108), image, stateThen);
        }
    }

    int calls = 0;
    std::string threadName;
    R<TBUIThumbnailLoader> loader;
    TBString key;
    // -1 is none of the loader's states, so it means that no event has asked yet.
    int stateThen = -1;
};

// The loader and the requester are raw pointers because some tests delete them, or have them
// deleted, halfway. Such a test must set the pointer to null, which makes the delete in TearDown
// harmless. The listener is a member and so outlives both.
struct TBUIThumbnailLoaderTest : ::testing::Test
{
    void SetUp() override
    {
        TBTestClearErrors();
        Access().makes.clear();
        Access().gate.Open();
        loader = new TBUIThumbnailLoader();
        requester = new TBEventSource();
        listener.loader = R<TBUIThumbnailLoader>(loader);
        requester->Connect(R<TBObject>(&listener), TBUIThumbnailLoader::GetThumbnailLoadedEvent(),
                           &LoadedListener::On, R<TBObject>());
    }
    void TearDown() override
    {
        // A test that an ASSERT ended early may have left the worker waiting at the gate, and
        // deleting the loader may have to wait for that worker.
        Access().gate.Open();
        delete loader;
        delete requester;
    }

    // The call itself must return 0 even for a thumbnail that fails: such a failure shows in the
    // state, not in the return value.
    int Request(char16_t const* key, char16_t const* type, R<TBUIImage>& image)
    {
        int state = -1;
        // Set before the ask, because a ready key fires the event inside GetThumbnail and the
        // listener reads the key there.
        listener.key = TBString(key);
        EXPECT_EQ(loader->GetThumbnail(R<TBObject>(requester), TBString(key), TBString(type),
                                       TBVector2(192, 108), image, state),
                  0u);
        return state;
    }
    int Request(char16_t const* key)
    {
        R<TBUIImage> image;
        return Request(key, u"TST", image);
    }

    TBUIThumbnailLoader* loader = nullptr;
    TBEventSource* requester = nullptr;
    LoadedListener listener;
};

TEST_F(TBUIThumbnailLoaderTest, RequestStates)
{
    // Unsupported type: 0 at once, and the key stays failed.
    R<TBUIImage> none;
    EXPECT_EQ(Request(u"test://u1", u"XYZ", none), 0);
    EXPECT_TRUE(loader->IsFailed(TBString(u"test://u1")));
    // This ask has a supported type and still gets 0: the failure is remembered for the key,
    // whatever the type.
    EXPECT_EQ(Request(u"test://u1"), 0);
    // Readiness that fails: 0, failed; asked again, no new work.
    EXPECT_EQ(Request(u"test://fail1"), 0);
    EXPECT_TRUE(loader->IsFailed(TBString(u"test://fail1")));
    EXPECT_EQ(Request(u"test://fail1"), 0);
    // The sum is 0 only if neither path ever reached MakeThumbnail.
    EXPECT_EQ(Access().makes.count("u1") + Access().makes.count("fail1"), 0u);

    // Ready at once: made on this thread, fired here, answered 2 with the image.
    R<TBUIImage> image;
    EXPECT_EQ(Request(u"test://now1", u"TST", image), 2);
    ASSERT_TRUE(!!image);
    EXPECT_EQ(image->GetSize().x, 3.0f);
    EXPECT_EQ(image->GetData().GetPixels()[0].GetValue(), kTestColour);
    EXPECT_EQ(listener.calls, 1);
    // The listener already got 2 during the event, so the image was stored before the event was
    // fired.
    EXPECT_EQ(listener.stateThen, 2);
    // Loaded: the same image, no new work, no event.
    R<TBUIImage> again;
    // The type in lower case finds the image that was loaded as "TST".
    EXPECT_EQ(Request(u"test://now1", u"tst", again), 2);
    EXPECT_TRUE(again == image);
    EXPECT_EQ(Access().makes["now1"], 1);
    EXPECT_EQ(listener.calls, 1);

    // A ready key whose making fails: 0 and failed.
    EXPECT_EQ(Request(u"test://nowbad"), 0);
    EXPECT_TRUE(loader->IsFailed(TBString(u"test://nowbad")));
    // A failed making is announced as well: the count goes from 1 to 2.
    EXPECT_EQ(listener.calls, 2);

    // Not ready: pending; two requests queue one task.
    Access().gate.Close();
    EXPECT_EQ(Request(u"test://gate1"), 1);
    EXPECT_EQ(Request(u"test://gate1"), 1);
    EXPECT_EQ(loader->GetPendingCount(), 1);
    ASSERT_TRUE(TBTestWaitUntil([] { return Access().gate.Entered() == 1; }));
    // The worker has taken the task off the queue, yet the key is still pending in the loader. The
    // next request falls into that gap and must not queue a second task; the single making counted
    // below proves it.
    EXPECT_EQ(loader->GetQueue().GetPendingCount(), 0);
    EXPECT_EQ(Request(u"test://gate1"), 1);
    Access().gate.Open();
    // The third call follows those for now1 and nowbad.
    ASSERT_TRUE(TBTestWaitUntil([&] { return listener.calls == 3; }));
    EXPECT_EQ(Request(u"test://gate1"), 2);
    EXPECT_EQ(Access().makes["gate1"], 1);
    EXPECT_EQ(loader->GetPendingCount(), 0);
}

TEST_F(TBUIThumbnailLoaderTest, LeastRecentlyRequestedGoBeyondTheMemoryLimit)
{
    // Four big ones fill the limit; the fifth pushes out the one asked for longest ago.
    loader->SetMemoryLimitForTesting(4 * kBigSide * kBigSide * 4);
    // These handles do not keep an image alive: they turn null once the loader drops it, which is
    // how the test sees what was pushed out.
    R<TBUIImage> a, b;
    EXPECT_EQ(Request(u"test://nowbigA", u"TST", a), 2);
    EXPECT_EQ(Request(u"test://nowbigB", u"TST", b), 2);
    EXPECT_EQ(Request(u"test://nowbigC"), 2);
    EXPECT_EQ(Request(u"test://nowbigD"), 2);
    // One image takes 256 * 256 * 4 = 262144 bytes, so four come to exactly the limit of 1048576,
    // and reaching the limit drops nothing.
    EXPECT_EQ(loader->GetLoadedBytes(), 4 * kBigSide * kBigSide * 4);
    // Asking for A again makes it the most recent. The order from the oldest is now B, C, D, A, so
    // E pushes out B and not A.
    EXPECT_EQ(Request(u"test://nowbigA"), 2);
    EXPECT_EQ(Request(u"test://nowbigE"), 2);
    EXPECT_EQ(loader->GetLoadedCount(), 4);
    EXPECT_EQ(loader->GetLoadedBytes(), 4 * kBigSide * kBigSide * 4);
    EXPECT_TRUE(!!a);
    EXPECT_FALSE(!!b);
    // A dropped key loads again.
    EXPECT_EQ(Request(u"test://nowbigB", u"TST", b), 2);
    EXPECT_TRUE(!!b);
    // B was made twice because it had been dropped. A was made once, so its second request was
    // answered from memory.
    EXPECT_EQ(Access().makes["nowbigB"], 2);
    EXPECT_EQ(Access().makes["nowbigA"], 1);
}

// The name is the URL, "_th_", the type as given and ".png". When the URL has a "?", each "?", "="
// and "&" in these URLs becomes "_", so "x?id=3&v=2" gives "x_id_3_v_2".
TEST(TBUIThumbnail, CacheNames)
{
    EXPECT_EQ(TBUIThumbnail::GetCacheName(TBString(u"file:///a/b.png"), TBString(u"png")),
              TBString(u"file:///a/b.png_th_png.png"));
    EXPECT_EQ(TBUIThumbnail::GetCacheName(TBString(u"file:///a/x?id=3&v=2"), TBString(u"JPG")),
              TBString(u"file:///a/x_id_3_v_2_th_JPG.png"));
    // Without a "?" the other two stay.
    EXPECT_EQ(TBUIThumbnail::GetCacheName(TBString(u"a=b&c"), TBString(u"GIF")),
              TBString(u"a=b&c_th_GIF.png"));
}

TEST(TBUIThumbnail, LoadTakesTheSideFileFirstThenTheAccess)
{
    Access();
    TBTestTempDir dir;
    TBTestPngImage png;
    png.width = 2;
    png.height = 2;
    png.colorType = 2;
    // Four red pixels of three samples each. Size and colour both differ from what the access
    // makes, 3 x 2 of the test colour, so the result tells which source answered.
    png.samples = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    // Only the side file is written. "doc.png" itself does not exist, so the load can succeed only
    // through the cache name.
    TBTestWriteFile(dir.File("doc.png_th_TST.png"), TBTestPngEncode(png));
    TBUIImageData image;
    TBTestClearErrors();
    ASSERT_EQ(TBUIThumbnail::Load(TBTestString(dir.File("doc.png").c_str()), TBString(u"TST"), image), 0u);
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetPixels()[0].GetValue(), 0xffff0000u);

    // No side file: the access makes it, and the failed open leaves no record.
    TBTestClearErrors();
    ASSERT_EQ(TBUIThumbnail::Load(TBString(u"test://plain"), TBString(u"TST"), image), 0u);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(TBTestErrorId(), "(no error)");

    // A URL that nothing serves, not even as "file://".
    EXPECT_EQ(TBUIThumbnail::Load(TBString(u"nowhere/x.png"), TBString(u"TST"), image), 1u);
    EXPECT_EQ(TBTestErrorId(), "Load.NoAccess");
    // Starts at 7 to show that a failing IsReady still writes 0.
    u32 ready = 7;
    EXPECT_EQ(TBUIThumbnail::IsReady(TBString(u"nowhere/x.png"), TBString(u"TST"), ready), 1u);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(TBTestErrorId(), "IsReady.NoAccess");
    EXPECT_EQ(TBUIThumbnail::IsReady(TBString(u"test://now2"), TBString(u"TST"), ready), 0u);
    EXPECT_EQ(ready, 1u);
}

// ---------------------------------------------------------------------------------------------
// The picture factory

std::string SolidPng(int w, int h, int colorType)
{
    TBTestPngImage png;
    png.width = w;
    png.height = h;
    png.colorType = colorType;
    // Colour type 2 takes three samples a pixel, type 6 a fourth for alpha. 10, 200, 30 in
    // hexadecimal is 0a, c8, 1e, which reads back as 0xff0ac81e.
    for (int i = 0; i < w * h; i++)
    {
        png.samples.push_back(10);
        png.samples.push_back(200);
        png.samples.push_back(30);
        if (colorType == 6)
            png.samples.push_back(255);
    }
    return TBTestPngEncode(png);
}

u32 MakeFrom(std::string const& bytes, TBUIImageData& image, char16_t const* type = u"png")
{
    TBStreamBufferConst stream(bytes.data(), unsigned(bytes.size()));
    if (image.Create(192, 108))
        return 1;
    // The factory draws into the caller's image, so clearing it first gives the pixels it leaves
    // alone a known value of 0.
    image.Clear();
    return TBUIThumbnailFactory::Create(TBString(u"pic"), TBString(type), &stream, image);
}

TEST(TBUIThumbnailImages, FitsTheCentredBandAndLeavesTheRest)
{
    EXPECT_EQ(TBUIThumbnailFactory::IsSupported(TBString(u"gif")), 1u);
    EXPECT_EQ(TBUIThumbnailFactory::IsSupported(TBString(u"SVG")), 0u);
    TBUIImageData image;
    ASSERT_EQ(MakeFrom(SolidPng(400, 100, 2), image), 0u) << TBTestErrorId();
    ASSERT_EQ(image.GetWidth(), 192);
    ASSERT_EQ(image.GetHeight(), 108);
    int band = 0, cleared = 0, other = 0;
    for (int y = 0; y < 108; y++)
        for (int x = 0; x < 192; x++)
        {
            u32 const v = image.GetPixels()[y * 192 + x].GetValue();
            // 400 x 100 scaled to a width of 192 is 48 high. Centred in 108 rows it starts at (108
            // - 48) / 2 = 30 and covers rows 30 to 77, which leaves 60 rows clear.
            bool const inside = y >= 30 && y < 78;
            // Each comparison adds 0 or 1, and every pixel lands in exactly one of the three
            // counts.
            band += inside && v == 0xff0ac81eu;
            cleared += !inside && v == 0u;
            other += inside ? v != 0xff0ac81eu : v != 0u;
        }
    EXPECT_EQ(band, 192 * 48);
    EXPECT_EQ(cleared, 192 * 60);
    EXPECT_EQ(other, 0);
}

TEST(TBUIThumbnailImages, BadPicturesFailWithTheReadersRecord)
{
    std::string const good = SolidPng(8, 8, 6);
    std::string badCrc = good;
    // IEND takes the last 12 bytes and the checksum of the chunk before it the 4 bytes ahead of
    // those, so 20 from the end is still data. The stored checksum no longer matches it.
    badCrc[good.size() - 20] ^= 0x55; // inside the image data chunk, before IEND
    static char const kJpeg[] =
        "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9";
    // The data holds zero bytes, so the length comes from the array, less its terminator. Built
    // from the pointer alone, the string would end after four bytes.
    std::string const jpeg(kJpeg, sizeof kJpeg - 1);
    struct Case
    {
        char const* what;
        std::string bytes;
    };
    Case const cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"bad CRC", badCrc},
        {"JPEG data", jpeg},
        {"empty", ""},
    };
    for (Case const& c : cases)
    {
        TBUIImageData image;
        // Cleared in each round, so that the error found afterwards belongs to this case and not
        // to the one before.
        TBTestClearErrors();
        EXPECT_EQ(MakeFrom(c.bytes, image), 1u) << c.what;
        EXPECT_NE(TBTestErrorId(), "(no error)") << c.what;
    }
    TBUIImageData image;
    // The bytes are a good picture, so only the type can be the reason for this failure.
    EXPECT_EQ(MakeFrom(good, image, u"svg"), 1u);
    EXPECT_EQ(TBTestErrorId(), "Create.UnknownType");
    EXPECT_EQ(TBTestErrorArg(0), "svg");

    // A stream that cannot be positioned.
    class Plain : public TBStream
    {
    public:
        u32 Write(void const*, u32) override { return 1; }
        // Reading succeeds with no bytes, so the error expected below comes from the kind of
        // stream and not from a failed read.
        u32 Read(void*, u32, u32* got) override
        {
            *got = 0;
            return 0;
        }
    } plain;
    ASSERT_EQ(image.Create(4, 4), 0u);
    EXPECT_EQ(TBUIThumbnailFactory::Create(TBString(u"p"), TBString(u"PNG"), &plain, image), 1u);
    EXPECT_EQ(TBTestErrorId(), "CreateThumbnail.NotAStreamCursor");
    EXPECT_EQ(TBUIThumbnailFactory::Create(TBString(u"p"), TBString(u"PNG"), nullptr, image), 1u);
    EXPECT_EQ(TBTestErrorId(), "CreateThumbnail.NotAStreamCursor");
}

// ---------------------------------------------------------------------------------------------
// The worker

using TBUIThumbnailLoaderThreadTest = TBUIThumbnailLoaderTest;

TEST_F(TBUIThumbnailLoaderThreadTest, FiresOnTheWorkerAfterStoring)
{
    // Holds the worker at the first key, so that both requests are answered as pending.
    Access().gate.Close();
    EXPECT_EQ(Request(u"test://gate2"), 1);
    EXPECT_EQ(Request(u"test://other"), 1);
    Access().gate.Open();
    ASSERT_TRUE(TBTestWaitUntil([&] { return listener.calls == 2; }));
    EXPECT_EQ(listener.threadName, "TBUIThumbnailLoader0");
    EXPECT_EQ(listener.stateThen, 2);
    EXPECT_EQ(Request(u"test://gate2"), 2);

    // A failure on the worker is told too, and the key stays failed.
    EXPECT_EQ(Request(u"test://bad2"), 1);
    ASSERT_TRUE(TBTestWaitUntil([&] { return listener.calls == 3; }));
    EXPECT_EQ(listener.stateThen, 0);
    EXPECT_TRUE(loader->IsFailed(TBString(u"test://bad2")));
    EXPECT_EQ(Request(u"test://bad2"), 0);
    EXPECT_EQ(Access().makes["bad2"], 1);
}

TEST_F(TBUIThumbnailLoaderThreadTest, NoEventWhenTheRequesterIsGone)
{
    Access().gate.Close();
    EXPECT_EQ(Request(u"test://gate3"), 1);
    // Makes sure that the requester is deleted while its thumbnail is being made, not before the
    // task has started.
    ASSERT_TRUE(TBTestWaitUntil([] { return Access().gate.Entered() == 1; }));
    delete requester;
    requester = nullptr;
    Access().gate.Open();
    // With no event to count, the end of the task shows only in the pending count.
    ASSERT_TRUE(TBTestWaitUntil([&] { return loader->GetPendingCount() == 0; }));
    EXPECT_EQ(listener.calls, 0);
    R<TBUIImage> image;
    int state = -1;
    loader->GetThumbnail(R<TBObject>(), TBString(u"test://gate3"), TBString(u"TST"), TBVector2(), image,
                         state);
    // The thumbnail was stored although no one was left to be told.
    EXPECT_EQ(state, 2);
}

// Several widgets show one document: each that asks while the key loads is told once when it
// is there, one asking twice is told once, and one deleted meanwhile is skipped.
TEST_F(TBUIThumbnailLoaderThreadTest, EveryLiveRequesterOfAPendingKeyIsTold)
{
    struct Other
    {
        // Members are destroyed in reverse order, so the source goes before the listener it is
        // connected to.
        LoadedListener listener;
        TBObjectDeleteHandler<TBEventSource> source{new TBEventSource()};
    };
    Other others[3];
    for (Other& other : others)
    {
        other.listener.loader = R<TBUIThumbnailLoader>(loader);
        other.listener.key = TBString(u"test://gate6");
        other.source->Connect(R<TBObject>(&other.listener), TBUIThumbnailLoader::GetThumbnailLoadedEvent(),
                              &LoadedListener::On, R<TBObject>());
    }
    // Request would ask in the name of the fixture's own requester, so this asks for the given one
    // instead.
    auto ask = [&](Other& other)
    {
        R<TBUIImage> image;
        int state = -1;
        EXPECT_EQ(loader->GetThumbnail(R<TBObject>(other.source.Get()), TBString(u"test://gate6"),
                                       TBString(u"TST"), TBVector2(192, 108), image, state),
                  0u);
        return state;
    };
    Access().gate.Close();
    EXPECT_EQ(Request(u"test://gate6"), 1);
    // The later requesters must join while the making is already under way, when there is no
    // queued task left to attach to.
    ASSERT_TRUE(TBTestWaitUntil([] { return Access().gate.Entered() == 1; }));
    EXPECT_EQ(ask(others[0]), 1);
    EXPECT_EQ(ask(others[1]), 1);
    EXPECT_EQ(ask(others[1]), 1);
    EXPECT_EQ(ask(others[2]), 1);
    // Deleted after it asked and before the result, so the loader meets a requester that is gone
    // among those waiting.
    others[2].source.Delete();
    Access().gate.Open();
    ASSERT_TRUE(TBTestWaitUntil([&] { return loader->GetPendingCount() == 0; }));
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.stateThen, 2);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(others[i].listener.calls, 1) << i;
        EXPECT_EQ(others[i].listener.stateThen, 2) << i;
        EXPECT_EQ(others[i].listener.threadName, "TBUIThumbnailLoader0") << i;
    }
    EXPECT_EQ(others[2].listener.calls, 0);
    // Five requests from four requesters shared a single making.
    EXPECT_EQ(Access().makes["gate6"], 1);
}

TEST_F(TBUIThumbnailLoaderThreadTest, ProcessEndDeletesTheLoaderWhileATaskRuns)
{
    Access().gate.Close();
    // Turns null when the loader is deleted, which is how the test learns of it without touching
    // the raw pointer.
    R<TBUIThumbnailLoader> watched(loader);
    EXPECT_EQ(Request(u"test://gate4"), 1);
    EXPECT_EQ(Request(u"test://gate5"), 1);
    ASSERT_TRUE(TBTestWaitUntil([] { return Access().gate.Entered() == 1; }));
    // The end event waits for the worker, which waits at the gate: open it from outside.
    std::thread opener(
        []
        {
            // The pause lets the end event start first. If the gate opened earlier, the running
            // task could finish in the ordinary way, store its image and fire its event.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Access().gate.Open();
        });
    // Blocks here until the opener lets the worker go, and has deleted the loader by the time it
    // returns.
    TBProcess::GetEventSource().FireReverse(TBProcess::EventEnd(), R<TBObject>());
    {
        TBGlobalUnlock unlock;
        opener.join();
    }
    EXPECT_FALSE(!!watched);
    // The loader is already deleted, so TearDown must not delete it again.
    loader = nullptr;
    // The running task stored nothing and told no one; the queued one never ran.
    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(Access().makes.count("gate5"), 0u);
}
} // namespace
