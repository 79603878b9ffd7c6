// Windows and views of the layer on the headless backend: bounds, composition of
// the views' pixels, coalesced drawing, mouse events on the topmost view, focus,
// close, and the main-thread rule.
#include "TBPlatform.h"
#include "TBPlatformTest.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TBPlat;

namespace
{

// Gives each test a newly started headless layer. Tests act through the Win and View calls, or
// through TBPlat::Test in the user's place, then read the results back from the event queue and
// the captured pixels. Shutdown runs before Init as well as after the test, so a layer left
// running elsewhere does not reach into this one.
class TBPlatWindowList : public testing::Test
{
protected:
    void SetUp() override
    {
        Shutdown();
        ASSERT_EQ(0u, Init(Backend::Headless)) << LastError();
    }
    void TearDown() override { Shutdown(); }

    // Every event the queue holds now, in order.
    static std::vector<Event> Drain()
    {
        std::vector<Event> out;
        Event e;
        // A timeout of 0 takes what is queued without waiting for more. The events are only
        // collected: a test that wants their handlers to run passes them to Dispatch itself.
        while (Wait(e, 0) == kWaitEvent)
            out.push_back(e);
        return out;
    }

    static std::vector<Event> OfKind(std::vector<Event> const& events, EventKind kind)
    {
        std::vector<Event> out;
        for (Event const& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    static uint32_t Pixel(uint64_t window, int32_t x, int32_t y)
    {
        std::vector<uint32_t> argb;
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_EQ(0u, WinCapture(window, argb, w, h)) << LastError();
        // A probe outside the captured picture gives 0, which differs from every opaque colour. A
        // failed capture that leaves w and h at 0 ends here too, before argb is indexed.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return argb[size_t(y) * size_t(w) + size_t(x)];
    }

    static void Fill(uint64_t view, uint32_t colour, int32_t w, int32_t h)
    {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), colour);
        // The last argument is the row stride in pixels, not bytes. A failed ASSERT leaves only
        // this helper, so the calling test goes on.
        ASSERT_EQ(0u, ViewPresent(view, pixels.data(), w, h, w)) << LastError();
    }
};

// Collects frames in the order the handler hears them. Its address is the handler's user pointer,
// so it must stay alive while bounds events can still reach RecordBounds.
struct BoundsLog
{
    std::vector<IRect> frames;
};

bool RecordBounds(Event const& e, void* user)
{
    // The cast is unchecked: user must be the BoundsLog passed to AddHandler.
    static_cast<BoundsLog*>(user)->frames.push_back(e.rect);
    return true;
}

} // namespace

