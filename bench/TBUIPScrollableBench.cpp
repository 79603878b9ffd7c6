// A scrollable container of 2,000 rows, each a solid box and a picture, in an 800 x 600 painted
// root with its vertical bar: every frame one wheel notch goes through the window's event path
// and the root repaints. Against cairo drawing the same visible rows at the same offsets into an
// 800 x 600 image surface. Goal: at least half cairo's frames per second (processor time).
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TBEventSource.h"
#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBPlatformTest.h"
#include "TBSettings.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIPColorBox.h"
#include "TBUIPContainerScrollable.h"
#include "TBUIPImage.h"
#include "TBUIPScrollBar.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUILayout.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"
#include "TBWUIWindow.h"

namespace
{
constexpr int kRows = 2000;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kBarWidth = 16.0f;
// Rows as high as their pictures, which cover their column: the wheel always finds one.
constexpr int kPicture = 28;
char gFolder[] = "/tmp/TBUIPScrollableBench.XXXXXX";

u32 RowColor(int row)
{
    return 0xFF000000u | u32(row * 37 % 256) << 16 | u32(row * 91 % 256) << 8 | u32(255 - row % 256);
}

// The container fills the root but for the bar's column on the right.
class Placement : public TBWUILayout
{
    TB_CLASS(Placement, TBWUILayout)
public:
    u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) override
    {
        for (i32 i = 0; i < children.GetCount(); i++)
        {
            TBWUIWidget* child = children[i].Get();
            if (!child)
                continue;
            if (child->GetName() == u"bar")
                child->SetRect(TBRect(rect.GetWidth() - kBarWidth, 0.0f, rect.GetWidth(), rect.GetHeight()));
            else
                child->SetRect(TBRect(0.0f, 0.0f, rect.GetWidth() - kBarWidth, rect.GetHeight()));
        }
        return 0;
    }
    u32 GetMinSize(TBTList<R<TBWUIWidget>> const&, TBVector2& size) override
    {
        size = TBVector2(0.0f, 0.0f);
        return 0;
    }
};

void Pump()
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
            TBEventSource::ProcessPosted();
            any = true;
        }
        if (!any)
            return;
    }
}

struct Scene
{
    TBObjectDeleteHandler<TBWUIWindow> window;
    R<TBWUIPRoot> root;
    R<TBUIPContainerScrollable> scroll;
    R<TBUIImage> picture;
    TBRect box;       // row 0's box in the container's content
    TBRect pictureAt; // row 0's picture
    float pitch = 0.0f;
    float maxOffset = 0.0f;
    int direction = -1; // the platform's wheel: -1 scrolls down

    Scene()
    {
        TBSettings::SetReading(false);
        picture = new TBUIImage();
        if (picture->Create(TBVector2(float(kPicture), float(kPicture))))
            abort();
        TBUIImageData& data = picture->GetData();
        for (int y = 0; y < kPicture; y++)
            for (int x = 0; x < kPicture; x++)
                data.GetPixels()[y * kPicture + x] =
                    TBUIColor(0xFF000000u | u32(x * 9) << 16 | u32(y * 9) << 8);
        window.SetObject(new TBWUIWindow(u"bench", TBWUIWindow::TypeFloating, R<TBWUIContainer>()));
        if (TBPlat::WinSetContentSize(window->GetWindowRef(), kWidth, kHeight))
            abort();
        window->SetVisible(true);
        root = new TBWUIPRoot(u"root", R<TBWUIContainer>(window.Get()));
        root->SetLayout(R<TBWUILayout>(new Placement));
        scroll = new TBUIPContainerScrollable(u"scroll", R<TBWUIContainer>(root));
        TBWUILayoutGrid* grid = new TBWUILayoutGrid;
        grid->SetColumnWeight(0, 1.0f);
        TBWUILayoutGrid::Margins const none;
        grid->SetMargin(none);
        grid->SetInset(none);
        for (int row = 0; row < kRows; row++)
        {
            TBString const number = TBString::FromInt(row);
            TBUIPColorBox* box = new TBUIPColorBox(u"box" + number, R<TBWUIContainer>(scroll));
            box->SetColorStart(TBUIColor(RowColor(row)));
            TBUIPImage* image = new TBUIPImage(u"picture" + number, R<TBWUIContainer>(scroll));
            image->SetInMemoryImage(picture, false);
            // Hit, so that the wheel over it reaches the container.
            image->SetPickable(true);
            (void)grid->SetCell(box->GetName(), 15, 0, row, 1, 1, none);
            (void)grid->SetCell(image->GetName(), 1 | 4, 1, row, 1, 1, none);
            grid->SetRowHeight(row, float(kPicture));
        }
        scroll->SetLayout(R<TBWUILayout>(grid));
        TBUIPScrollBar* bar = new TBUIPScrollBar(u"bar", R<TBWUIContainer>(root));
        bar->SetVertical(true);
        scroll->SetVerticalBar(R<TBUIPScrollBar>(bar));
        Pump();
        if (root->Render())
            abort();
        TBTList<R<TBWUIWidget>> const& children = scroll->GetChildren();
        box = children[0]->GetRect();
        pictureAt = children[1]->GetRect();
        pitch = children[2]->GetRect().top - box.top;
        maxOffset = scroll->GetContainerSize().y - scroll->GetRect().GetHeight();
        if (pitch != float(kPicture) || maxOffset <= 0.0f || pictureAt.GetHeight() != pitch)
            abort();
    }

