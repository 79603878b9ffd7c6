// The skinned combo box on the headless layer: the default look and the four presets by pixel
// probes, the veil over a disabled arrow, the cut of the field picture kept once however often a
// look is applied, the size without an arrow picture, the skinned edit laid in the combo's grid
// cell (and the floating editor where there is no cell), handlers that delete the combo, and the
// skinned popup: its parts, height, width, placement, colours and choice.
#include "TBSettings.h"
#include "TBTestString.h"
#include "TBUIImageCache.h"
#include "TBUIPBMCombo.h"
#include "TBUIPBMEdit.h"
#include "TBUIPBMItemBrowser.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPComboTestSupport.h"
#include "TBUIPContainer.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr u32 kComboMain = 0xFF2A7DE1u;

int Distance(u32 a, u32 b)
{
    int worst = 0;
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// A combo whose arrow picture does not load.
class ArrowlessCombo : public TBUIPBMCombo
{
    TB_CLASS(ArrowlessCombo, TBUIPBMCombo)
public:
    using TBUIPBMCombo::TBUIPBMCombo;
    void LoseTheArrow() { m_arrowURL = u"#Icons/NoSuchComboArrow.png"; }
};

class TBUIPBMComboTest : public TBUIPRootFixture
{
protected:
    static constexpr int kW = 400;
    static constexpr int kH = 300;
    static constexpr float kLeft = 10.0f;
    static constexpr float kTop = 10.0f;
    static constexpr float kWidth = 160.0f;
    static constexpr float kHeight = 30.0f;
    static constexpr u32 kBack = 0xFF406080u;

    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        TBSettings::Get(u"Config", u"Style")->strings.Set(u"MainColor", u"ff2a7de1");
        TBUIImageCache::GetInstance().Clear();
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kW, kH));
        Pump();
        window->UpdateLayout();
        Block(u"back", TBRect(0.0f, 0.0f, float(kW), float(kH)), kBack);
        combo = Make(nullptr);
    }

    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        delete combo;
        combo = nullptr;
        TBSettings::Get(u"Config", u"Style")->strings.Remove(u"MainColor");
        TBUIImageCache::GetInstance().Clear();
        TBUIPRootFixture::TearDown();
    }

    // A combo of the mode (none: the default look) in the root showing "Oak".
    TBUIPBMCombo* Make(char16_t const* mode)
    {
        auto* made = Add(new TBUIPBMCombo(u"combo", R<TBWUIContainer>(root)),
                         TBRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
        if (mode)
        {
            EXPECT_EQ(0u, made->Init(TBUIPElement(u"TBUIPBMCombo", {{u"Mode", mode}})));
        }
        (void)made->SetText(u"Oak");
        events.Listen(made, TBUIPCombo::GetChoiceEvent());
        events.Listen(made, TBUIPCombo::GetTextChangedEvent());
        events.Listen(made, TBUIPCombo::GetTextKillFocusEvent());
        return made;
    }
    void Remake(char16_t const* mode)
    {
        delete combo;
        combo = Make(mode);
    }
    void Render()
    {
        Pump();
        ASSERT_EQ(0u, root->Render());
    }
    // The window's pixels in a rectangle of window coordinates.
    std::vector<std::pair<TBPoint2, u32>> Pixels(TBRect const& r)
    {
        std::vector<uint32_t> argb;
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_EQ(0u, TBPlat::WinCapture(window->GetWindowRef(), argb, w, h));
        std::vector<std::pair<TBPoint2, u32>> out;
        for (int y = int(r.top); y < int(r.bottom); y++)
            for (int x = int(r.left); x < int(r.right); x++)
                out.push_back(
                    {TBPoint2(float(x), float(y)), argb[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u});
        return out;
    }
    TBRect ArrowArea() const
    {
        return TBRect(kLeft + kWidth - combo->GetArrowWidth(), kTop, kLeft + kWidth, kTop + kHeight);
    }
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard = events.names;
        events.names.clear();
        return heard;
    }

    // A click at a point of the combo's own coordinates, as the root delivers it.
    void ClickAt(TBUIPCombo* target, float x, float y)
    {
        target->OnMoveOver(TBPoint2(x, y));
        target->OnClick(TBPoint2(x, y));
        Pump();
    }

    TBUIPBMItemBrowser* PopupBrowser()
    {
        R<TBUIPBMItemBrowser> browser;
        browser.SafeSet(R<TBObject>(TBUIPPopupBrowser(combo->GetPopup())));
        return browser.Get();
    }
    TBWUIPRoot* PopupRoot()
    {
        TBUIPItemBrowser* browser = PopupBrowser();
        return browser ? static_cast<TBWUIPRoot*>(browser->GetParent().Get()) : nullptr;
    }
    TBPlat::IRect PopupFrame()
    {
        TBPlat::IRect frame{};
        EXPECT_NE(combo->GetPopup(), nullptr);
        if (combo->GetPopup())
        {
            EXPECT_EQ(0u, TBPlat::WinFrame(combo->GetPopup()->GetWindowRef(), frame));
        }
        return frame;
    }
    // The pointer moved over the middle of an entry's row in the open popup.
    void HoverEntry(char16_t const* entry)
    {
        TBWUIPRoot* popupRoot = PopupRoot();
        ASSERT_NE(popupRoot, nullptr);
        ASSERT_EQ(0u, popupRoot->Render());
        TBRect const item = PopupBrowser()->GetItemRect(TBString(entry));
        TBRect const& at = PopupBrowser()->GetRect();
        TBPlat::Event e;
        e.window = popupRoot->GetNativeWindow();
        e.kind = TBPlat::EventKind::MouseMove;
        e.x = int(at.left + (item.left + item.right) * 0.5f);
        e.y = int(at.top + (item.top + item.bottom) * 0.5f);
        // The first move enters, the second is over the row.
        for (int i = 0; i < 2; i++)
        {
            ASSERT_EQ(0u, TBPlat::Test::Inject(e));
            Pump();
        }
    }
    void ClickEntry(char16_t const* entry) { TBUIPClickPopupEntry(combo->GetPopup(), entry, &Pump); }
    float RowPitch()
    {
        float const row = std::floor(combo->MeasureTextOrGlyphs(combo->GetLabelFont(), u"0").y);
        return row + combo->GetTextMargins().top;
    }

    TBUIPBMCombo* combo = nullptr;
    TBUIPTestEvents events;
};

