// Painted widgets on a private Xvfb: the frame the X server shows equals the headless frame of the
// same scene (RGB, byte for byte), text, scaled pictures, drawings, glossy fills and highlights
// included. One scene holds the installer's widgets and the vector widgets, another the image
// variants, backgrounds, icons and history line, a third the tab strip and tab container.
#include "../../TB.UI.Graphics/Tests/Support/TBTestPng.h"
#include "TBStreamBufferConst.h"
#include "TBTestString.h"
#include "TBUIImageCache.h"
#include "TBUIPAddressBar.h"
#include "TBUIPBMButton.h"
#include "TBUIPBMCheckBox.h"
#include "TBUIPBMColorHueSat.h"
#include "TBUIPBMCombo.h"
#include "TBUIPBMItemBrowser.h"
#include "TBUIPBMProgressBar.h"
#include "TBUIPBMRadioButton.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPBMSlider.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPBMToggle.h"
#include "TBUIPBarCode.h"
#include "TBUIPButton.h"
#include "TBUIPButtonNavigator.h"
#include "TBUIPCanvasImage.h"
#include "TBUIPCheckBox.h"
#include "TBUIPCircleInteractor.h"
#include "TBUIPColorHueSat.h"
#include "TBUIPCombo.h"
#include "TBUIPComboTestSupport.h"
#include "TBUIPContainer.h"
#include "TBUIPContainerScrollable.h"
#include "TBUIPEdit.h"
#include "TBUIPEffectImage.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPGridBackground.h"
#include "TBUIPGroupBackground.h"
#include "TBUIPHighlightBox.h"
#include "TBUIPHistoryLine.h"
#include "TBUIPHistoryModel.h"
#include "TBUIPIcon.h"
#include "TBUIPImage.h"
#include "TBUIPInfoBackground.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPLabel.h"
#include "TBUIPLayeredImage.h"
#include "TBUIPList.h"
#include "TBUIPMessageLog.h"
#include "TBUIPProgressBar.h"
#include "TBUIPRadioButton.h"
#include "TBUIPRowTestSupport.h"
#include "TBUIPScriptView.h"
#include "TBUIPScrollBar.h"
#include "TBUIPScrollBox.h"
#include "TBUIPSlider.h"
#include "TBUIPSliderImage.h"
#include "TBUIPTabContainer.h"
#include "TBUIPTabs.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestPaintCuts.h"
#include "TBUIPTestScene.h"
#include "TBUIPTextEdit.h"
#include "TBUIPThumbnail.h"
#include "TBUIPThumbnailTestSupport.h"
#include "TBUIPToggle.h"
#include "TBUIPTree.h"
#include "TBUIPTreeView.h"
#include "TBUIPUpDownEdit.h"
#include "TBUIPVectorGraphics.h"
#include "TBUIPVectorImage.h"
#include "TBUIPX11TestSupport.h"
#include "TBWUILayoutGrid.h"
#include "TBWUITabFrame.h"
#include "TBWUIXml.h"
#include "TBXmlDom.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <chrono>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <fstream>

namespace
{
constexpr int kSceneWidth = 240;
constexpr int kSceneHeight = 120;

// The installer's widgets and the vector widgets.
void InstallerAndVectors(TBUIPTestPlacement* placement, R<TBWUIContainer> const& root)
{

    auto* image = new TBUIPImage(u"icon", root);
    EXPECT_EQ(0u, image->SetImage(u"Icons/ButtonDef.png"));
    image->SetStretchMode(TBUIPImage::StretchAspectRatio);
    placement->places.Set(u"icon", TBRect(4, 4, 52, 60));
    auto* label = new TBUIPLabel(u"label", root);
    label->SetText(u"Installing the product, please wait");
    label->SetEllipsis(u"Middle");
    placement->places.Set(u"label", TBRect(60, 8, 236, 40));
    auto* bar = new TBUIPProgressBar(u"bar", root);
    (void)bar->SetValue(0.37f);
    placement->places.Set(u"bar", TBRect(60, 48, 236, 64));
    auto* button = new TBUIPButton(u"button", root);
    button->SetTitle(u"Cancel");
    button->SetDefault(true);
    placement->places.Set(u"button", TBRect(150, 80, 236, 112));

    auto* graphics = new TBUIPVectorGraphics(u"graphics", root);
    TBXmlDom drawing;
    drawing.attributes.Set(u"ScaleX", u"10");
    drawing.attributes.Set(u"ScaleY", u"10");
    TBXmlDom color;
    color.name = u"Color";
    color.text = u"ffc03020";
    drawing.children.Add(color);
    TBXmlDom disc;
    disc.name = u"Disc";
    disc.attributes.Set(u"X", u"5");
    disc.attributes.Set(u"Y", u"5");
    disc.attributes.Set(u"R", u"4.5");
    drawing.children.Add(disc);
    EXPECT_EQ(0u, graphics->Init(drawing));
    placement->places.Set(u"graphics", TBRect(4, 68, 52, 116));
    auto* vector = new TBUIPVectorImage(u"vector", root);
    char const* source = getenv("TB_SOURCE_DIR");
    vector->SetSource(u"file://" + TBString::FromBytes((std::string(source ? source : TB_SOURCE_DIR) +
                                                        "/TB.UI.Painted/Tests/Support/VectorImage.svg")
                                                           .c_str(),
                                                       TBString::kEncodingUTF8));
    placement->places.Set(u"vector", TBRect(60, 72, 140, 112));
}

// Marks at fixed times, for the history line.
class FixedHistory : public TBUIPHistoryModel
{
    TB_CLASS(FixedHistory, TBUIPHistoryModel)
public:
    static constexpr long kStart = 1700000000;

    u32 GetTimes(TBTime const&, TBTime const&, TBTList<TBTime>& times) override
    {
        for (long seconds : {100L, 400L, 700L})
            times.Add(TBTime::FromTimeT(kStart + seconds));
        return 0;
    }
    TBString GetLabel(TBTime const& time) override
    {
        return u"v" + TBString::FromInt(int(time - TBTime::FromTimeT(kStart)));
    }
};

FixedHistory& History()
{
    static FixedHistory& history = *new FixedHistory;
    return history;
}

TBUIImage* Picture(char16_t const* name)
{
    TBUIImage* picture = new TBUIImage;
    EXPECT_EQ(0u, picture->LoadResource(name));
    return picture;
}

// The image variants, backgrounds, icons and the history line.
void Panels(TBUIPTestPlacement* placement, R<TBWUIContainer> const& root)
{
    new TBUIPInfoBackground(u"info", root);
    placement->places.Set(u"info", TBRect(0, 0, 240, 120));
    new TBUIPGroupBackground(u"group", root);
    placement->places.Set(u"group", TBRect(186, 4, 236, 40));
    auto* layered = new TBUIPLayeredImage(u"layered", root);
    EXPECT_EQ(0u, layered->SetImage(u"Icons/ButtonDef.png"));
    layered->SetLayerURL(u"#Icons/ButtonH.png");
    layered->SetAlpha(128);
    placement->places.Set(u"layered", TBRect(186, 44, 210, 68));
    auto* icon = new TBUIPIcon(u"large", root);
    icon->SetImage(Picture(u"Icons/ButtonN.png"));
    icon->SetLayout(TBUIPIcon::LayoutLarge);
    icon->SetTitle(u"Open");
    icon->SetHighlighted(true);
    placement->places.Set(u"large", TBRect(4, 4, 60, 50));
    auto* text = new TBUIPIcon(u"text", root);
    text->SetImage(Picture(u"Icons/ButtonN.png"));
    text->SetLayout(TBUIPIcon::LayoutLargeText);
    text->SetTitle(u"Beside");
    text->SetHighlighted(true);
    placement->places.Set(u"text", TBRect(64, 4, 180, 30));
    auto* plain = new TBUIPIcon(u"plain", root);
    plain->SetTitle(u"Text only");
    plain->SetHighlighted(true);
    placement->places.Set(u"plain", TBRect(64, 34, 180, 52));
    auto* line = new TBUIPHistoryLine(u"history", root);
    line->SetBackgroundColor(TBUIColor(0xFFFFFFFFu));
    line->SetTextColor(TBUIColor(0xFF000000u));
    line->SetRange(TBTime::FromTimeT(FixedHistory::kStart), TBTime::FromTimeT(FixedHistory::kStart + 800));
    EXPECT_EQ(0u, line->SetModel(R<TBUIPHistoryModel>(&History())));
    placement->places.Set(u"history", TBRect(4, 64, 180, 116));
    line->SetRect(TBRect(4, 64, 180, 116));
    line->OnClick(TBPoint2(88.0f, 26.0f));
    auto* box = new TBUIPContainer(u"box", root);
    placement->places.Set(u"box", TBRect(186, 72, 236, 116));
    auto* grid = new TBWUILayoutGrid;
    box->SetLayout(R<TBWUILayout>(grid));
    // The overlay first: it fills its parent's area, under the widgets after it.
    new TBUIPGridBackground(u"grid", R<TBWUIContainer>(box));
    auto* effect = new TBUIPEffectImage(u"effect", R<TBWUIContainer>(box));
    effect->SetFillColor(TBUIColor(0xFFE0D030u));
    // Anchored on all four sides in a cell that takes the room.
    (void)grid->SetCell(u"effect", 15, 0, 0, 1, 1, TBUILayoutGrid::Margins());
    grid->SetColumnWeight(0, 1.0f);
    grid->SetRowWeight(0, 1.0f);
}

// A tab strip in the default look and a tab container over three pages of labels.
void Tabs(TBUIPTestPlacement* placement, R<TBWUIContainer> const& root)
{
    auto* strip = new TBUIPTabs(u"strip", root);
    for (char16_t const* key : {u"Home", u"Search", u"Settings"})
        strip->AddTab(key);
    strip->SetActiveKey(u"Search");
    TBVector2 const size = strip->GetMinSize();
    placement->places.Set(u"strip", TBRect(4, 4, 4 + size.x, 4 + size.y));
    auto* pages = new TBUIPContainer(u"pages", root);
    placement->places.Set(u"pages", TBRect(4, 64, 236, 116));
    char16_t const* const names[] = {u"Inbox", u"Drafts", u"Sent"};
    for (int i = 0; i < 3; i++)
    {
        auto* page = new TBUIPLabel(names[i], R<TBWUIContainer>(pages));
        page->SetText(TBString(u"The page ") + names[i]);
        page->SetRect(TBRect(8, 8, 220, 40));
        page->SetVisible(i == 1);
    }
    auto* tabs = new TBUIPTabContainer(u"tabs", root);
    tabs->SetTarget(R<TBWUIContainer>(pages));
    placement->places.Set(u"tabs", TBRect(4, 38, 4 + tabs->GetMinSize().x, 62));
}

class WidgetScene
{
public:
    explicit WidgetScene(void (*populate)(TBUIPTestPlacement*, R<TBWUIContainer> const&))
    {
        m_window.SetObject(new TBWUIWindow(u"widgets", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        EXPECT_EQ(0u, TBPlat::WinSetContentSize(m_window->GetWindowRef(), kSceneWidth, kSceneHeight));
        m_window->SetVisible(true);
        m_root = new TBWUIPRoot(u"root", R<TBWUIContainer>(m_window.Get()));
        auto* placement = new TBUIPTestPlacement;
        m_root->SetLayout(R<TBWUILayout>(placement));
        populate(placement, R<TBWUIContainer>(m_root.Get()));
    }

    TBWUIPRoot* Root() const { return m_root.Get(); }

    // Delivers events until the frame shown satisfies the test (20 s at most).
    template <class Done> std::vector<uint32_t> PumpUntil(Done done)
    {
        return TBUIPPumpX11UntilShown(m_window.Get(), kSceneWidth, kSceneHeight, done);
    }

private:
    TBObjectDeleteHandler<TBWUIWindow> m_window;
    R<TBWUIPRoot> m_root;
};
class TBUIPWidgetsX11 : public TBUIPX11Test
{
protected:
    void ExpectTheServerShowsTheHeadlessFrame(void (*populate)(TBUIPTestPlacement*, R<TBWUIContainer> const&),
                                              std::vector<u32> const& colours, char const* keep = nullptr);
};

// The scene on the headless backend, then on a private X server: both frames equal, and the
// headless one holds each of the colours. With a file name the frame shown is kept as a PNG in
// the test's folder.
void TBUIPWidgetsX11::ExpectTheServerShowsTheHeadlessFrame(void (*populate)(TBUIPTestPlacement*,
                                                                            R<TBWUIContainer> const&),
                                                           std::vector<u32> const& colours, char const* keep)
{
    std::vector<uint32_t> expected;
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        WidgetScene scene(populate);
        expected =
            scene.PumpUntil([&](std::vector<uint32_t> const&)
                            { return scene.Root()->GetPresentCount() > 0 && !TBEventSource::HasPosted(); });
        ASSERT_EQ(size_t(kSceneWidth * kSceneHeight), expected.size());
        for (u32 colour : colours)
            EXPECT_NE(expected.end(), std::find(expected.begin(), expected.end(), colour))
                << std::hex << colour;
        // Each widget shows all it draws: its container's clip cuts nothing off.
        TBUIPExpectNothingCutBelow(*scene.Root());
    }
    TBPlat::Shutdown();

    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Auto)) << TBPlat::LastError();
    ASSERT_EQ(TBPlat::Backend::X11, TBPlat::Current());
    {
        WidgetScene scene(populate);
        std::vector<uint32_t> const shown =
            scene.PumpUntil([&](std::vector<uint32_t> const& frame) { return frame == expected; });
        size_t wrong = 0;
        for (size_t i = 0; i < shown.size() && i < expected.size(); i++)
            wrong += shown[i] != expected[i];
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(0u, wrong);
        if (keep)
            TBUIPSaveCapture(shown, kSceneWidth, kSceneHeight, keep);
    }
}
} // namespace

