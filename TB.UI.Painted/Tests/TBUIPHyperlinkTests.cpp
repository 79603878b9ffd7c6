// The hyperlink: pickable from the start, and a click through the root hands its location to the
// desktop's opener as it stands.
#include "TBUIPHyperlink.h"
#include "TBUIPTestScene.h"
#include "TBTestEnvironment.h"
#include "TBTestWaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Puts a shell script named xdg-open in the test's folder and points PATH there, so a click runs
// the script and its arguments can be read back from the record file.
class TBUIPHyperlinkTest : public TBUIPSceneTest
{
protected:
    void SetUp() override
    {
        TBUIPSceneTest::SetUp();
        // The test's opener is the only program on the path.
        std::string const opener = m_folder.File("xdg-open");
        // The script writes the argument count, each argument and the word END, each followed by a
        // zero byte, so spaces or quotes inside an argument cannot blur where it ends. With PATH
        // narrowed it must get by on shell built-ins such as printf.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" END > \"" << m_folder.File("record")
                              << "\"\n";
        ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
        m_path.Set(m_folder.Path().c_str());
    }

    std::string Recorded()
    {
        std::string all;
        // The record may be absent or half written when first read, so polling goes on until the
        // closing END and its zero byte are there.
        EXPECT_TRUE(TBTestWaitUntil(
            [&]
            {
                std::ifstream in(m_folder.File("record"), std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                all = bytes.str();
                return all.size() >= 4 && all.compare(all.size() - 4, 4, std::string("END\0", 4)) == 0;
            }));
        return all;
    }

    TBTestEnvironment m_path{"PATH", getenv("PATH")};
};
} // namespace

TEST_F(TBUIPHyperlinkTest, ClickOpensTheLocationAsItStands)
{
    TBUIPScene scene(200, 30);
    TBUIPHyperlink* link = new TBUIPHyperlink(u"link", R<TBWUIContainer>(scene.Root()));
    EXPECT_TRUE(link->IsPickable());
    // The space, the accented letter, $(x), the ampersand and the quotes would each change if the
    // location were escaped or passed through a shell.
    std::string const href = "file://" + m_folder.File("Démo folder/read me.txt") + "?a=$(x)&b='c'";
    ASSERT_EQ(link->Init(TBUIPElement(u"TBUIPHyperlink",
                                      {{u"Title", u"Read me"}, {u"href", Text(href).GetChars()}})),
              0u);
    EXPECT_EQ(link->GetHref(), Text(href));
    scene.Render();
    scene.Mouse(TBPlat::EventKind::MouseMove, 100, 15);
    EXPECT_TRUE(link->IsHovered());
    scene.Click(100, 15);
    // The explicit lengths keep the zero bytes, at which a plain literal would be cut. The leading
    // 1 proves that the location arrived as a single argument.
    EXPECT_EQ(Recorded(), std::string("1\0", 2) + href + std::string("\0END\0", 5));
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST_F(TBUIPHyperlinkTest, EmptyLocationOpensNothing)
{
    // Without any opener an attempt would show its alert at once.
    unlink(m_folder.File("xdg-open").c_str());
    TBUIPScene scene(200, 30);
    TBUIPHyperlink* link = new TBUIPHyperlink(u"link", R<TBWUIContainer>(scene.Root()));
    scene.Render();
    scene.Click(100, 15);
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    link->SetHref(u"https://example.org/");
    scene.Click(100, 15);
    // The same click with a location does raise the alert, so the silence above comes from the
    // empty location and not from a missed click.
    EXPECT_EQ(TBPlat::Test::AlertLog().size(), 1u);
}