// A grid container holding a skinned combo in its second column, inset by a tenth of its cell.
class TBUIPBMComboGridTest : public TBUIPBMComboTest
{
protected:
    void SetUp() override
    {
        TBUIPBMComboTest::SetUp();
        box = Add(new TBUIPContainer(u"box", R<TBWUIContainer>(root)), TBRect(0.0f, 100.0f, 400.0f, 140.0f));
        grid = new TBWUILayoutGrid;
        box->SetLayout(R<TBWUILayout>(grid));
        new TBUIPTestBlock(u"label", R<TBWUIContainer>(box));
        (void)grid->SetCell(u"label", 15, 0, 0, 1, 1, TBWUILayoutGrid::Margins());
        field = new TBUIPBMCombo(u"field", R<TBWUIContainer>(box));
        (void)grid->SetCell(u"field", 15, 1, 0, 1, 1, TBWUILayoutGrid::Margins(0.1f));
        grid->SetColumnWeight(0, 1.0f);
        grid->SetColumnWeight(1, 1.0f);
        grid->SetRowWeight(0, 1.0f);
        field->SetEditable(true);
        (void)field->SetText(u"Oak");
        events.Listen(field, TBUIPCombo::GetChoiceEvent());
        events.Listen(field, TBUIPCombo::GetTextChangedEvent());
        events.Listen(field, TBUIPCombo::GetTextKillFocusEvent());
        Pump();
        window->UpdateLayout();
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        delete field;
        field = nullptr;
        TBUIPBMComboTest::TearDown();
    }
    // A click on the text part (left of the arrow square).
    void ClickText() { ClickAt(field, 8.0f, field->GetRect().GetHeight() * 0.5f); }

    TBUIPContainer* box = nullptr;
    TBWUILayoutGrid* grid = nullptr;
    TBUIPBMCombo* field = nullptr;
};
} // namespace

