// The painted tab strip: look files and their records, sizes and layout, hover, clicks with
// the sound and the posted TabChanged, painting order and the vertical strip, through the root.
#include "TBError.h"
#include "TBPlatCursor.h"
#include "TBUIFontMeasurer.h"
#include "TBUIPTabTestSupport.h"
#include "TBUIPTabs.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestShot.h"
#include "TBWUISound.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr u32 kStripBackground = 0xFFE0D030u;
constexpr u32 kActive = 0xFFE01010u;
constexpr u32 kInactive = 0xFF2030D0u;
constexpr u32 kOver = 0xFF10C020u;

// A look without pictures: text colours red (active), blue (inactive), green (over); each
// position its own margins and insets.
constexpr char kPlainLook[] =
    "<look>"
    "<first style-active='color:ffe01010' style-inactive='color:ff2030d0' style-over='color:ff10c020'"
    " margins='5;2;7;3' insets='0;0;2;0'/>"
    "<normal style-active='color:ffe01010' style-inactive='color:ff2030d0' style-over='color:ff10c020'"
    " margins='4;1;4;1' insets='2;0;2;0' align='L'/>"
    "<last style-active='color:ffe01010' style-inactive='color:ff2030d0' style-over='color:ff10c020'"
    " margins='6;2;6;2' insets='1;0;0;0'/>"
    "</look>";

class TBUIPTabsTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        TBTestClearErrors();
        TBWUISound::ClearLogForTesting();
        TBPlat::Test::ClearCursorLog();
    }
    void TearDown() override
    {
        TBTestClearErrors();
        TBUIPRootFixture::TearDown();
    }

    TBString WriteLook(std::string const& name, std::string const& xml)
    {
        return TBUIPWriteLook(m_folder, name, xml);
    }

    // A strip with the keys H, B, E (upright strokes: their ink has full cover) (or those given) and the
    // plain look, at its own size.
    TBUIPTabs* Strip(std::vector<char16_t const*> const& keys = {u"H", u"B", u"E"}, float x = 10.0f,
                     float y = 10.0f)
    {
        TBUIPTabs* tabs = new TBUIPTabs(u"tabs", R<TBWUIContainer>(root));
        tabs->SetLookPath(WriteLook("plain.xml", kPlainLook));
        for (char16_t const* key : keys)
            tabs->AddTab(key);
        tabs->SetBackgroundColor(TBUIColor(kStripBackground));
        TBVector2 const size = tabs->GetMinSize();
        return Add(tabs, TBRect(x, y, x + size.x, y + size.y));
    }

    static TBVector2 Measure(TBUIFont const& font, TBString const& text)
    {
        TBVector2 size(1000.0f, 1000.0f);
        EXPECT_EQ(0u, TBWUIWindow::GetSharedFontMeasurer()->MeasureText(font, text, size));
        return size;
    }

    // A point of the root in the middle of a tab's laid-out rectangle.
    TBPoint2 Centre(TBUIPTabs* tabs, char16_t const* key)
    {
        int found = 0;
        TBUIPTabs::Tab const tab = tabs->GetLayout().Get(key, found);
        EXPECT_TRUE(found);
        TBRect const& r = tabs->GetRect();
        return TBPoint2(r.left + (tab.rect.left + tab.rect.right) * 0.5f,
                        r.top + (tab.rect.top + tab.rect.bottom) * 0.5f);
    }
    void ClickAt(TBPoint2 const& p)
    {
        Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
        Click(int(p.x), int(p.y));
        // Clicks far apart in time: no double and no slow double click.
        Later(2000);
    }

    // Pixels within a rectangle of the root near a colour.
    int Ink(TBRect const& r, u32 color)
    {
        int count = 0;
        TBUIPTestShot const shot = TBUIPTestShot::Of(window->GetWindowRef());
        for (int y = int(r.top); y < int(r.bottom); y++)
            for (int x = int(r.left); x < int(r.right); x++)
                count += TBUIPNear(shot.At(x, y), color) ? 1 : 0;
        return count;
    }
    void Show()
    {
        root->RequestRedraw();
        Pump();
    }

    TBTestTempDir m_folder;
};
} // namespace

