// A headless window holding a painted root whose children stand where the test puts them;
// events are injected as the platform would deliver them and the presented pixels read back.
#pragma once

#include "TBEventSource.h"
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBStopwatch.h"
#include "TBTimer.h"
#include "TBUIPTestWidgets.h"
#include "TBWUILayout.h"
#include "TBWUIPRoot.h"
#include "TBWUIWindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

// Leaves every child where the test put it (by name); unnamed children keep their rectangle.
class TBUIPTestPlacement : public TBWUILayout
{
    TB_CLASS(TBUIPTestPlacement, TBWUILayout)
public:
    u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const&) override
    {
        for (i32 i = 0; i < children.GetCount(); i++)
        {
            int found = 0;
            TBRect const& r = places.Get(children[i]->GetName(), found);
            if (found && !!children[i])
                children[i]->SetRect(r);
        }
        return 0;
    }
    u32 GetMinSize(TBTList<R<TBWUIWidget>> const&, TBVector2& size) override
    {
        size = TBVector2(0.0f, 0.0f);
        return 0;
    }

    TBTDictionary<TBString, TBRect> places;
};

// The stopwatch's ticks, driven by the tests.
inline u32& TBUIPTestTicks()
{
    static u32 ticks = 1000;
    return ticks;
}

inline u32 TBUIPTestTickSource()
{
    return TBUIPTestTicks();
}

class TBUIPRootFixture : public ::testing::Test
{
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        ASSERT_EQ(0u, TBPlat::Test::SetWorkArea(TBPlat::IRect{0, 0, 1000, 800}));
        TBSettings::SetReading(false);
        TBEventSource::ProcessPosted();
        TBUIPTestBlock::Journal().clear();
        TBTimer::SetClock(1000000);
        TBStopwatch::SetTickSourceForTesting(&TBUIPTestTickSource);
        window.SetObject(new TBWUIWindow(u"painted", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        ASSERT_EQ(0u, TBPlat::WinSetContentSize(window->GetWindowRef(), kWidth, kHeight));
        window->SetVisible(true);
        root = new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get()));
        placement = new TBUIPTestPlacement;
        root->SetLayout(R<TBWUILayout>(placement));
        Pump();
    }

    void TearDown() override
    {
        window.Delete();
        TBEventSource::ProcessPosted();
        TBStopwatch::SetTickSourceForTesting(nullptr);
        TBPlat::Shutdown();
        TBSettings::SetReading(true);
    }

    // What the main loop does: the layer's events, then the posted ones, until both are quiet.
    static void Pump()
    {
        for (int round = 0; round < 8; round++)
        {
            TBPlat::Event e;
            bool any = false;
            while (TBPlat::Wait(e, 0) == TBPlat::kWaitEvent)
            {
                (void)TBPlat::Dispatch(e);
                any = true;
            }
            if (TBEventSource::HasPosted())
            {
                // The delivery stamps the loop clock: the tests drive it themselves.
                u32 const clock = TBTimer::GetClock();
                TBEventSource::ProcessPosted();
                TBTimer::SetClock(clock);
                any = true;
            }
            if (!any)
                return;
        }
    }

    template <class W> W* Add(W* widget, TBRect const& rect)
    {
        placement->places.Set(widget->GetName(), rect);
        widget->SetRect(rect);
        return widget;
    }

    TBUIPTestBlock* Block(char16_t const* name, TBRect const& rect, u32 color,
                          R<TBWUIContainer> parent = R<TBWUIContainer>())
    {
        TBUIPTestBlock* block = new TBUIPTestBlock(name, !!parent ? parent : R<TBWUIContainer>(root));
        block->color = TBUIColor(color);
        if (!!parent && parent.Get() != static_cast<TBWUIContainer*>(root.Get()))
        {
            block->SetRect(rect);
            return block;
        }
        return Add(block, rect);
    }

    // Mouse input in the window's content.
    void Mouse(TBPlat::EventKind kind, int x, int y, uint32_t button = 1, int wheel = 0)
    {
        TBPlat::Event e;
        e.kind = kind;
        e.window = window->GetWindowRef();
        e.x = x;
        e.y = y;
        e.button = button;
        e.wheel = wheel;
        ASSERT_EQ(0u, TBPlat::Test::Inject(e));
        Pump();
    }
    void Click(int x, int y, uint32_t button = 1)
    {
        Mouse(TBPlat::EventKind::MouseDown, x, y, button);
        Mouse(TBPlat::EventKind::MouseUp, x, y, button);
    }
    // Advances the loop clock (root timing) and the stopwatch (widget timing) together.
    static void Later(u32 milliseconds)
    {
        TBTimer::SetClock(TBTimer::GetClock() + milliseconds);
        TBUIPTestTicks() += u32(u64(milliseconds) * u64(sysconf(_SC_CLK_TCK)) / 1000u);
    }

    // The window's content as shown: 0xffRRGGBB.
    u32 Pixel(int x, int y)
    {
        std::vector<uint32_t> argb;
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_EQ(0u, TBPlat::WinCapture(window->GetWindowRef(), argb, w, h));
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return argb[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u;
    }

    // Journal lines that start with the prefix, in order.
    static std::vector<std::string> Calls(std::string const& prefix = "")
    {
        std::vector<std::string> out;
        for (std::string const& line : TBUIPTestBlock::Journal())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    TBObjectDeleteHandler<TBWUIWindow> window;
    R<TBWUIPRoot> root;
    TBUIPTestPlacement* placement = nullptr;
};
