#include "TBXmlProvider.h"

#include "TBStreamTestSupport.h"

#include "TBError.h"
#include "TBSessionStreams.h"
#include "TBStreamBufferMemory.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A failed ASSERT ends only this helper; the calling test still goes on to its load.
void Store(TBString const& path, std::string const& text)
{
    TBStreamBufferMemory source;
    ASSERT_EQ(source.Write(text.data(), u32(text.size())), 0u);
    ASSERT_EQ(source.SetPos64(0), 0u);
    ASSERT_EQ(TBSessionStreams::Write(path, source), 0u);
}
} // namespace

TEST(TBXmlProvider, LoadURLParsesWhatTheURLHolds)
{
    Store(u"Provider/Good.xml", "<a x='1'><b/>t</a>");
    TBXmlDom root;
    ASSERT_EQ(TBXmlProvider::LoadURL(u"session://provider/good.xml", root, false), 0u);
    EXPECT_EQ(root.name, u"a");
    EXPECT_EQ(root.children.GetCount(), 1);
    EXPECT_EQ(root.text, u"t");
}

TEST(TBXmlProvider, LoadURLFailures)
{
    // Element b is still open when a closes, which makes the text malformed.
    Store(u"Provider/Bad.xml", "<a><b></a>");
    TBXmlDom root;
    // The old name shows that a failed load empties the tree.
    root.name = u"stale";
    EXPECT_EQ(TBXmlProvider::LoadURL(u"session://provider/bad.xml", root, false), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "ParseSAX.Malformed");
    EXPECT_TRUE(root.name.IsEmpty());

    EXPECT_EQ(TBXmlProvider::LoadURL(u"session://provider/none.xml", root, false), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "GetStream.NotFound");

    // "tbcm://" documents go to the repository's provider, which here has no connection.
    EXPECT_EQ(TBXmlProvider::LoadURL(u"tbcm://doc/name/x.xml", root, false), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Load.NoRepository");
    EXPECT_EQ(TBXmlProvider::GetListeners().GetCount(), 0);
}