TEST_F(TBUIPBMComboTest, PresetsByPixelProbes)
{
    struct Case
    {
        char16_t const* mode; // null: no "Mode"
        u32 border, background, text, arrow;
        float arrowWidth, marginLeft;
        char const* level;
    } const cases[] = {
        {nullptr, 0xFFDCDCDCu, 0xFFFFFFFFu, 0xFF707070u, 0xFF707070u, 28.0f, 14.0f, "10"},
        {u"1", 0xFFDCDCDCu, 0xFFFFFFFFu, 0xFF666666u, 0xFF666666u, 31.0f, 8.0f, "20"},
        {u"2", 0xFFDCDCDCu, 0xFFFBFBFBu, 0xFF666666u, 0xFF666666u, 26.0f, 6.0f, "10"},
        {u"3", 0xFF212121u, 0xFF333333u, 0xFF999999u, 0xFF999999u, 27.0f, 8.0f, "20"},
        // No background at all: what lies behind shows, and the text starts at the left edge.
        {u"4", kBack, kBack, 0xFF989898u, 0xFF666666u, 15.0f, 0.0f, "30"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode ? TBTestUTF8(TBString(c.mode)) : "default");
        Remake(c.mode);
        EXPECT_EQ(combo->GetArrowWidth(), c.arrowWidth);
        EXPECT_EQ(TBTestUTF8(combo->GetLabelLevel()), c.level);
        Render();
        EXPECT_EQ(Pixel(int(kLeft + kWidth / 2), int(kTop)), c.border)
            << std::hex << Pixel(int(kLeft + kWidth / 2), int(kTop));
        TBPoint2 const plain(kLeft + kWidth - c.arrowWidth - 8.0f, kTop + kHeight / 2);
        EXPECT_EQ(Pixel(int(plain.x), int(plain.y)), c.background)
            << std::hex << Pixel(int(plain.x), int(plain.y));

        // The arrow: ink of its colour, centred in the arrow area, none of it left of the area.
        TBRect const area = ArrowArea();
        float inkX = 0.0f;
        int ink = 0;
        for (auto const& [p, colour] :
             Pixels(TBRect(kLeft + kWidth / 2, kTop + 2, kLeft + kWidth, kTop + kHeight - 2)))
            if (Distance(colour, c.arrow) <= 8)
            {
                EXPECT_GE(p.x, area.left);
                inkX += p.x;
                ink++;
            }
        ASSERT_GE(ink, 3);
        EXPECT_NEAR(inkX / float(ink) + 0.5f, (area.left + area.right) / 2, 1.5f);

        // The text: its colour's ink, from the left margin on.
        float first = kLeft + kWidth;
        int text = 0;
        for (auto const& [p, colour] : Pixels(TBRect(kLeft, kTop + 2, area.left - 1, kTop + kHeight - 2)))
            if (Distance(colour, c.text) <= 40)
            {
                text++;
                first = std::min(first, p.x);
            }
        EXPECT_GT(text, 5);
        EXPECT_GE(first, kLeft + c.marginLeft);
        EXPECT_LT(first, kLeft + c.marginLeft + 4.0f);
    }
}

TEST_F(TBUIPBMComboTest, ADisabledArrowIsVeiledExceptInTheThirdLook)
{
    struct Case
    {
        char16_t const* mode;
        u32 arrow;
        bool veiled;
    } const cases[] = {{nullptr, 0xFF707070u, true},
                       {u"1", 0xFF666666u, true},
                       {u"2", 0xFF666666u, true},
                       {u"3", 0xFF999999u, false},
                       {u"4", 0xFF666666u, true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode ? TBTestUTF8(TBString(c.mode)) : "default");
        Remake(c.mode);
        Render();
        // An opaque pixel of the arrow.
        TBPoint2 at(-1.0f, -1.0f);
        for (auto const& [p, colour] : Pixels(ArrowArea()))
            if (colour == c.arrow)
                at = p;
        ASSERT_GE(at.x, 0.0f);
        combo->SetEnabled(false);
        Render();
        u32 const shown = Pixel(int(at.x), int(at.y));
        // 99ffffff over the ink: 60 % white.
        u32 const veiled = TBUIColor(c.arrow).Interpolate(TBUIColor(0xFFFFFFFFu), 0x99 / 255.0f).GetValue();
        EXPECT_LE(Distance(shown, c.veiled ? veiled : c.arrow), 3) << std::hex << shown;
    }
}

