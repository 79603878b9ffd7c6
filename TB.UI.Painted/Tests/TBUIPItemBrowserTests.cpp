// The item browser: geometry of the view modes, the rebuild with its cached names, the column
// widths, painting only what is in view, hover, selection, sorting by the header, activation,
// drags and renaming in place through the real floating editor, scrolling through the scroll
// bar, and real thumbnails from PNG files made by the loader's worker, covered while pending and
// faded in on the test clock.
#include "TBDragAndDropManager.h"
#include "TBError.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPainterGDI_TB.h"
#include "TBUIPRowTestSupport.h"
#include "TBUIPScrollBar.h"
#include "TBUIPTestEvents.h"
#include "TBUIPTestFixture.h"
#include "TBUIPThumbnailTestSupport.h"
#include "TBUIThumbnailLoader.h"
#include "TBWUIPRoot.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr char const* kItemBrowserSelection = "TBUIPItemBrowser::Selection";
constexpr char const* kItemBrowserActivation = "TBUIPItemBrowser::Activation";
constexpr char const* kItemBrowserMoveOver = "TBUIPItemBrowser::MoveOver";
constexpr char const* kItemBrowserRightClick = "TBUIPWidget::RightClick";
constexpr char const* kItemBrowserClick = "TBUIPWidget::Click";

// A view with detail columns, names that a test may change, and counts of what it is asked.
class TBUIPItemBrowserTestView : public TBUIPItemView
{
    TB_CLASS(TBUIPItemBrowserTestView, TBUIPItemView)
public:
    explicit TBUIPItemBrowserTestView(R<TBUIPWidget> const& widget) : TBUIPItemView(widget) {}

    TBString GetName(TBString const& url) const override
    {
        names++;
        return prefix + TBUIPItemView::GetName(url);
    }
    int GetColumns(TBTList<TBString>& list) override
    {
        for (TBString const& c : columns)
            list.Add(c);
        return 0;
    }
    TBString GetColumnText(TBString const& url, TBString const& column) override
    {
        columnTexts++;
        return column == u"Size" ? TBString::FromInt(url.GetLength()) : TBString();
    }
    R<TBUIImage> GetIcon(TBString const& url) override
    {
        icons++;
        return TBUIPItemView::GetIcon(url);
    }
    int GetThumbnail(TBString const& url, TBVector2 const& size, R<TBUIImage>& image, int& state) override
    {
        thumbnails++;
        return TBUIPItemView::GetThumbnail(url, size, image, state);
    }
    int Update() override
    {
        updates++;
        return 0;
    }
    int Sort(TBString const& column, int order, TBTList<TBString>& urls) override
    {
        sorts.push_back(TBTestUTF8(column) + ":" + std::to_string(order));
        int const result = TBUIPItemView::Sort(column, order, urls);
        if (order == 1)
            for (int i = 0, j = urls.GetCount() - 1; i < j; i++, j--)
            {
                TBString const t = urls[i];
                urls[i] = urls[j];
                urls[j] = t;
            }
        return result;
    }
    int Rename(TBString const& url, TBString const& name) override
    {
        renames.push_back(TBTestUTF8(url) + "=" + TBTestUTF8(name));
        if (refuse)
        {
            TBError::Set(__FILE__, __LINE__, "Rename.Refused") << url;
            return 1;
        }
        return 0;
    }

    TBString prefix;
    std::vector<TBString> columns;
    bool refuse = false;
    mutable int names = 0;
    int columnTexts = 0;
    int icons = 0;
    int thumbnails = 0;
    int updates = 0;
    std::vector<std::string> sorts;
    std::vector<std::string> renames;
};

bool TBUIPItemBrowserNear(u32 a, u32 b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        int const d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

class TBUIPItemBrowserTest : public TBUIPRootFixture
{
protected:
    static constexpr int kW = 600;
    static constexpr int kH = 400;

    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kW, kH));
        Pump();
        window->UpdateLayout();
        TBTestClearErrors();
        browser = Add(new TBUIPItemBrowser(u"browser", R<TBWUIContainer>(root)),
                      TBRect(0.0f, 0.0f, 500.0f, 300.0f));
        view = new TBUIPItemBrowserTestView(R<TBUIPWidget>(browser));
        (void)browser->SetItemView(R<TBUIPItemView>(view));
        events.Listen(browser, TBUIPItemBrowser::EventSelection());
        events.Listen(browser, TBUIPItemBrowser::EventActivation());
        events.Listen(browser, TBUIPItemBrowser::EventMoveOver());
        events.Listen(browser, TBUIPWidget::EventRightClick());
        events.Listen(browser, TBUIPWidget::EventClick());
        Pump();
    }
    void TearDown() override
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBError::SetReportHandler(nullptr);
        TBUIPRootFixture::TearDown();
    }

    void SetItems(std::vector<std::string> const& urls)
    {
        TBTList<TBString> list;
        for (std::string const& u : urls)
            list.Add(TBTestString(u));
        (void)browser->SetItems(list);
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < browser->GetShownItems().GetCount(); i++)
            out.push_back(TBTestUTF8(browser->GetShownItems()[i]));
        return out;
    }
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        heard.swap(events.names);
        return heard;
    }
    // The window point in the middle of an item's last painted rectangle.
    TBPoint2 Centre(std::string const& url) const
    {
        TBRect const r = browser->GetItemRect(TBTestString(url));
        TBRect const& own = browser->GetRect();
        return TBPoint2(own.left + (r.left + r.right) * 0.5f, own.top + (r.top + r.bottom) * 0.5f);
    }
    void ClickItem(std::string const& url, uint32_t button = 1)
    {
        TBPoint2 const p = Centre(url);
        Click(int(p.x), int(p.y), button);
    }
    // Delivers what is posted (keeping the test clock) and paints now, as the root would.
    void Paint()
    {
        u32 const clock = TBTimer::GetClock();
        TBEventSource::ProcessPosted();
        TBTimer::SetClock(clock);
        ASSERT_EQ(0u, root->Render());
    }
    TBString SelectedName() const { return browser->GetSelectedItem(); }

    TBUIPItemBrowser* browser = nullptr;
    TBUIPItemBrowserTestView* view = nullptr;
    TBUIPEventNames events;
};
} // namespace