TEST_F(TBUIPTabsTest, LookRecordsComeFromTheirElements)
{
    struct Case
    {
        char const* xml;
        u32 result;
        // first, normal and last margins.left, normal colorActive, normal align
        float firstLeft, normalLeft, lastLeft;
        u32 normalActive;
        int normalAlign;
    };
    Case const cases[] = {
        // Each record by its element; unknown elements are skipped.
        {"<x><first margins='1;2;3;4'/><normal margins='5;6;7;8' align='RB'/><other margins='9;9;9;9'/>"
         "<last margins='2;2;2;2'/></x>",
         0, 1.0f, 5.0f, 2.0f, 0u, 10},
        // The later element wins; align is reset by each record given.
        {"<x><normal margins='5;6;7;8' align='T'/><normal margins='3;3;3;3'/></x>", 0, 1.0f, 3.0f, 1.0f, 0u,
         0},
        // Three numbers leave the margins as they were (the empty-rectangle left of 1).
        {"<x><normal margins='5;6;7'/></x>", 0, 1.0f, 1.0f, 1.0f, 0u, 0},
        {"<x><normal style-active='color:ff102030; font-size: 20'/></x>", 0, 1.0f, 1.0f, 1.0f, 0xFF102030u,
         0},
        // A style that does not parse stops there: the first record stays, the last is not read.
        {"<x><first margins='4;4;4;4'/><normal style-inactive='color:nothex'/><last margins='2;2;2;2'/></x>",
         1, 4.0f, 1.0f, 1.0f, 0u, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.xml);
        TBXmlDom root;
        TBStreamBufferConst stream(c.xml, u32(strlen(c.xml)));
        ASSERT_EQ(0u, TBXmlParser::Parse(stream, root));
        TBUIPTabs::Look look;
        EXPECT_EQ(c.result, TBUIPTabs::ApplyLook(root, look, true));
        if (c.result)
        {
            EXPECT_EQ("ParseHex.BadFormat", TBTestErrorId());
        }
        TBTestClearErrors();
        EXPECT_EQ(c.firstLeft, look.first.margins.left);
        EXPECT_EQ(c.normalLeft, look.normal.margins.left);
        EXPECT_EQ(c.lastLeft, look.last.margins.left);
        EXPECT_EQ(c.normalActive, look.normal.colorActive.GetValue());
        EXPECT_EQ(c.normalAlign, int(look.normal.align));
    }
    // Fields not given keep the empty-rectangle numbers and transparent colours.
    TBUIPTabs::Look const fresh;
    EXPECT_EQ(TBRect::Empty(), fresh.normal.insets);
    EXPECT_EQ(TBRect::Empty(), fresh.last.stretch);
    EXPECT_EQ(0u, fresh.first.colorOver.GetValue());
}

TEST_F(TBUIPTabsTest, InitReadsOrientationLookAndTabs)
{
    struct Case
    {
        char16_t const* orientation; // null: not given
        u32 result;
        i32 expected;
    };
    Case const cases[] = {
        {nullptr, 0, TBUIPTabs::Horizontal},       {u"Vertical", 0, TBUIPTabs::Vertical},
        {u"Horizontal", 0, TBUIPTabs::Horizontal}, {u"vertical", 1, TBUIPTabs::Horizontal},
        {u"", 1, TBUIPTabs::Horizontal},
    };
    for (Case const& c : cases)
    {
        TBObjectDeleteHandler<TBUIPTabs> tabs(new TBUIPTabs(u"t", R<TBWUIContainer>(root)));
        TBXmlDom element = TBUIPElement(u"TBUIPTabs", {{u"look", u"#Other.xml"}});
        if (c.orientation)
            element.attributes.Set(u"Orientation", c.orientation);
        for (char16_t const* key : {u"Home", u"Search"})
        {
            TBXmlDom tab;
            tab.name = u"Tab";
            tab.text = key;
            element.children.Add(tab);
        }
        EXPECT_EQ(c.result, tabs->Init(element));
        EXPECT_EQ(c.expected, tabs->GetOrientation());
        if (c.result)
        {
            EXPECT_EQ("SetOrientation.Invalid", TBTestErrorId());
            TBTestClearErrors();
            continue;
        }
        EXPECT_EQ(TBString(u"#Other.xml"), tabs->GetLookPath());
        ASSERT_EQ(2, tabs->GetTabKeys().GetCount());
        EXPECT_EQ(TBString(u"Search"), tabs->GetTabKeys()[1]);
        // Untranslated keys are their own titles.
        EXPECT_EQ(TBString(u"Home"), tabs->GetTitle(u"Home"));
    }
}