    // One notch over the pictures' column, turning back at either end, handled as the main loop
    // handles the window's events: the root picks the picture, the wheel goes up to the container
    // and its bar, and the content moves.
    void Notch()
    {
        float const offset = scroll->GetScrollOffset().y;
        if (direction < 0 && offset >= maxOffset)
            direction = 1;
        else if (direction > 0 && offset <= 0.0f)
            direction = -1;
        TBPlat::Event e;
        e.kind = TBPlat::EventKind::MouseWheel;
        e.window = window->GetWindowRef();
        e.x = int(pictureAt.left) + 4;
        e.y = kHeight / 2;
        e.wheel = direction;
        if (TBPlat::Test::Inject(e))
            abort();
        while (TBPlat::Wait(e, 0) == TBPlat::kWaitEvent)
            (void)TBPlat::Dispatch(e);
    }
};

Scene& GetScene()
{
    static Scene& scene = *new Scene();
    return scene;
}

// A frame: the notch, then what the root's render does before it presents: the layout
// brought up to date and the tree painted into an 800 x 600 image filled white. The window
// system's present is left out, as cairo's peer draws into its image only.
void Ours(benchmark::State& state)
{
    Scene& scene = GetScene();
    TBUIImage image;
    if (image.Create(TBVector2(float(kWidth), float(kHeight))))
        abort();
    TBUIPainterGDI_TB painter(&image);
    float const start = scene.scroll->GetScrollOffset().y;
    for (auto _ : state)
    {
        scene.Notch();
        (void)image.Fill(TBUIColor(0xFFFFFFFFu));
        scene.root->UpdateLayout();
        scene.root->Paint(painter);
    }
    // The redraws the notches asked for (one, as they skip while queued).
    Pump();
    if (scene.scroll->GetScrollOffset().y == start)
        state.SkipWithError("the wheel did not scroll");
}

void Cairo(benchmark::State& state)
{
    Scene& scene = GetScene();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPicture, kPicture);
    cairo_surface_flush(picture);
    {
        TBUIImageData const& data = scene.picture->GetData();
        unsigned char* bytes = cairo_image_surface_get_data(picture);
        int const stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < kPicture; y++)
            for (int x = 0; x < kPicture; x++)
                reinterpret_cast<u32*>(bytes + y * stride)[x] = data.GetPixels()[y * kPicture + x].GetValue();
        cairo_surface_mark_dirty(picture);
    }
    cairo_t* cr = cairo_create(surface);
    // The bar's notch: a 120th of the visible length, the offset its whole pixels.
    double const visible = scene.scroll->GetRect().GetHeight();
    double const step = visible / 120.0;
    double position = 0.0;
    int direction = 1;
    for (auto _ : state)
    {
        if (direction > 0 && position >= scene.maxOffset)
            direction = -1;
        else if (direction < 0 && position <= 0.0)
            direction = 1;
        position = std::min(std::max(position + direction * step, 0.0), double(scene.maxOffset));
        double const offset = std::floor(position);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, kWidth - kBarWidth, kHeight);
        cairo_clip(cr);
        int const first = int(offset / scene.pitch);
        int const last = std::min(kRows - 1, int((offset + visible) / scene.pitch));
        for (int row = first; row <= last; row++)
        {
            double const y = row * scene.pitch - offset;
            u32 const c = RowColor(row);
            cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
            cairo_rectangle(cr, scene.box.left, y + scene.box.top, scene.box.GetWidth(),
                            scene.box.GetHeight());
            cairo_fill(cr);
            cairo_set_source_surface(cr, picture, scene.pictureAt.left, y + scene.pictureAt.top);
            cairo_rectangle(cr, scene.pictureAt.left, y + scene.pictureAt.top, kPicture, kPicture);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(picture);
    cairo_surface_destroy(surface);
}

BENCHMARK(Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(Cairo)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Settings and the font cache go below the data home: a folder of this run.
    if (!mkdtemp(gFolder))
        return 1;
    setenv("XDG_DATA_HOME", gFolder, 1);
    setenv("TB_PLATFORM", "headless", 1);
    TBGlobalLock lock;
    if (TBPlat::Init(TBPlat::Backend::Headless))
        return 1;
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int const result = reporter.PrintCpuRatio(
        "ratio: frames per second of a 2,000-row scrollable container, one wheel notch per frame, to cairo's",
        "Ours", "Cairo", 0.5);
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return result;
}