TEST_F(TBUIPItemBrowserTest, DefaultsAndTheGeometryOfEachMode)
{
    TBUIPItemBrowser fresh(u"fresh", R<TBWUIContainer>());
    EXPECT_EQ(fresh.GetViewMode(), TBUIPItemBrowser::kModeThumbnails);
    EXPECT_EQ(fresh.GetCellSize(), TBVector2(194.0f, 128.0f));
    EXPECT_EQ(fresh.GetGap(), TBVector2(4.0f, 4.0f));
    EXPECT_EQ(fresh.GetThumbnailSize(), TBVector2(192.0f, 108.0f));
    EXPECT_EQ(fresh.GetMinSize(), TBVector2(448.0f, 276.0f));
    EXPECT_TRUE(TBTestUTF8(fresh.GetStyleName()) == "itembrowser");
    EXPECT_TRUE(fresh.GetSelectedItem().IsEmpty());
    // The line height is the measured "X" plus 4, whole.
    float const line = fresh.GetLineHeight();
    EXPECT_GT(line, 8.0f);
    EXPECT_EQ(line, std::floor(line));
    // With a default view made by the first rebuild.
    ASSERT_NE(fresh.GetItemView(), nullptr);
    EXPECT_EQ(fresh.GetItemView()->GetWidget().Get(), &fresh);

    EXPECT_EQ(fresh.SetDisplaySize(3, 2), 0u);
    EXPECT_EQ(fresh.GetMinSize(), TBVector2(604.0f, 268.0f));

    (void)fresh.SetViewMode(TBUIPItemBrowser::kModeDetails);
    EXPECT_EQ(fresh.GetCellSize(), TBVector2(200.0f, line));
    EXPECT_EQ(fresh.GetGap(), TBVector2(2.0f, 2.0f));
    (void)fresh.SetDisplaySize(300, 4);
    EXPECT_EQ(fresh.GetMinSize(), TBVector2(300.0f, 4.0f * (line + 2.0f) + 2.0f));

    (void)fresh.SetViewMode(TBUIPItemBrowser::kModeTiles);
    EXPECT_EQ(fresh.GetCellSize(), TBVector2(200.0f, 64.0f));
    EXPECT_EQ(fresh.GetGap(), TBVector2(4.0f, 4.0f));

    // A new thumbnail size applies the mode again; labels off and details on change the cell.
    (void)fresh.SetViewMode(TBUIPItemBrowser::kModeThumbnails);
    fresh.SetThumbnailSize(TBVector2(96.0f, 54.0f));
    EXPECT_EQ(fresh.GetCellSize(), TBVector2(98.0f, 74.0f));
    fresh.SetLabelsVisible(false);
    fresh.SetDetailsVisible(true);
    fresh.SetThumbnailSize(TBVector2(144.0f, 81.0f));
    EXPECT_EQ(fresh.GetCellSize(), TBVector2(146.0f, 81.0f + 2.0f + 20.0f));
}

TEST_F(TBUIPItemBrowserTest, InitReadsTheAttributes)
{
    struct Case
    {
        std::vector<std::pair<char16_t const*, char16_t const*>> attributes;
        u32 result;
        int mode;
        TBVector2 cell;
        TBVector2 minSize;
    };
    Case const cases[] = {
        {{{u"ViewMode", u"Details"}}, 0, 1, TBVector2(200.0f, 0.0f), TBVector2(448.0f, 276.0f)},
        {{{u"ViewMode", u"Tiles"}}, 0, 2, TBVector2(200.0f, 64.0f), TBVector2(448.0f, 276.0f)},
        {{{u"ViewMode", u"Other"}}, 0, 3, TBVector2(194.0f, 128.0f), TBVector2(448.0f, 276.0f)},
        // The flags are read after the mode: the cell keeps the label line until the size changes.
        {{{u"ViewMode", u"Thumbnails"}, {u"LabelsVisible", u"false"}},
         0,
         3,
         TBVector2(194.0f, 128.0f),
         TBVector2(448.0f, 276.0f)},
        {{{u"LabelsVisible", u"false"}, {u"thumbnail-size", u"S"}},
         0,
         3,
         TBVector2(98.0f, 56.0f),
         TBVector2(448.0f, 276.0f)},
        {{{u"thumbnail-size", u"M"}, {u"display-size", u"2,1"}},
         0,
         3,
         TBVector2(146.0f, 101.0f),
         TBVector2(2.0f * (144.0f + 8.0f) + 4.0f, 81.0f + 4.0f + 20.0f + 4.0f)},
        {{{u"display-size", u"2,1,3"}}, 0, 3, TBVector2(194.0f, 128.0f), TBVector2(448.0f, 276.0f)},
        {{{u"color-highlight", u"ff102030"}}, 0, 3, TBVector2(194.0f, 128.0f), TBVector2(448.0f, 276.0f)},
        {{{u"color-prehighlight", u"nonsense"}}, 1, 3, TBVector2(194.0f, 128.0f), TBVector2(448.0f, 276.0f)},
    };
    for (Case const& c : cases)
    {
        TBUIPItemBrowser b(u"b", R<TBWUIContainer>(root));
        EXPECT_EQ(b.Init(TBUIPElement(u"TBUIPItemBrowser", c.attributes)), c.result)
            << TBTestUTF8(TBString(c.attributes[0].first));
        EXPECT_EQ(b.GetViewMode(), c.mode);
        TBVector2 cell = c.cell;
        if (c.mode == 1)
            cell.y = b.GetLineHeight();
        EXPECT_EQ(b.GetCellSize(), cell);
        EXPECT_EQ(b.GetMinSize(), c.minSize);
        TBTestClearErrors();
    }
    TBUIPItemBrowser shiny(u"s", R<TBWUIContainer>(root));
    EXPECT_FALSE(shiny.IsShiny());
    ASSERT_EQ(shiny.Init(TBUIPElement(u"TBUIPItemBrowser", {{u"shiny", u"yes"}})), 0u);
    EXPECT_TRUE(shiny.IsShiny());
}