TEST_F(TBPlatWindowList, BoundsChangeReachesHandlersBeforeTheSetterReturns)
{
    uint64_t const win = WinCreate(WindowStyle::Framed, IRect{50, 50, 400, 400});
    ASSERT_NE(0u, win) << LastError();
    EXPECT_FALSE(WinIsVisible(win));
    BoundsLog log;
    AddHandler(Target::Window, win, KindMask(EventKind::WindowBounds), RecordBounds, &log);

    ASSERT_EQ(0u, WinSetFrame(win, IRect{10, 20, 300, 200}));
    // The handler ran inside WinSetFrame; no Wait or Dispatch came between.
    EXPECT_EQ((std::vector<IRect>{{10, 20, 300, 200}}), log.frames);
    // The same frame again changes nothing and says nothing.
    ASSERT_EQ(0u, WinSetFrame(win, IRect{10, 20, 300, 200}));
    EXPECT_EQ(1u, log.frames.size());

    // Only the size changes; the origin stays at 10,20.
    ASSERT_EQ(0u, WinSetContentSize(win, 640, 480));
    IRect content;
    ASSERT_EQ(0u, WinContent(win, content));
    EXPECT_EQ((IRect{10, 20, 640, 480}), content);

    // Centring uses the work area, including its offset: x is 0 + (1000 - 640) / 2 = 180 and y is
    // 40 + (700 - 480) / 2 = 150.
    ASSERT_EQ(0u, TBPlat::Test::SetWorkArea(IRect{0, 40, 1000, 700}));
    ASSERT_EQ(0u, WinCenter(win));
    IRect frame;
    ASSERT_EQ(0u, WinFrame(win, frame));
    EXPECT_EQ((IRect{180, 150, 640, 480}), frame);
    // One entry each from the first WinSetFrame, WinSetContentSize and WinCenter.
    EXPECT_EQ(3u, log.frames.size());
    // Nothing was queued: the handlers already had every change.
    EXPECT_TRUE(OfKind(Drain(), EventKind::WindowBounds).empty());

    // Sizes the display cannot have are brought into its range.
    struct Case
    {
        IRect asked;
        IRect got;
    };
    // Width 0 and height -5 both rise to 1. In the second case the position is held to the signed
    // 16-bit range and the width of 20000 comes down to 16384, while the height of 100 is kept.
    Case const cases[] = {
        {{0, 0, 0, -5}, {0, 0, 1, 1}},
        {{-40000, 40000, 20000, 100}, {-32768, 32767, 16384, 100}},
    };
    for (Case const& c : cases)
    {
        ASSERT_EQ(0u, WinSetFrame(win, c.asked));
        ASSERT_EQ(0u, WinFrame(win, frame));
        EXPECT_EQ(c.got, frame);
        // Handlers are told the frame the window got, not the one asked for.
        EXPECT_EQ(c.got, log.frames.back());
    }
}

TEST_F(TBPlatWindowList, BoundsFromTheUserArriveAsOneQueuedEvent)
{
    uint64_t const win = WinCreate(WindowStyle::Framed, IRect{50, 50, 400, 400});
    BoundsLog log;
    AddHandler(Target::Window, win, KindMask(EventKind::WindowBounds), RecordBounds, &log);
    ASSERT_EQ(0u, TBPlat::Test::UserSetFrame(win, IRect{5, 6, 70, 80}));
    // Unlike a change made with WinSetFrame, the user's change waits in the queue, so the handler
    // has heard nothing yet.
    EXPECT_TRUE(log.frames.empty());
    std::vector<Event> bounds = OfKind(Drain(), EventKind::WindowBounds);
    ASSERT_EQ(1u, bounds.size());
    EXPECT_EQ((IRect{5, 6, 70, 80}), bounds[0].rect);
    EXPECT_EQ(win, bounds[0].window);
    // What the window already has is no change.
    ASSERT_EQ(0u, TBPlat::Test::UserSetFrame(win, IRect{5, 6, 70, 80}));
    EXPECT_TRUE(OfKind(Drain(), EventKind::WindowBounds).empty());
    // A width of 0 is refused here, where WinSetFrame would raise it to 1.
    EXPECT_EQ(1u, TBPlat::Test::UserSetFrame(win, IRect{5, 6, 0, 80}));
}