TEST_F(TBUIPBMComboTest, ALookAppliedAgainKeepsOneCutOfItsField)
{
    auto expect =
        [&](std::vector<TBUIPainter::Stretch> const& across, std::vector<TBUIPainter::Stretch> const& down)
    {
        TBTList<TBUIPainter::Stretch> const& h = combo->GetHorizontalSegments();
        TBTList<TBUIPainter::Stretch> const& v = combo->GetVerticalSegments();
        ASSERT_EQ(size_t(h.GetCount()), across.size());
        ASSERT_EQ(size_t(v.GetCount()), down.size());
        for (size_t i = 0; i < across.size(); i++)
        {
            EXPECT_EQ(h[i32(i)].fixed, across[i].fixed) << i;
            EXPECT_EQ(h[i32(i)].weight, across[i].weight) << i;
        }
        for (size_t i = 0; i < down.size(); i++)
        {
            EXPECT_EQ(v[i32(i)].fixed, down[i].fixed) << i;
            EXPECT_EQ(v[i32(i)].weight, down[i].weight) << i;
        }
    };
    // The default look is flat: no cut.
    EXPECT_EQ(combo->GetMode(), TBString());
    EXPECT_EQ(combo->GetVisibleChars(), -1);
    expect({}, {});
    // The fields are 80 x 28 (the second 80 x 24).
    combo->SetMode(u"1");
    expect({{4, 0}, {45, 1}, {31, 0}}, {{4, 0}, {20, 1}, {4, 0}});
    combo->SetMode(u"1");
    expect({{4, 0}, {45, 1}, {31, 0}}, {{4, 0}, {20, 1}, {4, 0}});
    combo->SetMode(u"2");
    expect({{4, 0}, {50, 1}, {26, 0}}, {{4, 0}, {16, 1}, {4, 0}});
    combo->SetMode(u"3");
    expect({{4, 0}, {49, 1}, {27, 0}}, {{4, 0}, {20, 1}, {4, 0}});
    combo->SetMode(u"4");
    expect({}, {});
    EXPECT_EQ(combo->GetArrowWidth(), 15.0f);
    // Another value is stored and changes nothing else.
    combo->SetMode(u"5");
    EXPECT_EQ(TBTestUTF8(combo->GetMode()), "5");
    EXPECT_EQ(combo->GetArrowWidth(), 15.0f);
    EXPECT_EQ(TBTestUTF8(combo->GetLabelLevel()), "30");
    // A painted shaped field after two applications of its look: the separator stands once,
    // at the arrow area's edge.
    combo->SetMode(u"1");
    combo->SetMode(u"1");
    Render();
    int separators = 0;
    for (auto const& [p, colour] :
         Pixels(TBRect(kLeft + 6, kTop + kHeight / 2, kLeft + kWidth - 6, kTop + kHeight / 2 + 1)))
        separators += colour == 0xFFE6E6E6u ? 1 : 0;
    EXPECT_EQ(separators, 1);
    EXPECT_EQ(Pixel(int(kLeft + kWidth - 31), int(kTop + kHeight / 2)), 0xFFE6E6E6u);
}

TEST_F(TBUIPBMComboTest, MinimumSizeInTheLabelFontWithAnArrowOfZeroWhenMissing)
{
    TBUIFont const font = combo->GetLabelFont();
    TBVector2 const text = combo->MeasureTextOrGlyphs(font, u"Oak");
    TBVector2 const x4 = combo->MeasureTextOrGlyphs(font, u"XXXX");
    TBVector2 const zero = combo->MeasureTextOrGlyphs(font, u"0");
    // The width follows the text: margins 14 + 10, arrow area 28; height margins 4 + 2.
    EXPECT_EQ(combo->GetMinSize(), TBVector2(text.x + 28.0f + 24.0f, 6.0f + text.y));
    (void)combo->SetText(TBString());
    EXPECT_EQ(combo->GetMinSize(), TBVector2(x4.x + 52.0f, 6.0f + x4.y));
    // The fourth look has no horizontal margins.
    combo->SetMode(u"4");
    TBVector2 const wide = combo->MeasureTextOrGlyphs(combo->GetLabelFont(), u"XXXX");
    EXPECT_EQ(combo->GetMinSize(), TBVector2(wide.x + 15.0f, 8.0f + wide.y));
    // With visible characters: the arrow picture's own width (9).
    ArrowlessCombo arrowless(u"arrowless", R<TBWUIContainer>());
    arrowless.SetVisibleChars(5);
    EXPECT_EQ(arrowless.GetMinSize(), TBVector2(24.0f + 5.0f * zero.x + 9.0f, 6.0f + zero.y));
    // Without it the arrow counts nothing, not the measuring bounds.
    arrowless.LoseTheArrow();
    EXPECT_EQ(arrowless.GetMinSize(), TBVector2(24.0f + 5.0f * zero.x, 6.0f + zero.y));
}