TEST_F(TBUIPItemBrowserTest, ColumnWidthsShareTheSpareWidth)
{
    struct Case
    {
        std::vector<std::pair<char16_t const*, float>> widths;
        float width;
        float name, size, date;
    };
    Case const cases[] = {
        {{{u"", -200.0f}, {u"Size", 80.0f}}, 500.0f, 420.0f, 80.0f, 50.0f},
        {{{u"", -200.0f}, {u"Size", -100.0f}}, 500.0f, 300.0f, 200.0f, 50.0f},
        // Narrower than the fixed total: no spare.
        {{{u"", -200.0f}, {u"Size", 80.0f}}, 100.0f, 200.0f, 80.0f, 50.0f},
        // Without a flexible column nothing is shared; zero counts as absent.
        {{{u"", 100.0f}, {u"Size", 0.0f}}, 500.0f, 100.0f, 50.0f, 50.0f},
    };
    view->columns = {TBString(u"Size"), TBString(u"Date")};
    for (Case const& c : cases)
    {
        for (auto const& w : c.widths)
            (void)browser->SetColumnWidth(TBString(w.first), w.second);
        browser->SetRect(TBRect(0.0f, 0.0f, c.width, 300.0f));
        browser->ComputeColumns();
        TBTDictionary<TBString, TBFloat> const& actual = browser->GetColumnWidths();
        EXPECT_EQ(actual.GetCount(), 3);
        EXPECT_EQ(float(actual.Get(TBString())), c.name);
        EXPECT_EQ(float(actual.Get(TBString(u"Size"))), c.size);
        EXPECT_EQ(float(actual.Get(TBString(u"Date"))), c.date);
    }
}

TEST_F(TBUIPItemBrowserTest, RebuildKeepsCachedNamesAndNotifiesOnlyWhenAsked)
{
    int const updates = view->updates;
    SetItems({"f/b.txt", "f/a.txt", "f/c.txt"});
    EXPECT_EQ(view->updates, updates + 1);
    // Three for the base view's sort; the cache asks when an item is first shown.
    EXPECT_EQ(view->names, 3);
    EXPECT_EQ(browser->GetItem(TBString(u"f/a.txt")), nullptr);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"f/a.txt", "f/b.txt", "f/c.txt"}));
    Paint();
    EXPECT_EQ(view->names, 6);
    ASSERT_NE(browser->GetItem(TBString(u"f/a.txt")), nullptr);
    EXPECT_EQ(TBTestUTF8(browser->GetItem(TBString(u"f/a.txt"))->name), "a");
    // Painted again, the shown items keep their names.
    Paint();
    EXPECT_EQ(view->names, 6);

    // Names are asked once per URL: a URL listed again keeps the name it had.
    view->prefix = TBString(u"new-");
    SetItems({"f/a.txt", "f/d.txt"});
    Paint();
    EXPECT_EQ(TBTestUTF8(browser->GetItem(TBString(u"f/a.txt"))->name), "a");
    EXPECT_EQ(TBTestUTF8(browser->GetItem(TBString(u"f/d.txt"))->name), "new-d");
    // The base view's sort asks each name once more (the cache is for showing).
    EXPECT_EQ(Shown(), (std::vector<std::string>{"f/a.txt", "f/d.txt"}));

    // The same mode changes nothing; a change drops the selection with one Selection.
    (void)browser->Select(TBString(u"f/d.txt"));
    EXPECT_EQ(TBTestUTF8(browser->GetSelectedItem()), "f/d.txt");
    Heard();
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeThumbnails);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(TBTestUTF8(browser->GetSelectedItem()), "f/d.txt");
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    EXPECT_EQ(Heard(), std::vector<std::string>{kItemBrowserSelection});
    EXPECT_TRUE(browser->GetSelectedItem().IsEmpty());
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeThumbnails);
    EXPECT_TRUE(Heard().empty());
    // SetItems empties the selection without telling.
    (void)browser->Select(TBString(u"f/a.txt"));
    SetItems({"f/a.txt"});
    EXPECT_TRUE(browser->GetSelectedItem().IsEmpty());
    EXPECT_TRUE(Heard().empty());
    // Selecting a URL that is not shown leaves nothing selected.
    (void)browser->Select(TBString(u"f/zzz"));
    EXPECT_TRUE(browser->GetSelection().GetCount() == 0);

    // Unsorted, the owner's order stays.
    (void)browser->SetSortable(false);
    SetItems({"f/c.txt", "f/a.txt"});
    EXPECT_EQ(Shown(), (std::vector<std::string>{"f/c.txt", "f/a.txt"}));
}

namespace
{
// A view whose sort turns the list around, whatever it holds.
class TBUIPItemBrowserReversingView : public TBUIPItemView
{
    TB_CLASS(TBUIPItemBrowserReversingView, TBUIPItemView)
public:
    explicit TBUIPItemBrowserReversingView(R<TBUIPWidget> const& widget) : TBUIPItemView(widget) {}
    int Sort(TBString const&, int, TBTList<TBString>& urls) override
    {
        for (int i = 0, j = urls.GetCount() - 1; i < j; i++, j--)
        {
            TBString const t = urls[i];
            urls[i] = urls[j];
            urls[j] = t;
        }
        return 0;
    }
};
} // namespace