TEST_F(TBUIPTabsTest, DefaultLookShipsAndColoursTheText)
{
    TBObjectDeleteHandler<TBUIPTabs> tabs(new TBUIPTabs(u"t", R<TBWUIContainer>(root)));
    EXPECT_EQ(TBString(u"#TabsNeDune.xml"), tabs->GetLookPath());
    EXPECT_EQ(0u, tabs->LoadLook()) << TBTestErrorId();
    TBUIPTabs::Look const& look = tabs->GetLook();
    for (TBUIPTabs::Look::TabLook const* record : {&look.first, &look.normal, &look.last})
    {
        EXPECT_EQ(0xFFu, record->colorActive.GetAlpha());
        EXPECT_EQ(0xFFu, record->colorInactive.GetAlpha());
        for (TBString const* path : {&record->imageActive, &record->imageInactive, &record->imageOver})
        {
            R<TBUIImage> image = TBUIPTabs::GetTabImage(*path);
            ASSERT_TRUE(!!image);
            EXPECT_GT(image->GetSize().x, 2.0f * record->stretch.left) << TBTestUTF8(*path);
        }
    }
    // The picture is cached once per path.
    EXPECT_EQ(TBUIPTabs::GetTabImage(look.first.imageActive).Get(),
              TBUIPTabs::GetTabImage(look.first.imageActive).Get());
}

TEST_F(TBUIPTabsTest, LookThatFailsKeepsTheRecordsAndIsNotRetried)
{
    TBObjectDeleteHandler<TBUIPTabs> tabs(new TBUIPTabs(u"t", R<TBWUIContainer>(root)));
    TBString const good = WriteLook("good.xml", kPlainLook);
    tabs->SetLookPath(good);
    ASSERT_EQ(0u, tabs->LoadLook());
    EXPECT_EQ(kActive, tabs->GetLook().normal.colorActive.GetValue());

    struct Case
    {
        char const* file; // null: no such file
        char const* xml;
    };
    Case const cases[] = {
        {nullptr, nullptr},
        {"broken.xml", "<look><normal"},
        {"badstyle.xml", "<look><first margins='9;9;9;9'/><normal style-over='color:zz'/></look>"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.file ? c.file : "missing");
        tabs->SetLookPath(c.file ? WriteLook(c.file, c.xml)
                                 : TBTestString("file://" + m_folder.File("none.xml")));
        EXPECT_EQ(1u, tabs->LoadLook());
        EXPECT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
        TBTestClearErrors();
        // Counted as loaded: not tried again until the path changes.
        EXPECT_EQ(0u, tabs->LoadLook());
        EXPECT_EQ(kActive, tabs->GetLook().normal.colorActive.GetValue());
        tabs->SetLookPath(good);
        // A path set back is loaded again.
        EXPECT_EQ(0u, tabs->LoadLook());
    }
    // The same path again does not reload: a changed file is not seen.
    WriteLook("good.xml", "<look><normal style-active='color:ff000001'/></look>");
    tabs->SetLookPath(good);
    EXPECT_EQ(0u, tabs->LoadLook());
    EXPECT_EQ(kActive, tabs->GetLook().normal.colorActive.GetValue());
    // The strip still measures and paints after a failure.
    tabs->SetLookPath(u"#NoSuchLook.xml");
    tabs->AddTab(u"A");
    EXPECT_GT(tabs->GetMinSize().x, 0.0f);
    EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
}