// The skinned controls in their states: buttons coloured, gray and hovered, default and disabled;
// check boxes and radio buttons checked or not, hovered and disabled, large and small; progress
// bars of each look; a slider each way and a scroll bar's thumb.
void Skinned(TBUIPTestPlacement* placement, R<TBWUIContainer> const& root)
{
    auto place = [&](TBUIPWidget* widget, TBRect const& rect)
    { placement->places.Set(widget->GetName(), rect); };
    struct Button
    {
        char16_t const* name;
        bool gray, highlighted, enabled, isDefault;
    };
    Button const buttons[] = {{u"b0", false, false, true, false}, {u"b1", false, true, true, false},
                              {u"b2", true, false, true, false},  {u"b3", true, true, true, false},
                              {u"b4", true, false, true, true},   {u"b5", false, false, false, false}};
    for (int i = 0; i < 6; i++)
    {
        auto* button = new TBUIPBMButton(buttons[i].name, root);
        button->SetTitle(u"Go");
        EXPECT_EQ(0u, button->Init(TBUIPElement(u"TBUIPBMButton", {{u"Gray", buttons[i].gray ? u"1" : u"0"},
                                                                   {u"Mode", u"small"}})));
        button->SetHighlighted(buttons[i].highlighted);
        button->SetDefault(buttons[i].isDefault);
        button->SetEnabled(buttons[i].enabled);
        place(button, TBRect(2 + i * 40, 2, 40 + i * 40, 24));
    }
    // Side by side at their measured sizes: in cells of one width a title ran into the next box
    // and the last radio button's was cut off at the window's edge.
    char16_t const* const boxNames[] = {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5"};
    float left = 2.0f;
    for (int i = 0; i < 6; i++)
    {
        TBUIPBMCheckBox* box =
            i < 4 ? new TBUIPBMCheckBox(boxNames[i], root) : new TBUIPBMRadioButton(boxNames[i], root);
        (void)box->SetTitle(i % 2 ? u"On" : u"");
        box->SetChecked(i % 2 == 1);
        if (i == 2)
            box->SetSkin(u"BlackOutsideLarge");
        if (i == 3)
            box->OnEnter();
        if (i == 5)
        {
            box->SetSkin(u"DefaultLarge");
            box->SetEnabled(false);
        }
        TBVector2 const size = box->GetMinSize();
        place(box, TBRect(left, 28, left + size.x, 28 + std::max(22.0f, size.y)));
        left += size.x + 4.0f;
    }
    for (int mode = 1; mode <= 4; mode++)
    {
        TBString const name = u"p" + TBString::FromInt(mode);
        auto* bar = new TBUIPBMProgressBar(name, root);
        EXPECT_EQ(0u, bar->Init(TBUIPElement(u"TBUIPBMProgressBar",
                                             {{u"Mode", TBString::FromInt(mode).GetChars()}})));
        EXPECT_EQ(0u, bar->SetValue(0.2f * float(mode)));
        place(bar, TBRect(2 + (mode - 1) * 52, 54, 52 + (mode - 1) * 52, mode % 2 ? 66 : 74));
    }
    auto* slider = new TBUIPBMSlider(u"slider", root);
    slider->SetRange(0.0f, 10.0f);
    slider->SetValue(3.0f);
    place(slider, TBRect(2, 78, 150, 98));
    auto* vertical = new TBUIPBMSlider(u"vertical", root);
    vertical->SetVertical(true);
    vertical->SetRange(0.0f, 1.0f);
    vertical->SetValue(1.0f);
    // Right of the bars, as wide as its knob.
    float const across = vertical->GetMinSize().x;
    place(vertical, TBRect(float(kSceneWidth) - 2.0f - across, 54, float(kSceneWidth) - 2.0f, 118));
    auto* scroll = new TBUIPBMScrollBar(u"scroll", root);
    scroll->SetRange(100.0f, 20.0f);
    scroll->SetPosition(40.0f);
    place(scroll, TBRect(2, 104, 200, 114));
}

// Skinned switches off, on, disabled and wider than their track, and hue/saturation pickers
// enabled and disabled.
void SkinnedSwitches(TBUIPTestPlacement* placement, R<TBWUIContainer> const& root)
{
    for (int i = 0; i < 4; i++)
    {
        TBString const name = u"t" + TBString::FromInt(i);
        auto* toggle = new TBUIPBMToggle(name, root);
        toggle->SetState(i % 2);
        if (i == 2)
            toggle->SetEnabled(false);
        placement->places.Set(name, TBRect(2, 2 + i * 29, i == 3 ? 100 : 54, 28 + i * 29));
    }
    auto* picker = new TBUIPBMColorHueSat(u"picker", root);
    picker->SetHueSaturation(200.0f, 0.7f);
    placement->places.Set(u"picker", TBRect(104, 2, 174, 72));
    auto* faded = new TBUIPBMColorHueSat(u"faded", root);
    faded->SetHueSaturation(30.0f, 0.3f);
    faded->SetEnabled(false);
    placement->places.Set(u"faded", TBRect(176, 50, 238, 118));
}

TEST_F(TBUIPWidgetsX11, TheServerShowsTheHeadlessFrame)
{
    // Every widget drew something of its own colour: the bar's navy, the label's black, the
    // disc's red, the drawing's background and blue rectangle.
    ExpectTheServerShowsTheHeadlessFrame(&InstallerAndVectors,
                                         {0x000080u, 0x000000u, 0xc03020u, 0xf0e8d0u, 0x2060c0u});
}

TEST_F(TBUIPWidgetsX11, PanelsIconsAndTheHistoryLine)
{
    // The panel's band, the group box's inside, the effect's fill, the selected knob and the
    // history line's label.
    ExpectTheServerShowsTheHeadlessFrame(&Panels, {0x3a64a0u, 0xfafafau, 0xe0d030u, 0x4070d0u, 0x000000u},
                                         "TBUIPPanelsX11.png");
}

TEST_F(TBUIPWidgetsX11, SkinnedControlsOnTheServerShowTheHeadlessFrame)
{
    TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ff2a7de1");
    TBUIImageCache::GetInstance().Clear();
    // The tinted hovered button and bar (the main colour through the Multiply filter), the gray
    // hovered button's title, the check box frame and the slider ball's white.
    ExpectTheServerShowsTheHeadlessFrame(&Skinned, {0x297ce0u, 0xffffffu, 0x6b7079u},
                                         "TBUIPBMSkinnedX11.png");
    TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    TBUIImageCache::GetInstance().Clear();
}

// The skinned row of check boxes and radio buttons: every box gets its measured size, what it
// draws stays inside that, and the last radio button's title ends inside the window instead of
// being cut at its edge.
TEST_F(TBUIPWidgetsX11, SkinnedBoxesKeepTheirTitlesInside)
{
    TBPlat::Shutdown();
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
    WidgetScene scene(&Skinned);
    std::vector<uint32_t> const frame =
        scene.PumpUntil([&](std::vector<uint32_t> const&)
                        { return scene.Root()->GetPresentCount() > 0 && !TBEventSource::HasPosted(); });
    ASSERT_EQ(size_t(kSceneWidth * kSceneHeight), frame.size());
    auto inkIn = [&](int left, int right)
    {
        int count = 0;
        for (int y = 28; y < 52; y++)
            for (int x = std::max(0, left); x < std::min(kSceneWidth, right); x++)
                count += frame[size_t(y) * kSceneWidth + size_t(x)] != 0xFFFFFFu;
        return count;
    };
    int previous = 0;
    for (char16_t const* name : {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5"})
    {
        SCOPED_TRACE(TBTestUTF8(TBString(name)));
        TBWUIWidget* box = nullptr;
        TBTList<R<TBWUIWidget>> const& children = scene.Root()->GetChildren();
        for (i32 i = 0; i < children.GetCount(); i++)
            if (children[i]->GetName() == name)
                box = children[i].Get();
        ASSERT_NE(box, nullptr);
        TBRect const r = box->GetRect();
        EXPECT_GE(r.GetWidth(), box->GetMinSize().x);
        EXPECT_LE(r.right, float(kSceneWidth - 1));
        // Nothing between the previous box and this one.
        EXPECT_EQ(inkIn(previous, int(r.left)), 0);
        EXPECT_GT(inkIn(int(r.left), int(r.right)), 0);
        previous = int(std::ceil(r.right));
    }
    EXPECT_EQ(inkIn(previous, kSceneWidth), 0);
    EXPECT_EQ(inkIn(kSceneWidth - 1, kSceneWidth), 0);
}

// The skinned controls' scene places every control in a place of its own inside the window, each
// at least as large as it asks to be across: the vertical slider ran over the fourth progress bar.
TEST_F(TBUIPWidgetsX11, SkinnedControlsEachHaveAPlaceOfTheirOwn)
{
    TBPlat::Shutdown();
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
    WidgetScene scene(&Skinned);
    (void)scene.PumpUntil([&](std::vector<uint32_t> const&)
                          { return scene.Root()->GetPresentCount() > 0 && !TBEventSource::HasPosted(); });
    TBTList<R<TBWUIWidget>> const& children = scene.Root()->GetChildren();
    ASSERT_GT(children.GetCount(), 15);
    for (i32 i = 0; i < children.GetCount(); i++)
    {
        TBRect const a = children[i]->GetRect();
        std::string const name = TBTestUTF8(children[i]->GetName());
        EXPECT_GE(a.left, 0.0f) << name;
        EXPECT_GE(a.top, 0.0f) << name;
        EXPECT_LE(a.right, float(kSceneWidth)) << name;
        EXPECT_LE(a.bottom, float(kSceneHeight)) << name;
        for (i32 j = i + 1; j < children.GetCount(); j++)
        {
            TBRect const b = children[j]->GetRect();
            bool const apart =
                a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
            EXPECT_TRUE(apart) << name << " and " << TBTestUTF8(children[j]->GetName());
        }
    }
    TBWUIWidget* vertical = nullptr;
    for (i32 i = 0; i < children.GetCount(); i++)
        if (children[i]->GetName() == u"vertical")
            vertical = children[i].Get();
    ASSERT_NE(vertical, nullptr);
    EXPECT_GE(vertical->GetRect().GetWidth(), vertical->GetMinSize().x);
}

TEST_F(TBUIPWidgetsX11, SkinnedSwitchesAndPickersOnTheServerShowTheHeadlessFrame)
{
    TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ff2a7de1");
    TBUIImageCache::GetInstance().Clear();
    // The off knob's grey and the ball's white.
    ExpectTheServerShowsTheHeadlessFrame(&SkinnedSwitches, {0xb4b9c0u, 0xffffffu}, "TBUIPBMSwitchesX11.png");
    TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    TBUIImageCache::GetInstance().Clear();
}

TEST_F(TBUIPWidgetsX11, TabsOnTheServerShowTheHeadlessFrame)
{
    // The inactive tab pictures' grey fills, upper and lower, and the active ones' frame.
    ExpectTheServerShowsTheHeadlessFrame(&Tabs, {0xe4e4e4u, 0xd0d0d0u, 0x808080u}, "TBUIPTabsX11.png");
}

// Keys typed by xdotool reach a focused edit as characters, non-ASCII ones included, through the
// input method in a UTF-8 locale and in the C locale; the edit then shows a selection.
TEST_F(TBUIPWidgetsX11, XdotoolTypesNonAsciiIntoAnEdit)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::string error;
    ASSERT_TRUE(server.BindSpareKeys({0xe9, 0x20ac, 0x1004e2d}, error)) << error; // é € 中
    std::string const locale = setlocale(LC_CTYPE, nullptr);
    for (char const* ctype : {"", "C"})
    {
        SCOPED_TRACE(std::string("LC_CTYPE ") + ctype);
        if (*ctype)
            setlocale(LC_CTYPE, ctype);
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::X11)) << TBPlat::LastError();
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"edit", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kSceneWidth, 50));
        ASSERT_EQ(0u, TBPlat::WinSetTitle(window->GetWindowRef(), "edit"));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        auto* placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        auto* edit = new TBUIPEdit(u"name", R<TBWUIContainer>(root.Get()));
        placement->places.Set(u"name", TBRect(10, 10, 230, 40));
        edit->SetStyleValue(u"edit", u"highlight-color", u"ff2030d0");
        window->SetVisible(true);
        TBWUIWidget::SetFocus(R<TBWUIWidget>(edit));
        ASSERT_EQ(0u, TBPlat::Test::Sync());
        ASSERT_EQ(0, server.Run(TBTestXServer::KeysTo("edit", {"eacute", "EuroSign", "U4E2D", "a", "b"})));
        (void)TBUIPPumpX11Until([&] { return !(edit->GetText().GetLength() < 5); });
        EXPECT_EQ(TBTestUTF8(edit->GetText()), "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad"
                                               "ab");
        edit->SetSelection(2, 4); // 中a
        ASSERT_EQ(0u, root->Render());
        (void)TBPlat::Test::Sync();
        int32_t w = 0;
        int32_t h = 0;
        std::vector<uint32_t> const argb = TBUIPCaptureRgb(window.Get(), w, h);
        ASSERT_FALSE(argb.empty()) << TBPlat::LastError();
        EXPECT_GT(std::count(argb.begin(), argb.end(), 0x2030D0u), 50);
        if (!*ctype)
            TBUIPSaveCapture(argb, w, h, "TBUIPEditX11.png");
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
    }
    setlocale(LC_CTYPE, locale.c_str());
}