// Every sort starts from the owner's order, and so does a rebuild without sorting, whether the
// base view found the listing in order or sorted it.
TEST_F(TBUIPItemBrowserTest, EverySortStartsFromTheOwnersOrder)
{
    view = nullptr;
    struct Case
    {
        std::vector<std::string> items;
        std::vector<std::string> sorted;
    } const cases[] = {
        {{"c/a.x", "a/b.x", "b/c.x"}, {"c/a.x", "a/b.x", "b/c.x"}},
        {{"d/b.x", "c/a.x", "e/c.x", "a/d"}, {"c/a.x", "d/b.x", "e/c.x", "a/d"}},
    };
    for (Case const& c : cases)
    {
        (void)browser->SetSortable(true);
        (void)browser->SetItemView(R<TBUIPItemView>(new TBUIPItemView(R<TBUIPWidget>(browser))));
        SetItems(c.items);
        EXPECT_EQ(Shown(), c.sorted);
        (void)browser->SetItemView(
            R<TBUIPItemView>(new TBUIPItemBrowserReversingView(R<TBUIPWidget>(browser))));
        EXPECT_EQ(Shown(), std::vector<std::string>(c.items.rbegin(), c.items.rend()));
        (void)browser->SetItemView(R<TBUIPItemView>(new TBUIPItemView(R<TBUIPWidget>(browser))));
        EXPECT_EQ(Shown(), c.sorted);
        (void)browser->SetSortable(false);
        browser->Refresh(false);
        EXPECT_EQ(Shown(), c.items);
    }
}

// A browser walked through many folders keeps only the items of the one it shows; a URL that
// stays listed keeps its item, and the renumbered items still paint and take clicks.
TEST_F(TBUIPItemBrowserTest, ItemsOfURLsThatLeftTheListAreDropped)
{
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    for (int folder = 0; folder < 30; folder++)
    {
        view->prefix = TBTestString(std::to_string(folder) + "-");
        std::vector<std::string> urls{"f/kept.txt"};
        for (int i = 0; i < 5; i++)
            urls.push_back("f" + std::to_string(folder) + "/i" + std::to_string(i));
        SetItems(urls);
        Paint();
        ASSERT_EQ(browser->GetCachedItemCount(), 6) << folder;
        if (folder > 0)
        {
            EXPECT_EQ(browser->GetItem(TBTestString("f" + std::to_string(folder - 1) + "/i0")), nullptr);
        }
        ASSERT_NE(browser->GetItem(TBString(u"f/kept.txt")), nullptr);
        EXPECT_EQ(TBTestUTF8(browser->GetItem(TBString(u"f/kept.txt"))->name), "0-kept") << folder;
    }
    // A URL listed twice has one item.
    SetItems({"f/b.txt", "f/a.txt", "f/b.txt"});
    Paint();
    EXPECT_EQ(browser->GetCachedItemCount(), 2);
    for (char const* url : {"f/a.txt", "f/b.txt"})
    {
        ASSERT_FALSE(!browser->GetItemRect(TBTestString(url))) << url;
        Later(1100);
        ClickItem(url);
        EXPECT_EQ(TBTestUTF8(SelectedName()), url);
        EXPECT_EQ(TBTestUTF8(browser->GetItem(TBTestString(url))->url), url);
    }
}

TEST_F(TBUIPItemBrowserTest, ASetItemViewDeletesTheOneItReplaces)
{
    R<TBUIPItemBrowserTestView> old(view);
    TBUIPItemBrowserTestView* next = new TBUIPItemBrowserTestView(R<TBUIPWidget>(browser));
    (void)browser->SetItemView(R<TBUIPItemView>(next));
    EXPECT_FALSE(!!old);
    EXPECT_EQ(browser->GetItemView(), next);
    // The same view again changes nothing.
    (void)browser->SetItemView(R<TBUIPItemView>(next));
    EXPECT_EQ(browser->GetItemView(), next);
    R<TBUIPItemBrowserTestView> kept(next);
    delete browser;
    browser = nullptr;
    EXPECT_FALSE(!!kept);
    view = nullptr;
}

TEST_F(TBUIPItemBrowserTest, DetailsPaintOnlyTheRowsInView)
{
    view->columns = {TBString(u"Size")};
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    std::vector<std::string> urls;
    for (int i = 0; i < 10000; i++)
        urls.push_back("f/item" + std::to_string(100000 + i) + ".txt");
    view->names = 0;
    SetItems(urls);
    // The rebuild asks no name of its own (the base view's sort asks each once) and makes no item.
    EXPECT_EQ(view->names, 10000);
    EXPECT_EQ(browser->GetCachedItemCount(), 0);
    Paint();
    view->icons = 0;
    view->columnTexts = 0;
    ASSERT_EQ(0u, root->Render());
    float const line = browser->GetLineHeight();
    int const rows = int(std::ceil((300.0f - 2.0f * 2.0f - line) / (line + 2.0f))) + 1;
    EXPECT_LE(view->icons, rows);
    EXPECT_GE(view->icons, rows - 2);
    EXPECT_EQ(view->columnTexts, view->icons);
    // Only the rows painted have items, and names asked once.
    EXPECT_EQ(browser->GetCachedItemCount(), view->icons);
    EXPECT_EQ(view->names, 10000 + view->icons);
    // Rows start two vertical gaps below the header.
    TBRect const first = browser->GetItemRect(TBString(u"f/item100000.txt"));
    EXPECT_EQ(first, TBRect(2.0f, 4.0f + line, 498.0f, 4.0f + 2.0f * line));
    EXPECT_EQ(browser->GetItemRect(TBString(u"f/item109999.txt")), TBRect::Empty());

    // Scrolled to the last item: it is painted, the first is not any more.
    (void)browser->Select(TBString(u"f/item109999.txt"));
    Paint();
    EXPECT_NE(browser->GetItemRect(TBString(u"f/item109999.txt")), TBRect::Empty());
    EXPECT_EQ(browser->GetItemRect(TBString(u"f/item100000.txt")), TBRect::Empty());
    TBRect const last = browser->GetItemRect(TBString(u"f/item109999.txt"));
    EXPECT_LE(last.bottom, 300.0f);
    EXPECT_GT(last.top, 300.0f - 2.0f * (line + 2.0f));
}

