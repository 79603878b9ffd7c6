/*
 * Has thumbnails made from pictures on a loopback server, from resources and from local files,
 * then checks the pixels, the cache folder and the error records. The fixture points XDG_DATA_HOME
 * at a temporary folder before it creates the loader, so each of its tests starts with an empty
 * cache. Requests through the loader are pending at first, and are repeated once the listener has
 * heard the event; a local file is answered at once. Where the error record or the cache file
 * itself matters, the tests call MakeThumbnail on an access of their own.
 */
#include "TBUIThumbnailAccessBasics.h"

#include "../../TB.UI.Graphics/Tests/Support/TBTestPng.h"
#include "Support/TBHttpTestServer.h"
#include "TBStreamTestSupport.h"
#include "TBTestWaitUntil.h"

#include "TBCryptoSHA256.h"
#include "TBStreamBufferConst.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIThumbnailLoader.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

namespace
{
// The value of the bars beside a picture that does not fill the thumbnail. Pixels carry alpha in
// the top byte, then red, green and blue: opaque 200, 40, 10 is 0xffc8280a.
constexpr u32 kTransparent = 0u;

// width x height of one colour (RGB).
std::string SolidPng(int width, int height, u8 r, u8 g, u8 b)
{
    TBTestPngImage png;
    png.width = width;
    png.height = height;
    // Colour type 2 is PNG truecolour: three samples a pixel and no alpha, matching the three
    // pushed per turn below.
    png.colorType = 2;
    for (int i = 0; i < width * height; i++)
    {
        png.samples.push_back(r);
        png.samples.push_back(g);
        png.samples.push_back(b);
    }
    return TBTestPngEncode(png);
}

// The file name under which the cache keeps the thumbnail of a download with these bytes. The
// tests use the variant digest for it, and the standard one only to show that the names differ.
std::string DigestName(std::string const& bytes, bool standard)
{
    TBStreamBufferConst stream(bytes.data(), unsigned(bytes.size()));
    TBCryptoSHA256 digest;
    EXPECT_EQ(standard ? digest.FromStreamStandard(stream) : digest.FromStream(stream), 0u);
    TBString text;
    digest.ToString(text);
    return TBTestUTF8(text) + ".png";
}

// A folder that does not exist gives an empty list, just like an empty one, so "no cache file"
// also holds before the folder is made. The order is whatever readdir returns, so callers use only
// the count or a single entry.
std::vector<std::string> FilesIn(std::string const& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Rows follow one another without a gap: (96, 54) in a thumbnail 192 wide is index 54 * 192 + 96 =
// 10464. Nothing checks the range, so check the size first.
u32 Pixel(TBUIImageData const& image, int x, int y)
{
    return image.GetPixels()[y * image.GetWidth() + x].GetValue();
}

class Listener : public TBObject
{
    TB_CLASS(Listener, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { calls++; }
    int calls = 0;
};

// A temporary application-data folder, the loopback server over a folder of pictures, and the
// access serving its four protocols.
struct TBUIThumbnailAccessBasicsTest : ::testing::Test
{
    void SetUp() override
    {
        TBTestClearErrors();
        ASSERT_TRUE(server.StartScript("TB.UI.Windows/Tests/Python/TBUIThumbnailTestServer.py",
                                       {"--root", pictures.Path()}));
        loader = new TBUIThumbnailLoader();
        // Connected before any request is made. The requester is the object handed to
        // GetThumbnail, and the loaded event arrives through it.
        requester.Connect(R<TBObject>(&listener), TBUIThumbnailLoader::GetThumbnailLoadedEvent(),
                          &Listener::On, R<TBObject>());
    }
    // Deleted here and not with the members, so the loader goes while the requester, the listener
    // and the server still exist.
    void TearDown() override { delete loader; }

    std::string Folder() const { return TBTestUTF8(TBUIThumbnailAccessBasics::GetCacheFolder()); }
    TBString Http(std::string const& path) const { return TBTestString(server.Url(path).c_str()); }
    // The path after "http://".
    TBString HttpPath(std::string const& path) const
    {
        TBString const url = Http(path);
        return url.Mid(7, url.GetLength() - 7);
    }

    int Request(TBString const& url, char16_t const* type, R<TBUIImage>& image)
    {
        int state = -1;
        // The pixel positions in the tests all depend on this size of 192 x 108.
        EXPECT_EQ(loader->GetThumbnail(R<TBObject>(&requester), url, TBString(type), TBVector2(192, 108),
                                       image, state),
                  0u);
        return state;
    }
    // Through the worker: pending first, then the event, then the answer.
    int RequestQueued(TBString const& url, char16_t const* type, R<TBUIImage>& image)
    {
        // Read before the request, so an event that arrives before the wait begins is not missed.
        int const calls = listener.calls;
        EXPECT_EQ(Request(url, type, image), TBUIThumbnailLoader::kStatePending) << TBTestUTF8(url);
        EXPECT_TRUE(TBTestWaitUntil([&] { return listener.calls > calls; })) << TBTestUTF8(url);
        return Request(url, type, image);
    }

    // The order matters: the variable below takes this folder's path, and being declared later it
    // is destroyed before the folder.
    TBTestTempDir data;
    TBHttpTest::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path()};
    TBTestTempDir pictures;
    TBHttpTest::TBHttpTestServer server;
    // Null until SetUp gets past starting the server; if that fails, TearDown deletes a null
    // pointer, which does nothing.
    TBUIThumbnailLoader* loader = nullptr;
    TBEventSource requester;
    Listener listener;
};

TEST_F(TBUIThumbnailAccessBasicsTest, DownloadsAreCachedByTheDigestOfTheirBytes)
{
    // 300 x 200 fits as 162 x 108, from column 15.
    std::string const png = SolidPng(300, 200, 200, 40, 10);
    TBTestWriteFile(pictures.File("a.png"), png);

    R<TBUIImage> image;
    ASSERT_EQ(RequestQueued(Http("/plain/a.png"), u"PNG", image), TBUIThumbnailLoader::kStateLoaded)
        << TBTestErrorId();
    ASSERT_TRUE(!!image);
    TBUIImageData const& made = image->GetData();
    ASSERT_EQ(made.GetWidth(), 192);
    ASSERT_EQ(made.GetHeight(), 108);
    // The picture covers columns 15 to 176: columns 96 and 16 lie inside it, 5 and 185 in the bars
    // to the left and right.
    EXPECT_EQ(Pixel(made, 96, 54), 0xffc8280au);
    EXPECT_EQ(Pixel(made, 16, 0), 0xffc8280au);
    EXPECT_EQ(Pixel(made, 5, 54), kTransparent);
    EXPECT_EQ(Pixel(made, 185, 54), kTransparent);

    // One file, named by the variant digest (not the standard one).
    std::vector<std::string> const files = FilesIn(Folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], DigestName(png, false));
    EXPECT_NE(files[0], DigestName(png, true));

    // The same bytes, chunked without a length, are answered from that file: mark it.
    TBTestWriteFile(Folder() + "/" + files[0], SolidPng(192, 108, 0, 0, 255));
    R<TBUIImage> second;
    ASSERT_EQ(RequestQueued(Http("/chunked/a.png"), u"PNG", second), TBUIThumbnailLoader::kStateLoaded)
        << TBTestErrorId();
    EXPECT_EQ(Pixel(second->GetData(), 5, 54), 0xff0000ffu);
    EXPECT_EQ(FilesIn(Folder()).size(), 1u);
}

TEST_F(TBUIThumbnailAccessBasicsTest, ResourcesAndLocalFiles)
{
    R<TBUIImage> image;
    // A resource also goes through the worker, and it leaves a cache file as a download does.
    ASSERT_EQ(RequestQueued(TBString(u"#Style/Check.png"), u"PNG", image), TBUIThumbnailLoader::kStateLoaded)
        << TBTestErrorId();
    EXPECT_EQ(image->GetData().GetWidth(), 192);
    EXPECT_EQ(FilesIn(Folder()).size(), 1u);

    // A local file is ready at once: made on this thread, without a cache file.
    TBTestWriteFile(pictures.File("tall.png"), SolidPng(50, 100, 0, 128, 0));
    TBString const url = TBString(u"file://") + TBTestString(pictures.File("tall.png").c_str());
    int const calls = listener.calls;
    R<TBUIImage> local;
    // Request and not RequestQueued, since there is no pending answer. The event still fires,
    // once, and has done so by the time the call returns. The type is given in lower case here.
    ASSERT_EQ(Request(url, u"png", local), TBUIThumbnailLoader::kStateLoaded) << TBTestErrorId();
    EXPECT_EQ(listener.calls, calls + 1);
    // 50 x 100 fits as 54 x 108, from column 69.
    EXPECT_EQ(Pixel(local->GetData(), 96, 54), 0xff008000u);
    // The picture ends at column 122, and column 60 is left of its start.
    EXPECT_EQ(Pixel(local->GetData(), 60, 54), kTransparent);
    EXPECT_EQ(FilesIn(Folder()).size(), 1u);
}

TEST_F(TBUIThumbnailAccessBasicsTest, BadPicturesFailAndWriteNoCacheFile)
{
    std::string const good = SolidPng(20, 10, 1, 2, 3);
    std::string badCrc = good;
    // A PNG ends with a 12-byte IEND chunk, preceded by the 4-byte CRC of the chunk before it. The
    // byte 20 from the end lies ahead of that CRC, which no longer matches once the byte is
    // changed.
    badCrc[good.size() - 20] ^= 0x55;
    static char const kJpeg[] =
        "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9";
    struct Case
    {
        char const* name;
        std::string bytes;
        char16_t const* type;
    };
    Case const cases[] = {
        {"truncated.png", good.substr(0, good.size() / 2), u"PNG"},
        {"crc.png", badCrc, u"PNG"},
        {"photo.jpg", std::string(kJpeg, sizeof kJpeg - 1), u"JPG"},
    };
    for (Case const& c : cases)
    {
        TBTestWriteFile(pictures.File(c.name), c.bytes);
        TBString const url = Http(std::string("/plain/") + c.name);
        R<TBUIImage> image;
        EXPECT_EQ(RequestQueued(url, c.type, image), TBUIThumbnailLoader::kStateUnavailable) << c.name;
        EXPECT_TRUE(loader->IsFailed(url)) << c.name;
        // Unavailable at once instead of pending: the loader remembers the failure and does not
        // queue the address again.
        EXPECT_EQ(Request(url, c.type, image), TBUIThumbnailLoader::kStateUnavailable) << c.name;

        // Asked directly, the reader's record comes back.
        TBUIThumbnailAccessBasics access;
        TBUIImageData data;
        TBTestClearErrors();
        EXPECT_EQ(access.MakeThumbnail(TBString(u"http://"), HttpPath(std::string("/plain/") + c.name),
                                       TBString(c.type), data),
                  1u)
            << c.name;
        EXPECT_NE(TBTestErrorId(), "(no error)") << c.name;
    }
    // Counted after all three pictures, each of which was tried through the loader and directly.
    EXPECT_EQ(FilesIn(Folder()).size(), 0u);

    // A missing download fails with the stream's record.
    TBUIThumbnailAccessBasics access;
    TBUIImageData data;
    TBTestClearErrors();
    EXPECT_EQ(access.MakeThumbnail(TBString(u"http://"), HttpPath("/plain/none.png"), TBString(u"PNG"), data),
              1u);
    EXPECT_NE(TBTestErrorId(), "(no error)");
}

TEST_F(TBUIThumbnailAccessBasicsTest, ADamagedCacheFileFailsOnceAndIsMadeAgain)
{
    std::string const png = SolidPng(40, 30, 9, 9, 9);
    TBTestWriteFile(pictures.File("d.png"), png);
    // Nothing has been cached yet in this test's fresh data folder, so the cache folder is made by
    // hand.
    TBTestTempDir::Run("mkdir -p '" + Folder() + "'");
    std::string const cache = Folder() + "/" + DigestName(png, false);
    // The PNG signature is right but no valid chunk follows. The name is the digest of the picture
    // being served, so the download leads to this file.
    TBTestWriteFile(cache, "\x89PNG\r\n\x1a\n damaged");
    TBString const path = HttpPath("/plain/d.png");

    TBUIThumbnailAccessBasics access;
    TBUIImageData data;
    TBTestClearErrors();
    EXPECT_EQ(access.MakeThumbnail(TBString(u"http://"), path, TBString(u"PNG"), data), 1u);
    EXPECT_NE(TBTestErrorId(), "(no error)");
    // The failed call has removed the damaged file, which is why the same call below succeeds: it
    // finds no file and makes the thumbnail from the download.
    EXPECT_EQ(FilesIn(Folder()).size(), 0u);

    TBTestClearErrors();
    EXPECT_EQ(access.MakeThumbnail(TBString(u"http://"), path, TBString(u"PNG"), data), 0u)
        << TBTestErrorId();
    EXPECT_EQ(Pixel(data, 96, 54), 0xff090909u);
    EXPECT_EQ(FilesIn(Folder()).size(), 1u);
}

// A plain TEST, as no server or loader is needed. Its suite name differs from the fixture's
// because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(TBUIThumbnailAccessBasics, Readiness)
{
    TBUIThumbnailAccessBasics access;
    TBTList<TBString> protocols;
    ASSERT_EQ(access.GetProtocols(protocols), 0u);
    ASSERT_EQ(protocols.GetCount(), 4);
    struct Case
    {
        char16_t const* protocol;
        u32 result;
        u32 ready;
    };
    Case const cases[] = {
        {u"file://", 0, 1}, {u"http://", 0, 0}, {u"https://", 0, 0}, {u"#", 0, 0}, {u"ftp://", 1, 0},
    };
    for (Case const& c : cases)
    {
        // Starts at a value no row expects, so a 0 proves that the call wrote it, even for the
        // protocol it refuses.
        u32 ready = 7;
        TBTestClearErrors();
        EXPECT_EQ(
            access.IsThumbnailReady(TBString(c.protocol), TBString(u"x/y.png"), TBString(u"PNG"), ready),
            c.result)
            << TBTestUTF8(TBString(c.protocol));
        EXPECT_EQ(ready, c.ready);
        if (c.result)
        {
            EXPECT_EQ(TBTestErrorId(), "_IsThumbnailReady.UnsupportedProtocol");
            EXPECT_EQ(TBTestErrorArg(1), "x/y.png");
        }
    }
}
} // namespace