// The multi-line edit on a real server: xdotool's typing, non-ASCII included, and Return, which
// makes a hard break.
TEST_F(TBUIPWidgetsX11, XdotoolTypesLinesIntoAMultiLineEdit)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::string error;
    ASSERT_TRUE(server.BindSpareKeys({0xe9, 0x20ac, 0x1004e2d}, error)) << error; // é € 中
    TBPlat::Shutdown();
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::X11)) << TBPlat::LastError();
    {
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"lines", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kSceneWidth, 80));
        ASSERT_EQ(0u, TBPlat::WinSetTitle(window->GetWindowRef(), "lines"));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        auto* placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        // The shipped settings' main colour (Resources/Settings/Config_Style.xml): the focused
        // field draws its frame in it, and without it shows no field at all, white on white.
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ffcccccc");
        auto* edit = new TBUIPBMTextEdit(u"notes", R<TBWUIContainer>(root.Get()));
        placement->places.Set(u"notes", TBRect(10, 10, 230, 70));
        window->SetVisible(true);
        TBWUIWidget::SetFocus(R<TBWUIWidget>(edit));
        ASSERT_EQ(0u, TBPlat::Test::Sync());
        ASSERT_EQ(0, server.Run(TBTestXServer::KeysTo("lines",
                                                      {"eacute", "EuroSign", "U4E2D", "a", "Return", "b"})));
        (void)TBUIPPumpX11Until([&] { return !(edit->GetText().GetLength() < 7); });
        EXPECT_EQ(TBTestUTF8(edit->GetText()), "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad"
                                               "a\n\xe2\x80\x8b"
                                               "b");
        EXPECT_GT(edit->GetCaretPoint(6).y, edit->GetCaretPoint(4).y) << "b on the second line";
        ASSERT_EQ(0u, root->Render());
        (void)TBPlat::Test::Sync();
        int32_t w = 0;
        int32_t h = 0;
        std::vector<uint32_t> argb = TBUIPCaptureRgb(window.Get(), w, h);
        ASSERT_FALSE(argb.empty()) << TBPlat::LastError();
        TBUIPSaveCapture(argb, w, h, "TBUIPBMTextEditX11.png");
        // The field's frame on all four sides of its place.
        for (auto at : {std::make_pair(10, 40), std::make_pair(229, 40), std::make_pair(120, 10),
                        std::make_pair(120, 69)})
            EXPECT_EQ(0xCCCCCCu, argb[size_t(at.second) * size_t(w) + size_t(at.first)])
                << at.first << ", " << at.second << ": " << std::hex
                << argb[size_t(at.second) * size_t(w) + size_t(at.first)];
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
    }
    TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
}

namespace
{
class LosedFocusCounter : public TBObject
{
    TB_CLASS(LosedFocusCounter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    int count = 0;
};
} // namespace

// The floating editor's window takes the keyboard on a real server: xdotool's typing reaches its
// entry, Return ends the editing once, Tab is not typed.
TEST_F(TBUIPWidgetsX11, XdotoolTypesIntoAFloatingEditor)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::string error;
    ASSERT_TRUE(server.BindSpareKeys({0xe9, 0x20ac, 0x1004e2d}, error)) << error; // é € 中
    TBPlat::Shutdown();
    ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::X11)) << TBPlat::LastError();
    {
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"owner", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kSceneWidth, 50));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        window->SetVisible(true);
        TBUIFont font;
        font.SetSize(12.0f);
        TBObjectDeleteHandler<TBUIPFloatingEditor> editor(new TBUIPFloatingEditor(
            TBRect(10, 10, 230, 40), 0, font, TBUIColor(0xFFFFFFFFu), TBUIColor(0xFF000000u),
            R<TBWUIContainer>(root.Get()), R<TBWUIWidget>(), 0, false, 0));
        ASSERT_EQ(0u, TBPlat::WinSetTitle(editor->GetWindow()->GetWindowRef(), "floating"));
        // The window reaches the server before xdotool looks for it.
        ASSERT_EQ(0u, TBPlat::Test::Sync());
        LosedFocusCounter counter;
        editor->Connect(R<TBObject>(&counter), TBUIPFloatingEditor::EventLosedFocus(), &LosedFocusCounter::On,
                        R<TBObject>());
        ASSERT_EQ(0, server.Run(TBTestXServer::KeysTo(
                         "floating", {"eacute", "EuroSign", "U4E2D", "a", "Return", "Tab", "b"})));
        (void)TBUIPPumpX11Until([&] { return !(editor->GetText().GetLength() < 5); });
        EXPECT_EQ(TBTestUTF8(editor->GetText()), "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad"
                                                 "ab");
        EXPECT_EQ(counter.count, 1);
    }
}

namespace
{
// An object of the demo tree: a name and children.
class DemoNode : public TBObject
{
    TB_CLASS(DemoNode, TBObject)
public:
    explicit DemoNode(char16_t const* n) : name(n) {}
    DemoNode* Add(char16_t const* n)
    {
        children.push_back(std::make_unique<DemoNode>(n));
        return children.back().get();
    }
    TBString name;
    std::vector<std::unique_ptr<DemoNode>> children;
};

class DemoSource : public TBUIPTreeSource
{
    TB_CLASS(DemoSource, TBUIPTreeSource)
public:
    TBString GetText(R<TBObject> const& o) override
    {
        return o ? static_cast<DemoNode*>(o.Get())->name : TBString();
    }
    void GetChildren(R<TBObject> const& o, TBTList<R<TBObject>>& out) override
    {
        if (DemoNode* n = static_cast<DemoNode*>(o.Get()))
            for (auto const& c : n->children)
                out.Add(R<TBObject>(c.get()));
    }
};

class RenameCounter : public TBObject
{
    TB_CLASS(RenameCounter, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    int count = 0;
};

u32& DemoTicks()
{
    static u32 ticks = 5000;
    return ticks;
}
u32 DemoTickSource()
{
    return DemoTicks();
}
} // namespace

// The five row views in one window on a private X server (the drill-down tree, the folder tree
// over a temporary folder, the list, the message log and the script view), kept as a PNG for a
// person to look at; then a row of the list renamed in place by typing into its floating editor
// with xdotool.
TEST_F(TBUIPWidgetsX11, RowViewsInOneWindowAndARenameTypedWithXdotool)
{
    constexpr int kDemoWidth = 560;
    constexpr int kDemoHeight = 300;
    TBTestTempDir folders;
    ASSERT_EQ(0, TBTestTempDir::Run("cd '" + folders.Path() +
                                    "' && mkdir -p Documents/Letters Documents/Reports "
                                    "Pictures/Holidays Music 'Old projects'"));
    ASSERT_NO_FATAL_FAILURE(StartX11());
    TBStopwatch::SetTickSourceForTesting(&DemoTickSource);
    {
        DemoNode top(u"Scene");
        DemoNode* models = top.Add(u"Models");
        models->Add(u"Chair")->Add(u"Legs");
        models->Add(u"Table");
        top.Add(u"Lights")->Add(u"Sun");
        top.Add(u"Cameras");
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"rows", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kDemoWidth, kDemoHeight));
        ASSERT_EQ(0u, TBPlat::WinSetTitle(window->GetWindowRef(), "rows"));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        auto* placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        R<TBWUIContainer> const parent(root.Get());

