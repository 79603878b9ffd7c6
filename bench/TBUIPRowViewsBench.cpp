// The row views on long contents. Laying out the folder tree with a folder of 10,000 subfolders
// expanded, against a plain opendir/readdir walk of the same 10,001 folders with the same folder
// test (a folder or a link to one, each listed to learn whether it has subfolders); goal: at most
// 4x its time. Painting an expanded 10,000-node folder tree, a 100,000-row list and a
// 100,000-entry log, each scrolled to the middle, against the same widget holding one screenful;
// goal: at most 1.2x for the tree, 1.5x for the others. The paints run in turns over several
// rounds and their ratios are of the minima. Ratios are of processor time.
#include <benchmark/benchmark.h>

#include "TBBenchRatioReporter.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TBGlobalLock.h"
#include "TBObjectDeleteHandler.h"
#include "TBPlatform.h"
#include "TBUIImage.h"
#include "TBUIPList.h"
#include "TBUIPMessageLog.h"
#include "TBUIPTreeView.h"
#include "TBUIPainterGDI_TB.h"

namespace
{
constexpr int kBigFolders = 10000;
constexpr int kRows = 100000;
constexpr int kScreenRows = 24;
constexpr float kWidth = 320.0f;
constexpr float kHeight = 400.0f;
constexpr int kRounds = 5;
char gFolder[] = "/tmp/TBUIPRowViewsBench.XXXXXX";

std::string Root()
{
    return std::string(gFolder) + "/root";
}

TBString Text(std::string const& s)
{
    return TBString::FromBytes(s.c_str(), TBString::kEncodingUTF8);
}

// root/ holds a few folders and big/ with 10,000 ("00001" to "10000"); small/ holds one
// screenful, named like the middle ones ("05001" on), so that both draw the same glyphs.
void MakeFolders()
{
    std::string const command = "set -e; mkdir -p '" + Root() + "/big' '" + Root() + "/a' '" + Root() +
                                "/b' '" + std::string(gFolder) + "/small'; cd '" + Root() +
                                "/big'; seq -f %05g 1 " + std::to_string(kBigFolders) +
                                " | xargs mkdir; cd '" + gFolder + "/small'; seq -f %05g " +
                                std::to_string(kBigFolders / 2 + 1) + " " +
                                std::to_string(kBigFolders / 2 + kScreenRows) + " | xargs mkdir";
    if (system(command.c_str()) != 0)
        abort();
}

// What the listing calls: a folder, or a link to one.
bool IsFolder(std::string const& path, unsigned char type)
{
    if (type == DT_DIR)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> Folders(std::string const& path)
{
    std::vector<std::string> out;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return out;
    while (struct dirent* e = readdir(dir))
    {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        std::string const child = path + "/" + e->d_name;
        if (IsFolder(child, e->d_type))
            out.push_back(child);
    }
    closedir(dir);
    return out;
}

struct Views
{
    TBObjectDeleteHandler<TBUIPTreeView> tree{new TBUIPTreeView(u"tree", R<TBWUIContainer>())};
    TBObjectDeleteHandler<TBUIPTreeView> smallTree{new TBUIPTreeView(u"small", R<TBWUIContainer>())};
    TBObjectDeleteHandler<TBUIPList> list{new TBUIPList(u"list", R<TBWUIContainer>())};
    TBObjectDeleteHandler<TBUIPList> smallList{new TBUIPList(u"small", R<TBWUIContainer>())};
    TBObjectDeleteHandler<TBUIPMessageLog> log{new TBUIPMessageLog(u"log", R<TBWUIContainer>())};
    TBObjectDeleteHandler<TBUIPMessageLog> smallLog{new TBUIPMessageLog(u"small", R<TBWUIContainer>())};
    float treeMiddle = 0.0f;

    Views()
    {
        tree->SetMultipleExpansion(true);
        (void)tree->SetRoot(Text(Root()));
        (void)tree->SetExpanded(Text(Root() + "/big"), true);
        if (tree->GetNodes().GetCount() < kBigFolders)
            abort();
        treeMiddle = tree->GetNodes()[tree->GetNodes().GetCount() / 2].rect.top;
        (void)smallTree->SetRoot(Text(std::string(gFolder) + "/small"));
        TBTList<TBUIPList::Item> items, few;
        for (int i = 0; i < kRows; i++)
        {
            items.Add(TBUIPList::Item{u"Row number " + TBString::FromInt(i), R<TBObject>()});
            // The screenful's texts are those of the middle rows.
            if (i < kScreenRows)
                few.Add(TBUIPList::Item{u"Row number " + TBString::FromInt(kRows / 2 + i), R<TBObject>()});
        }
        list->SetItems(items);
        smallList->SetItems(few);
        list->SetScrollOffset(float(kRows / 2) * list->GetRowHeight());
        TBTime const now = TBTime::Now();
        for (int i = 0; i < kRows; i++)
        {
            log->Add(now, u"Message number " + TBString::FromInt(i));
            if (i < kScreenRows)
                smallLog->Add(now, u"Message number " + TBString::FromInt(kRows / 2 + i));
        }
        log->SetScrollOffset(float(kRows / 2) * log->GetLineHeight());
        for (TBUIPWidget* w :
             {static_cast<TBUIPWidget*>(tree.Get()), static_cast<TBUIPWidget*>(smallTree.Get()),
              static_cast<TBUIPWidget*>(list.Get()), static_cast<TBUIPWidget*>(smallList.Get()),
              static_cast<TBUIPWidget*>(log.Get()), static_cast<TBUIPWidget*>(smallLog.Get())})
            w->SetRect(TBRect(0.0f, 0.0f, kWidth, kHeight));
    }
};

Views& GetViews()
{
    static Views& views = *new Views();
    return views;
}

void TreeLayout(benchmark::State& state)
{
    Views& v = GetViews();
    for (auto _ : state)
        benchmark::DoNotOptimize(v.tree->Relayout());
}

void PlainWalk(benchmark::State& state)
{
    std::string const big = Root() + "/big";
    for (auto _ : state)
    {
        size_t shown = 0;
        for (std::string const& folder : Folders(Root()))
        {
            std::vector<std::string> const sub = Folders(folder);
            shown++;
            if (folder == big)
                for (std::string const& child : sub)
                {
                    benchmark::DoNotOptimize(Folders(child).size());
                    shown++;
                }
        }
        benchmark::DoNotOptimize(shown);
    }
}

// Paints the widget into a picture of its size, its content moved up by the offset.
void PaintInto(benchmark::State& state, TBUIPWidget& widget, float offset)
{
    TBUIImage image;
    if (image.Create(TBVector2(kWidth, kHeight)))
        abort();
    TBUIPainterGDI_TB painter(&image);
    for (auto _ : state)
    {
        (void)image.Fill(TBUIColor(0xFFFFFFFFu));
        (void)painter.PushTranslation(TBVector2(0.0f, -offset));
        (void)painter.PushClip(TBRect(0.0f, offset, kWidth, offset + kHeight));
        widget.Paint(painter);
        (void)painter.Pop();
        (void)painter.Pop();
    }
}

void TreePaintMiddle(benchmark::State& state)
{
    PaintInto(state, *GetViews().tree, GetViews().treeMiddle);
}
void TreePaintTop(benchmark::State& state)
{
    PaintInto(state, *GetViews().tree, 0.0f);
}
void TreePaintScreenful(benchmark::State& state)
{
    PaintInto(state, *GetViews().smallTree, 0.0f);
}
void ListPaintMiddle(benchmark::State& state)
{
    PaintInto(state, *GetViews().list, 0.0f);
}
void ListPaintScreenful(benchmark::State& state)
{
    PaintInto(state, *GetViews().smallList, 0.0f);
}
void LogPaintMiddle(benchmark::State& state)
{
    PaintInto(state, *GetViews().log, 0.0f);
}
void LogPaintScreenful(benchmark::State& state)
{
    PaintInto(state, *GetViews().smallLog, 0.0f);
}

BENCHMARK(TreeLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond);

// The paints, each in its turn every round.
void RegisterPaints()
{
    struct Entry
    {
        char const* name;
        void (*run)(benchmark::State&);
    } const entries[] = {{"TreePaintMiddle", TreePaintMiddle},       {"TreePaintTop", TreePaintTop},
                         {"TreePaintScreenful", TreePaintScreenful}, {"ListPaintMiddle", ListPaintMiddle},
                         {"ListPaintScreenful", ListPaintScreenful}, {"LogPaintMiddle", LogPaintMiddle},
                         {"LogPaintScreenful", LogPaintScreenful}};
    for (int round = 0; round < kRounds; round++)
        for (Entry const& e : entries)
            benchmark::RegisterBenchmark(e.name, e.run)->Unit(benchmark::kMicrosecond)->MinTime(0.05);
}

// The screenful's best round over the long content's: the goal holds while the long one takes at
// most goal times the screenful.
int PrintPaintRatio(TBBenchRatioReporter const& reporter, char const* what, std::string const& ours,
                    std::string const& peer, double goal)
{
    return reporter.PrintMinCpuRatio(what, ours + "/", peer + "/", 1.0 / goal);
}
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
    MakeFolders();
    benchmark::Initialize(&argc, argv);
    RegisterPaints();
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // peer / ours: at most 4x the plain walk's time is 0.25.
    int failed = reporter.PrintCpuRatio("ratio: folder tree layout against a plain walk", "TreeLayout",
                                        "PlainWalk", 0.25);
    failed |=
        PrintPaintRatio(reporter, "ratio: 10,000-node folder tree painted in the middle against a screenful",
                        "TreePaintMiddle", "TreePaintScreenful", 1.2);
    failed |= PrintPaintRatio(reporter, "ratio: 100,000-row list painted in the middle against a screenful",
                              "ListPaintMiddle", "ListPaintScreenful", 1.5);
    failed |= PrintPaintRatio(reporter, "ratio: 100,000-entry log painted in the middle against a screenful",
                              "LogPaintMiddle", "LogPaintScreenful", 1.5);
    std::string const command = std::string("rm -rf '") + gFolder + "'";
    int const removed = system(command.c_str());
    (void)removed;
    return failed;
}