TEST_F(TBUIPItemBrowserTest, ThumbnailCellsSpreadEvenlyAndOnlyVisibleOnesAreAsked)
{
    std::vector<std::string> urls;
    for (int i = 0; i < 1000; i++)
        urls.push_back("f/n" + std::to_string(1000 + i) + ".none");
    SetItems(urls);
    Paint();
    view->thumbnails = 0;
    ASSERT_EQ(0u, root->Render());
    // 500 wide: two columns of 194 with the spare spread over three gaps.
    float const spare = (500.0f - 2.0f * 194.0f) / 3.0f;
    EXPECT_EQ(browser->GetItemRect(TBString(u"f/n1000.none")), TBRect(spare, 4.0f, spare + 194.0f, 132.0f));
    EXPECT_EQ(browser->GetItemRect(TBString(u"f/n1001.none")),
              TBRect(2.0f * spare + 194.0f, 4.0f, 2.0f * spare + 388.0f, 132.0f));
    EXPECT_EQ(browser->GetItemRect(TBString(u"f/n1002.none")), TBRect(spare, 136.0f, spare + 194.0f, 264.0f));
    // Three rows touch the 300 high widget: six thumbnails asked, and the state 0 ones again
    // at the next paint.
    EXPECT_EQ(view->thumbnails, 6);
    ASSERT_EQ(0u, root->Render());
    EXPECT_EQ(view->thumbnails, 12);
    // Narrower than one cell: still one column.
    browser->SetRect(TBRect(0.0f, 0.0f, 150.0f, 300.0f));
    Paint();
    TBRect const one = browser->GetItemRect(TBString(u"f/n1001.none"));
    EXPECT_EQ(one.top, 136.0f);
    EXPECT_EQ(one.left, (150.0f - 194.0f) / 2.0f);
}

TEST_F(TBUIPItemBrowserTest, HoverClickAndActivationInDetails)
{
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    SetItems({"f/a.txt", "f/b.txt", "f/c.txt"});
    Paint();
    Heard();
    // Hover: one MoveOver per change of item. The first move only enters the browser.
    Mouse(TBPlat::EventKind::MouseMove, 250, 280);
    TBPoint2 const b = Centre("f/b.txt");
    Mouse(TBPlat::EventKind::MouseMove, int(b.x), int(b.y));
    EXPECT_EQ(TBTestUTF8(browser->GetHoveredItem()), "f/b.txt");
    EXPECT_EQ(Heard(), std::vector<std::string>{kItemBrowserMoveOver});
    Mouse(TBPlat::EventKind::MouseMove, int(b.x) + 3, int(b.y));
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(TBTestUTF8(browser->GetDescription(TBPoint2(b.x, b.y))), "file://f/b.txt");
    Mouse(TBPlat::EventKind::MouseMove, 250, 280);
    EXPECT_TRUE(browser->GetHoveredItem().IsEmpty());
    EXPECT_EQ(Heard(), std::vector<std::string>{kItemBrowserMoveOver});
    EXPECT_TRUE(browser->GetDescription(TBPoint2(250.0f, 280.0f)).IsEmpty());

    // A click selects (and fires again on the selected item); empty space keeps the selection.
    Later(1100);
    ClickItem("f/b.txt");
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/b.txt");
    EXPECT_EQ(Heard(), (std::vector<std::string>{kItemBrowserClick, kItemBrowserSelection}));
    Later(1100);
    ClickItem("f/b.txt");
    EXPECT_EQ(Heard(), (std::vector<std::string>{kItemBrowserClick, kItemBrowserSelection}));
    Later(1100);
    Click(250, 280);
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/b.txt");
    EXPECT_EQ(Heard(), std::vector<std::string>{kItemBrowserClick});

    // A double click activates the item under the pointer.
    Later(1100);
    ClickItem("f/c.txt");
    Later(100);
    ClickItem("f/c.txt");
    std::vector<std::string> heard = Heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), kItemBrowserActivation);
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/c.txt");
}

TEST_F(TBUIPItemBrowserTest, HeaderClicksSortAndEmptyTheSelection)
{
    view->columns = {TBString(u"Size")};
    (void)browser->SetColumnWidth(TBString(u"Size"), 80.0f);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    SetItems({"f/b.txt", "f/a.txt", "f/c.txt"});
    Paint();
    view->sorts.clear();
    Heard();
    float const line = browser->GetLineHeight();
    int const headerY = int(line * 0.5f);
    // The name column takes the 420 that Size leaves; Size follows it.
    float const nameWidth = float(browser->GetColumnWidths().Get(TBString()));
    EXPECT_EQ(nameWidth, 420.0f);
    int const sizeX = int(nameWidth) + 10;
    struct Step
    {
        int x;
        std::string sort;
        std::vector<std::string> shown;
    };
    Step const steps[] = {
        {sizeX, "Size:0", {"f/a.txt", "f/b.txt", "f/c.txt"}},
        {sizeX, "Size:1", {"f/c.txt", "f/b.txt", "f/a.txt"}},
        {sizeX, "Size:0", {"f/a.txt", "f/b.txt", "f/c.txt"}},
        {20, ":0", {"f/a.txt", "f/b.txt", "f/c.txt"}},
    };
    for (Step const& s : steps)
    {
        Later(1100);
        Click(s.x, headerY);
        ASSERT_FALSE(view->sorts.empty());
        EXPECT_EQ(view->sorts.back(), s.sort);
        EXPECT_EQ(Shown(), s.shown);
        EXPECT_EQ(Heard(), std::vector<std::string>{kItemBrowserClick});
        Paint();
    }
    // With a selection, a header click empties it and says so; the band is one line high.
    Later(1100);
    ClickItem("f/b.txt");
    Heard();
    Later(1100);
    Click(20, headerY);
    EXPECT_TRUE(SelectedName().IsEmpty());
    EXPECT_EQ(Heard(), (std::vector<std::string>{kItemBrowserClick, kItemBrowserSelection}));
    int const sorts = int(view->sorts.size());
    Later(1100);
    Click(20, int(line) + 1);
    EXPECT_EQ(int(view->sorts.size()), sorts);
    // Not sortable: header clicks do nothing.
    (void)browser->SetSortable(false);
    Later(1100);
    Click(20, headerY);
    EXPECT_EQ(int(view->sorts.size()), sorts);
}

