// The thumbnail widget: the type asked of the loader, the minimum size before and after the
// thumbnail arrives (with the parent laid out again), the loading, error and loaded pictures,
// the pick and click flags and the click sound.
#include "TBUIPTestScene.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPThumbnail.h"
#include "TBUIPThumbnailTestSupport.h"
#include "TBWUISound.h"

#include <gtest/gtest.h>

namespace
{
// Counts the layouts of the root.
class CountingPlacement : public TBUIPTestPlacement
{
    TB_CLASS(CountingPlacement, TBUIPTestPlacement)
public:
    u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) override
    {
        layouts++;
        return TBUIPTestPlacement::Layout(children, rect);
    }
    int layouts = 0;
};

class TBUIPThumbnailTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        TBUIPSlowAccess().gate.Open();
        TBWUISound::ClearLogForTesting();
        counting = new CountingPlacement;
        placement = counting;
        root->SetLayout(R<TBWUILayout>(counting));
        back = Block(u"back", TBRect(0.0f, 0.0f, 200.0f, 100.0f), kBack);
        thumb =
            Add(new TBUIPThumbnail(u"thumb", R<TBWUIContainer>(root)), TBRect(20.0f, 10.0f, 180.0f, 90.0f));
        Pump();
    }
    void TearDown() override
    {
        TBUIPSlowAccess().gate.Open();
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBUIPRootFixture::TearDown();
    }
    void Render()
    {
        Pump();
        ASSERT_EQ(0u, root->Render());
    }
    u32 Middle() { return Pixel(100, 50); }

    static constexpr u32 kBack = 0xFF406080u;
    TBUIPTestBlock* back = nullptr;
    TBUIPThumbnail* thumb = nullptr;
    CountingPlacement* counting = nullptr;
    TBTestTempDir folder;
};
} // namespace

TEST_F(TBUIPThumbnailTest, TheTypeComesFromTheURLUnlessSet)
{
    struct Case
    {
        char16_t const* document;
        char16_t const* type;
        char const* expected;
    } const cases[] = {
        {u"file:///x/pic.png?size=2", u"", "PNG"},
        {u"tbcm://doc/name/Chair.Xml", u"", "XML"},
        {u"file:///x/pic.jpg?a.b", u"", "JPG"},
        {u"file:///x/readme", u"", ""},
        // A set type goes to the loader as it is.
        {u"file:///x/pic.png", u"tst", "tst"},
    };
    for (Case const& c : cases)
    {
        thumb->SetDocument(c.document);
        thumb->SetType(c.type);
        EXPECT_EQ(TBTestUTF8(thumb->GetThumbnailType()), c.expected) << TBTestUTF8(TBString(c.document));
    }
}

TEST_F(TBUIPThumbnailTest, TheMinimumSizeIsFixedOrTheThumbnails)
{
    thumb->SetWidth(50.0f);
    EXPECT_EQ(thumb->GetMinSize(), TBVector2(50.0f, 0.0f));
    thumb->SetWidth(0.0f);
    thumb->SetHeight(30.0f);
    EXPECT_EQ(thumb->GetMinSize(), TBVector2(0.0f, 30.0f));
    thumb->SetHeight(0.0f);

    // Neither: nothing until the worker has made it, then the thumbnail's size; the parent is
    // laid out again on the main thread.
    TBUIPSlowAccess().gate.Close();
    std::string const url = "later://" + TBUIPSolidPng(folder, "wide.png", kRed, 160, 40);
    TBUIPThumbnail* loose = new TBUIPThumbnail(u"loose", R<TBWUIContainer>(root));
    loose->SetDocument(TBTestString(url));
    EXPECT_EQ(loose->GetMinSize(), TBVector2(0.0f, 0.0f));
    Pump();
    TBUIPSlowAccess().gate.Open();
    ASSERT_TRUE(TBUIPWaitMade(url, TBString(u"PNG")));
    EXPECT_TRUE(TBEventSource::HasPosted());
    int const layouts = counting->layouts;
    Pump();
    root->UpdateLayout();
    EXPECT_GT(counting->layouts, layouts);
    // Asked before it had a size: the full thumbnail size, not an empty one.
    TBVector2 const size = loose->GetMinSize();
    EXPECT_EQ(size, TBVector2(192.0f, 108.0f));
}