TEST_F(TBUIPBMComboGridTest, TheSkinnedEditLiesInTheCombosCell)
{
    ClickText();
    R<TBUIPBMEdit> edit;
    edit.SafeSet(field->GetOpen());
    ASSERT_TRUE(!!edit);
    EXPECT_EQ(TBTestUTF8(edit->GetName()), "Editor");
    EXPECT_EQ(edit->GetParent().Get(), static_cast<TBWUIContainer*>(box));
    EXPECT_EQ(TBTestUTF8(edit->GetText()), "Oak");
    EXPECT_EQ(TBWUIWidget::GetFocus().Get(), static_cast<TBWUIWidget*>(edit.Get()));
    // The combo's cell, without its margins.
    int anchors = 0, column = -1, row = -1, columns = 0, rows = 0;
    ASSERT_EQ(0u, grid->GetCell(u"Editor", anchors, column, row, columns, rows));
    EXPECT_EQ(std::vector<int>({anchors, column, row, columns, rows}), std::vector<int>({15, 1, 0, 1, 1}));
    Pump();
    window->UpdateLayout();
    TBRect const under = field->GetRect();
    TBRect const over = edit->GetRect();
    // The whole cell: the combo's rectangle grown by its margins, a tenth of the cell each side.
    float const dx = (under.right - under.left) / 8.0f;
    float const dy = (under.bottom - under.top) / 8.0f;
    EXPECT_NEAR(over.left, under.left - dx, 1.0f);
    EXPECT_NEAR(over.right, under.right + dx, 1.0f);
    EXPECT_NEAR(over.top, under.top - dy, 1.0f);
    EXPECT_NEAR(over.bottom, under.bottom + dy, 1.0f);
    EXPECT_GT(over.right - over.left, under.right - under.left);

    // Typing replaces the selected text; every change reaches the combo.
    ASSERT_EQ(0u, TBPlat::Test::InjectText(window->GetWindowRef(), "Pine"));
    Pump();
    EXPECT_EQ(TBTestUTF8(field->GetText()), "Pine");
    std::vector<std::string> heard = Heard();
    ASSERT_EQ(heard.size(), 4u);
    for (std::string const& name : heard)
        EXPECT_EQ(name, "TextChanged");
    // The focus elsewhere: committed, the edit gone, TextKillFocus once.
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    Pump();
    EXPECT_FALSE(!!edit);
    EXPECT_EQ(field->GetOpen(), nullptr);
    EXPECT_EQ(TBUIPChildNamed<TBUIPBMEdit>(box, u"Editor"), nullptr);
    EXPECT_EQ(Heard(), std::vector<std::string>{"TextKillFocus"});
    EXPECT_EQ(TBTestUTF8(field->GetText()), "Pine");

    // Value mode: the edit gets the format and the value, and gives its value back.
    field->SetNumberFormat(TBNumericFormat(1, 0));
    (void)field->SetValue(2.5f);
    ClickText();
    edit.SafeSet(field->GetOpen());
    ASSERT_TRUE(!!edit);
    EXPECT_EQ(TBTestUTF8(edit->GetText()), TBTestUTF8(field->GetText()));
    ASSERT_EQ(0u, TBPlat::Test::InjectText(window->GetWindowRef(), "7"));
    Pump();
    EXPECT_TRUE(field->IsValueMode());
    EXPECT_EQ(field->GetValue(), 7.0f);
    // Deleting the combo takes the edit along.
    delete field;
    field = nullptr;
    EXPECT_FALSE(!!edit);
    Pump();
}

TEST_F(TBUIPBMComboGridTest, WithoutACellTheFloatingEditorOpens)
{
    // A combo outside any grid: the root's layout places by name.
    combo->SetEditable(true);
    ClickAt(combo, 8.0f, 12.0f);
    R<TBUIPFloatingEditor> floating;
    floating.SafeSet(combo->GetOpen());
    ASSERT_TRUE(!!floating);
    EXPECT_EQ(TBTestUTF8(floating->GetText()), "Oak");
    ASSERT_EQ(0u, TBPlat::Test::InjectText(floating->GetWindow()->GetWindowRef(), "Elm"));
    Pump();
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "Elm");
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_FALSE(!!floating);
    EXPECT_EQ(combo->GetOpen(), nullptr);
    EXPECT_EQ(Heard().back(), "TextKillFocus");

    // A combo in the grid container that the grid has no cell for.
    auto* loose = new TBUIPBMCombo(u"loose", R<TBWUIContainer>(box));
    loose->SetEditable(true);
    loose->SetRect(TBRect(0.0f, 0.0f, 100.0f, 30.0f));
    ClickAt(loose, 8.0f, 12.0f);
    floating.SafeSet(loose->GetOpen());
    EXPECT_TRUE(!!floating);
    EXPECT_EQ(TBUIPChildNamed<TBUIPBMEdit>(box, u"Editor"), nullptr);
    delete loose;
    EXPECT_FALSE(!!floating);
    Pump();
}