// A subscriber through GetSelectionEvent hears each selection the user makes once, with the
// selection already stored; a selection made in code, or a click beside the items, says nothing.
TEST_F(TBUIPItemBrowserTest, TheSelectionEventTellsEachUserSelectionOnce)
{
    EXPECT_EQ(TBTestUTF8(TBString(TBUIPItemBrowser::GetSelectionEvent().GetName())), kItemBrowserSelection);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    SetItems({"f/a.txt", "f/b.txt", "f/c.txt"});
    Paint();
    TBUIPTestEvents subscriber;
    std::vector<std::string> told;
    subscriber.action = [&](std::string const&)
    {
        std::string selection;
        TBTHashtable<TBString> const& selected = browser->GetSelection();
        for (i32 i = 0; i < selected.GetCount(); i++)
            selection += (i ? " " : "") + TBTestUTF8(selected.GetKey(i));
        told.push_back(selection);
    };
    subscriber.Listen(browser, TBUIPItemBrowser::GetSelectionEvent());
    using Told = std::vector<std::string>;

    Later(1100);
    ClickItem("f/a.txt");
    EXPECT_EQ(told, Told{"f/a.txt"});
    Later(1100);
    ClickItem("f/c.txt");
    EXPECT_EQ(told, (Told{"f/a.txt", "f/c.txt"}));
    // Beside the items, and from code: the selection stays or changes without a word.
    Later(1100);
    Click(250, 280);
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/c.txt");
    ASSERT_EQ(browser->Select(TBString(u"f/b.txt")), 0u);
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/b.txt");
    EXPECT_EQ(told.size(), 2u);
    // Another view mode drops the selection and says so, once; the same mode again, or another
    // with nothing selected, says nothing.
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeThumbnails);
    EXPECT_EQ(told, (Told{"f/a.txt", "f/c.txt", ""}));
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeThumbnails);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    EXPECT_EQ(told.size(), 3u);
    Paint();
    Later(1100);
    ClickItem("f/b.txt");
    EXPECT_EQ(told, (Told{"f/a.txt", "f/c.txt", "", "f/b.txt"}));
    EXPECT_EQ(subscriber.Count("Selection"), 4);
}

TEST_F(TBUIPItemBrowserTest, RightClickSelectsAnUnselectedItemFirst)
{
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    SetItems({"f/a.txt", "f/b.txt"});
    Paint();
    Heard();
    Later(1100);
    ClickItem("f/a.txt", 3);
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/a.txt");
    EXPECT_EQ(Heard(),
              (std::vector<std::string>{kItemBrowserClick, kItemBrowserSelection, kItemBrowserRightClick}));
    Later(1100);
    ClickItem("f/a.txt", 3);
    EXPECT_EQ(Heard(), std::vector<std::string>{kItemBrowserRightClick});
    // A Selection handler that deletes the browser: no RightClick, nothing touched after.
    Later(1100);
    events.names.clear();
    TBUIPTestEvents killer;
    killer.Listen(browser, TBUIPItemBrowser::EventSelection());
    TBUIPItemBrowser* doomed = browser;
    killer.action = [&](std::string const&)
    {
        delete doomed;
        browser = nullptr;
    };
    TBPoint2 const p = Centre("f/b.txt");
    Click(int(p.x), int(p.y), 3);
    EXPECT_EQ(browser, nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{kItemBrowserClick, kItemBrowserSelection}));
}

TEST_F(TBUIPItemBrowserTest, DragsStartFromItemsOnly)
{
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    SetItems({"f/a.txt", "f/b.txt"});
    Paint();
    Heard();
    TBDragAndDropManager& manager = TBDragAndDropManager::GetInstance();
    TBPoint2 const local = Centre("f/b.txt");
    browser->OnDragStart(local);
    EXPECT_TRUE(manager.IsDragging());
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/b.txt");
    EXPECT_EQ(Heard(), std::vector<std::string>{kItemBrowserSelection});
    browser->OnDragEnd(local, TBVector2(10.0f, 0.0f));
    EXPECT_FALSE(manager.IsDragging());
    // Again from the selected item: no Selection.
    browser->OnDragStart(local);
    EXPECT_TRUE(manager.IsDragging());
    EXPECT_TRUE(Heard().empty());
    // From empty space: any drag ends, nothing is selected anew.
    browser->OnDragStart(TBPoint2(250.0f, 280.0f));
    EXPECT_FALSE(manager.IsDragging());
    EXPECT_EQ(TBTestUTF8(SelectedName()), "f/b.txt");
    EXPECT_TRUE(Heard().empty());
}

TEST_F(TBUIPItemBrowserTest, RenameOnASlowSecondClickCommitsThroughTheView)
{
    static int reports;
    reports = 0;
    TBError::SetReportHandler([](TBError const&) { reports++; });
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    SetItems({"f/alpha.txt", "f/beta.txt"});
    Paint();
    // Without RenameAllowed a slow second click opens nothing.
    Later(1100);
    ClickItem("f/beta.txt");
    Later(700);
    ClickItem("f/beta.txt");
    EXPECT_EQ(browser->GetRenameEditor(), nullptr);

    browser->SetRenameAllowed(true);
    Later(1100);
    ClickItem("f/beta.txt");
    // 0.4 s is a double click, 1.1 s an ordinary one: no editor.
    Later(400);
    ClickItem("f/beta.txt");
    EXPECT_EQ(browser->GetRenameEditor(), nullptr);
    Later(1100);
    ClickItem("f/beta.txt");
    EXPECT_EQ(browser->GetRenameEditor(), nullptr);
    Later(700);
    ClickItem("f/beta.txt");
    TBUIPFloatingEditor* editor = browser->GetRenameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(TBTestUTF8(editor->GetText()), "beta");
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "gamma"));
    TBPlat::Event e;
    e.kind = TBPlat::EventKind::KeyDown;
    e.window = editor->GetWindow()->GetWindowRef();
    e.keysym = 0xff0d;
    ASSERT_EQ(0u, TBPlat::Test::Inject(e));
    Pump();
    EXPECT_EQ(browser->GetRenameEditor(), nullptr);
    EXPECT_EQ(view->renames, std::vector<std::string>{"f/beta.txt=gamma"});
    EXPECT_EQ(TBTestUTF8(browser->GetItem(TBString(u"f/beta.txt"))->name), "gamma");
    EXPECT_EQ(reports, 0);

    // A refusing view: reported once, the name stays.
    view->refuse = true;
    Paint();
    Later(1100);
    ClickItem("f/alpha.txt");
    Later(700);
    ClickItem("f/alpha.txt");
    editor = browser->GetRenameEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "omega"));
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_EQ(browser->GetRenameEditor(), nullptr);
    EXPECT_EQ(view->renames.size(), 2u);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(TBTestUTF8(browser->GetItem(TBString(u"f/alpha.txt"))->name), "alpha");
    TBTestClearErrors();

    // The same text commits nothing; a browser deleted mid-rename takes its editor along.
    Later(1100);
    ClickItem("f/alpha.txt");
    Later(700);
    ClickItem("f/alpha.txt");
    R<TBUIPFloatingEditor> watched(browser->GetRenameEditor());
    ASSERT_TRUE(!!watched);
    delete browser;
    browser = nullptr;
    EXPECT_FALSE(!!watched);
    Pump();
}

