// Windows, popups and floating windows on the headless backend: bounds from the settings, titles,
// close and focus events, relayout on bounds changes, sizing to the content, the desktop's open
// requests, and the bounds kept over two runs of a program.
#include "TBDesktop.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBStreamTestSupport.h"
#include "TBTestProcess.h"
#include "TBWUIDialogApplication.h"
#include "TBWUIFloatingWindow.h"
#include "TBWUIPopup.h"
#include "TBWUITestWidgets.h"
#include "TBWUIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{

// Left, top, width and height: the area runs from 40 to 800 vertically. The frames expected below
// are worked out from it.
constexpr TBPlat::IRect kDesktop{0, 40, 1000, 760};

// Gives each test a fresh headless platform layer with a known work area. Reading the settings is
// off while a test runs and on again after it.
class TBWUIWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        ASSERT_EQ(0u, TBPlat::Test::SetWorkArea(kDesktop));
        // The user's own settings must neither steer nor see these windows.
        TBSettings::SetReading(false);
        // Events left from before could write to the journal, so they are delivered before it is
        // emptied.
        TBEventSource::ProcessPosted();
        TBWUITestJournal().RemoveAll();
    }
    void TearDown() override
    {
        TBEventSource::ProcessPosted();
        TBPlat::Shutdown();
        TBSettings::SetReading(true);
    }

    // Delivers what the layer has queued, then the posted events, as the main loop would.
    static void Pump()
    {
        // A wait of 0 returns at once when nothing is queued. Posted events come after the loop
        // because handling a layer event can post them, as the close box does.
        TBPlat::Event e;
        while (TBPlat::Wait(e, 0) == TBPlat::kWaitEvent)
            (void)TBPlat::Dispatch(e);
        TBEventSource::ProcessPosted();
    }

    static TBPlat::IRect Frame(TBWUIWindow* window)
    {
        TBPlat::IRect frame;
        EXPECT_EQ(0u, TBPlat::WinFrame(window->GetWindowRef(), frame));
        return frame;
    }

    static TBSettings* Saved(TBString const& name) { return TBSettings::Get(u"TBWUIWindow", name); }

    // Stores edges, not a size: 20, 100, 320, 300 is a window of 300 x 200 at 20, 100. The entries
    // go under the window's name, so a window made later with that name finds them.
    static void Save(TBString const& name, i32 left, i32 top, i32 right, i32 bottom)
    {
        TBSettings* s = Saved(name);
        s->integers.Set(u"left", left);
        s->integers.Set(u"top", top);
        s->integers.Set(u"right", right);
        s->integers.Set(u"bottom", bottom);
    }
};

// Called with one-byte characters, so the count is also the length in UTF-8 bytes, which the limit
// on URLs is measured in.
TBString Repeated(char c, size_t count)
{
    return TBString::FromBytes(std::string(count, c).c_str(), TBString::kEncodingUTF8);
}

std::string Joined(TBStringList const& list)
{
    std::string out;
    for (i32 i = 0; i < list.GetCount(); i++)
        out += (i ? "|" : "") + TBFilePath(list[i]).ToUTF8();
    return out;
}

// Records what the desktop hands to the application.
struct RecordingApplication : TBWUIDialogApplication
{
    std::vector<std::string> opened;
    void OpenDocument(TBFilePath const& path) override { opened.push_back("doc:" + path.ToUTF8()); }
    void OpenURL(TBString const& url) override { opened.push_back("url:" + TBFilePath(url).ToUTF8()); }
};

} // namespace