TEST_F(TBPlatWindowList, ViewsComposeInOrderAndHidingShowsWhatLiesBelow)
{
    uint64_t const win = WinCreate(WindowStyle::Bare, IRect{0, 0, 100, 80});
    uint64_t const bottom = ViewCreate(win);
    // Views stack in the order they are created, so this later one covers the first where they
    // overlap.
    uint64_t const top = ViewCreate(win);
    ASSERT_NE(0u, bottom);
    ASSERT_NE(0u, top);
    ASSERT_EQ(0u, ViewSetFrame(bottom, IRect{0, 0, 60, 50}));
    ASSERT_EQ(0u, ViewSetFrame(top, IRect{40, 30, 60, 50}));
    uint32_t const red = 0xffff0000u;
    uint32_t const blue = 0x800000ffu; // alpha is not blended, and a display keeps none
    Fill(bottom, red, 60, 50);
    Fill(top, blue, 60, 50);

    struct Probe
    {
        int32_t x;
        int32_t y;
        uint32_t expected;
    };
    auto check = [&](std::vector<Probe> const& probes, char const* when)
    {
        for (Probe const& p : probes)
            EXPECT_EQ(p.expected, Pixel(win, p.x, p.y)) << when << " at " << p.x << "," << p.y;
    };
    // The views overlap from 40,30 to 59,49: 39,29 lies just outside that area and 45,35 inside
    // it. Neither view covers 70,5 or 5,70, which read as white. The blue was presented with alpha
    // 0x80 and comes back as 0xff.
    check({{0, 0, red},
           {39, 29, red},
           {45, 35, 0xff0000ffu},
           {99, 79, 0xff0000ffu},
           {70, 5, 0xffffffffu},
           {5, 70, 0xffffffffu}},
          "both shown");

    ASSERT_EQ(0u, ViewSetVisible(top, false));
    check({{45, 35, red}, {99, 79, 0xffffffffu}}, "top hidden");
    // Hiding keeps the view's picture: it is back without another ViewPresent.
    ASSERT_EQ(0u, ViewSetVisible(top, true));
    check({{45, 35, 0xff0000ffu}}, "top shown again");

    // Moving a view uncovers what was under it.
    ASSERT_EQ(0u, ViewSetFrame(top, IRect{70, 60, 60, 50}));
    // The picture moves with its view, so 75,65 is now its pixel 5,5. The part of the frame beyond
    // the 100 by 80 window is simply not seen.
    check({{45, 35, red}, {75, 65, 0xff0000ffu}}, "top moved");

    // Pixels beyond the frame are cut; a smaller picture leaves the rest to the views below.
    ASSERT_EQ(0u, ViewSetFrame(top, IRect{0, 0, 10, 10}));
    std::vector<uint32_t> green(20 * 20, 0xff00ff00u);
    ASSERT_EQ(0u, ViewPresent(top, green.data(), 20, 20, 20));
    // 9,9 is the last pixel inside the 10 by 10 frame. 10,10 and 15,2 are within the picture but
    // outside the frame, so the bottom view shows there.
    check({{9, 9, 0xff00ff00u}, {10, 10, red}, {15, 2, red}}, "cut to the frame");
    ASSERT_EQ(0u, ViewPresent(top, green.data(), 5, 5, 20)); // a row stride wider than the picture
    // 5,5 is inside the frame but past the 5 by 5 picture. It was green a moment ago, so red
    // proves that the new picture replaces the old one whole instead of being painted over it.
    check({{4, 4, 0xff00ff00u}, {5, 5, red}}, "smaller picture");

    ViewDestroy(top);
    check({{4, 4, red}}, "top destroyed");
    TBPlat::Test::WindowState state;
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(win, state));
    // A destroyed view also leaves its window's list.
    EXPECT_EQ((std::vector<uint64_t>{bottom}), state.views);
}

TEST_F(TBPlatWindowList, PresentingRefusesBadSizesAndKeepsThePicture)
{
    uint64_t const win = WinCreate(WindowStyle::Framed, IRect{0, 0, 20, 20});
    uint64_t const view = ViewCreate(win);
    ASSERT_EQ(0u, ViewSetFrame(view, IRect{0, 0, 20, 20}));
    // A known colour, to show below that refused calls left the picture alone.
    Fill(view, 0xff123456u, 20, 20);
    uint32_t pixels[4] = {};
    struct Case
    {
        uint32_t const* argb;
        int32_t w;
        int32_t h;
        int32_t stride;
    };
    // In order: a negative width, a negative height, a stride shorter than a row, no pixels, and a
    // width that is too large. The last one must be refused before any pixel is read, since the
    // array holds only four.
    Case const cases[] = {{pixels, -1, 2, 2},
                          {pixels, 2, -1, 2},
                          {pixels, 2, 2, 1},
                          {nullptr, 2, 2, 2},
                          {pixels, 20000, 1, 20000}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(1u, ViewPresent(view, c.argb, c.w, c.h, c.stride))
            << c.w << " x " << c.h << " / " << c.stride;
        EXPECT_FALSE(LastError().empty());
    }
    EXPECT_EQ(0xff123456u, Pixel(win, 10, 10));
    // An id that names no view is refused as well.
    EXPECT_EQ(1u, ViewPresent(view + 100, pixels, 2, 2, 2));
}

