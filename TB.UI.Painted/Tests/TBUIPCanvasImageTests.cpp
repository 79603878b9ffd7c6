// The canvas image: the block of the buffer at the offsets (to the pixel), the centred buffer in
// a larger canvas, the offsets pulled back on a resize and the scroll bars following, the worker
// queue and degenerate sizes.
#include "TBThread.h"
#include "TBUIPCanvasImage.h"
#include "TBUIPScrollBar.h"
#include "TBUIPTestPlace.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Every pixel its own opaque colour: x in red and green, y in blue.
u32 CoordinateColour(int x, int y)
{
    return 0xFF000000u | (u32(x & 0xFF) << 16) | (u32((x >> 8) & 0xFF) << 8) | u32(y & 0xFF);
}

class TBUIPCanvasImageTest : public TBUIPSceneTest
{
protected:
    // A buffer of the size with its source (the same picture).
    R<TBUIImageData> Buffer(int width, int height)
    {
        m_source.SetObject(new TBUIImageData);
        EXPECT_EQ(m_source->Create(width, height), 0u);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                m_source->GetPixels()[y * width + x] = TBUIColor(CoordinateColour(x, y));
        return R<TBUIImageData>(m_source.Get());
    }

    TBUIPCanvasImage* Canvas(TBUIPScene& scene, TBRect const& rect, int width, int height)
    {
        TBUIPCanvasImage* canvas = new TBUIPCanvasImage(u"canvas", R<TBWUIContainer>(scene.Root()));
        R<TBUIImageData> const source = Buffer(width, height);
        EXPECT_EQ(canvas->SetPixels(*source, source), 0u);
        TBUIPPlace(scene, canvas, rect);
        return canvas;
    }

    TBObjectDeleteHandler<TBUIImageData> m_source;
};
} // namespace

TEST_F(TBUIPCanvasImageTest, ASmallerCanvasShowsTheBlockAtTheOffsets)
{
    struct Case
    {
        float x, y;
        // The block's first pixel.
        int sx, sy;
    } const cases[] = {
        {0, 0, 0, 0}, {30, 12, 30, 12}, {30.9f, 12.5f, 30, 12}, {500, 500, 60, 40}, {-7, 3, 0, 3}};
    TBUIPScene scene(60, 40);
    TBUIPCanvasImage* canvas = Canvas(scene, TBRect(0, 0, 60, 40), 120, 80);
    EXPECT_EQ(canvas->GetMinSize(), TBVector2(120.0f, 80.0f));
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        canvas->SetOffsets(c.x, c.y);
        scene.Render();
        EXPECT_FALSE(canvas->IsDirty());
        int wrong = 0;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 60; x++)
                wrong += scene.Pixel(x, y) != CoordinateColour(c.sx + x, c.sy + y) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TBUIPCanvasImageTest, ALargerCanvasShowsTheWholeBufferCentredOnItsFill)
{
    TBUIPScene scene(100, 60);
    TBUIPCanvasImage* canvas = Canvas(scene, TBRect(0, 0, 100, 60), 41, 20);
    canvas->SetFillColor(TBUIColor(kGreen));
    canvas->SetOffsets(10, 10); // pulled back: the source fits
    EXPECT_EQ(canvas->GetScrollX(), 0.0f);
    scene.Render();
    // (100 - 41) / 2 = 29 and (60 - 20) / 2 = 20.
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 100; x++)
        {
            bool const inside = x >= 29 && x < 70 && y >= 20 && y < 40;
            ASSERT_EQ(scene.Pixel(x, y), inside ? CoordinateColour(x - 29, y - 20) : kGreen) << x << "," << y;
        }
    // A transparent fill leaves the root's own pixels around it.
    canvas->SetFillColor(TBUIColor(0x00FF0000u));
    scene.Render();
    EXPECT_NE(scene.Pixel(5, 5), kGreen);
    EXPECT_NE(scene.Pixel(5, 5), 0xFFFF0000u);
}