// With the base view nothing can rename: the commit is reported and the old name stays shown.
TEST_F(TBUIPItemBrowserTest, RenamingThroughTheBaseViewIsRefused)
{
    static int reports;
    reports = 0;
    TBError::SetReportHandler([](TBError const&) { reports++; });
    (void)browser->SetItemView(R<TBUIPItemView>(new TBUIPItemView(R<TBUIPWidget>(browser))));
    view = nullptr;
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    browser->SetRenameAllowed(true);
    SetItems({"f/alpha.txt", "f/beta.txt"});
    Paint();
    Later(1100);
    ClickItem("f/beta.txt");
    Later(700);
    ClickItem("f/beta.txt");
    TBUIPFloatingEditor* editor = browser->GetRenameEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(0u, TBPlat::Test::InjectText(editor->GetWindow()->GetWindowRef(), "gamma"));
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(window->GetWindowRef()));
    Pump();
    EXPECT_EQ(browser->GetRenameEditor(), nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(TBTestUTF8(browser->GetItem(TBString(u"f/beta.txt"))->name), "beta");
    TBTestClearErrors();
}

TEST_F(TBUIPItemBrowserTest, TheScrollBarScrollsAndGetsTheRange)
{
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    TBUIPScrollBar* bar =
        Add(new TBUIPScrollBar(u"bar", R<TBWUIContainer>(root)), TBRect(500.0f, 0.0f, 516.0f, 300.0f));
    bar->SetVertical(true);
    (void)browser->SetScrollBar(R<TBUIPScrollBar>(bar));
    std::vector<std::string> urls;
    for (int i = 0; i < 100; i++)
        urls.push_back("f/i" + std::to_string(100 + i));
    SetItems(urls);
    float const line = browser->GetLineHeight();
    float const content = 100.0f * (line + 2.0f);
    float const visible = 300.0f - 4.0f - line;
    EXPECT_EQ(bar->GetContentLength(), content);
    EXPECT_EQ(bar->GetVisibleLength(), visible);
    // A drag of the bar moves the content.
    bar->SetPosition(200.0f);
    bar->Fire(TBUIPWidget::EventDrag(), R<TBObject>());
    EXPECT_EQ(browser->GetScrollOffset(), 200.0f);
    Paint();
    EXPECT_EQ(browser->GetItemRect(TBString(u"f/i100")), TBRect::Empty());
    // ScrollTo the first item puts it on top; to the last clamps at the end.
    browser->ScrollTo(0);
    EXPECT_EQ(browser->GetScrollOffset(), 0.0f);
    EXPECT_EQ(bar->GetPosition(), 0.0f);
    browser->ScrollTo(99);
    EXPECT_EQ(browser->GetScrollOffset(), content - visible);
    // Fewer items than fit: back to 0.
    SetItems({"f/a"});
    EXPECT_EQ(browser->GetScrollOffset(), 0.0f);
    // The wheel goes to the bar.
    SetItems(urls);
    float const before = bar->GetPosition();
    browser->OnWheel(TBPoint2(10.0f, 10.0f), -3.0f);
    EXPECT_NE(bar->GetPosition(), before);
}

TEST_F(TBUIPItemBrowserTest, BorderAndSelectionPixels)
{
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    browser->SetViewColor(TBUIColor(0xFFFFFFFFu));
    browser->SetViewTextColor(TBUIColor(0xFF000000u));
    browser->SetHighlightColor(TBUIColor(kRed));
    SetItems({"f/a.txt", "f/b.txt"});
    (void)browser->Select(TBString(u"f/b.txt"));
    Paint();
    TBRect const b = browser->GetItemRect(TBString(u"f/b.txt"));
    // The selected row is filled; the background near the top is the view colour; the frame
    // is half way between text and view colour.
    EXPECT_EQ(Pixel(int(b.right) - 5, int(b.top) + 2), kRed);
    EXPECT_TRUE(TBUIPItemBrowserNear(Pixel(0, 150), 0xFF808080u, 2)) << std::hex << Pixel(0, 150);
    EXPECT_TRUE(TBUIPItemBrowserNear(Pixel(250, int(b.bottom) + 10), 0xFFFFFFFFu, 8))
        << std::hex << Pixel(250, int(b.bottom) + 10);
    // Without the border neither background nor frame: the root's colour shows.
    browser->SetBorderVisible(false);
    Paint();
    EXPECT_FALSE(TBUIPItemBrowserNear(Pixel(0, 150), 0xFF808080u, 2));
    EXPECT_EQ(Pixel(int(b.right) - 5, int(b.top) + 2), kRed);
}

// ---- Thumbnails for real