TEST_F(TBUIPTabsTest, SizesFollowTheRecordOfEachPosition)
{
    TBUIFont const font = TBUIStyle::GetDefaultFont(1);
    struct Case
    {
        std::vector<char16_t const*> keys;
        bool vertical;
    };
    Case const cases[] = {
        {{u"Alpha"}, false},
        {{u"Alpha", u"Be", u"Gamma gamma", u"D"}, false},
        {{u"Alpha", u"Be", u"Gamma gamma"}, true},
    };
    for (Case const& c : cases)
    {
        TBUIPTabs* tabs = Strip(c.keys);
        tabs->SetOrientation(c.vertical ? TBUIPTabs::Vertical : TBUIPTabs::Horizontal);
        // first: margins 5;2;7;3 insets 0;0;2;0; normal 4;1;4;1 and 2;0;2;0; last 6;2;6;2 and 1;0;0;0.
        float length = 0.0f, thickness = 0.0f;
        size_t const n = c.keys.size();
        for (size_t i = 0; i < n; i++)
        {
            TBVector2 const t = Measure(font, c.keys[i]);
            // One tab takes the first record.
            if (i == 0)
                length += 5 + t.x - 0 + 7 - 2, thickness = std::max(thickness, 2 - 0 + 3 - 0 + t.y);
            else if (i == n - 1)
                length += 6 + t.x - 1 + 6 - 0, thickness = std::max(thickness, 2 - 0 + 2 - 0 + t.y);
            else
                length += 4 + t.x - 2 + 4 - 2, thickness = std::max(thickness, 1 - 0 + 1 - 0 + t.y);
        }
        TBVector2 const size = tabs->GetMinSize();
        EXPECT_EQ(c.vertical ? thickness : length, size.x) << n;
        EXPECT_EQ(c.vertical ? length : thickness, size.y) << n;

        // Laid end to end from the strip's start; neighbours overlap by their insets.
        (void)tabs->TabAt(TBPoint2());
        TBTDictionary<TBString, TBUIPTabs::Tab> const& layout = tabs->GetLayout();
        ASSERT_EQ(i32(n), layout.GetCount());
        int found = 0;
        EXPECT_EQ(0.0f, layout.Get(c.keys[0], found).rect.left);
        EXPECT_EQ(length + (n > 1 ? 0.0f : 2.0f), layout.Get(c.keys[n - 1], found).rect.right);
        for (size_t i = 0; i + 1 < n; i++)
        {
            TBUIPTabs::Tab const a = layout.Get(c.keys[i], found);
            TBUIPTabs::Tab const b = layout.Get(c.keys[i + 1], found);
            float const overlap = (i == 0 ? 2.0f : 2.0f) + (i + 1 == n - 1 ? 1.0f : 2.0f);
            EXPECT_EQ(overlap, a.rect.right - b.rect.left) << i;
            EXPECT_EQ(i32(i), a.index);
        }
        delete tabs;
    }
}

TEST_F(TBUIPTabsTest, ActiveImageWidensAndThickensATab)
{
    // A look whose pictures (24 x 22) are larger than the text with no margins.
    TBUIPTabs* tabs = new TBUIPTabs(u"tabs", R<TBWUIContainer>(root));
    tabs->SetLookPath(WriteLook("pictured.xml",
                                "<look><first image-active='Icons/TabActive.png' margins='0;0;0;0'"
                                " insets='1;0;1;0'/></look>"));
    tabs->AddTab(u".");
    TBVector2 const size = tabs->GetMinSize();
    EXPECT_EQ(24.0f - 1.0f - 1.0f, size.x);
    EXPECT_EQ(22.0f, size.y);
}