TEST_F(TBUIPBMComboGridTest, HandlersMayDeleteTheCombo)
{
    // TextChanged while typing into the edit: the combo and its edit go inside the edit's change.
    ClickText();
    R<TBUIPBMEdit> edit;
    edit.SafeSet(field->GetOpen());
    ASSERT_TRUE(!!edit);
    events.action = [&](std::string const& name)
    {
        if (name != "TextChanged" || !field)
            return;
        delete field;
        field = nullptr;
    };
    ASSERT_EQ(0u, TBPlat::Test::InjectText(window->GetWindowRef(), "P"));
    Pump();
    EXPECT_EQ(field, nullptr);
    EXPECT_FALSE(!!edit);
    EXPECT_EQ(Heard(), std::vector<std::string>{"TextChanged"});

    // TextKillFocus: the combo goes after deleting its edit.
    field = new TBUIPBMCombo(u"field", R<TBWUIContainer>(box));
    field->SetEditable(true);
    events.Listen(field, TBUIPCombo::GetTextKillFocusEvent());
    Pump();
    window->UpdateLayout();
    ClickText();
    edit.SafeSet(field->GetOpen());
    ASSERT_TRUE(!!edit);
    events.action = [&](std::string const& name)
    {
        if (name != "TextKillFocus" || !field)
            return;
        delete field;
        field = nullptr;
    };
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    Pump();
    EXPECT_EQ(field, nullptr);
    EXPECT_FALSE(!!edit);
    EXPECT_EQ(Heard(), std::vector<std::string>{"TextKillFocus"});
}

TEST_F(TBUIPBMComboTest, AChoiceHandlerMayDeleteTheCombo)
{
    TBTList<TBString> items;
    items.Add(TBString(u"one"));
    items.Add(TBString(u"two"));
    combo->SetItems(items);
    ClickAt(combo, 8.0f, 12.0f);
    R<TBWUIWindow> popup(combo->GetPopup());
    ASSERT_TRUE(!!popup);
    events.action = [&](std::string const& name)
    {
        if (name != "Choice")
            return;
        delete combo;
        combo = nullptr;
    };
    ClickEntry(u"two");
    EXPECT_EQ(combo, nullptr);
    EXPECT_EQ(Heard(), std::vector<std::string>{"Choice"});
    EXPECT_FALSE(!!popup);
    Pump();
}