        auto* tree = new TBUIPTree(u"tree", parent);
        tree->SetSource(new DemoSource);
        TBTList<R<TBObject>> path;
        path.Add(R<TBObject>(&top));
        path.Add(R<TBObject>(models));
        tree->SetPath(path);
        tree->SetSelected(R<TBObject>(models->children[0].get()));
        placement->places.Set(u"tree", TBRect(4, 4, 180, 148));

        auto* folderTree = new TBUIPTreeView(u"folders", parent);
        ASSERT_EQ(0u, folderTree->SetRoot(TBTestString(folders.Path())));
        TBString const documents = TBTestString(folders.Path() + "/Documents");
        ASSERT_EQ(0u, folderTree->SetExpanded(documents, true));
        placement->places.Set(u"folders", TBRect(4, 152, 180, 296));

        auto* list = new TBUIPList(u"list", parent);
        TBTList<TBUIPList::Item> items;
        for (char16_t const* text : {u"Brick wall", u"Oak floor", u"Glass", u"Steel", u"Marble"})
            items.Add(TBUIPList::Item{text, R<TBObject>()});
        list->SetItems(items);
        list->SetSelectionMode(TBUIPList::SelectSingle);
        placement->places.Set(u"list", TBRect(184, 4, 364, 148));

        auto* log = new TBUIPMessageLog(u"log", parent);
        log->SetBackgroundColor(TBUIColor(0xFFFFFFFFu));
        log->SetTextColor(TBUIColor(0xFF202020u));
        long const start = 1299488700; // 2011-03-07 09:05 UTC
        for (char16_t const* text : {u"Session opened", u"Scene loaded", u"3 materials changed", u"Saved"})
            log->Add(TBTime::FromTimeT(start + 60 * log->GetItems().GetCount()), text);
        placement->places.Set(u"log", TBRect(184, 152, 556, 296));

        // The script view in a scrolling pane, as a debugger shows it: its long line is cut at the
        // pane's edge, and the bar under it reaches the rest.
        auto* scriptBar = new TBUIPScrollBar(u"scriptbar", parent);
        placement->places.Set(u"scriptbar", TBRect(368, 136, 556, 148));
        auto* scriptPane = new TBUIPContainerScrollable(u"scriptpane", parent);
        placement->places.Set(u"scriptpane", TBRect(368, 4, 556, 134));
        scriptPane->SetHorizontalBar(R<TBUIPScrollBar>(scriptBar));
        auto* scriptGrid = new TBWUILayoutGrid;
        scriptGrid->SetMargin(TBUILayoutGrid::Margins());
        scriptGrid->SetInset(TBUILayoutGrid::Margins());
        scriptPane->SetLayout(R<TBWUILayout>(scriptGrid));
        (void)scriptGrid->SetCell(u"script", 15, 0, 0, 1, 1, TBUILayoutGrid::Margins());
        scriptGrid->SetColumnWeight(0, 1.0f);
        scriptGrid->SetRowWeight(0, 1.0f);
        auto* script = new TBUIPScriptView(u"script", R<TBWUIContainer>(scriptPane));
        script->SetLineNumberWidth(24.0f);
        script->SetLineCount(6);
        script->SetCurrentLine(3);
        script->SetCommentStyling(true);
        TBTList<TBUIPScriptView::CodeBlock> blocks;
        char16_t const* const lines[] = {u"-- light the scene",
                                         u"local sun = Light()",
                                         u"sun.power = 3",
                                         u"scene:add(sun)",
                                         u"-- done",
                                         u"render()"};
        for (int i = 0; i < 6; i++)
            blocks.Add(
                TBUIPScriptView::CodeBlock{TBRect(4.0f, 15.0f * float(i), 180.0f, 15.0f * float(i + 1)),
                                           lines[i], lines[i][0] == u'-' ? 1 : 0});
        script->SetCodeBlocks(blocks);
        window->SetVisible(true);
        ASSERT_EQ(0u, TBPlat::Test::Sync());
        script->OnClick(TBPoint2(100.0f, 20.0f)); // a breakpoint on the second line
        ASSERT_EQ(0u, root->Render());
        (void)TBPlat::Test::Sync();
        int32_t w = 0;
        int32_t h = 0;
        std::vector<uint32_t> argb = TBUIPCaptureRgb(window.Get(), w, h);
        ASSERT_FALSE(argb.empty()) << TBPlat::LastError();
        TBUIPSaveCapture(argb, w, h, "TBUIPRowViewsX11.png");
        TBUIPExpectNothingCutBelow(*root);
        // The tree's selected row in its glossy navy, the script view's breakpoint gutter and mark.
        auto count = [&](u32 rgb) { return size_t(std::count(argb.begin(), argb.end(), rgb)); };
        TBUIColor const navy(0xFF000080u);
        EXPECT_GT(count(navy.Interpolate(navy.GetContrastColor(), 0.15f).GetValue() & 0x00FFFFFFu), 100u);
        EXPECT_GT(count(0xCCCCCCu), 100u);
        EXPECT_GT(count(0xE02020u), 10u); // the breakpoint's disc
        // The code is wider than its pane: the bar spans it, and nothing of it is drawn right of
        // the pane (the window's last columns stay white).
        EXPECT_GT(scriptBar->GetContentLength(), scriptBar->GetVisibleLength());
        EXPECT_EQ(scriptBar->GetContentLength(), script->GetRect().GetWidth());
        for (int y = 4; y < 134; y++)
            for (int x = 556; x < w; x++)
                ASSERT_EQ(argb[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu, 0xFFFFFFu) << x << "," << y;
        EXPECT_GE(folderTree->GetNodes().GetCount(), 6);

        // A click selects "Oak floor", a second 0.7 s later opens the editor over it.
        RenameCounter renamed;
        list->Connect(R<TBObject>(&renamed), TBUIPList::EventRenamed(), &RenameCounter::On, R<TBObject>());
        TBPoint2 const row(40.0f, list->GetRowHeight() * 1.5f);
        list->OnClick(row);
        DemoTicks() += u32(sysconf(_SC_CLK_TCK) * 7 / 10);
        list->OnClick(row);
        ASSERT_NE(list->GetEditor(), nullptr);
        ASSERT_EQ(0u, TBPlat::WinSetTitle(list->GetEditor()->GetWindow()->GetWindowRef(), "rename"));
        ASSERT_EQ(0u, TBPlat::Test::Sync());
        ASSERT_EQ(0, server.Run(TBTestXServer::KeysTo("rename", {"P", "i", "n", "e", "Return"})));
        (void)TBUIPPumpX11Until([&] { return !(renamed.count == 0); });
        EXPECT_EQ(renamed.count, 1);
        EXPECT_EQ(TBTestUTF8(list->GetItems()[1].text), "Pine");
        EXPECT_EQ(list->GetEditor(), nullptr);
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
    }
    TBStopwatch::SetTickSourceForTesting(nullptr);
}

namespace
{
// A picture for the browsers: the top half one colour, the bottom half another.
std::string TwoTonePng(TBTestTempDir const& folder, std::string const& name, u32 top, u32 bottom)
{
    TBTestPngImage png;
    png.width = 160;
    png.height = 90;
    png.colorType = 2;
    for (int y = 0; y < png.height; y++)
        for (int x = 0; x < png.width; x++)
            for (int shift : {16, 8, 0})
                png.samples.push_back(u16(((y < png.height / 2 ? top : bottom) >> shift) & 0xFF));
    std::string const path = folder.File(name);
    std::ofstream(path, std::ios::binary) << TBTestPngEncode(png);
    return path;
}

// Files of a folder: the name, the size in bytes and the type as columns.
class FileDetailsView : public TBUIPItemView
{
    TB_CLASS(FileDetailsView, TBUIPItemView)
public:
    explicit FileDetailsView(R<TBUIPWidget> const& widget) : TBUIPItemView(widget) {}
    int GetColumns(TBTList<TBString>& columns) override
    {
        columns.Add(TBString(u"Size"));
        columns.Add(TBString(u"Type"));
        return 0;
    }
    TBString GetColumnText(TBString const& url, TBString const& column) override
    {
        if (column == u"Type")
            return GetFileType(url);
        std::string path = TBTestUTF8(url);
        path = path.substr(path.find("//") + 2);
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        return TBString::FromInt(int(file.tellg())) + u" B";
    }
};

bool NearRgb(u32 a, u32 b, int tolerance)
{
    for (int shift : {16, 8, 0})
    {
        int const d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}
} // namespace

// Both item browsers and the thumbnail widget in one window on a private X server, with real
// thumbnails: PNG files in a temporary folder made by the process-wide loader's worker. The
// plain browser lists the files in its details view with a selected row, the skinned one shows
// them in its thumbnails view (a text file with the stand-in picture), and the thumbnail widget
// shows one of them. The frame, once every thumbnail has faded in, is kept as a PNG for a person
// to look at.
TEST_F(TBUIPWidgetsX11, ItemBrowsersAndAThumbnailShowRealThumbnails)
{
    constexpr int kDemoWidth = 640;
    constexpr int kDemoHeight = 330;
    TBUIPSlowAccess().gate.Open();
    TBTestTempDir folder;
    struct Picture
    {
        char const* name;
        u32 top, bottom;
    };
    Picture const pictures[] = {{"Blue sky.png", 0x3A7BD5u, 0xE8F0FAu},
                                {"Brick wall.png", 0xB03A2Eu, 0x6E2C24u},
                                {"Lawn.png", 0x8BC34Au, 0x2E7D32u},
                                {"Sunset.png", 0xFF9800u, 0x5D4037u},
                                {"Night.png", 0x1A237Eu, 0x000000u}};
    std::vector<std::string> made;
    TBTList<TBString> files;
    TBTList<TBString> later;
    for (Picture const& p : pictures)
    {
        made.push_back(TwoTonePng(folder, p.name, p.top, p.bottom));
        files.Add(TBTestString("file://" + made.back()));
        later.Add(TBTestString("later://" + made.back()));
    }
    std::ofstream(folder.File("Notes.txt")) << "The scene's notes.\n";
    files.Add(TBTestString("file://" + folder.File("Notes.txt")));
    later.Add(TBTestString("file://" + folder.File("Notes.txt")));

    ASSERT_NO_FATAL_FAILURE(StartX11());
    {
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"browsers", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kDemoWidth, kDemoHeight));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        auto* placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        R<TBWUIContainer> const parent(root.Get());

