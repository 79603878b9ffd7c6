// Thumbnail names come from documents: in the cache they become one file name in "Thumbnails"
// (never a path), and in the request every byte a URL path cannot carry is percent-encoded, the
// Base64 of the parameters included ("/" is one of its letters).
#include "TBCMRepositoryCacheTestSupport.h"

#include "TBCMRootKeys.h"

#include <string>
#include <vector>

namespace
{
class TBCMThumbnailTest : public TBCMCacheTest
{
protected:
    void SetUp() override
    {
        TBCMCacheTest::SetUp();
        ASSERT_TRUE(StartServer());
    }
};
} // namespace

TEST_F(TBCMThumbnailTest, NamesStayOneFileAndTravelEncoded)
{
    auto cache = OpenCache(m_server.ServerUrl(), 0, GetAppRootKey());
    TBCryptoSHA256 const digest = TBTestDigestOfAbc();
    TBString digestText;
    digest.ToString(digestText);
    struct Case
    {
        TBString parameters;
        TBString name;
        std::string path;
    };
    // "???" is "Pz8/" in Base64.
    std::vector<Case> const cases = {
        {u"???", u"../up/and out", "/Rendering/Thumbnail/Pz8%2F/..%2Fup%2Fand%20out/"},
        {u"w=64", u"caf\u00e9 #1?", "/Rendering/Thumbnail/dz02NA==/caf%C3%A9%20%231%3F/"},
    };
    TBFilePath const folder =
        TBCMRepositoryCache::GetCacheFolder(Root(), m_server.ServerUrl(), false) + u"Thumbnails";
    for (Case const& c : cases)
    {
        m_server.ClearLog();
        TBStreamBufferMemory png;
        ASSERT_EQ(cache->GetThumbnail(c.parameters, c.name, digest, png), 0u) << TBTestErrorId();
        EXPECT_EQ(TBTestBytes(png).substr(1, 3), "PNG");
        EXPECT_EQ(m_server.Log(), std::vector<std::string>{"GET " + c.path + TBTestUTF8(digestText)});
        EXPECT_EQ(cache->HasThumbnail(c.parameters, c.name, digest), 1u);
    }
    // Both in the folder itself, nothing above or below it.
    TBTList<TBFilePath> files;
    ASSERT_EQ(folder.GetFilesRecursive(files, u"*", 1), 0u);
    EXPECT_EQ(files.GetCount(), 2);
    for (i32 i = 0; i < files.GetCount(); i++)
        EXPECT_TRUE(files[i].GetParent() == folder) << TBTestUTF8(files[i]);
    EXPECT_FALSE(TBFilePath(TBCMRepositoryCache::GetCacheFolder(Root(), m_server.ServerUrl(), false) + u"up")
                     .IsDirectory());
}
