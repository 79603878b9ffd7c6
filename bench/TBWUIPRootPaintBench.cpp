// The installer window's painted root repainted whole (the layout "TBInstallUI" with its icon
// scaled from a 256 x 256 picture and its progress bar half full; no text: the label is empty and
// the buttons are hidden) against cairo drawing the same fills, glossy gradients, outline and
// scaled icon into an image surface of the same size, the window being 800 x 600. The two run in
// turns over several rounds; the ratio is of the two minima, of processor time.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBStreamFile.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIPButton.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"
#include "TBWUIPopup.h"
#include "TBWUIXml.h"

namespace
{
constexpr int kIconSource = 256;
// The window's size: the layout stretches the bar across it, the icon keeps its size.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kValue = 0.5f;
char gFolder[] = "/tmp/TBWUIPRootPaintBench.XXXXXX";

std::string IconFile()
{
    return std::string(gFolder) + "/icon.png";
}

// A picture with a colour in every channel, so scaling has work to do everywhere.
void WriteIcon()
{
    TBUIImageData picture;
    if (picture.Create(kIconSource, kIconSource))
        abort();
    for (int y = 0; y < kIconSource; y++)
        for (int x = 0; x < kIconSource; x++)
            picture.GetPixels()[y * kIconSource + x] =
                TBUIColor(0xFF000000u | u32(x) << 16 | u32(y) << 8 | u32(x ^ y));
    TBStreamFile file;
    if (file.OpenWrite(TBString::FromBytes(IconFile().c_str(), TBString::kEncodingUTF8)) ||
        picture.SavePNG(file) || file.Close())
        abort();
}

struct Scene
{
    TBObjectDeleteHandler<TBWUIPopup> popup;
    R<TBWUIPRoot> root;
    TBRect icon;
    TBRect bar;
    int width = 0;
    int height = 0;

    Scene()
    {
        popup.SetObject(new TBWUIPopup(u"TestWUI", R<TBWUIContainer>(), false));
        root = new TBWUIPRoot(u"TBInstallUI", R<TBWUIContainer>(popup.Get()));
        TBWUILayoutGrid::SetSingle(R<TBWUIContainer>(popup.Get()), R<TBWUIWidget>(root));
        TBWUIXml xml;
        if (xml.Load(R<TBWUIContainer>(root), u"TBInstallUI"))
            abort();
        R<TBUIPImage> image;
        image.SafeSet(xml.GetWidget(u"Icon"));
        R<TBUIPLabel> label;
        label.SafeSet(xml.GetWidget(u"Label"));
        R<TBUIPProgressBar> progress;
        progress.SafeSet(xml.GetWidget(u"Progress"));
        if (!image || !label || !progress || !xml.GetWidget(u"Button") || !xml.GetWidget(u"Retry"))
            abort();
        if (image->SetImageURL(u"file://" + TBString::FromBytes(IconFile().c_str(), TBString::kEncodingUTF8)))
            abort();
        (void)label->SetText(TBString());
        xml.GetWidget(u"Button")->SetVisible(false);
        xml.GetWidget(u"Retry")->SetVisible(false);
        (void)progress->SetValue(kValue);
        popup->AdjustSize(false);
        popup->SetBounds(TBRect(0.0f, 0.0f, float(kWidth), float(kHeight)));
        popup->SetVisible(true);
        // Lays the tree out and loads the picture.
        if (root->Render())
            abort();
        TBRect const& r = root->GetRect();
        width = int(r.right - r.left);
        height = int(r.bottom - r.top);
        icon = image->GetRect();
        bar = progress->GetRect();
    }
};

Scene& GetScene()
{
    static Scene& scene = *new Scene();
    return scene;
}

void Ours(benchmark::State& state)
{
    Scene& scene = GetScene();
    TBUIImage image;
    if (image.Create(TBVector2(float(scene.width), float(scene.height))))
        abort();
    TBUIPainterGDI_TB painter(&image);
    for (auto _ : state)
    {
        (void)image.Fill(TBUIColor(0xFFFFFFFFu));
        scene.root->Paint(painter);
    }
}

void SetColor(cairo_t* cr, u32 argb)
{
    cairo_set_source_rgba(cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0,
                          (argb >> 24) / 255.0);
}

// The painter's glossy fill: a line, a gradient over the upper half, the lower half flat.
void Glossy(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b)
{
    double const mid = h * 0.5;
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y, w, 1);
    cairo_fill(cr);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y + 1, 0, y + 1 + mid);
    cairo_pattern_add_color_stop_rgb(gradient, 0, r * 0.25 + 0.75, g * 0.25 + 0.75, b * 0.25 + 0.75);
    cairo_pattern_add_color_stop_rgb(gradient, 1, r * 0.75 + 0.25, g * 0.75 + 0.25, b * 0.75 + 0.25);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, x, y + 1, w, mid);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y + mid, w, h - mid);
    cairo_fill(cr);
}

void Cairo(benchmark::State& state)
{
    Scene& scene = GetScene();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scene.width, scene.height);
    cairo_surface_t* icon = cairo_image_surface_create_from_png(IconFile().c_str());
    if (cairo_surface_status(icon) != CAIRO_STATUS_SUCCESS)
        abort();
    cairo_t* cr = cairo_create(surface);
    double const iw = scene.icon.right - scene.icon.left;
    double const ih = scene.icon.bottom - scene.icon.top;
    double const bx = scene.bar.left;
    double const by = scene.bar.top;
    double const bw = scene.bar.right - scene.bar.left;
    double const bh = scene.bar.bottom - scene.bar.top;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_save(cr);
        cairo_translate(cr, scene.icon.left, scene.icon.top);
        cairo_scale(cr, iw / kIconSource, ih / kIconSource);
        cairo_set_source_surface(cr, icon, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        SetColor(cr, 0xFFFFFFFFu);
        cairo_rectangle(cr, bx, by, bw, bh);
        cairo_fill(cr);
        Glossy(cr, bx + 1, by, bw - 1, bh, 0.93, 0.93, 0.95);
        Glossy(cr, bx + 1, by, kValue * (bw - 1), bh, 0.0, 0.0, 0.5);
        SetColor(cr, 0xFF808080u);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, bx + 0.5, by + 0.5, bw - 1, bh - 1);
        cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(icon);
    cairo_surface_destroy(surface);
}

constexpr int kRounds = 5;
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
    WriteIcon();
    benchmark::Initialize(&argc, argv);
    for (int round = 0; round < kRounds; round++)
    {
        benchmark::RegisterBenchmark("Ours", Ours)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
        benchmark::RegisterBenchmark("Cairo", Cairo)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    }
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Scene& scene = GetScene();
    std::string const row = "ratio: the installer root's full repaint (" + std::to_string(scene.width) +
                            " x " + std::to_string(scene.height) + ") against cairo (minima of " +
                            std::to_string(kRounds) + " rounds)";
    // A filtered run is no failure of the program.
    (void)reporter.PrintMinCpuRatio(row.c_str(), "Ours/", "Cairo/", 0.5);
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return 0;
}