class TBUIPItemBrowserThumbnailTest : public TBUIPItemBrowserTest
{
protected:
    void SetUp() override
    {
        TBUIPItemBrowserTest::SetUp();
        TBUIPSlowAccess().gate.Open();
        browser->SetViewColor(TBUIColor(0xFFFFFFFFu));
    }
    void TearDown() override
    {
        TBUIPSlowAccess().gate.Open();
        TBUIPItemBrowserTest::TearDown();
    }
    std::string SolidPng(std::string const& name, u32 argb) { return TBUIPSolidPng(m_folder, name, argb); }
    // The middle of an item's image area, in window pixels.
    TBPoint2 ImagePoint(TBUIPItemBrowser* b, std::string const& url) const
    {
        TBRect const r = b->GetItemRect(TBTestString(url));
        TBRect const& own = b->GetRect();
        return TBPoint2(own.left + (r.left + r.right) * 0.5f,
                        own.top + r.top + (r.GetHeight() - 20.0f) * 0.5f);
    }
    u32 At(TBPoint2 const& p) { return Pixel(int(p.x), int(p.y)); }
    static void WaitLoaded(std::string const& url) { ASSERT_TRUE(TBUIPWaitMade(url, TBString(u"png"))); }

    TBTestTempDir m_folder;
};

TEST_F(TBUIPItemBrowserThumbnailTest, APendingThumbnailAsksNoRedraw)
{
    TBUIPSlowAccess().gate.Close();
    std::string const url = "later://" + SolidPng("green.png", 0xFF10C020u);
    SetItems({url});
    Paint();
    EXPECT_EQ(browser->GetItem(TBTestString(url))->state, TBUIThumbnailLoader::kStatePending);
    // Painting while it waits asks for nothing more: the loaded event will.
    ASSERT_EQ(0u, root->Render());
    EXPECT_FALSE(TBEventSource::HasPosted());
    TBUIPSlowAccess().gate.Open();
    WaitLoaded(url);
    EXPECT_TRUE(TBEventSource::HasPosted());
    Pump();
    EXPECT_EQ(browser->GetItem(TBTestString(url))->state, TBUIThumbnailLoader::kStateLoaded);
}

// Painted off screen without a root, so that only the test clock times the fade.
TEST_F(TBUIPItemBrowserThumbnailTest, APendingThumbnailIsCoveredThenFadesIn)
{
    TBUIPSlowAccess().gate.Close();
    std::string const url = "later://" + SolidPng("red.png", 0xFFE01010u);
    TBUIPItemBrowser loose(u"loose", R<TBWUIContainer>());
    loose.SetRect(TBRect(0.0f, 0.0f, 400.0f, 300.0f));
    loose.SetViewColor(TBUIColor(0xFFFFFFFFu));
    TBTList<TBString> items;
    items.Add(TBTestString(url));
    (void)loose.SetItems(items);
    TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
    ASSERT_EQ(canvas->Create(TBVector2(400.0f, 300.0f)), 0u);
    auto paint = [&]
    {
        (void)canvas->Fill(TBUIColor(0xFF000000u));
        TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
        loose.Paint(painter);
    };
    auto at = [&](TBPoint2 const& p)
    { return canvas->GetData().GetPixels()[int(p.y) * 400 + int(p.x)].GetValue() | 0xFF000000u; };
    u32 const start = 5000000;
    TBTimer::SetClock(start);
    paint();
    TBPoint2 const p = ImagePoint(&loose, url);
    EXPECT_EQ(loose.GetItem(TBTestString(url))->state, TBUIThumbnailLoader::kStatePending);
    // Pending: the image area is the opaque view colour over the stand-in, and the name shows
    // below it.
    EXPECT_EQ(at(p), 0xFFFFFFFFu) << std::hex << at(p);
    EXPECT_EQ(at(TBPoint2(p.x - 30.0f, p.y)), 0xFFFFFFFFu);

    TBUIPSlowAccess().gate.Open();
    WaitLoaded(url);
    // The paint after the event finds the thumbnail and starts the fade.
    TBTimer::SetClock(start + 1000);
    paint();
    EXPECT_EQ(loose.GetItem(TBTestString(url))->state, TBUIThumbnailLoader::kStateLoaded);
    EXPECT_EQ(at(p), 0xFFFFFFFFu) << std::hex << at(p);
    TBTimer::SetClock(start + 1100);
    paint();
    u32 const early = at(p);
    // 0.1 s in, 80 % of the cover is left: mostly white, a fifth red.
    EXPECT_TRUE(TBUIPItemBrowserNear(early, 0xFFF9CFCFu, 4)) << std::hex << early;
    TBTimer::SetClock(start + 1700);
    paint();
    EXPECT_TRUE(TBUIPItemBrowserNear(at(p), 0xFFE01010u, 4)) << std::hex << at(p);
}

TEST_F(TBUIPItemBrowserThumbnailTest, ReadyThumbnailsShowAtOnceAndOutliveABrowser)
{
    std::string const url = "file://" + SolidPng("blue.png", 0xFF2030D0u);
    std::string const missing = "file://" + m_folder.File("none.png");
    SetItems({url, missing});
    TBUIPItemBrowser* second =
        Add(new TBUIPItemBrowser(u"second", R<TBWUIContainer>(root)), TBRect(0.0f, 300.0f, 500.0f, 400.0f));
    TBTList<TBString> one;
    one.Add(TBTestString(url));
    (void)second->SetItems(one);
    Paint();
    EXPECT_TRUE(TBUIPItemBrowserNear(At(ImagePoint(browser, url)), 0xFF2030D0u, 4))
        << std::hex << At(ImagePoint(browser, url));
    TBPoint2 const other = ImagePoint(second, url);
    EXPECT_TRUE(TBUIPItemBrowserNear(At(other), 0xFF2030D0u, 4)) << std::hex << At(other);
    // A file that cannot be read: the stand-in, not covered.
    EXPECT_EQ(browser->GetItem(TBTestString(missing))->state, TBUIThumbnailLoader::kStateUnavailable);
    TBPoint2 const stand = ImagePoint(browser, missing);
    EXPECT_NE(At(TBPoint2(stand.x - 30.0f, stand.y)), 0xFFFFFFFFu);
    TBTestClearErrors();
    // The first browser goes; the other still shows the same thumbnail.
    delete browser;
    browser = nullptr;
    view = nullptr;
    Paint();
    EXPECT_TRUE(TBUIPItemBrowserNear(At(other), 0xFF2030D0u, 4)) << std::hex << At(other);
}