        auto* details = new TBUIPItemBrowser(u"details", parent);
        ASSERT_EQ(0u, details->SetItemView(R<TBUIPItemView>(new FileDetailsView(R<TBUIPWidget>(details)))));
        ASSERT_EQ(0u, details->SetViewMode(TBUIPItemBrowser::kModeDetails));
        ASSERT_EQ(0u, details->SetColumnWidth(TBString(), -100.0f));
        ASSERT_EQ(0u, details->SetColumnWidth(u"Size", 70.0f));
        ASSERT_EQ(0u, details->SetColumnWidth(u"Type", 50.0f));
        ASSERT_EQ(0u, details->SetItems(files));
        ASSERT_EQ(0u, details->Select(files[3]));
        placement->places.Set(u"details", TBRect(4, 4, 300, 200));

        auto* thumbnails = new TBUIPBMItemBrowser(u"thumbnails", parent);
        ASSERT_EQ(0u, thumbnails->SetViewMode(TBUIPItemBrowser::kModeThumbnails));
        thumbnails->SetThumbnailSize(TBVector2(96.0f, 54.0f));
        thumbnails->SetFrameColor(TBUIColor(0xFFDCDCDCu));
        ASSERT_EQ(0u, thumbnails->SetItems(later));
        placement->places.Set(u"thumbnails", TBRect(304, 4, 636, 326));

        auto* single = new TBUIPThumbnail(u"single", parent);
        single->SetDocument(later[0]);
        placement->places.Set(u"single", TBRect(4, 208, 196, 316));

        window->SetVisible(true);
        ASSERT_EQ(0u, TBPlat::Test::Sync());
        // Every thumbnail made by the worker, delivered, and faded in (half a second each).
        auto capture = [&]
        {
            int32_t w = 0;
            int32_t h = 0;
            std::vector<uint32_t> const rgb = TBUIPCaptureRgb(window.Get(), w, h);
            EXPECT_EQ(size_t(kDemoWidth) * size_t(kDemoHeight), rgb.size()) << TBPlat::LastError();
            return rgb;
        };
        // The middle of the upper half of an item's picture area, in window pixels.
        auto upper = [&](TBUIPItemBrowser* browser, TBString const& url)
        {
            TBRect const r = browser->GetItemRect(url);
            TBRect const& own = browser->GetRect();
            return TBPoint2(own.left + (r.left + r.right) * 0.5f,
                            own.top + r.top + (r.GetHeight() - 20.0f) * 0.3f);
        };
        auto shows = [&](std::vector<uint32_t> const& frame, TBPoint2 const& p, u32 rgb)
        {
            size_t const at = size_t(int(p.y)) * kDemoWidth + size_t(int(p.x));
            return at < frame.size() && NearRgb(frame[at], rgb, 6);
        };
        std::vector<uint32_t> frame;
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool all = false;
        while (!all && std::chrono::steady_clock::now() < end)
        {
            TBPlat::Event e;
            uint32_t waited = 0;
            {
                // The loader's worker makes the thumbnails under the global lock.
                TBGlobalUnlock unlock;
                waited = TBPlat::Wait(e, 20);
            }
            if (waited == TBPlat::kWaitEvent)
                (void)TBPlat::Dispatch(e);
            TBEventSource::ProcessPosted();
            (void)root->Render();
            (void)TBPlat::Test::Sync();
            frame = capture();
            all = shows(frame, TBPoint2(100.0f, 230.0f), pictures[0].top);
            for (int i = 0; i < 5; i++)
                all = all && shows(frame, upper(thumbnails, later[i]), pictures[i].top);
        }
        TBUIPSaveCapture(frame, kDemoWidth, kDemoHeight, "TBUIPItemBrowsersX11.png");
        TBUIPExpectNothingCutBelow(*root);
        for (int i = 0; i < 5; i++)
        {
            EXPECT_EQ(thumbnails->GetItem(later[i])->state, TBUIThumbnailLoader::kStateLoaded) << i;
            TBPoint2 const p = upper(thumbnails, later[i]);
            size_t const at = size_t(int(p.y)) * kDemoWidth + size_t(int(p.x));
            ASSERT_LT(at, frame.size());
            EXPECT_TRUE(NearRgb(frame[at], pictures[i].top, 6)) << i << " " << std::hex << frame[at];
            // The lower half of the picture below it.
            size_t const below = at + size_t(kDemoWidth) * size_t(thumbnails->GetThumbnailSize().y * 0.45f);
            EXPECT_TRUE(NearRgb(frame[below], pictures[i].bottom, 6)) << i << " " << std::hex << frame[below];
        }
        // The text file has no thumbnail: the stand-in card, not a picture colour.
        EXPECT_NE(thumbnails->GetItem(later[5])->state, TBUIThumbnailLoader::kStateLoaded);
        EXPECT_TRUE(shows(frame, TBPoint2(100.0f, 230.0f), pictures[0].top));
        EXPECT_TRUE(shows(frame, TBPoint2(100.0f, 300.0f), pictures[0].bottom));
        // The details view: the selected row in the style's highlight colour, every file a row.
        EXPECT_EQ(details->GetShownItems().GetCount(), 6);
        TBRect const row = details->GetItemRect(files[3]);
        EXPECT_TRUE(shows(frame, TBPoint2(4.0f + row.right - 4.0f, 4.0f + row.top + 2.0f), 0x3060C0u))
            << std::hex << frame[size_t(4 + int(row.top) + 2) * kDemoWidth + size_t(int(row.right))];
        TBTestClearErrors();
    }
}

namespace
{
std::vector<std::string> ClickAt(float x, float y)
{
    return {"xdotool", "mousemove", "--sync", std::to_string(int(x)), std::to_string(int(y)), "click", "1"};
}
} // namespace