// Pictures of other widths per state: the strip and the layout measure each tab alike in
// every state, so no tab moves under the pointer and the first starts at the strip's start.
TEST_F(TBUIPTabsTest, TabsKeepTheirPlacesWhateverTheirState)
{
    // Active 24 wide, inactive 80, under the pointer 74; no margins, so the pictures decide.
    TBUIPTabs* tabs = new TBUIPTabs(u"tabs", R<TBWUIContainer>(root));
    std::string const record = " image-active='Icons/TabActive.png' image-inactive='Icons/BMComboShape1.png'"
                               " image-over='Icons/BMEdit_RoundedBackground.png' margins='0;0;0;0'"
                               " insets='1;0;1;0' stretch='6;0;6;0'/>";
    tabs->SetLookPath(
        WriteLook("states.xml", "<look><first" + record + "<normal" + record + "<last" + record + "</look>"));
    for (char16_t const* key : {u"a", u"b", u"c"})
        tabs->AddTab(key);
    TBVector2 const size = tabs->GetMinSize();
    ASSERT_EQ(3.0f * 22.0f, size.x);
    Add(tabs, TBRect(10, 10, 10 + size.x, 10 + size.y));
    struct Case
    {
        char16_t const* active;
        char16_t const* over;
    } const cases[] = {{u"", u""}, {u"", u"a"}, {u"b", u""}, {u"b", u"c"}, {u"a", u"b"}};
    for (Case const& c : cases)
    {
        tabs->SetActiveKey(c.active);
        if (*c.over)
        {
            TBPoint2 const p = Centre(tabs, c.over);
            Mouse(TBPlat::EventKind::MouseMove, int(p.x), int(p.y));
            Mouse(TBPlat::EventKind::MouseMove, int(p.x) + 1, int(p.y));
        }
        else
            Mouse(TBPlat::EventKind::MouseMove, 195, 95);
        EXPECT_EQ(TBString(c.over), tabs->GetOverKey()) << TBTestUTF8(c.active) << TBTestUTF8(c.over);
        Show();
        float left = 0.0f;
        for (char16_t const* key : {u"a", u"b", u"c"})
        {
            int found = 0;
            TBUIPTabs::Tab const tab = tabs->GetLayout().Get(key, found);
            ASSERT_TRUE(found);
            EXPECT_EQ(TBRect(left - 1.0f, 0.0f, left + 23.0f, 22.0f), tab.rect)
                << TBTestUTF8(key) << " active " << TBTestUTF8(c.active) << " over " << TBTestUTF8(c.over);
            left += 22.0f;
        }
    }
}

TEST_F(TBUIPTabsTest, ClickActivatesPlaysTheSoundAndPostsOnce)
{
    TBUIPTabs* tabs = Strip();
    TBUIPTestEvents events;
    events.Listen(tabs, TBUIPTabs::EventTabChanged());
    events.Listen(tabs, TBUIPWidget::EventClick());
    Pump();
    (void)tabs->TabAt(TBPoint2());
    TBPoint2 const b = Centre(tabs, u"B");
    TBPoint2 const c = Centre(tabs, u"E");

    ClickAt(b);
    EXPECT_EQ(TBString(u"B"), tabs->GetActiveKey());
    EXPECT_EQ(1, events.Count("TabChanged"));
    ASSERT_EQ(1, TBWUISound::GetLogForTesting().GetCount());
    EXPECT_EQ(TBString(u"Sounds/CLICK.wav"), TBWUISound::GetLogForTesting()[0]);

    // The active tab again, and space beside the tabs: nothing.
    ClickAt(b);
    tabs->SetRect(TBRect(10, 10, 190, tabs->GetRect().bottom));
    placement->places.Set(u"tabs", tabs->GetRect());
    ClickAt(TBPoint2(185, b.y));
    EXPECT_EQ(TBString(u"B"), tabs->GetActiveKey());
    EXPECT_EQ(1, events.Count("TabChanged"));
    EXPECT_EQ(1, TBWUISound::GetLogForTesting().GetCount());
    EXPECT_EQ(0, events.Count("Click"));

    // Two changes before the loop runs post one event.
    tabs->OnClick(TBPoint2(c.x - 10, c.y - 10));
    tabs->OnClick(TBPoint2(b.x - 10, b.y - 10));
    Pump();
    EXPECT_EQ(2, events.Count("TabChanged"));
    EXPECT_EQ(3, TBWUISound::GetLogForTesting().GetCount());

    // A disabled strip is not hit.
    tabs->SetEnabled(false);
    ClickAt(c);
    EXPECT_EQ(TBString(u"B"), tabs->GetActiveKey());
    EXPECT_EQ(2, events.Count("TabChanged"));
}