TEST_F(TBWUIWindowTest, FirstBoundsFollowTheTypeAndSavedBoundsAreKeptToTheDesktop)
{
    // Floating windows read nothing, so their saved bounds must not show.
    Save(u"float-saved", 1, 2, 3, 4);
    Save(u"too-big", 10, -30, 2000, 100);
    Save(u"placed", 20, 100, 320, 300);
    Save(u"no-left", 0, 100, 500, 300);
    // Emptied so that left is missing rather than 0: a saved 0 would be a valid place at the edge
    // of the desktop.
    Saved(u"no-left")->integers = TBTDictionary<TBString, TBInteger>();
    Saved(u"no-left")->integers.Set(u"top", 100);
    Saved(u"no-left")->integers.Set(u"right", 500);
    Saved(u"no-left")->integers.Set(u"bottom", 300);
    struct Case
    {
        char16_t const* name;
        i32 type;
        TBPlat::IRect frame;
    };
    // For fresh-main, 80 % is 800 x 608, at (1000 - 800) / 2 = 100 and 40 + (760 - 608) / 2 = 116.
    // For too-big, the width 2000 - 10 = 1990 is cut to 1000 and the top moves from -30 to 40,
    // while the left and the height of 130 stay. For no-left, 500 x 200 is centred at 250 and 40 +
    // 280 = 320.
    Case const cases[] = {
        // 80 % of the desktop, centred on it.
        {u"fresh-main", TBWUIWindow::TypeMain, {100, 116, 800, 608}},
        {u"fresh-popup", TBWUIWindow::TypePopup, {450, 395, 100, 50}},
        {u"float-saved", TBWUIWindow::TypeFloating, {50, 50, 400, 400}},
        // Wider than the desktop, and above its top.
        {u"too-big", TBWUIWindow::TypeMain, {10, 40, 1000, 130}},
        {u"placed", TBWUIWindow::TypePopup, {20, 100, 300, 200}},
        // A missing left centres what was found.
        {u"no-left", TBWUIWindow::TypeMain, {250, 320, 500, 200}},
    };
    for (Case const& c : cases)
    {
        // The window is destroyed at the end of each round, which is when it saves its bounds; the
        // checks after the loop read them.
        std::unique_ptr<TBWUIWindow> window(new TBWUIWindow(c.name, c.type, R<TBWUIContainer>()));
        ASSERT_NE(0u, window->GetWindowRef());
        EXPECT_EQ(c.frame, Frame(window.get())) << TBFilePath(c.name).ToUTF8();
        EXPECT_FALSE(window->IsVisible());
    }
    // Each saved where it was when it went, floating windows too.
    TBSettings* s = Saved(u"float-saved");
    EXPECT_EQ(50, s->integers.Get(u"left"));
    EXPECT_EQ(450, s->integers.Get(u"right"));
    // The corrected bounds replace the ones found: 10 + 1000 = 1010 and 40 + 130 = 170.
    s = Saved(u"too-big");
    EXPECT_EQ(10, s->integers.Get(u"left"));
    EXPECT_EQ(40, s->integers.Get(u"top"));
    EXPECT_EQ(1010, s->integers.Get(u"right"));
    EXPECT_EQ(170, s->integers.Get(u"bottom"));
}