TEST_F(TBUIPThumbnailTest, LoadingErrorAndLoadedPictures)
{
    std::string const loading = "file://" + TBUIPSolidPng(folder, "loading.png", kYellow, 8, 8);
    std::string const error = "file://" + TBUIPSolidPng(folder, "error.png", kBlue, 8, 8);
    thumb->SetLoadingImage(TBTestString(loading));
    thumb->SetErrorImage(TBTestString(error));

    // Pending: the loading picture, fitted and centred.
    TBUIPSlowAccess().gate.Close();
    std::string const url = "later://" + TBUIPSolidPng(folder, "red.png", kRed);
    thumb->SetDocument(TBTestString(url));
    Render();
    EXPECT_EQ(Middle(), kYellow);
    EXPECT_EQ(Pixel(25, 50), kBack);
    TBUIPSlowAccess().gate.Open();
    ASSERT_TRUE(TBUIPWaitMade(url, TBString(u"PNG")));
    Render();
    EXPECT_EQ(Middle(), kRed);

    // A type without a maker: the error picture; without one, nothing.
    thumb->SetDocument(u"file:///nowhere/file.none");
    Render();
    EXPECT_EQ(Middle(), kBlue);
    thumb->SetErrorImage(TBString());
    Render();
    EXPECT_EQ(Middle(), kBack);
    // A loading picture that does not load: nothing, and nothing reported.
    TBUIPSlowAccess().gate.Close();
    thumb->SetLoadingImage(u"file:///nowhere/missing.png");
    std::string const other = "later://" + TBUIPSolidPng(folder, "green.png", kGreen);
    thumb->SetDocument(TBTestString(other));
    Render();
    EXPECT_EQ(Middle(), kBack);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
    TBUIPSlowAccess().gate.Open();
    ASSERT_TRUE(TBUIPWaitMade(other, TBString(u"PNG")));
    // The default loading picture is the resource.
    TBUIPThumbnail fresh(u"fresh", R<TBWUIContainer>());
    EXPECT_EQ(TBTestUTF8(fresh.GetLoadingImage()), "#Icons/TBUIPThumbnailLoading.png");
    R<TBUIImage> picture;
    EXPECT_EQ(TBUIImageCache::GetInstance().GetImage(fresh.GetLoadingImage(), picture, false, false), 0u);
    ASSERT_TRUE(!!picture);
    EXPECT_EQ(picture->GetSize(), TBVector2(32.0f, 32.0f));
}

TEST_F(TBUIPThumbnailTest, PickAndClickFlags)
{
    TBUIPTestEvents heard;
    heard.Listen(thumb, TBUIPWidget::EventClick());
    heard.Listen(back, TBUIPWidget::EventClick());
    // Not clickable: the sound, no Click.
    Later(1100);
    Click(100, 50);
    EXPECT_TRUE(heard.names.empty());
    ASSERT_EQ(TBWUISound::GetLogForTesting().GetCount(), 1);
    EXPECT_EQ(TBTestUTF8(TBWUISound::GetLogForTesting()[0]), "Sounds/CLICK.wav");
    // Clickable by the layout: Click too.
    ASSERT_EQ(0u, thumb->Init(TBUIPElement(u"TBUIPThumbnail", {{u"Clickable", u"true"},
                                                               {u"Document", u"file:///x/a.png"},
                                                               {u"Width", u"40"},
                                                               {u"Height", u"20"}})));
    EXPECT_EQ(TBTestUTF8(thumb->GetDocument()), "file:///x/a.png");
    EXPECT_EQ(thumb->GetMinSize(), TBVector2(40.0f, 20.0f));
    Later(1100);
    Click(100, 50);
    EXPECT_EQ(heard.names, std::vector<std::string>{"Click"});
    EXPECT_EQ(heard.sources.back(), thumb);
    // Not pickable: the click goes to the block behind.
    ASSERT_EQ(0u, thumb->Init(TBUIPElement(u"TBUIPThumbnail", {{u"Pickable", u"no"}})));
    EXPECT_FALSE(thumb->HitTest(TBPoint2(10.0f, 10.0f)));
    Later(1100);
    Click(100, 50);
    EXPECT_EQ(heard.names.size(), 2u);
    EXPECT_EQ(heard.sources.back(), back);
}