TEST_F(TBUIPBMComboTest, TheSkinnedPopupTakesItsSizesFromTheLook)
{
    TBTList<TBString> three;
    for (char16_t const* t : {u"one", u"two", u"three"})
        three.Add(TBString(t));
    TBTList<TBString> many;
    for (int i = 0; i < 40; i++)
        many.Add(u"entry " + TBString::FromInt(i));
    TBRect const screen = TBWUIWidget::ToScreen(R<TBWUIWidget>(combo), TBRect(0.0f, 0.0f, kWidth, kHeight));
    struct Case
    {
        char16_t const* mode;
        TBTList<TBString> const* items;
        int rows; // -1: as many as fit in 300
        float top, width;
    } const cases[] = {
        // Flat: one pixel wider, starting at the combo's bottom edge.
        {nullptr, &three, 3, screen.bottom, kWidth + 1.0f},
        {nullptr, nullptr, 0, screen.bottom, kWidth + 1.0f},
        // Shaped: overlapping the combo's last pixel row.
        {u"1", &three, 3, screen.bottom - 1.0f, kWidth},
        {u"3", &many, -1, screen.bottom - 1.0f, kWidth},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE((c.mode ? TBTestUTF8(TBString(c.mode)) : "default") + " " + std::to_string(c.rows));
        Remake(c.mode);
        if (c.items)
            combo->SetItems(*c.items);
        (void)combo->SetText(u"two");
        ClickAt(combo, 8.0f, 12.0f);
        ASSERT_NE(combo->GetPopup(), nullptr);
        EXPECT_EQ(TBTestUTF8(combo->GetPopup()->GetName()), "Popup");
        TBUIPBMItemBrowser* browser = PopupBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_NE(TBUIPChildNamed<TBUIPBMScrollBar>(PopupRoot(), u"Scroll"), nullptr);
        EXPECT_EQ(browser->GetLabelLevel(), combo->GetLabelLevel());
        EXPECT_EQ(browser->GetViewMode(), TBUIPItemBrowser::kModeDetails);
        float const p = RowPitch();
        float const m = combo->GetTextMargins().top;
        float const rows = c.rows >= 0 ? float(c.rows) : std::floor(300.0f / p);
        // The rows and one margin, none without items; two more margins around them.
        float const list = c.rows == 0 ? 0.0f : rows * p + m;
        TBPlat::IRect const frame = PopupFrame();
        EXPECT_NEAR(float(frame.h), list + 2.0f * m, 1.0f);
        EXPECT_EQ(float(frame.y), c.top);
        EXPECT_EQ(float(frame.x), screen.left);
        EXPECT_EQ(float(frame.w), c.width);
        EXPECT_EQ(TBTestUTF8(browser->GetSelectedItem()), c.rows > 0 && c.rows < 4 ? "two" : "");
    }
}

TEST_F(TBUIPBMComboTest, TheSkinnedPopupsColoursAndChoice)
{
    TBTList<TBString> items;
    for (char16_t const* t : {u"one", u"two", u"three"})
        items.Add(TBString(t));
    combo->SetItems(items);
    (void)combo->SetText(u"two");
    ClickAt(combo, 8.0f, 12.0f);
    TBWUIPRoot* popupRoot = PopupRoot();
    TBUIPBMItemBrowser* browser = PopupBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->GetFrameColor().GetValue(), 0xFFDCDCDCu);
    EXPECT_EQ(browser->GetViewColor().GetValue(), 0xFFFFFFFFu);
    // The pointer over "one": its row in the main colour mixed half with the background, drawn
    // half transparent.
    HoverEntry(u"one");
    ASSERT_EQ(0u, popupRoot->Render());
    auto pixels = [&](char16_t const* entry)
    {
        std::vector<uint32_t> argb;
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_EQ(0u, TBPlat::WinCapture(popupRoot->GetNativeWindow(), argb, w, h));
        TBRect const item = browser->GetItemRect(TBString(entry));
        TBRect const& at = browser->GetRect();
        std::vector<u32> out;
        for (int y = int(at.top + item.top) + 1; y < int(at.top + item.bottom) - 1; y++)
            for (int x = int(at.left + item.left) + 1; x < int(at.left + item.right) - 12; x++)
                out.push_back(argb[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u);
        return out;
    };
    TBUIColor const mix = TBUIColor(kComboMain).Interpolate(TBUIColor(0xFFFFFFFFu), 0.5f);
    u32 const hovered =
        TBUIColor(0xFFFFFFFFu).Interpolate(TBUIColor(mix.GetValue() | 0xFF000000u), 0x80 / 255.0f).GetValue();
    std::vector<u32> const one = pixels(u"one");
    ASSERT_FALSE(one.empty());
    int band = 0;
    for (u32 p : one)
        band += Distance(p, hovered) <= 3 ? 1 : 0;
    EXPECT_GT(band, int(one.size()) / 2) << std::hex << one.back() << " " << hovered;
    // The selected "two": no band (the background), its text in the main colour.
    std::vector<u32> const two = pixels(u"two");
    int white = 0;
    int main = 0;
    for (u32 p : two)
    {
        white += p == 0xFFFFFFFFu ? 1 : 0;
        main += Distance(p, kComboMain) <= 40 ? 1 : 0;
    }
    EXPECT_GT(white, int(two.size()) / 2);
    EXPECT_GT(main, 3);

    // A choice: the text, Choice then TextChanged, the popup gone.
    R<TBWUIWindow> popup(combo->GetPopup());
    ClickEntry(u"three");
    EXPECT_EQ(TBTestUTF8(combo->GetText()), "three");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Choice", "TextChanged"}));
    EXPECT_FALSE(!!popup);
    EXPECT_EQ(combo->GetOpen(), nullptr);
}