TEST_F(TBUIPTabsTest, HoverFollowsThePointerAndSetsTheCursor)
{
    TBUIPTabs* tabs = Strip();
    Pump();
    (void)tabs->TabAt(TBPoint2());
    TBPoint2 const a = Centre(tabs, u"H");
    TBPoint2 const c = Centre(tabs, u"E");
    Mouse(TBPlat::EventKind::MouseMove, int(a.x), int(a.y));
    EXPECT_EQ(TBPlat::Cursor::PointingHand, TBPlat::GetCursor());
    Mouse(TBPlat::EventKind::MouseMove, int(a.x) + 1, int(a.y));
    EXPECT_EQ(TBString(u"H"), tabs->GetOverKey());
    Mouse(TBPlat::EventKind::MouseMove, int(c.x), int(c.y));
    EXPECT_EQ(TBString(u"E"), tabs->GetOverKey());
    Show();
    // The hovered title in the over colour, the others in the inactive one.
    TBRect const r = tabs->GetRect();
    int found = 0;
    TBRect const cText = tabs->GetLayout().Get(u"E", found).textRect;
    TBRect const aText = tabs->GetLayout().Get(u"H", found).textRect;
    EXPECT_GT(Ink(TBRect(r.left + cText.left, r.top + cText.top, r.left + cText.right, r.top + cText.bottom),
                  kOver),
              0);
    EXPECT_EQ(0,
              Ink(TBRect(r.left + aText.left, r.top + aText.top, r.left + aText.right, r.top + aText.bottom),
                  kOver));
    EXPECT_GT(Ink(TBRect(r.left + aText.left, r.top + aText.top, r.left + aText.right, r.top + aText.bottom),
                  kInactive),
              0);
    Mouse(TBPlat::EventKind::MouseMove, 195, 95);
    EXPECT_EQ(TBString(), tabs->GetOverKey());
    EXPECT_EQ(TBPlat::Cursor::Arrow, TBPlat::GetCursor());
}

TEST_F(TBUIPTabsTest, TabsFillTheBackgroundWithoutPicturesAndTheActiveTitleIsRed)
{
    TBUIPTabs* tabs = Strip();
    tabs->SetActiveKey(u"B");
    Show();
    TBRect const r = tabs->GetRect();
    int found = 0;
    for (char16_t const* key : {u"H", u"B", u"E"})
    {
        TBUIPTabs::Tab const tab = tabs->GetLayout().Get(key, found);
        TBRect const text(r.left + tab.textRect.left, r.top + tab.textRect.top, r.left + tab.textRect.right,
                          r.top + tab.textRect.bottom);
        bool const active = TBString(key) == u"B";
        EXPECT_EQ(active, Ink(text, kActive) > 0) << TBTestUTF8(key);
        EXPECT_EQ(!active, Ink(text, kInactive) > 0) << TBTestUTF8(key);
        // The corner of each tab is background.
        EXPECT_EQ(kStripBackground, Pixel(int(r.left + tab.rect.left) + 2, int(r.top) + 1))
            << TBTestUTF8(key);
    }
    // Outside the strip the root stays white.
    EXPECT_EQ(kWhite, Pixel(int(r.right) + 2, int(r.top) + 2));
}

