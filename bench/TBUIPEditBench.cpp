// The edits' cost per user action against drawing their text once:
// - a keystroke in a skinned multi-line edit of 20,000 units on about 400 wrapped lines (a
//   character, Down, the scroll to the caret, a paint) against one TBFreetype::DrawText of the
//   same text into the same rectangle, wrapped;
// - a click in a single-line edit of 5,000 units (the index under the point, a paint) against one
//   TBFreetype::DrawText of the same text into the same rectangle.
// Goal for both: at most 3 times the peer's processor time. Ratios are peer / ours.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TBFreetype.h"
#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBUIImage.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPEdit.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIWindow.h"

// The modules of a program that builds painted widgets, as the fuzz programs have them.
#include "TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};

namespace
{
constexpr i32 kTextEditUnits = 20000;
constexpr i32 kEditUnits = 5000;
constexpr float kTextEditWidth = 340.0f;
constexpr float kTextEditHeight = 300.0f;
constexpr float kEditWidth = 300.0f;
constexpr float kEditHeight = 30.0f;
constexpr int kAlignLeftTop = 5;
constexpr int kAlignLeftCentred = 1;
constexpr double kGoal = 1.0 / 3.0;
char gFolder[] = "/tmp/TBUIPEditBench.XXXXXX";

// Measures with the windows' shared measurer, as under a root.
class BenchGroup : public TBUIPContainer
{
    TB_CLASS(BenchGroup, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
    R<TBUIFontMeasurer> GetFontMeasurer() override { return TBWUIWindow::GetSharedFontMeasurer(); }
};

// Words of varied length with a non-BMP character and a hard break now and then.
TBString MakeText(i32 units, bool breaks)
{
    static char16_t const* const words[] = {u"edit ",  u"text ",       u"wrapping ",
                                            u"caret ", u"\U0001D11E ", u"lines ",
                                            u"a ",     u"selection ",  u"\u00e9t\u00e9 "};
    std::u16string text;
    for (size_t i = 0; text.size() < size_t(units); i++)
    {
        text += words[i % 9];
        if (breaks && i % 53 == 52)
            text += u"\n\u200B";
    }
    text.resize(size_t(units));
    // Never end inside a pair or a break.
    while (!text.empty() && (text.back() == u'\n' || (text.back() >= 0xD800 && text.back() <= 0xDBFF)))
        text.back() = u'x';
    return TBString(text.data(), i32(text.size()));
}

struct Scene
{
    TBObjectDeleteHandler<BenchGroup> group;
    TBUIPBMTextEdit* textEdit = nullptr;
    TBUIPEdit* edit = nullptr;
    TBString longText;
    TBString lineText;
    TBRect textArea;
    TBRect editText;
    i32 lines = 0;

    Scene()
    {
        group.SetObject(new BenchGroup(u"g", R<TBWUIContainer>()));
        textEdit = new TBUIPBMTextEdit(u"t", R<TBWUIContainer>(group.Get()));
        textEdit->SetRect(TBRect(0.0f, 0.0f, kTextEditWidth, kTextEditHeight));
        longText = MakeText(kTextEditUnits, true);
        textEdit->SetText(longText);
        textEdit->SetFocus(true);
        textEdit->SetSelection(-1, 0);
        TBRect const margins = textEdit->GetMargins();
        textArea = TBRect(margins.left, margins.top, kTextEditWidth - margins.right,
                          kTextEditHeight - margins.bottom);
        for (i32 i = 1; i <= kTextEditUnits; i++)
            lines += textEdit->GetCaretPoint(i).y > textEdit->GetCaretPoint(i - 1).y ? 1 : 0;
        lines++;

        edit = new TBUIPEdit(u"e", R<TBWUIContainer>(group.Get()));
        edit->SetRect(TBRect(0.0f, 0.0f, kEditWidth, kEditHeight));
        lineText = MakeText(kEditUnits, false);
        (void)edit->SetText(lineText);
        edit->SetFocus(true);
        editText = edit->UpdateTextRect();
    }
};

Scene& GetScene()
{
    static Scene& scene = *new Scene();
    return scene;
}

struct Canvas
{
    TBUIImage image;
    TBObjectDeleteHandler<TBUIPainterGDI_TB> painter;
    Canvas(float width, float height)
    {
        if (image.Create(TBVector2(width, height)))
            abort();
        painter.SetObject(new TBUIPainterGDI_TB(&image));
    }
};

void TextEditKeystroke(benchmark::State& state)
{
    Scene& scene = GetScene();
    Canvas canvas(kTextEditWidth, kTextEditHeight);
    TBUIPBMTextEdit* edit = scene.textEdit;
    for (auto _ : state)
    {
        edit->OnKeyPress(u"x");
        edit->OnKeyPress(u"Down");
        edit->Paint(*canvas.painter);
        state.PauseTiming();
        // The same text at about the same size: back to the top now and then.
        if (edit->GetCaret() >= edit->GetText().GetLength())
        {
            edit->SetText(scene.longText);
            edit->SetSelection(-1, 0);
        }
        state.ResumeTiming();
    }
}

void TextEditDrawText(benchmark::State& state)
{
    Scene& scene = GetScene();
    Canvas canvas(kTextEditWidth, kTextEditHeight);
    TBUIFont const font = scene.textEdit->GetFont();
    for (auto _ : state)
        (void)TBFreetype::GetInstance().DrawText(*canvas.painter, TBUIColor(0xFF666666u), font,
                                                 scene.longText, scene.textArea, kAlignLeftTop, true);
}

void EditClick(benchmark::State& state)
{
    Scene& scene = GetScene();
    Canvas canvas(kEditWidth, kEditHeight);
    float x = 5.0f;
    for (auto _ : state)
    {
        scene.edit->OnClick(TBPoint2(x, kEditHeight / 2.0f));
        scene.edit->Paint(*canvas.painter);
        x = x > kEditWidth - 10.0f ? 5.0f : x + 7.0f;
    }
}

void EditDrawText(benchmark::State& state)
{
    Scene& scene = GetScene();
    Canvas canvas(kEditWidth, kEditHeight);
    TBUIFont const font = scene.edit->GetFont();
    for (auto _ : state)
        (void)TBFreetype::GetInstance().DrawText(*canvas.painter, TBUIColor(0xFF000000u), font,
                                                 scene.lineText, scene.editText, kAlignLeftCentred, false);
}

BENCHMARK(TextEditKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextEditDrawText)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditClick)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditDrawText)->Unit(benchmark::kMicrosecond);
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
    printf("the multi-line edit holds %d units on %d lines\n", kTextEditUnits, GetScene().lines);
    int result =
        reporter.PrintCpuRatio("ratio: a keystroke in a 20,000-unit multi-line edit against one DrawText",
                               "TextEditKeystroke", "TextEditDrawText", kGoal);
    result |= reporter.PrintCpuRatio("ratio: a click in a 5,000-unit edit against one DrawText", "EditClick",
                                     "EditDrawText", kGoal);
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return result;
}