TEST_F(TBWUIWindowTest, TitleWithSuffixes)
{
    struct Case
    {
        char16_t const* title;
        char16_t const* first;
        char16_t const* second;
        char const* shown;
    };
    // The title comes first, then a bar and the second suffix, then a dash and the first suffix. A
    // separator stands only between parts that are there, so an empty title leaves "Page - App"
    // without a leading bar.
    Case const cases[] = {
        {u"Doc", u"App", u"Page", "Doc | Page - App"},
        {u"", u"App", u"", "App"},
        {u"", u"App", u"Page", "Page - App"},
        {u"Doc", u"", u"", "Doc"},
        {u"Fen\u00eatre", u"", u"\u2713", "Fen\xc3\xaatre | \xe2\x9c\x93"},
    };
    // One window serves every case, so each case also has to replace what the one before it left.
    TBWUIWindow window(u"titled", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    for (Case const& c : cases)
    {
        window.SetTitle(c.title);
        window.SetFirstSuffix(c.first);
        window.SetSecondSuffix(c.second);
        TBPlat::Test::WindowState state;
        ASSERT_EQ(0u, TBPlat::Test::GetWindow(window.GetWindowRef(), state));
        EXPECT_EQ(c.shown, state.title);
        EXPECT_EQ(c.shown, TBFilePath(window.GetFullTitle()).ToUTF8());
    }
}

TEST_F(TBWUIWindowTest, CloseBoxPostsCloseOnceAndTheWindowStays)
{
    TBWUIWindow* window = new TBWUIWindow(u"closing", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    TBWUITestEventCounter closes;
    closes.Watch(window, TBWUIWindow::EventClose());
    window->SetVisible(true);
    uint64_t const ref = window->GetWindowRef();
    // The close event is a request: the window must stay visible and able to ask again, with one
    // event for each click.
    for (int click = 1; click <= 2; ++click)
    {
        ASSERT_EQ(0u, TBPlat::Test::UserClose(ref));
        Pump();
        EXPECT_EQ(click, closes.count);
        EXPECT_TRUE(window->IsVisible());
    }
    // A close that comes after the window went reaches nobody.
    ASSERT_EQ(0u, TBPlat::Test::UserClose(ref));
    delete window;
    // Besides the queued click, one is built by hand with the old reference: Dispatch returns
    // false because no window answers to it any more.
    TBPlat::Event late;
    late.kind = TBPlat::EventKind::WindowClose;
    late.window = ref;
    EXPECT_FALSE(TBPlat::Dispatch(late));
    Pump();
    EXPECT_EQ(2, closes.count);
}

TEST_F(TBWUIWindowTest, LosingTheFocusPostsLosedFocus)
{
    TBWUIWindow one(u"one", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    TBWUIWindow two(u"two", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    TBWUITestEventCounter lost;
    lost.Watch(&one, TBWUIWindow::EventLosedFocus());
    one.SetVisible(true);
    // Showing the second window takes the focus from the first. The count is read after Pump,
    // which delivers what that change queued and posted.
    two.SetVisible(true);
    Pump();
    EXPECT_EQ(1, lost.count);
    EXPECT_TRUE(TBPlat::WinIsActive(two.GetWindowRef()));
}

TEST_F(TBWUIWindowTest, BoundsChangesRelayoutTheContentAtOnce)
{
    TBWUIWindow window(u"relayout", TBWUIWindow::TypePopup, R<TBWUIContainer>());
    TBWUITestWidget* child = new TBWUITestWidget(u"child", R<TBWUIContainer>(&window));
    window.SetVisible(true); // hidden windows leave their layout for later
    // The child gets the window's size with its origin at 0, 0: 310 - 10 = 300 and 260 - 60 = 200.
    // SetBounds lays out before it returns, so no Pump is needed.
    window.SetBounds(TBRect(10, 60, 310, 260));
    EXPECT_EQ(TBRect(0, 0, 300, 200), child->GetRect());
    EXPECT_EQ(TBVector2(300, 200), window.GetContainerSize());

    // From the user or the window manager: at the event.
    ASSERT_EQ(0u, TBPlat::Test::UserSetFrame(window.GetWindowRef(), TBPlat::IRect{0, 50, 640, 480}));
    // The change is still queued, so the child keeps its old size until Pump hands it over.
    EXPECT_EQ(TBRect(0, 0, 300, 200), child->GetRect());
    Pump();
    EXPECT_EQ(TBRect(0, 0, 640, 480), child->GetRect());
    EXPECT_EQ(TBVector2(0, 50), window.GetWindowContentOrigin());
    // The child lies at 0, 0 in a window whose content starts at 0, 50, so only top and bottom
    // move: 5 becomes 55 and 15 becomes 65.
    EXPECT_EQ(TBRect(5, 55, 15, 65), TBWUIWidget::ToScreen(R<TBWUIWidget>(child), TBRect(5, 5, 15, 15)));
}

TEST_F(TBWUIWindowTest, AdjustSizeTakesTheContentsMinimumWithinTheDesktop)
{
    TBWUIWindow window(u"adjusted", TBWUIWindow::TypePopup, R<TBWUIContainer>());
    TBWUITestWidget* child = new TBWUITestWidget(u"child", R<TBWUIContainer>(&window));
    window.SetVisible(true);
    window.SetBounds(TBRect(30, 70, 130, 120));
    struct Case
    {
        TBVector2 minimum;
        bool growOnly;
        TBPlat::IRect frame;
    };
    // The cases build on one another, since each starts from the frame the last one left. In the
    // third, the frame is 250 x 100 and the minimum 200 x 150: growing only keeps the width and
    // raises the height to 150. The fourth cuts 2000 to the desktop's width of 1000 but leaves the
    // left edge at 30.
    Case const cases[] = {
        {TBVector2(300, 200), false, {30, 70, 300, 200}},
        {TBVector2(250, 100), false, {30, 70, 250, 100}},   // shrinks
        {TBVector2(200, 150), true, {30, 70, 250, 150}},    // grows where needed only
        {TBVector2(2000, 100), false, {30, 70, 1000, 100}}, // no wider than the desktop
    };
    for (Case const& c : cases)
    {
        child->m_minSize = c.minimum;
        // Setting the field tells nobody, so the window is marked for layout before AdjustSize
        // measures the child again.
        window.SetLayoutDirty(false);
        window.AdjustSize(c.growOnly);
        EXPECT_EQ(c.frame, Frame(&window)) << c.minimum.x << " x " << c.minimum.y;
        EXPECT_EQ(TBRect(0, 0, float(c.frame.w), float(c.frame.h)), child->GetRect());
    }
}

// The content's minimum becomes the smallest size the window takes, from the program and from
// the user; a window centred for want of a saved place is centred at its adjusted size until it
// is shown, and keeps its place after.
TEST_F(TBWUIWindowTest, AdjustSizeSetsTheSmallestSizeAndCentresAWindowNotYetShown)
{
    TBWUIWindow window(u"centred", TBWUIWindow::TypePopup, R<TBWUIContainer>());
    TBWUITestWidget* child = new TBWUITestWidget(u"child", R<TBWUIContainer>(&window));
    // 100 x 50 in the middle of the desktop.
    EXPECT_EQ((TBPlat::IRect{450, 395, 100, 50}), Frame(&window));
    // A minimum that is a whole number of pixels, and one that is not.
    child->m_minSize = TBVector2(200, 100);
    window.SetLayoutDirty(false);
    window.AdjustSize(false);
    EXPECT_EQ((TBPlat::IRect{400, 370, 200, 100}), Frame(&window)) << "not centred at its final size";
    // The half pixel rounds up to 201, so the content still fits. The top would be 40 + (760 -
    // 201) / 2 = 319.5 and becomes 319.
    child->m_minSize = TBVector2(300, 200.5f);
    window.SetLayoutDirty(false);
    window.AdjustSize(false);
    EXPECT_EQ((TBPlat::IRect{350, 319, 300, 201}), Frame(&window)) << "not centred at its final size";
    TBPlat::Test::WindowState state;
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(window.GetWindowRef(), state));
    EXPECT_EQ(300, state.minWidth);
    EXPECT_EQ(201, state.minHeight);

    window.SetVisible(true);
    // The user's 120 x 80 is below the minimum of 300 x 201, so the size is held while the new
    // place at 0, 50 is taken.
    ASSERT_EQ(0u, TBPlat::Test::UserSetFrame(window.GetWindowRef(), TBPlat::IRect{0, 50, 120, 80}));
    Pump();
    EXPECT_EQ((TBPlat::IRect{0, 50, 300, 201}), Frame(&window)) << "the user made it smaller";
    EXPECT_EQ(TBRect(0, 0, 300, 201), child->GetRect());

    // Shown, it grows where it is.
    child->m_minSize = TBVector2(400, 250);
    window.SetLayoutDirty(false);
    window.AdjustSize(false);
    EXPECT_EQ((TBPlat::IRect{0, 50, 400, 250}), Frame(&window));
}

// Escape does what the close box does in a window that asks for it, whatever has the focus;
// other windows and other keys post nothing.
TEST_F(TBWUIWindowTest, EscapePostsCloseInAWindowThatAsks)
{
    TBWUIWindow asks(u"asks", TBWUIWindow::TypePopup, R<TBWUIContainer>());
    TBWUIWindow plain(u"plain", TBWUIWindow::TypePopup, R<TBWUIContainer>());
    asks.SetCloseOnEscape(true);
    TBWUITestWidget* focused = new TBWUITestWidget(u"focused", R<TBWUIContainer>(&asks));
    focused->m_acceptsFocus = true;
    TBWUITestEventCounter asksCloses;
    TBWUITestEventCounter plainCloses;
    asksCloses.Watch(&asks, TBWUIWindow::EventClose());
    plainCloses.Watch(&plain, TBWUIWindow::EventClose());
    // Injects one key event and pumps, so the counts can be read right after the call. A failed
    // ASSERT_EQ in here leaves the lambda, not the test.
    auto key = [](TBWUIWindow& window, TBPlat::EventKind kind, u32 keysym)
    {
        TBPlat::Event e;
        e.kind = kind;
        e.window = window.GetWindowRef();
        e.keysym = keysym;
        ASSERT_EQ(0u, TBPlat::Test::Inject(e));
        Pump();
    };
    constexpr u32 kEscape = 0xff1b;
    key(asks, TBPlat::EventKind::KeyDown, kEscape);
    EXPECT_EQ(1, asksCloses.count);
    asks.SetVisible(true);
    ASSERT_EQ(R<TBWUIWidget>(focused), TBWUIWidget::GetFocus());
    key(asks, TBPlat::EventKind::KeyDown, kEscape);
    EXPECT_EQ(2, asksCloses.count) << "a focused widget kept Escape from the window";
    // Only the press of Escape asks to close: its release and the Return key leave the count at 2.
    key(asks, TBPlat::EventKind::KeyUp, kEscape);
    key(asks, TBPlat::EventKind::KeyDown, 0xff0d); // Return
    EXPECT_EQ(2, asksCloses.count);
    key(plain, TBPlat::EventKind::KeyDown, kEscape);
    EXPECT_EQ(0, plainCloses.count);
    // The focus is dropped while the focused widget still exists; the windows go at the end of the
    // scope.
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
}

TEST_F(TBWUIWindowTest, ShowingLaysOutWhatChangedWhileHiddenAndMovesTheFocusIn)
{
    TBWUIWindow window(u"shown", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    TBWUITestWidget* child = new TBWUITestWidget(u"child", R<TBWUIContainer>(&window));
    child->m_acceptsFocus = true;
    Pump();
    child->SetRect(TBRect(0, 0, 1, 1)); // stale until the window lays out again
    // The window is hidden, so the layout asked for here stays undone through Pump and happens in
    // SetVisible. The stale 1 x 1 rectangle makes that visible: it turns into 800 x 608, 80 % of
    // the desktop.
    window.SetLayoutDirty(false);
    Pump();
    window.SetVisible(true);
    EXPECT_TRUE(window.IsVisible());
    EXPECT_EQ(TBRect(0, 0, 800, 608), child->GetRect());
    EXPECT_EQ(R<TBWUIWidget>(child), TBWUIWidget::GetFocus());
    // Cleared so that the check below can tell whether showing a floating window moves the focus
    // to its child. It must not, though the child accepts it.
    TBWUIWidget::SetFocus(R<TBWUIWidget>());

    TBWUIFloatingWindow floating(u"floating", R<TBWUIContainer>());
    TBWUITestWidget* other = new TBWUITestWidget(u"other", R<TBWUIContainer>(&floating));
    other->m_acceptsFocus = true;
    floating.SetVisible(true);
    EXPECT_FALSE(TBWUIWidget::GetFocus());
    floating.SetVisible(false);
    EXPECT_FALSE(floating.IsVisible());
}

TEST_F(TBWUIWindowTest, KeysOfTheWindowGoToItsOnlyChild)
{
    TBWUIWindow window(u"keys", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    new TBWUITestWidget(u"only", R<TBWUIContainer>(&window));
    // Typed into the window with nothing focused: down and press, then up.
    for (TBPlat::EventKind kind : {TBPlat::EventKind::KeyDown, TBPlat::EventKind::KeyUp})
    {
        TBPlat::Event key;
        key.kind = kind;
        key.window = window.GetWindowRef();
        key.keysym = 'a';
        // The text makes a key-down event give two calls, the down and the press. The key-up
        // carries it as well but gives only the up.
        key.text[0] = 'a';
        ASSERT_EQ(0u, TBPlat::Test::Inject(key));
    }
    Pump();
    // With two children the window has no single one to pass keys to, so b reaches neither and the
    // journal keeps the three entries of a.
    new TBWUITestWidget(u"second", R<TBWUIContainer>(&window));
    window.OnKeyDown(u"b");
    window.OnKeyPress(u"b");
    EXPECT_EQ("down:only:a|press:only:a|up:only:a", Joined(TBWUITestJournal()));
}

TEST_F(TBWUIWindowTest, TheRegistryMakesFloatingWindowsAndPopupsByName)
{
    std::unique_ptr<TBWUIWidget> floating(
        TBWUIWidget::Create(u"TBWUIFloatingWindow", u"f", R<TBWUIContainer>()));
    std::unique_ptr<TBWUIWidget> popup(TBWUIWidget::Create(u"TBWUIPopup", u"p", R<TBWUIContainer>()));
    ASSERT_TRUE(floating && popup);
    EXPECT_EQ(TBWUIWindow::TypeFloating, static_cast<TBWUIWindow*>(floating.get())->GetWindowType());
    ASSERT_TRUE(popup->GetType()->IsKindOf(TBWUIPopup::GetClassType()));
    EXPECT_EQ(TBWUIWindow::TypePopup, static_cast<TBWUIPopup*>(popup.get())->GetWindowType());
    EXPECT_FALSE(static_cast<TBWUIPopup*>(popup.get())->GetOwner());
}

TEST_F(TBWUIWindowTest, TheFirstWindowIsTheMainNativeWindowAndTheSetsKnowTheirTypes)
{
    // Made with new, because the first window is deleted while the other two still exist. The main
    // native window then goes back to 0; neither of the others takes its place.
    TBWUIWindow* first = new TBWUIWindow(u"first", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    TBWUIFloatingWindow* floating = new TBWUIFloatingWindow(u"floater", R<TBWUIContainer>());
    TBWUIPopup* popup = new TBWUIPopup(u"pop", R<TBWUIContainer>(), false);
    EXPECT_EQ(first->GetWindowRef(), TBWUIWindow::GetMainNativeWindow());
    EXPECT_EQ(first->GetWindowRef(), TBDesktop::GetMainWindow());
    // The popup counts in neither set: of three windows, one is main and one floating.
    EXPECT_EQ(1, TBWUIWindow::GetMainWindows().GetCount());
    EXPECT_EQ(1, TBWUIWindow::GetFloatingWindows().GetCount());
    delete first;
    EXPECT_EQ(0u, TBWUIWindow::GetMainNativeWindow());
    EXPECT_EQ(0u, TBDesktop::GetMainWindow());
    EXPECT_EQ(0, TBWUIWindow::GetMainWindows().GetCount());
    delete floating;
    EXPECT_EQ(0, TBWUIWindow::GetFloatingWindows().GetCount());
    delete popup;
}

TEST_F(TBWUIWindowTest, AModalPopupStaysAboveTheFirstWindowAmongItsParents)
{
    TBWUIWindow main(u"owner", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    TBWUITestContainer* box = new TBWUITestContainer(u"box", R<TBWUIContainer>(&main));
    TBWUITestContainer loose(u"loose", R<TBWUIContainer>());
    struct Case
    {
        TBWUIContainer* parent;
        bool modal;
        TBWUIWindow* owner;
    };
    // The owner is looked for from the parent upwards: box leads to main, main is its own answer,
    // and loose has no window above it. A popup that is not modal, or has no parent, gets no
    // owner.
    Case const cases[] = {
        {box, true, &main},      {&main, true, &main},     {box, false, nullptr},
        {&loose, true, nullptr}, {nullptr, true, nullptr},
    };
    for (Case const& c : cases)
    {
        std::unique_ptr<TBWUIPopup> popup(new TBWUIPopup(u"popup", R<TBWUIContainer>(c.parent), c.modal));
        EXPECT_EQ(R<TBWUIWindow>(c.owner), popup->GetOwner());
        TBPlat::Test::WindowState state;
        ASSERT_EQ(0u, TBPlat::Test::GetWindow(popup->GetWindowRef(), state));
        EXPECT_EQ(c.owner ? c.owner->GetWindowRef() : 0u, state.owner);
        EXPECT_EQ(c.owner != nullptr, state.modal);
        EXPECT_EQ(TBPlat::WindowStyle::Framed, state.style);
    }
    TBWUIFloatingWindow floating(u"bare", R<TBWUIContainer>());
    TBPlat::Test::WindowState state;
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(floating.GetWindowRef(), state));
    EXPECT_EQ(TBPlat::WindowStyle::Bare, state.style);
}

TEST_F(TBWUIWindowTest, WithoutANativeWindowEveryOperationDoesNothing)
{
    // The layer refuses windows off its main thread: a window made there gets none.
    TBWUIWindow* window = nullptr;
    testing::internal::CaptureStdout();
    {
        // The maker thread takes the global lock, which this thread holds; without letting it go
        // here, join would wait for ever.
        TBGlobalUnlock unlock;
        std::thread maker(
            [&]
            {
                TBGlobalLock lock;
                window = new TBWUIWindow(u"orphan", TBWUIWindow::TypeMain, R<TBWUIContainer>());
            });
        maker.join();
    }
    std::string const console = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(0u, console.find("## TBWUIWindow \"orphan\": no native window: ")) << console;
    EXPECT_EQ(0u, window->GetWindowRef());
    // None of these calls may make up for the missing window: it stays hidden after SetVisible,
    // and the layer still lists no windows.
    window->SetBounds(TBRect(0, 0, 100, 100));
    window->SetTitle(u"t");
    window->AdjustSize(false);
    window->SetVisible(true);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(TBPlat::Test::Windows().empty());
    delete window;
}

TEST_F(TBWUIWindowTest, DocumentsAndURLsFromTheDesktopReachEveryApplication)
{
    RecordingApplication first;
    RecordingApplication second;
    TBWUIDialogApplication::Register(&first);
    TBWUIDialogApplication::Register(&second);
    // A second registration adds nothing: each document arrives once, and one entry is left after
    // the other application is taken out.
    TBWUIDialogApplication::Register(&first);

    TBTList<TBString> paths;
    paths.Add(u"/tmp/a.xml");
    paths.Add(TBString(u"/") + Repeated('x', 2048)); // beyond the path buffer
    paths.Add(u"/tmp/\u00e9.xml");
    TBError::GetCurrent() = TBError();
    // The path of 2,049 characters is left out with an error, but the call still returns 0 and
    // goes on to the third path.
    EXPECT_EQ(0u, TBWUIWindow::OpenDocuments(paths));
    ASSERT_EQ(1, TBError::GetCurrent().GetErrors().GetCount());
    EXPECT_STREQ("OpenDocuments.PathTooLong", TBError::GetCurrent().GetErrors()[0].id);

    struct Case
    {
        TBString text;
        char const* url;
    };
    // In the first case open1234 is cut out after vdt and the rest stays. The last case has
    // vdtopen further on in its text, where it is left alone.
    Case const cases[] = {
        {u"vdtopen1234://host/doc", "vdt://host/doc"},
        {u"vdtopen12", "vdt"}, // the cut stops at the end
        {u"vdtopen", "vdt"},
        {u"http://host/vdtopen", "http://host/vdtopen"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(0u, TBWUIWindow::GetURL(c.text)) << c.url;
    // The limit is met from both sides: 1,023 bytes go through, while 1,024 are refused with 1 and
    // reach no application.
    EXPECT_EQ(0u, TBWUIWindow::GetURL(Repeated('h', 1023)));
    TBError::GetCurrent() = TBError();
    EXPECT_EQ(1u, TBWUIWindow::GetURL(Repeated('h', 1024)));
    EXPECT_STREQ("GetURL.TooLong", TBError::GetCurrent().GetErrors()[0].id);
    TBStringList messages;
    TBError::GetCurrent().GetMessages(messages);
    ASSERT_GT(messages.GetCount(), 0);
    EXPECT_NE(std::string::npos, TBFilePath(messages[0]).ToUTF8().find("longer than 1,023 bytes"))
        << TBFilePath(messages[0]).ToUTF8();

    std::vector<std::string> expected = {"doc:/tmp/a.xml", "doc:/tmp/\xc3\xa9.xml"};
    for (Case const& c : cases)
        expected.push_back(std::string("url:") + c.url);
    expected.push_back("url:" + std::string(1023, 'h'));
    EXPECT_EQ(expected, first.opened);
    EXPECT_EQ(expected, second.opened);
    TBWUIDialogApplication::Unregister(&second);
    EXPECT_EQ(1, TBWUIDialogApplication::GetRegistered().GetCount());
}

TEST_F(TBWUIWindowTest, BoundsAreKeptOverTwoRunsOfAProgram)
{
    TBTestTempDir dir;
    // Both runs get the same temporary directory as HOME and XDG_DATA_HOME, so the second can find
    // what the first saved. The variables are set through env and hold for the started program
    // only.
    auto run = [&](std::vector<std::string> const& arguments)
    {
        std::vector<std::string> argv = {"env", "HOME=" + dir.Path(), "XDG_DATA_HOME=" + dir.Path(),
                                         "TB_PLATFORM=headless", TB_WUI_TEST_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string output;
        EXPECT_EQ(0, TBTestRun(argv, output)) << output;
        return output;
    };
    // The headless desktop is 1024 x 768: the first run centres 80 % of it.
    EXPECT_NE(std::string::npos, run({"bounds", "40", "60", "440", "360"}).find("frame 102 77 819 614\n"));
    // The first run showed the centred frame, at (1024 - 819) / 2 = 102.5, cut to 102, and (768 -
    // 614) / 2 = 77. This one is given no bounds and shows those handed to the first: 440 - 40 =
    // 400 wide and 360 - 60 = 300 high.
    EXPECT_NE(std::string::npos, run({"bounds"}).find("frame 40 60 400 300\n"));
}