TEST_F(TBUIPTabsTest, ActiveTabIsPaintedOverItsNeighbours)
{
    // The default look: neighbours share one frame column, which the tab painted later covers:
    // the active tab over its neighbours, else the earlier tab over the later one. The frames tell
    // them apart: the inactive grey, the active darker grey, the hovered navy.
    TBUIPTabs* tabs = new TBUIPTabs(u"tabs", R<TBWUIContainer>(root));
    tabs->AddTab(u"One");
    tabs->AddTab(u"Two");
    tabs->AddTab(u"Three");
    TBVector2 const size = tabs->GetMinSize();
    Add(tabs, TBRect(10, 10, 10 + size.x, 10 + size.y));
    struct Case
    {
        char16_t const* active;
        bool hoverTwo;
        u32 expected;
    };
    // Probe: the last column of tab One, which is tab Two's first, half-way down.
    Case const cases[] = {
        {u"", true, 0xFF909090u},     // One painted over the hovered Two: One's inactive frame
        {u"Two", false, 0xFF808080u}, // Two active on top: its active frame
        {u"One", true, 0xFF808080u},  // One active on top of the hovered Two: its active frame
    };
    for (Case const& c : cases)
    {
        tabs->SetActiveKey(c.active);
        Show();
        TBPoint2 const over = c.hoverTwo ? Centre(tabs, u"Two") : TBPoint2(150.0f, 150.0f);
        // The first move enters the strip, the next one finds the tab.
        Mouse(TBPlat::EventKind::MouseMove, int(over.x), int(over.y));
        Mouse(TBPlat::EventKind::MouseMove, int(over.x) + 1, int(over.y));
        ASSERT_EQ(c.hoverTwo, tabs->GetOverKey() == TBString(u"Two")) << TBTestUTF8(c.active);
        Show();
        int found = 0;
        TBUIPTabs::Tab const one = tabs->GetLayout().Get(u"One", found);
        TBUIPTabs::Tab const two = tabs->GetLayout().Get(u"Two", found);
        ASSERT_EQ(1.0f, one.rect.right - two.rect.left);
        EXPECT_EQ(c.expected, Pixel(10 + int(one.rect.right) - 1, 10 + int(size.y / 2)))
            << TBTestUTF8(c.active);
    }
}

// The default look: each title stands in the middle of its tab as it shows, between the frame
// columns left and right of it, whichever tab is active or none.
TEST_F(TBUIPTabsTest, TitlesStandInTheMiddleOfTheirTabs)
{
    TBUIPTabs* tabs = new TBUIPTabs(u"tabs", R<TBWUIContainer>(root));
    for (char16_t const* key : {u"Home", u"Search", u"Settings"})
        tabs->AddTab(key);
    TBVector2 const size = tabs->GetMinSize();
    Add(tabs, TBRect(10, 10, 10 + size.x, 10 + size.y));
    auto frame = [](u32 p) { return p == 0xFF909090u || p == 0xFF808080u; };
    for (char16_t const* active : {u"Search", u"", u"Home", u"Settings"})
    {
        tabs->SetActiveKey(active);
        Show();
        TBUIPTestShot const shot = TBUIPTestShot::Of(window->GetWindowRef());
        for (char16_t const* key : {u"Home", u"Search", u"Settings"})
        {
            SCOPED_TRACE(TBTestUTF8(TBString(active)) + " active, " + TBTestUTF8(TBString(key)));
            int found = 0;
            TBUIPTabs::Tab const tab = tabs->GetLayout().Get(key, found);
            ASSERT_TRUE(found);
            // The title's dark pixels, inside the frame.
            int inkLeft = 1 << 20;
            int inkRight = -1;
            for (int y = 10 + int(tab.textRect.top); y < 10 + int(tab.textRect.bottom); y++)
                for (int x = 10 + int(tab.rect.left) + 2; x < 10 + int(tab.rect.right) - 2; x++)
                    if ((shot.At(x, y) & 0xFFu) < 0x80u)
                    {
                        inkLeft = std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                    }
            ASSERT_LE(inkLeft, inkRight);
            // The frame columns beside it, on a row above the title.
            int const row = 10 + int(tab.rect.top) + 3;
            int left = inkLeft - 2;
            while (left > 0 && !frame(shot.At(left, row)))
                left--;
            int right = inkRight + 2;
            while (right < shot.w && !frame(shot.At(right, row)))
                right++;
            int const before = inkLeft - left - 1;
            int const after = right - inkRight - 1;
            EXPECT_GE(before, 6);
            EXPECT_LE(std::abs(before - after), 1) << before << " left, " << after << " right";
        }
    }
}