// A combo near the bottom of a real screen: a click opens its popup upwards, its bottom on the
// combo's top edge, holding the keyboard; the open popup is kept as a PNG for a person to look
// at; a click on an entry chooses it, and a click in the owner window closes the popup. Then the
// skinned combos in their looks, and the skinned popup opened and chosen from the same way.
TEST_F(TBUIPWidgetsX11, ComboPopupNearTheBottomOfTheScreen)
{
    constexpr int kOwnerWidth = 240;
    constexpr int kOwnerHeight = 60;
    ASSERT_NO_FATAL_FAILURE(StartX11());
    {
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"comboOwner", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        auto* placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        TBObjectDeleteHandler<TBUIPCombo> combo(new TBUIPCombo(u"combo", R<TBWUIContainer>(root.Get())));
        placement->places.Set(u"combo", TBRect(10, 20, 130, 42));
        TBTList<TBString> items;
        for (char16_t const* text : {u"Red", u"Green", u"Blue", u"Cyan"})
            items.Add(text);
        combo->SetItems(items);
        (void)combo->SetText(u"Blue");
        TBRect const desktop = TBWUIWidget::GetDesktopRect();
        ASSERT_EQ(0u, TBPlat::WinSetFrame(window->GetWindowRef(),
                                          TBPlat::IRect{100, int(desktop.bottom) - kOwnerHeight - 20,
                                                        kOwnerWidth, kOwnerHeight}));
        window->SetVisible(true);
        TBUIPTestEvents events;
        events.Listen(combo.Get(), TBUIPCombo::GetChoiceEvent());
        events.Listen(combo.Get(), TBUIPCombo::GetTextChangedEvent());
        ASSERT_TRUE(TBUIPPumpX11Until([&] { return combo->GetRect().GetWidth() == 120.0f; }));
        ASSERT_EQ(0u, root->Render());

        // A real click on the combo opens the popup above it, active.
        TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(combo.Get()), TBRect(0, 0, 120, 22));
        ASSERT_EQ(0, server.Run(ClickAt(screen.left + 30.0f, screen.top + 11.0f)));
        ASSERT_TRUE(TBUIPPumpX11Until(
            [&] { return combo->GetPopup() && TBPlat::WinIsActive(combo->GetPopup()->GetWindowRef()); }));
        R<TBWUIWindow> popup(combo->GetPopup());
        TBPlat::IRect frame;
        ASSERT_EQ(0u, TBPlat::WinFrame(popup->GetWindowRef(), frame));
        EXPECT_EQ(float(frame.y + frame.h), screen.top);
        EXPECT_EQ(float(frame.x), screen.left);
        EXPECT_EQ(frame.w, 120);
        EXPECT_NEAR(float(frame.h), 104.0f, 1.0f);

        TBUIPItemBrowser* browser = TBUIPPopupBrowser(popup.Get());
        ASSERT_NE(browser, nullptr);
        auto* popupRoot = static_cast<TBWUIPRoot*>(browser->GetParent().Get());
        ASSERT_TRUE(popupRoot->GetName() == u"Root");
        EXPECT_EQ(TBTestUTF8(browser->GetSelectedItem()), "Blue");
        ASSERT_EQ(0u, popupRoot->Render());
        (void)TBPlat::Test::Sync();
        int32_t w = 0;
        int32_t h = 0;
        std::vector<uint32_t> argb = TBUIPCaptureRgb(popup.Get(), w, h);
        ASSERT_FALSE(argb.empty()) << TBPlat::LastError();
        TBUIPSaveCapture(argb, w, h, "TBUIPComboPopupX11.png");
        // The selected entry in the highlight colour of the style.
        EXPECT_GT(std::count(argb.begin(), argb.end(), 0x3060C0u), 100);

        // A click on "Green" chooses it and closes the popup.
        TBRect const item = browser->GetItemRect(TBString(u"Green"));
        TBRect const& at = browser->GetRect();
        ASSERT_EQ(0, server.Run(ClickAt(float(frame.x) + at.left + (item.left + item.right) * 0.5f,
                                        float(frame.y) + at.top + (item.top + item.bottom) * 0.5f)));
        ASSERT_TRUE(TBUIPPumpX11Until([&] { return !popup; }));
        EXPECT_EQ(TBTestUTF8(combo->GetText()), "Green");
        EXPECT_EQ(events.names, (std::vector<std::string>{"Choice", "TextChanged"}));
        // The owner with the combo showing the choice, kept beside the popup.
        ASSERT_EQ(0u, root->Render());
        (void)TBPlat::Test::Sync();
        argb = TBUIPCaptureRgb(window.Get(), w, h);
        ASSERT_FALSE(argb.empty()) << TBPlat::LastError();
        TBUIPSaveCapture(argb, w, h, "TBUIPComboX11.png");
        TBUIPExpectNothingCutBelow(*root);

        // Open again; a click in the owner window, beside the combo, closes it without an event.
        events.names.clear();
        ASSERT_EQ(0, server.Run(ClickAt(screen.left + 30.0f, screen.top + 11.0f)));
        ASSERT_TRUE(TBUIPPumpX11Until(
            [&] { return combo->GetPopup() && TBPlat::WinIsActive(combo->GetPopup()->GetWindowRef()); }));
        popup = combo->GetPopup();
        ASSERT_EQ(0, server.Run(ClickAt(screen.right + 40.0f, screen.top + 11.0f)));
        EXPECT_TRUE(TBUIPPumpX11Until([&] { return !popup; }));
        EXPECT_EQ(combo->GetOpen(), nullptr);
        EXPECT_TRUE(events.names.empty());
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
    }

    // The skinned combos in their looks, one disabled and one under the pointer, in a window near
    // the bottom too: a click on the first look's combo opens its skinned popup upwards, and a
    // click on an entry chooses it.
    TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ff2a7de1");
    TBUIImageCache::GetInstance().Clear();
    {
        constexpr int kSkinnedWidth = 556;
        constexpr int kSkinnedHeight = 100;
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"skinnedOwner", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        auto* placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        new TBUIPTestBlock(u"back", R<TBWUIContainer>(root.Get()));
        placement->places.Set(u"back", TBRect(0, 0, kSkinnedWidth, kSkinnedHeight));
        std::vector<TBObjectDeleteHandler<TBUIPBMCombo>> combos;
        char16_t const* const modes[] = {nullptr, u"1", u"2", u"3", u"4", u"1", u"3"};
        char16_t const* const texts[] = {u"Default", u"Oak",    u"Pine",  u"Walnut",
                                         u"Plain",   u"Locked", u"Locked"};
        for (int i = 0; i < 7; i++)
        {
            TBString const name = u"look" + TBString::FromInt(i);
            auto* look = new TBUIPBMCombo(name, R<TBWUIContainer>(root.Get()));
            if (modes[i])
                look->SetMode(modes[i]);
            (void)look->SetText(texts[i]);
            look->SetEnabled(i < 5);
            placement->places.Set(
                name, TBRect(8 + (i % 4) * 136, 8 + (i / 4) * 44, 136 + (i % 4) * 136, 38 + (i / 4) * 44));
            combos.emplace_back(look);
        }
        TBUIPBMCombo* oak = combos[1].Get();
        TBTList<TBString> woods;
        for (char16_t const* text : {u"Ash", u"Beech", u"Oak", u"Pine", u"Walnut"})
            woods.Add(text);
        oak->SetItems(woods);
        TBRect const desktop = TBWUIWidget::GetDesktopRect();
        ASSERT_EQ(0u, TBPlat::WinSetFrame(window->GetWindowRef(),
                                          TBPlat::IRect{100, int(desktop.bottom) - kSkinnedHeight - 20,
                                                        kSkinnedWidth, kSkinnedHeight}));
        window->SetVisible(true);
        TBUIPTestEvents events;
        events.Listen(oak, TBUIPCombo::GetChoiceEvent());
        events.Listen(oak, TBUIPCombo::GetTextChangedEvent());
        ASSERT_TRUE(TBUIPPumpX11Until([&] { return oak->GetRect().GetWidth() == 128.0f; }));
        ASSERT_EQ(0u, root->Render());
        (void)TBPlat::Test::Sync();
        int32_t w = 0;
        int32_t h = 0;
        std::vector<uint32_t> argb = TBUIPCaptureRgb(window.Get(), w, h);
        ASSERT_FALSE(argb.empty()) << TBPlat::LastError();
        TBUIPSaveCapture(argb, w, h, "TBUIPBMComboX11.png");
        TBUIPExpectNothingCutBelow(*root);
        // The third look's dark field, the second's off-white one.
        EXPECT_GT(std::count(argb.begin(), argb.end(), 0x333333u), 1000);
        EXPECT_GT(std::count(argb.begin(), argb.end(), 0xFBFBFBu), 1000);

        TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(oak), TBRect(0, 0, 128, 30));
        ASSERT_EQ(0, server.Run(ClickAt(screen.left + 30.0f, screen.top + 15.0f)));
        ASSERT_TRUE(TBUIPPumpX11Until(
            [&] { return oak->GetPopup() && TBPlat::WinIsActive(oak->GetPopup()->GetWindowRef()); }));
        R<TBWUIWindow> popup(oak->GetPopup());
        TBPlat::IRect frame;
        ASSERT_EQ(0u, TBPlat::WinFrame(popup->GetWindowRef(), frame));
        // Upwards: its bottom on the combo's top edge; as wide as the shaped combo.
        EXPECT_EQ(float(frame.y + frame.h), screen.top);
        EXPECT_EQ(float(frame.x), screen.left);
        EXPECT_EQ(frame.w, 128);
        TBUIPItemBrowser* browser = TBUIPPopupBrowser(popup.Get());
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(TBTestUTF8(browser->GetSelectedItem()), "Oak");
        auto* popupRoot = static_cast<TBWUIPRoot*>(browser->GetParent().Get());
        ASSERT_EQ(0u, popupRoot->Render());
        (void)TBPlat::Test::Sync();
        argb = TBUIPCaptureRgb(popup.Get(), w, h);
        ASSERT_FALSE(argb.empty()) << TBPlat::LastError();
        TBUIPSaveCapture(argb, w, h, "TBUIPBMComboPopupX11.png");
        // The white view, and the chosen entry's text in the main colour (no band under it).
        EXPECT_GT(std::count(argb.begin(), argb.end(), 0xFFFFFFu), size_t(w * h / 2));
        EXPECT_GT(
            std::count_if(argb.begin(), argb.end(), [](uint32_t p) { return NearRgb(p, 0x2A7DE1u, 40); }), 3);

        TBRect const item = browser->GetItemRect(TBString(u"Walnut"));
        TBRect const& at = browser->GetRect();
        ASSERT_EQ(0, server.Run(ClickAt(float(frame.x) + at.left + (item.left + item.right) * 0.5f,
                                        float(frame.y) + at.top + (item.top + item.bottom) * 0.5f)));
        ASSERT_TRUE(TBUIPPumpX11Until([&] { return !popup; }));
        EXPECT_EQ(TBTestUTF8(oak->GetText()), "Walnut");
        EXPECT_EQ(events.names, (std::vector<std::string>{"Choice", "TextChanged"}));
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
    }
    TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    TBUIImageCache::GetInstance().Clear();
}

namespace
{
// Every control of the painted set in one layout: a grid of fixed cells, the canvas with its two
// bars, the grid background and the ghost with its three siblings in containers of their own.
char const kGalleryLayout[] = R"(<Layout Margin="6">
  <Column X="0" S="124"/><Column X="1" S="124"/><Column X="2" S="124"/><Column X="3" S="124"/><Column X="4" S="124"/>
  <Row Y="0" S="28"/><Row Y="1" S="28"/><Row Y="2" S="64"/><Row Y="3" S="64"/><Row Y="4" S="64"/><Row Y="5" S="48"/><Row Y="6" S="100"/>
  <!-- First, the bottom-most: the panel's background takes every click that reaches it. -->
  <TBUIPInfoBackground ID="info" X="0" Y="6" W="2" A="LRTB"/>
  <TBUIPCheckBox ID="check" X="0" Y="0" A="LRTB" Label="Check"/>
  <TBUIPRadioButton ID="radio" X="1" Y="0" A="LRTB" Label="Radio"/>
  <TBUIPToggle ID="toggle" X="2" Y="0" A="LRTB"/>
  <TBUIPTitle ID="title" X="3" Y="0" A="LRTB"/>
  <TBUIPButtonNavigator ID="navigator" X="4" Y="0" A="LRTB"/>
  <TBUIPFlatButton ID="flat" X="0" Y="1" A="C"/>
  <TBUIPAddressBar ID="address" X="1" Y="1" W="2" A="LRTB"/>
  <TBUIPTextEdit ID="textedit" X="3" Y="1" A="LRTB"/>
  <TBUIPUpDownEdit ID="updown" X="4" Y="1" A="LT"/>
  <TBUIPColorBox ID="colorbox" X="0" Y="2" A="LRTB" Color="ff3080c0" Border="2" Border-Color="ff203040"/>
  <TBUIPColorHueSat ID="huesat" X="1" Y="2" A="LRTB"/>
  <TBUIPCircleInteractor ID="circle" X="2" Y="2" A="LRTB"/>
  <TBUIPIcon ID="icon" X="3" Y="2" A="LRTB" Icon="Icons/ButtonN.png" Mode="Large" Label="Open"/>
  <TBUIPWaitWidget ID="wait" X="4" Y="2" A="LRTB" Color="ff2060c0"/>
  <TBUIPBarCode ID="barcode" X="0" Y="3" A="LRTB"/>
  <TBUIPContainer ID="canvasbox" X="1" Y="3" A="LRTB">
    <Column X="0" W="1"/><Column X="1" S="10"/><Row Y="0" W="1"/><Row Y="1" S="10"/>
    <TBUIPCanvasImage ID="canvas" X="0" Y="0" A="LRTB"/>
    <TBUIPScrollBar ID="vbar" X="1" Y="0" A="LRTB"/>
    <TBUIPScrollBar ID="hbar" X="0" Y="1" A="LRTB"/>
  </TBUIPContainer>
  <TBUIPHighlightBox ID="highlight" X="2" Y="3" A="LRTB"/>
  <TBUIPToolboxBackground ID="toolbox" X="3" Y="3" A="LRTB"/>
  <TBUIPBMImage ID="bmimage" X="4" Y="3" A="LRTB" Image="Icons/ButtonDef.png" Stretch="AspectRatio"/>
  <TBUIPGroupBackground ID="group" X="0" Y="4" A="LRTB"/>
  <TBUIPLayeredImage ID="layered" X="1" Y="4" A="LRTB" Image="Icons/ButtonDef.png"/>
  <TBUIPEffectImage ID="effect" X="2" Y="4" A="LRTB"/>
  <TBUIPContainer ID="gridbox" X="3" Y="4" A="LRTB">
    <TBUIPGridBackground ID="grid" X="0" Y="0" W="2" H="2" A="LRTB" Color="ff4080ff"/>
    <TBUIPSpacer ID="cell00" X="0" Y="0" Width="30" Height="14"/>
    <TBUIPSpacer ID="cell11" X="1" Y="1" Width="30" Height="14"/>
  </TBUIPContainer>
  <TBUIPSpacer ID="spacer" X="4" Y="4" A="LRTB" Width="20" Height="20"/>
  <TBUIPHistoryLine ID="history" X="0" Y="5" W="2" A="LRTB"/>
  <TBUIPSlider ID="slider" X="2" Y="5" A="LRTB" Range.Min="0" Range.Max="10"/>
  <TBUIPSliderImage ID="sliderimage" X="3" Y="5" W="2" A="LRTB"/>
  <TBUIPContainer ID="ghostbox" X="2" Y="6" W="3" A="LRTB">
    <TBUIPColorBox ID="away" X="0" Y="0" A="LRTB" Color="ff20a040"/>
    <TBUIPColorBox ID="over" X="0" Y="0" A="LRTB" Color="ffe06020"/>
    <TBUIPColorBox ID="pressed" X="0" Y="0" A="LRTB" Color="ff8020c0"/>
    <TBUIPButtonGhost ID="ghost" X="0" Y="0" A="LRTB"/>
  </TBUIPContainer>
</Layout>)";