TEST_F(TBPlatWindowList, DrawingIsAskedOnceUntilItHappens)
{
    uint64_t const win = WinCreate(WindowStyle::Framed, IRect{0, 0, 200, 100});
    uint64_t const view = ViewCreate(win);
    ASSERT_EQ(0u, ViewSetFrame(view, IRect{0, 0, 30, 40}));
    // Created (never drawn) and sized: one ViewDraw with the whole view.
    std::vector<Event> draws = OfKind(Drain(), EventKind::ViewDraw);
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(view, draws[0].view);
    EXPECT_EQ(win, draws[0].window);
    EXPECT_EQ((IRect{0, 0, 30, 40}), draws[0].rect);

    // Three calls leave a single request, because one is already waiting after the first.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0u, ViewInvalidate(view));
    TBPlat::Test::ViewState state;
    ASSERT_EQ(0u, TBPlat::Test::GetView(view, state));
    // The state has to be read before Drain takes the request out of the queue.
    EXPECT_TRUE(state.drawQueued);
    EXPECT_EQ(1u, OfKind(Drain(), EventKind::ViewDraw).size());

    // A move keeps the pixels; a new size asks for new ones.
    ASSERT_EQ(0u, ViewSetFrame(view, IRect{5, 5, 30, 40}));
    EXPECT_TRUE(OfKind(Drain(), EventKind::ViewDraw).empty());
    // One pixel wider is enough to count as a new size.
    ASSERT_EQ(0u, ViewSetFrame(view, IRect{5, 5, 31, 40}));
    EXPECT_EQ(1u, OfKind(Drain(), EventKind::ViewDraw).size());

    // Rendering draws at once and the queued request is dropped; a view not marked is not drawn.
    int drawn = 0;
    // ViewRender calls this handler directly, so the count rises without any Dispatch.
    AddHandler(
        Target::View, view, KindMask(EventKind::ViewDraw),
        [](Event const&, void* user)
        {
            ++*static_cast<int*>(user);
            return true;
        },
        &drawn);
    ASSERT_EQ(0u, ViewInvalidate(view));
    ASSERT_EQ(0u, ViewRender(view));
    EXPECT_EQ(1, drawn);
    // The render before this one cleared the mark, so this call succeeds without drawing.
    ASSERT_EQ(0u, ViewRender(view));
    EXPECT_EQ(1, drawn);
    EXPECT_TRUE(OfKind(Drain(), EventKind::ViewDraw).empty());

    // Requests of a destroyed view or window go with it.
    ASSERT_EQ(0u, ViewInvalidate(view));
    ViewDestroy(view);
    // A new view has a draw request waiting from the start, so destroying the window has one to
    // remove here.
    uint64_t const other = ViewCreate(win);
    WinDestroy(win);
    EXPECT_TRUE(Drain().empty());
    // The view went with its window, so its id is refused.
    EXPECT_EQ(1u, ViewInvalidate(other));
}