TEST_F(TBUIPTabsTest, VerticalStripStacksTabsAndTitlesReadUpwards)
{
    TBUIPTabs* tabs = Strip({u"Mi", u"Be", u"Ce"});
    tabs->SetOrientation(TBUIPTabs::Vertical);
    TBVector2 const size = tabs->GetMinSize();
    Add(tabs, TBRect(10, 5, 10 + size.x, 5 + size.y));
    ASSERT_GT(size.y, size.x);
    (void)tabs->TabAt(TBPoint2());
    int found = 0;
    TBUIPTabs::Tab const mi = tabs->GetLayout().Get(u"Mi", found);
    TBUIPTabs::Tab const be = tabs->GetLayout().Get(u"Be", found);
    // Horizontal layout coordinates are swapped: along is down.
    EXPECT_EQ(TBString(u"Be"), tabs->TabAt(TBPoint2(size.x / 2, (be.rect.left + be.rect.right) / 2)));
    EXPECT_EQ(TBString(u"Mi"), tabs->TabAt(TBPoint2(size.x / 2, 1)));
    ClickAt(TBPoint2(10 + size.x / 2, 5 + (be.rect.left + be.rect.right) / 2));
    EXPECT_EQ(TBString(u"Be"), tabs->GetActiveKey());
    Show();
    // "Mi" in blue within the first tab's swapped text box: taller than wide, the wide M lower
    // than the thin i.
    TBRect const box(10 + mi.textRect.top, 5 + mi.textRect.left, 10 + mi.textRect.bottom,
                     5 + mi.textRect.right);
    int top = 1000, bottom = -1, left = 1000, right = -1;
    for (int y = int(box.top); y < int(box.bottom); y++)
        for (int x = int(box.left); x < int(box.right); x++)
            if (TBUIPNear(Pixel(x, y), kInactive))
            {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    ASSERT_GE(bottom, top);
    EXPECT_GT(bottom - top, right - left);
    int const middle = (top + bottom) / 2;
    EXPECT_GT(Ink(TBRect(box.left, float(middle), box.right, box.bottom), kInactive),
              Ink(TBRect(box.left, box.top, box.right, float(middle)), kInactive));
}

TEST_F(TBUIPTabsTest, HandlerThatDeletesTheStripOrTheRoot)
{
    for (int deleteRoot = 0; deleteRoot < 2; deleteRoot++)
    {
        TBUIPTabs* tabs = Strip();
        R<TBUIPTabs> watched(tabs);
        Pump();
        (void)tabs->TabAt(TBPoint2());
        TBPoint2 const c = Centre(tabs, u"E");
        TBUIPTestEvents events;
        events.Listen(tabs, TBUIPTabs::EventTabChanged());
        events.action = [&](std::string const&)
        {
            if (deleteRoot)
                delete root.Get();
            else
                delete watched.Get();
        };
        ClickAt(c);
        EXPECT_EQ(1, events.Count("TabChanged"));
        EXPECT_FALSE(!!watched);
        if (deleteRoot)
        {
            EXPECT_FALSE(!!root);
            break;
        }
        // The pointer moves on over the place where the strip was.
        Mouse(TBPlat::EventKind::MouseMove, int(c.x) - 3, int(c.y));
    }
}