constexpr int kGalleryWidth = 632;
constexpr int kGalleryHeight = 408;
constexpr int kStripWidth = 360;
constexpr int kStripHeight = 32;
// The white of the information panel's "i" mark.
constexpr u32 kInfoMark = 0xFFF4F8FFu;

// The slider image's strip: a hue a column.
TBUIColor StripPixel(int x)
{
    return TBUIColor::FromHSL(1.0f, float(x) * 360.0f / float(kStripWidth), 0.8f, 0.5f);
}

// A widget's rectangle in the root's (the window's) coordinates.
TBRect WindowRect(TBWUIWidget* widget, TBWUIContainer* root)
{
    TBRect r = widget->GetRect();
    for (TBWUIContainer* p = widget->GetParent().Get(); p && p != root; p = p->GetParent().Get())
    {
        TBRect const& at = p->GetRect();
        r = TBRect(r.left + at.left, r.top + at.top, r.right + at.left, r.bottom + at.top);
    }
    return r;
}

// The pixels of a rectangle of a frame (0x00RRGGBB) unlike the given colour.
int CountUnlike(std::vector<uint32_t> const& frame, int width, TBRect const& r, uint32_t colour)
{
    int count = 0;
    for (int y = int(r.top); y < int(r.bottom); y++)
        for (int x = int(r.left); x < int(r.right); x++)
            count += frame[size_t(y) * size_t(width) + size_t(x)] != colour;
    return count;
}

int CountNear(std::vector<uint32_t> const& frame, int width, TBRect const& r, uint32_t colour)
{
    int count = 0;
    for (int y = int(r.top); y < int(r.bottom); y++)
        for (int x = int(r.left); x < int(r.right); x++)
            count += TBUIPNear(frame[size_t(y) * size_t(width) + size_t(x)], colour);
    return count;
}
} // namespace

// The gallery: every control of the painted set built from one layout in a window on a private X
// server, with their buffers, bars, models and flags set in code, captured from the server and kept
// as TBUIPControlsGalleryX11.png. Every control's rectangle holds ink of its own but the spacer's,
// which stays empty, and the ghost's, which shows its first sibling, then its second once xdotool
// moves the pointer over it; a click from xdotool checks the check box.
TEST_F(TBUIPWidgetsX11, ControlsGalleryFromOneLayout)
{
    ASSERT_NO_FATAL_FAILURE(StartX11());
    // The main colour tints the toggle's track through its Multiply filter.
    TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ff2a7de1");
    TBUIImageCache::GetInstance().Clear();
    {
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"gallery", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kGalleryWidth, kGalleryHeight));
        ASSERT_EQ(0u, TBPlat::WinSetTitle(window->GetWindowRef(), "gallery"));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        TBWUIXml xml;
        TBStreamBufferConst stream(kGalleryLayout, u32(sizeof kGalleryLayout - 1));
        ASSERT_EQ(0u, xml.Parse(R<TBWUIContainer>(root.Get()), stream)) << TBTestErrorId();
        auto get = [&](char16_t const* id)
        {
            R<TBWUIWidget> const widget = xml.GetWidget(id);
            EXPECT_TRUE(!!widget) << TBTestUTF8(TBString(id));
            return widget.Get();
        };

        // What only code sets.
        static_cast<TBUIPRadioButton*>(get(u"radio"))->SetChecked(true);
        auto* toggle = static_cast<TBUIPToggle*>(get(u"toggle"));
        toggle->SetTitle1(u"On");
        toggle->SetTitle2(u"Off");
        toggle->SetState(1);
        static_cast<TBUIPButtonNavigator*>(get(u"navigator"))->SetTitle(u"Next");
        auto* address = static_cast<TBUIPAddressBar*>(get(u"address"));
        address->SetRoot(u"/home/user");
        address->SetCurrent(u"/home/user/Documents/Reports");
        (void)static_cast<TBUIPTextEdit*>(get(u"textedit"))->SetText(u"Edit me");
        (void)static_cast<TBUIPUpDownEdit*>(get(u"updown"))->SetText(u"42");
        static_cast<TBUIPColorHueSat*>(get(u"huesat"))->SetHueSaturation(200.0f, 0.7f);
        static_cast<TBUIPCircleInteractor*>(get(u"circle"))->SetAngle(45.0f);
        TBTList<i32> bars;
        for (i32 width : {2, 1, 1, 3, 2, 1, 1, 2, 3, 1, 2, 2, 1, 3, 1, 1, 2})
            bars.Add(width);
        static_cast<TBUIPBarCode*>(get(u"barcode"))->SetBars(bars);
        TBUIImageData pixels;
        ASSERT_EQ(0u, pixels.Create(300, 200));
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 300; x++)
                pixels.GetPixels()[y * 300 + x] =
                    TBUIColor(0xFF000000u | u32(x * 255 / 300) << 16 | u32(y * 255 / 200) << 8 | 0x60u);
        auto* canvas = static_cast<TBUIPCanvasImage*>(get(u"canvas"));
        auto* vbar = static_cast<TBUIPScrollBar*>(get(u"vbar"));
        vbar->SetVertical(true);
        canvas->SetScrollBars(R<TBUIPScrollBar>(static_cast<TBUIPScrollBar*>(get(u"hbar"))),
                              R<TBUIPScrollBar>(vbar));
        ASSERT_EQ(0u, canvas->SetPixels(pixels, R<TBUIImageData>(&pixels)));
        canvas->SetOffsets(100.0f, 60.0f);
        static_cast<TBUIPHighlightBox*>(get(u"highlight"))->SetHighlighted(true);
        auto* layered = static_cast<TBUIPLayeredImage*>(get(u"layered"));
        layered->SetLayerURL(u"#Icons/ButtonH.png");
        layered->SetAlpha(160);
        static_cast<TBUIPEffectImage*>(get(u"effect"))->SetFillColor(TBUIColor(0xFFE0D030u));
        auto* line = static_cast<TBUIPHistoryLine*>(get(u"history"));
        line->SetBackgroundColor(TBUIColor(0xFFFFFFFFu));
        line->SetTextColor(TBUIColor(0xFF000000u));
        line->SetRange(TBTime::FromTimeT(FixedHistory::kStart),
                       TBTime::FromTimeT(FixedHistory::kStart + 800));
        EXPECT_EQ(0u, line->SetModel(R<TBUIPHistoryModel>(&History())));
        static_cast<TBUIPSlider*>(get(u"slider"))->SetValue(3.0f);
        // A strip of hues for the slider image, as such a slider scrubs: the information panel's
        // 320 x 200 background it was given before came out as a navy band with stray marks.
        auto* sliderImage = static_cast<TBUIPSliderImage*>(get(u"sliderimage"));
        ASSERT_EQ(0u, sliderImage->GetImage().Create(TBVector2(kStripWidth, kStripHeight)));
        for (int y = 0; y < kStripHeight; y++)
            for (int x = 0; x < kStripWidth; x++)
                sliderImage->GetImage().GetData().GetPixels()[y * kStripWidth + x] = StripPixel(x);
        sliderImage->InvalidateLayout();
        sliderImage->SetPosition(0.3f);

        window->SetVisible(true);
        ASSERT_EQ(0u, TBPlat::Test::Sync());
        auto pumpUntil = [&](auto done)
        { return TBUIPPumpX11UntilShown(window.Get(), kGalleryWidth, kGalleryHeight, done); };
        auto* ghostBox = static_cast<TBWUIContainer*>(get(u"ghostbox"));
        TBRect const ghost = WindowRect(get(u"ghost"), root.Get());
        std::vector<uint32_t> frame = pumpUntil(
            [&](std::vector<uint32_t> const& f)
            { return root->GetPresentCount() > 0 && CountNear(f, kGalleryWidth, ghost, 0x20a040u) > 0; });
        ASSERT_EQ(frame.size(), size_t(kGalleryWidth) * kGalleryHeight);
        TBUIPSaveCapture(frame, kGalleryWidth, kGalleryHeight, "TBUIPControlsGalleryX11.png");
        // Each control shows all it draws: its container's clip cuts nothing off.
        TBUIPExpectNothingCutBelow(*root);

        // The background: the margin's corner.
        uint32_t const background = frame[0];
        // The slider image shows its strip away from the marker; the panel its whole "i" mark.
        TBRect const strip = WindowRect(sliderImage, root.Get());
        for (float f : {0.05f, 0.15f, 0.5f, 0.7f, 0.95f})
        {
            int const x = int(strip.left + f * strip.GetWidth());
            u32 const shown = frame[size_t(strip.top + strip.GetHeight() / 2) * kGalleryWidth + size_t(x)];
            EXPECT_TRUE(NearRgb(shown, StripPixel(int(f * kStripWidth)).GetValue() & 0xFFFFFFu, 12))
                << f << ": " << std::hex << shown;
        }
        TBUIPInfoBackground* info = static_cast<TBUIPInfoBackground*>(get(u"info"));
        TBUIImageData const& panel = info->GetPicture().GetData();
        int marks = 0;
        for (int i = 0; i < panel.GetWidth() * panel.GetHeight(); i++)
            marks += panel.GetPixels()[i].GetValue() == kInfoMark;
        EXPECT_GT(marks, 500);
        EXPECT_EQ(CountNear(frame, kGalleryWidth, WindowRect(info, root.Get()), kInfoMark & 0xFFFFFFu),
                  marks);
        char16_t const* const inked[] = {u"check",   u"radio",   u"toggle",   u"title",      u"navigator",
                                         u"flat",    u"address", u"textedit", u"updown",     u"colorbox",
                                         u"huesat",  u"circle",  u"icon",     u"wait",       u"barcode",
                                         u"canvas",  u"vbar",    u"hbar",     u"highlight",  u"toolbox",
                                         u"bmimage", u"group",   u"layered",  u"effect",     u"info",
                                         u"grid",    u"history", u"slider",   u"sliderimage"};
        for (char16_t const* id : inked)
        {
            TBRect const r = WindowRect(get(id), root.Get());
            SCOPED_TRACE(TBTestUTF8(TBString(id)));
            ASSERT_GT(r.GetWidth(), 4.0f);
            ASSERT_GT(r.GetHeight(), 4.0f);
            ASSERT_LE(r.right, float(kGalleryWidth));
            ASSERT_LE(r.bottom, float(kGalleryHeight));
            EXPECT_GT(CountUnlike(frame, kGalleryWidth, r, background),
                      int(r.GetWidth() * r.GetHeight()) / 50);
        }
        TBRect const spacer = WindowRect(get(u"spacer"), root.Get());
        EXPECT_GT(spacer.GetWidth(), 0.0f);
        EXPECT_EQ(CountUnlike(frame, kGalleryWidth, spacer, background), 0);
        // The ghost shows its first sibling, nothing of the others.
        int const area = int(ghost.GetWidth() * ghost.GetHeight());
        EXPECT_GT(CountNear(frame, kGalleryWidth, ghost, 0x20a040u), area / 2);
        EXPECT_EQ(CountNear(frame, kGalleryWidth, ghost, 0xe06020u), 0);
        EXPECT_EQ(ghostBox->GetChildren().GetCount(), 4);

        auto at = [](float v) { return std::to_string(int(v)); };
        // A click of xdotool checks the check box.
        auto* check = static_cast<TBUIPCheckBox*>(get(u"check"));
        TBRect const box = WindowRect(check, root.Get());
        ASSERT_FALSE(check->IsChecked());
        ASSERT_EQ(0, server.Run({"xdotool", "search", "--sync", "--name", "^gallery$", "mousemove",
                                 "--window", "%1", at(box.left + 8.0f), at((box.top + box.bottom) / 2.0f)}));
        // Apart from the window: a click sent to a window is a synthetic event.
        ASSERT_EQ(0, server.Run({"xdotool", "click", "1"}));
        EXPECT_TRUE(TBUIPPumpX11Until([&] { return check->IsChecked(); }));
        // xdotool moves the pointer over the ghost: its second sibling shows.
        ASSERT_EQ(0, server.Run({"xdotool", "search", "--sync", "--name", "^gallery$", "mousemove",
                                 "--window", "%1", at((ghost.left + ghost.right) / 2.0f),
                                 at((ghost.top + ghost.bottom) / 2.0f)}));
        frame = pumpUntil([&](std::vector<uint32_t> const& f)
                          { return CountNear(f, kGalleryWidth, ghost, 0xe06020u) > area / 2; });
        EXPECT_GT(CountNear(frame, kGalleryWidth, ghost, 0xe06020u), area / 2);
    }
    TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
    TBUIImageCache::GetInstance().Clear();
}