TEST_F(TBPlatWindowList, MouseEventsNameTheTopmostVisibleViewAndFollowAHeldButton)
{
    uint64_t const win = WinCreate(WindowStyle::Framed, IRect{0, 0, 200, 100});
    uint64_t const a = ViewCreate(win);
    uint64_t const b = ViewCreate(win);
    ASSERT_EQ(0u, ViewSetFrame(a, IRect{0, 0, 100, 100}));
    ASSERT_EQ(0u, ViewSetFrame(b, IRect{50, 0, 100, 100}));
    (void)Drain();

    // Injects one event and returns the view the layer named for it; the event goes in without a
    // view. 0 is a real answer, meaning no view, so a missing event gives ~0 instead.
    auto mouse = [&](EventKind kind, int32_t x, int32_t y, uint32_t button = 1)
    {
        Event e;
        e.kind = kind;
        e.window = win;
        e.x = x;
        e.y = y;
        e.button = button;
        EXPECT_EQ(0u, TBPlat::Test::Inject(e));
        std::vector<Event> got = Drain();
        EXPECT_EQ(1u, got.size());
        return got.empty() ? uint64_t(~0ull) : got[0].view;
    };
    struct Case
    {
        EventKind kind;
        int32_t x;
        int32_t y;
        uint64_t view;
    };
    // View a covers x from 0 to 99 and b, above it, from 50 to 149, so 60 gives b and 180 gives
    // neither. The order matters: from MouseDown to MouseUp the events stay with a, even at
    // -30,500 outside the window, and the move after the release goes by position again.
    Case const cases[] = {
        {EventKind::MouseMove, 10, 10, a},   {EventKind::MouseMove, 60, 10, b},
        {EventKind::MouseMove, 180, 10, 0},  {EventKind::MouseWheel, 60, 10, b},
        {EventKind::MouseDown, 10, 10, a},   {EventKind::MouseDrag, 60, 10, a}, // the press holds the view
        {EventKind::MouseDrag, -30, 500, a}, {EventKind::MouseUp, 60, 10, a},
        {EventKind::MouseMove, 60, 10, b},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.view, mouse(c.kind, c.x, c.y)) << int(c.kind) << " at " << c.x << "," << c.y;

    ASSERT_EQ(0u, ViewSetVisible(b, false));
    // With b hidden, a is the topmost view at 60,10. The release that follows ends the hold before
    // the next part.
    EXPECT_EQ(a, mouse(EventKind::MouseDown, 60, 10, 2));
    EXPECT_EQ(a, mouse(EventKind::MouseUp, 60, 10, 2));

    // The view chain hears it first.
    std::vector<std::string> log;
    // Both handlers return false, which lets the event go on from the view to the window. The
    // window's handler is therefore heard second, not cut off.
    AddHandler(
        Target::View, a, KindMask(EventKind::MouseDown),
        [](Event const&, void* user)
        {
            static_cast<std::vector<std::string>*>(user)->push_back("view");
            return false;
        },
        &log);
    AddHandler(
        Target::Window, win, KindMask(EventKind::MouseDown),
        [](Event const&, void* user)
        {
            static_cast<std::vector<std::string>*>(user)->push_back("window");
            return false;
        },
        &log);
    Event down;
    down.kind = EventKind::MouseDown;
    down.window = win;
    down.x = 20;
    down.y = 20;
    down.button = 1;
    ASSERT_EQ(0u, TBPlat::Test::Inject(down));
    for (Event const& e : Drain())
        (void)Dispatch(e);
    EXPECT_EQ((std::vector<std::string>{"view", "window"}), log);
}

TEST_F(TBPlatWindowList, FocusMovesBetweenWindowsAndCloseAsksOnce)
{
    uint64_t const one = WinCreate(WindowStyle::Framed, IRect{0, 0, 50, 50});
    uint64_t const two = WinCreate(WindowStyle::Framed, IRect{0, 0, 50, 50});
    ASSERT_EQ(0u, WinShow(one, true));
    EXPECT_TRUE(WinIsVisible(one));
    EXPECT_TRUE(WinIsActive(one));
    // With false the window is shown but activation stays where it is.
    ASSERT_EQ(0u, WinShow(two, false));
    EXPECT_FALSE(WinIsActive(two));
    ASSERT_EQ(0u, TBPlat::Test::UserActivate(two));
    EXPECT_FALSE(WinIsActive(one));
    EXPECT_TRUE(WinIsActive(two));
    ASSERT_EQ(0u, WinHide(two));
    EXPECT_FALSE(WinIsActive(two));

    std::vector<Event> events = Drain();
    std::vector<std::pair<EventKind, uint64_t>> seen;
    for (Event const& e : events)
        seen.emplace_back(e.kind, e.window);
    // Activating two reports the loss of one before the gain of two. Hiding two does not hand
    // activation back to one, so the list ends with a deactivation. Showing two without activating
    // it adds no entry.
    EXPECT_EQ((std::vector<std::pair<EventKind, uint64_t>>{{EventKind::WindowActivate, one},
                                                           {EventKind::WindowDeactivate, one},
                                                           {EventKind::WindowActivate, two},
                                                           {EventKind::WindowDeactivate, two}}),
              seen);

    ASSERT_EQ(0u, TBPlat::Test::UserClose(one));
    events = Drain();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(EventKind::WindowClose, events[0].kind);
    EXPECT_TRUE(WinIsVisible(one)); // closing is the application's choice

    // This request is still queued when the window is destroyed, and must go with it.
    ASSERT_EQ(0u, TBPlat::Test::UserClose(one));
    WinDestroy(one);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ((std::vector<uint64_t>{two}), TBPlat::Test::Windows());
    // A destroyed window can no longer be asked to close.
    EXPECT_EQ(1u, TBPlat::Test::UserClose(one));
}

