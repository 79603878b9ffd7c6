// The installer program's class tables, which these tests link as the program does: thumbnails
// of the four protocols are found through them and made through the loader.
#include "TBStreamTestSupport.h"
#include "TBTestEnvironment.h"
#include "TBTestString.h"
#include "TBTestWaitUntil.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIThumbnailAccess.h"
#include "TBUIThumbnailAccessBasics.h"
#include "TBUIThumbnailFactory.h"
#include "TBUIThumbnailLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class Listener : public TBObject
{
    TB_CLASS(Listener, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { calls++; }
    int calls = 0;
};

std::string SourceFile(std::string const& name)
{
    char const* root = getenv("TB_SOURCE_DIR");
    return std::string(root ? root : TB_SOURCE_DIR) + "/" + name;
}
} // namespace

TEST(TBInstallRegistration, ThumbnailAccessServesItsFourProtocols)
{
    struct Case
    {
        char const* url;
        char const* protocol; // null: no access
        char const* path;
    };
    Case const cases[] = {
        {"http://host/a.png", "http://", "host/a.png"},
        {"https://host/b.png", "https://", "host/b.png"},
        {"file:///tmp/c.png", "file://", "/tmp/c.png"},
        {"#Icons/ButtonN.png", "#", "Icons/ButtonN.png"},
        {"ftp://host/d.png", nullptr, ""},
        {"tbcm://app/e.png", nullptr, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.url);
        R<TBUIThumbnailAccess> access;
        TBString protocol;
        TBString path;
        TBUIThumbnailAccess::Find(TBTestString(c.url), access, protocol, path);
        if (!c.protocol)
        {
            EXPECT_FALSE(!!access);
            continue;
        }
        ASSERT_TRUE(!!access);
        EXPECT_EQ(access->GetType(), TBUIThumbnailAccessBasics::GetClassType());
        EXPECT_EQ(TBTestUTF8(protocol), c.protocol);
        EXPECT_EQ(TBTestUTF8(path), c.path);
    }
    // The one access serves all four.
    EXPECT_EQ(TBUIThumbnailAccess::GetAccesses().GetCount(), 4);
    EXPECT_EQ(TBUIThumbnailFactory::IsSupported(u"PNG"), 1u);
}

TEST(TBInstallRegistration, ThumbnailsAreMadeThroughTheTables)
{
    TBTestTempDir data;
    TBTestEnvironment dataHome("XDG_DATA_HOME", data.Path().c_str());
    TBTestClearErrors();
    TBObjectDeleteHandler<TBUIThumbnailLoader> loader(new TBUIThumbnailLoader());
    TBEventSource requester;
    Listener listener;
    requester.Connect(R<TBObject>(&listener), TBUIThumbnailLoader::GetThumbnailLoadedEvent(), &Listener::On,
                      R<TBObject>());
    TBVector2 const size(192, 108);

    // A local file is made at once.
    TBString const file = TBTestString("file://" + SourceFile("Resources/Icons/ButtonN.png"));
    R<TBUIImage> local;
    int state = -1;
    ASSERT_EQ(loader->GetThumbnail(R<TBObject>(&requester), file, u"PNG", size, local, state), 0u);
    ASSERT_EQ(state, TBUIThumbnailLoader::StateLoaded) << TBTestErrorId();
    ASSERT_TRUE(!!local);
    EXPECT_EQ(local->GetData().GetWidth(), 192);

    // A resource on the worker, then cached in the application-data folder.
    TBString const resource = u"#Icons/ButtonN.png";
    R<TBUIImage> image;
    ASSERT_EQ(loader->GetThumbnail(R<TBObject>(&requester), resource, u"PNG", size, image, state), 0u);
    ASSERT_EQ(state, TBUIThumbnailLoader::StatePending) << TBTestErrorId();
    ASSERT_TRUE(TBTestWaitUntil([&] { return listener.calls >= 2; }));
    ASSERT_EQ(loader->GetThumbnail(R<TBObject>(&requester), resource, u"PNG", size, image, state), 0u);
    ASSERT_EQ(state, TBUIThumbnailLoader::StateLoaded) << TBTestErrorId();
    EXPECT_EQ(image->GetData().GetHeight(), 108);
    EXPECT_EQ(TBTestUTF8(TBUIThumbnailAccessBasics::GetCacheFolder()).rfind(data.Path(), 0), 0u);
    EXPECT_EQ(TBTestTempDir::Run("test -n \"$(ls '" +
                                 TBTestUTF8(TBUIThumbnailAccessBasics::GetCacheFolder()) + "')\""),
              0);
}