namespace
{
constexpr int kScrollGalleryWidth = 480;
constexpr int kScrollGalleryHeight = 360;

// Every container, strip and bar of the painted toolkit's scrolling and tabbing, from one layout:
// the window tab frame along the top, a tab strip and a tab container, a scrollable container
// with its scroll box over it and both bars, a turned (fitted into its place), a scaled and a
// shifted container, a sheet and a page container. Contents are solid boxes of their own colours.
char const kScrollGallery[] = R"(<Gallery Margin="4">
  <Column X="0" S="150" W="0"/>
  <Column X="1" S="12" W="0"/>
  <Column X="2" W="1"/>
  <Column X="3" W="1"/>
  <Column X="4" W="1"/>
  <Row Y="0" W="0"/>
  <Row Y="1" W="0"/>
  <Row Y="2" S="130" W="0"/>
  <Row Y="3" S="12" W="0"/>
  <Row Y="4" W="1"/>
  <TBWUITabFrame ID="frame" X="0" Y="0" W="5" A="LRTB"/>
  <TBUIPTabs ID="strip" X="0" Y="1" W="2" A="LT"><Tab>Home</Tab><Tab>Search</Tab><Tab>Help</Tab></TBUIPTabs>
  <TBUIPTabContainer ID="tabs" X="2" Y="1" W="3" A="LTB"/>
  <TBUIPContainerScrollable ID="scroll" X="0" Y="2" A="LRTB">
    <TBUIPColorBox ID="red" X="0" Y="0" A="LRTB" Color="ffe01010" Width="260" Height="90"/>
    <TBUIPColorBox ID="green" X="0" Y="1" A="LRTB" Color="ff10c020" Width="260" Height="90"/>
    <TBUIPColorBox ID="blue" X="0" Y="2" A="LRTB" Color="ff2030d0" Width="260" Height="90"/>
  </TBUIPContainerScrollable>
  <TBUIPScrollBox ID="box" X="0" Y="2" A="LRTB"/>
  <TBUIPScrollBar ID="vbar" X="1" Y="2" A="LRTB" Orientation="Vertical"/>
  <TBUIPScrollBar ID="hbar" X="0" Y="3" A="LRTB" Orientation="Horizontal"/>
  <TBUIPContainerRotate ID="rotate" X="2" Y="2" A="LRTB" Rotate="custom" Angle="30" RotateBB="1">
    <TBUIPColorBox ID="turned" A="LRTB" Color="ffe0a010" Width="60" Height="30"/>
  </TBUIPContainerRotate>
  <TBUIPContainerScalable ID="scalable" X="3" Y="2" A="LRTB">
    <TBUIPColorBox ID="scaled" A="LRTB" Color="ff8020c0" Width="40" Height="40"/>
  </TBUIPContainerScalable>
  <TBUIPSheetContainer ID="sheet" X="4" Y="2" A="LRTB">
    <TBUIPColorBox ID="printed" A="LRTB" Color="ff20a0a0" Height="400"/>
  </TBUIPSheetContainer>
  <TBUIPContainerTranslate ID="translate" X="2" Y="3" A="LRTB">
    <TBUIPColorBox ID="shifted" A="LT" Color="ffc04080" Width="50" Height="20"/>
  </TBUIPContainerTranslate>
  <TBUIPPageContainer ID="page" X="3" Y="4" W="2" A="LRTB">
    <TBUIPColorBox ID="first" X="0" Y="0" A="LRTB" Color="ff606020" Height="60"/>
    <TBUIPColorBox ID="second" X="0" Y="1" A="LRTB" Color="ff2060a0" Height="60"/>
  </TBUIPPageContainer>
</Gallery>)";
} // namespace

// The gallery on a private X server, captured through the layer: not blank, and every widget's
// rectangle holds painted pixels (the scroll box, which paints nothing, lies over the scrolled
// content; the shifted container draws one own height below its place, as it is built to). The
// capture is kept as "TBUIPScrollGalleryX11.png" in the build folder.
TEST_F(TBUIPWidgetsX11, GalleryOfContainersTabsAndBarsFromOneLayout)
{
    ASSERT_NO_FATAL_FAILURE(StartX11());
    {
        TBObjectDeleteHandler<TBWUIWindow> window(
            new TBWUIWindow(u"gallery", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(
            0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kScrollGalleryWidth, kScrollGalleryHeight));
        R<TBWUIPRoot> const root(new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get())));
        TBWUIXml xml;
        TBStreamBufferConst stream(kScrollGallery, u32(sizeof(kScrollGallery) - 1));
        ASSERT_EQ(0u, xml.Parse(R<TBWUIContainer>(root), stream)) << TBTestErrorId();
        auto widget = [&](char16_t const* id) { return xml.GetWidget(id); };
        // What a layout cannot say: the bars, the box and the tab target, and the frame's items.
        R<TBUIPContainerScrollable> scroll;
        scroll.SafeSet(widget(u"scroll"));
        R<TBUIPScrollBar> vbar, hbar;
        vbar.SafeSet(widget(u"vbar"));
        hbar.SafeSet(widget(u"hbar"));
        R<TBUIPScrollBox> box;
        box.SafeSet(widget(u"box"));
        R<TBUIPTabContainer> tabs;
        tabs.SafeSet(widget(u"tabs"));
        R<TBUIPTabs> strip;
        strip.SafeSet(widget(u"strip"));
        R<TBWUITabFrame> frame;
        frame.SafeSet(widget(u"frame"));
        R<TBWUIContainer> pages;
        pages.SafeSet(widget(u"page"));
        ASSERT_TRUE(scroll && vbar && hbar && box && tabs && strip && frame && pages);
        scroll->SetVerticalBar(vbar);
        scroll->SetHorizontalBar(hbar);
        scroll->SetScrollBox(box);
        tabs->SetTarget(pages);
        strip->SetActiveKey(u"Search");
        frame->AddTaskButton(u"Tasks", u"The task list", nullptr);
        frame->AddTab(R<TBObject>(strip.Get()), u"Report");
        frame->AddTab(R<TBObject>(tabs.Get()), u"Notes");
        frame->SetCurrent(R<TBObject>(strip.Get()));
        window->SetVisible(true);

        auto capture = [&]
        { return TBUIPCaptureRgbSized(window.Get(), kScrollGalleryWidth, kScrollGalleryHeight); };
        // Scrolled into the middle of the green box once laid out; then until the server shows
        // the root's last frame.
        bool scrolled = false;
        std::vector<uint32_t> shown;
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            TBPlat::Event e;
            if (TBPlat::Wait(e, 20) == TBPlat::kWaitEvent)
                (void)TBPlat::Dispatch(e);
            TBEventSource::ProcessPosted();
            if (root->GetPresentCount() == 0 || TBEventSource::HasPosted())
                continue;
            if (!scrolled)
            {
                ASSERT_EQ(0u, scroll->SetScrollOffset(TBVector2(30, 100)));
                scrolled = true;
                continue;
            }
            (void)TBPlat::Test::Sync();
            shown = capture();
            TBRect const over = widget(u"box")->GetRect();
            if (!shown.empty() &&
                shown[size_t(over.top + 10) * kScrollGalleryWidth + size_t(over.left + 10)] == 0x10C020u)
                break;
        }
        ASSERT_EQ(size_t(kScrollGalleryWidth) * kScrollGalleryHeight, shown.size());
        TBUIPSaveCapture(shown, kScrollGalleryWidth, kScrollGalleryHeight, "TBUIPScrollGalleryX11.png");
        // Each widget shows all it draws: its container's clip cuts nothing off.
        TBUIPExpectNothingCutBelow(*root);
        EXPECT_EQ(TBVector2(30, 100), scroll->GetScrollOffset());
        EXPECT_EQ(100.0f, vbar->GetPosition());
        EXPECT_EQ(30.0f, hbar->GetPosition());

        // Not blank: many colours.
        std::vector<uint32_t> colours(shown);
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 20);
        // Each widget's rectangle on the root (the window's content) holds pixels that are not the
        // root's white.
        auto inked = [&](TBRect const& r)
        {
            size_t count = 0;
            for (int y = std::max(0, int(r.top)); y < std::min(kScrollGalleryHeight, int(r.bottom)); y++)
                for (int x = std::max(0, int(r.left)); x < std::min(kScrollGalleryWidth, int(r.right)); x++)
                    count += shown[size_t(y) * kScrollGalleryWidth + size_t(x)] != 0xFFFFFFu;
            return count;
        };
        for (char16_t const* id : {u"frame", u"strip", u"tabs", u"scroll", u"box", u"vbar", u"hbar",
                                   u"rotate", u"scalable", u"sheet", u"page"})
        {
            TBRect const r = widget(id)->GetRect();
            EXPECT_GT(r.GetWidth(), 4.0f) << TBTestUTF8(TBString(id));
            EXPECT_GT(r.GetHeight(), 4.0f) << TBTestUTF8(TBString(id));
            EXPECT_GT(inked(r), size_t(r.GetWidth() * r.GetHeight() / 10)) << TBTestUTF8(TBString(id));
        }
        TBRect const shifted = widget(u"translate")->GetRect();
        EXPECT_GT(inked(TBRect(shifted.left, shifted.bottom, shifted.right, shifted.bottom + 20)), 100u);
        // The scroll box lies over the green box, scrolled into view.
        TBRect const over = widget(u"box")->GetRect();
        EXPECT_EQ(0x10C020u, shown[size_t(over.top + 10) * kScrollGalleryWidth + size_t(over.left + 10)]);
    }
}