TEST_F(TBPlatWindowList, TitleAndOwnerAreKeptAndAnOwnerGoneIsForgotten)
{
    uint64_t const main = WinCreate(WindowStyle::Framed, IRect{0, 0, 50, 50});
    uint64_t const popup = WinCreate(WindowStyle::Bare, IRect{0, 0, 50, 50});
    // The title holds UTF-8 bytes beyond ASCII, which must come back unchanged.
    ASSERT_EQ(0u, WinSetTitle(main, "Fen\xc3\xaatre \xe2\x9c\x93"));
    ASSERT_EQ(0u, WinSetOwner(popup, main, true));
    // A window cannot own itself, and an owner must exist. Both refused calls pass false for
    // modal, so the checks on popup below also show that they left the earlier owner and modal
    // flag in place.
    EXPECT_EQ(1u, WinSetOwner(popup, popup, false));
    EXPECT_EQ(1u, WinSetOwner(popup, 999, false));
    TBPlat::Test::WindowState state;
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(main, state));
    EXPECT_EQ("Fen\xc3\xaatre \xe2\x9c\x93", state.title);
    EXPECT_EQ(WindowStyle::Framed, state.style);
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(popup, state));
    EXPECT_EQ(main, state.owner);
    EXPECT_TRUE(state.modal);
    EXPECT_EQ(WindowStyle::Bare, state.style);

    WinDestroy(main);
    ASSERT_EQ(0u, TBPlat::Test::GetWindow(popup, state));
    // The popup outlives its owner; 0 means that it has none.
    EXPECT_EQ(0u, state.owner);
    EXPECT_EQ(1u, TBPlat::Test::GetWindow(main, state));
}

TEST_F(TBPlatWindowList, WindowCallsOffTheMainThreadAreRefused)
{
    uint64_t const win = WinCreate(WindowStyle::Framed, IRect{0, 0, 50, 50});
    uint64_t const view = ViewCreate(win);
    // These start at the opposite of what is expected below, so a call that was never reached
    // fails the test.
    uint64_t made = 1;
    uint32_t presented = 0;
    uint32_t framed = 0;
    std::string error;
    std::thread worker(
        [&]
        {
            made = WinCreate(WindowStyle::Framed, IRect{0, 0, 50, 50});
            uint32_t pixel = 0;
            presented = ViewPresent(view, &pixel, 1, 1, 1);
            framed = WinSetFrame(win, IRect{0, 0, 10, 10});
            // The reason is read on the worker itself, right after the last refused call.
            error = LastError();
        });
    // After the join the worker's writes are visible here, so the plain variables need no lock.
    worker.join();
    EXPECT_EQ(0u, made);
    EXPECT_EQ(1u, presented);
    EXPECT_EQ(1u, framed);
    EXPECT_NE(std::string::npos, error.find("main thread")) << error;
    // Only win exists: the refused WinCreate left no window behind.
    EXPECT_EQ(1u, TBPlat::Test::Windows().size());
}