TEST_F(TBUIPCanvasImageTest, AResizePullsTheOffsetsBackAndTheBarsFollowWhenBothAreSet)
{
    TBUIPScene scene(200, 100);
    TBUIPCanvasImage* canvas = Canvas(scene, TBRect(0, 0, 50, 40), 120, 80);
    TBUIPScrollBar* horizontal = new TBUIPScrollBar(u"h", R<TBWUIContainer>(scene.Root()));
    TBUIPScrollBar* vertical = new TBUIPScrollBar(u"v", R<TBWUIContainer>(scene.Root()));
    vertical->SetVertical(true);
    // One bar alone is not followed.
    canvas->SetScrollBars(R<TBUIPScrollBar>(horizontal), R<TBUIPScrollBar>());
    canvas->SetOffsets(60, 30);
    EXPECT_EQ(horizontal->GetContentLength(), 1.0f);
    canvas->SetScrollBars(R<TBUIPScrollBar>(horizontal), R<TBUIPScrollBar>(vertical));
    EXPECT_EQ(horizontal->GetContentLength(), 120.0f);
    EXPECT_EQ(horizontal->GetVisibleLength(), 50.0f);
    EXPECT_EQ(horizontal->GetPosition(), 60.0f);
    EXPECT_EQ(vertical->GetContentLength(), 80.0f);
    EXPECT_EQ(vertical->GetPosition(), 30.0f);
    struct Case
    {
        TBRect rect;
        float x, y;
    } const cases[] = {
        {TBRect(0, 0, 100, 60), 20, 20}, // past the right and bottom edges: pulled back
        {TBRect(0, 0, 150, 90), 0, 0},   // larger than the source: never below 0
        {TBRect(0, 0, 30, 30), 0, 0},
    };
    for (Case const& c : cases)
    {
        TBUIPPlace(scene, canvas, c.rect);
        EXPECT_EQ(canvas->GetScrollX(), c.x);
        EXPECT_EQ(canvas->GetScrollY(), c.y);
        EXPECT_EQ(horizontal->GetVisibleLength(), c.rect.GetWidth());
        EXPECT_EQ(vertical->GetVisibleLength(), c.rect.GetHeight());
    }
    // A bar that goes is no longer followed.
    delete vertical;
    canvas->SetOffsets(40, 10);
    EXPECT_EQ(canvas->GetScrollX(), 40.0f);
    EXPECT_EQ(horizontal->GetPosition(), 0.0f);
}

TEST_F(TBUIPCanvasImageTest, WithoutASourceOrRoomNothingIsCopied)
{
    TBUIPScene scene(40, 40);
    TBUIPCanvasImage* canvas = new TBUIPCanvasImage(u"canvas", R<TBWUIContainer>(scene.Root()));
    EXPECT_EQ(canvas->GetMinSize(), TBVector2(0.0f, 0.0f));
    canvas->SetFillColor(TBUIColor(kRed));
    TBUIPPlace(scene, canvas, TBRect(0, 0, 40, 40));
    scene.Render();
    EXPECT_EQ(scene.Pixel(20, 20), kRed);
    // A buffer smaller than its source: the offsets run to the source's edge, the copy stays
    // inside the buffer.
    R<TBUIImageData> const source = Buffer(100, 100);
    TBUIImageData small;
    ASSERT_EQ(small.Create(50, 50), 0u);
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 50; x++)
            small.GetPixels()[y * 50 + x] = TBUIColor(CoordinateColour(x, y));
    ASSERT_EQ(canvas->SetPixels(small, source), 0u);
    canvas->SetOffsets(60, 60);
    EXPECT_EQ(canvas->GetScrollX(), 60.0f);
    scene.Render();
    EXPECT_EQ(scene.Pixel(0, 0), CoordinateColour(10, 10));
    EXPECT_EQ(scene.Pixel(39, 39), CoordinateColour(49, 49));
    for (TBRect r : {TBRect(0, 0, 0, 0), TBRect(0, 0, 1, 1), TBRect(0, 0, 0.5f, 30), TBRect(0, 0, 40, 0)})
    {
        TBUIPPlace(scene, canvas, r);
        scene.Render();
    }
}

namespace
{
// A job that holds the worker until released, and counts the jobs that ran.
class Jobs : public TBObject
{
    TB_CLASS(Jobs, TBObject)
public:
    void Hold(R<TBObject> const&)
    {
        started = true;
        while (!release)
            TBThread::Sleep(1);
    }
    void Count(R<TBObject> const&) { ran++; }
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
};
} // namespace

TEST_F(TBUIPCanvasImageTest, TheQueueHasOneWorkerAndItsPendingJobsGoWithTheCanvas)
{
    TBUIPScene scene(20, 20);
    TBUIPCanvasImage* canvas = new TBUIPCanvasImage(u"canvas", R<TBWUIContainer>(scene.Root()));
    TBThreadQueue& queue = canvas->GetQueue();
    EXPECT_EQ(TBTestUTF8(queue.GetName()), "TBUIPCanvasImage");
    EXPECT_EQ(queue.GetRunningWorkers(), 1);
    Jobs jobs;
    ASSERT_EQ(queue.Add(R<TBObject>(&jobs), &Jobs::Hold, R<TBObject>()), 0u);
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(queue.Add(R<TBObject>(&jobs), &Jobs::Count, R<TBObject>()), 0u);
    while (!jobs.started)
        TBThread::Sleep(1);
    EXPECT_EQ(queue.GetPendingCount(), 5);
    // The canvas goes while its worker is busy: the waiting jobs never run.
    std::thread releaser(
        [&]
        {
            TBThread::Sleep(20);
            jobs.release = true;
        });
    delete canvas;
    releaser.join();
    EXPECT_EQ(jobs.ran, 0);
}

TEST_F(TBUIPCanvasImageTest, LayoutsMakeIt)
{
    TBUIPScene scene(20, 20);
    TBWUIWidget* made = TBWUIWidget::Create(u"TBUIPCanvasImage", u"made", R<TBWUIContainer>(scene.Root()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TBTestUTF8(made->GetType()->GetName()), "TBUIPCanvasImage");
    EXPECT_STREQ(TBTestUTF8(TBUIPCanvasImage::EventRedraw().GetName()).c_str(), "TBUIPCanvasImage::Redraw");
}
