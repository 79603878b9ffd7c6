// The base item view: names, types and hints from the URL alone, the shared icon, the thumbnail
// pass-through to the process-wide loader, the sort by names and the redraw on a loaded thumbnail.
#include "TBUIPItemView.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestWidgets.h"
#include "TBStreamAccess.h"
#include "TBUIThumbnailLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A view whose names are given by a table, counting how often it is asked.
class TableView : public TBUIPItemView
{
    TB_CLASS(TableView, TBUIPItemView)
public:
    TableView() : TBUIPItemView(R<TBUIPWidget>()) {}
    TBString GetName(TBString const& url) const override
    {
        names++;
        return url.Mid(1, -1);
    }
    TBString GetFileType(TBString const&) const override
    {
        types++;
        return TBString(u"none-such");
    }
    mutable int names = 0;
    mutable int types = 0;
};

TBTList<TBString> ListOf(std::vector<std::string> const& items)
{
    TBTList<TBString> list;
    for (std::string const& s : items)
        list.Add(TBTestString(s));
    return list;
}

class TBUIPItemViewTest : public TBUIPSceneTest
{
};
} // namespace

TEST_F(TBUIPItemViewTest, NamesFromTheURL)
{
    struct Case
    {
        char const* url;
        char const* name;
    } const cases[] = {
        {"tbcm://doc/name/Chair.xml", "Chair"},
        {"tbcm://doc/name/", ""},
        {"tbcm://doc/name/folder/Table.v2.xml", "Table.v2"},
        {"a/b/archive.tar.gz", "archive.tar"},
        {".x", ""},
        {"file:///home/user/", ""},
        {"C:\\docs\\plan.pdf", "plan"},
        {"plain", "plain"},
        {"tbcm://doc/id/1234", "1234"},
        {"", ""},
    };
    TBUIPItemView view{R<TBUIPWidget>()};
    for (Case const& c : cases)
        EXPECT_EQ(TBTestUTF8(view.GetName(TBTestString(c.url))), c.name) << c.url;
}

TEST_F(TBUIPItemViewTest, TypesFromTheURL)
{
    struct Case
    {
        char const* url;
        char const* type;
    } const cases[] = {
        {"file:///x/pic.png?size=2", "png"},
        {"file:///x/PIC.JPG", "JPG"},
        {"file:///x/pic?a.b", ""},
        // Only the last query mark cuts.
        {"file:///x/pic.png?a?b", "png?a"},
        {"a/b/archive.tar.gz", "gz"},
        {"folder.d/file", ""},
        {"", ""},
    };
    TBUIPItemView view{R<TBUIPWidget>()};
    for (Case const& c : cases)
        EXPECT_EQ(TBTestUTF8(view.GetFileType(TBTestString(c.url))), c.type) << c.url;
}

TEST_F(TBUIPItemViewTest, HintIsTheCanonicalURLOrTheURLItself)
{
    TBUIPItemView view{R<TBUIPWidget>()};
    std::string const folder = m_folder.Path();
    TBTestWriteFile(m_folder.File("a.txt"), "x");
    // The canonical form drops the "." step and names the file by its URL.
    EXPECT_EQ(TBTestUTF8(view.GetHint(TBTestString(folder + "/./a.txt"))), "file://" + folder + "/a.txt");
    // A resource that does not exist has no canonical form: the URL comes back as it is, and the
    // failure leaves no error behind.
    TBString const missing(u"#Icons/NoSuchPicture.png");
    TBString probe = missing;
    {
        TBError::ReentryProtection quiet;
        ASSERT_NE(TBStreamAccess::GetCanonicalURL(probe), 0u);
    }
    EXPECT_EQ(TBTestUTF8(view.GetHint(missing)), "#Icons/NoSuchPicture.png");
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST_F(TBUIPItemViewTest, BaseAnswersOfTheOtherQuestions)
{
    TBUIPItemView view{R<TBUIPWidget>()};
    TBUIPItemView other{R<TBUIPWidget>()};
    TBString const url(u"file:///x/a.png");
    EXPECT_TRUE(view.GetDetails(url).IsEmpty());
    EXPECT_TRUE(view.GetColumnText(url, TBString(u"Size")).IsEmpty());
    TBTList<TBString> columns;
    columns.Add(TBString(u"kept"));
    EXPECT_EQ(view.GetColumns(columns), 0);
    EXPECT_EQ(TBTestUTF8List(columns), std::vector<std::string>{"kept"});
    EXPECT_EQ(view.Update(), 0);
    // Renaming is the concern of a view that can: the base refuses with its record.
    TBTestClearErrors();
    EXPECT_EQ(view.Rename(url, TBString(u"b")), 1);
    EXPECT_EQ(TBTestErrorId(), "Rename.NotSupported");
    EXPECT_EQ(TBTestErrorArg(0), "file:///x/a.png");
    EXPECT_EQ(TBTestErrorArg(1), "b");
    TBTestClearErrors();
    EXPECT_TRUE(view.IsLeafShown(url));
    EXPECT_EQ(view.GetColumnAlignment(TBString()), TBUIPItemView::kAlignLeft);
    EXPECT_EQ(view.GetColumnAlignment(TBString(u"Size")), TBUIPItemView::kAlignLeft);
    EXPECT_EQ(view.GetType(), TBUIPItemView::GetClassType());
    EXPECT_EQ(TBTestUTF8(TBString(view.GetType()->GetName())), "TBUIPItemView");

    // One icon object for every item and every view, and it is the resource picture.
    R<TBUIImage> const icon = view.GetIcon(url);
    ASSERT_TRUE(!!icon);
    EXPECT_EQ(icon.Get(), view.GetIcon(TBString(u"other")).Get());
    EXPECT_EQ(icon.Get(), other.GetIcon(url).Get());
    EXPECT_GT(icon->GetSize().x, 0.0f);
    EXPECT_GT(icon->GetSize().y, 0.0f);
}

TEST_F(TBUIPItemViewTest, FoldersReportFailureAsTrue)
{
    TBUIPItemView view{R<TBUIPWidget>()};
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + m_folder.File("one") + "' '" + m_folder.File("two") + "'"),
              0);
    TBTestWriteFile(m_folder.File("file.txt"), "x");
    TBTList<TBString> folders;
    EXPECT_FALSE(view.GetFolders(TBTestString(m_folder.Path()), folders));
    std::vector<std::string> names;
    for (std::string const& f : TBTestUTF8List(folders))
        names.push_back(f.substr(f.rfind('/') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));

    TBTList<TBString> none;
    EXPECT_TRUE(view.GetFolders(TBTestString(m_folder.File("missing")), none));
    EXPECT_EQ(none.GetCount(), 0);
    TBTestClearErrors();
}

TEST_F(TBUIPItemViewTest, SortByNamesInCodeUnitOrder)
{
    TBUIPItemView view{R<TBUIPWidget>()};
    struct Case
    {
        std::vector<std::string> in;
        std::vector<std::string> out;
    } const cases[] = {
        {{}, {}},
        {{"x/b.txt"}, {"x/b.txt"}},
        // Upper-case letters come first; the folder does not count, the name does.
        {{"z/b.txt", "y/a.txt", "x/B.txt"}, {"x/B.txt", "y/a.txt", "z/b.txt"}},
        {{"B", "a", "b"}, {"B", "a", "b"}},
        // The empty name sorts first.
        {{"q/c.png", "q/.hidden", "q/b.png"}, {"q/.hidden", "q/b.png", "q/c.png"}},
        {{"tbcm://doc/name/Zed.xml", "m/Alpha.xml", "tbcm://doc/name/Mid.xml"},
         {"m/Alpha.xml", "tbcm://doc/name/Mid.xml", "tbcm://doc/name/Zed.xml"}},
        // Units, not code points: a surrogate pair (D83D DE00) before U+FF21, and both after ASCII.
        {{"x/\xEF\xBC\xA1.txt", "y/\xF0\x9F\x98\x80.txt", "z/a.txt", "w\\Z.txt"},
         {"w\\Z.txt", "z/a.txt", "y/\xF0\x9F\x98\x80.txt", "x/\xEF\xBC\xA1.txt"}},
        // Long shared beginnings that part at every place of a four-unit step, and a name before
        // the longer ones it begins.
        {{"d/abcdefgh2.x", "c/abcdefgh1.x", "b/abcdefgh", "a/abcdefghi.x.y", "e/abcdXfgh.x", "f/abcd",
          "g/abcdefgX", "h/abcdefGh"},
         {"f/abcd", "e/abcdXfgh.x", "h/abcdefGh", "g/abcdefgX", "b/abcdefgh", "c/abcdefgh1.x",
          "d/abcdefgh2.x", "a/abcdefghi.x.y"}},
    };
    for (Case const& c : cases)
    {
        TBTList<TBString> list = ListOf(c.in);
        EXPECT_EQ(view.Sort(TBString(u"Size"), 1, list), 0);
        EXPECT_EQ(TBTestUTF8List(list), c.out);
    }
}

TEST_F(TBUIPItemViewTest, SortAsksTheSubclassForEachNameOnce)
{
    TableView view;
    std::vector<std::string> in;
    for (int i = 0; i < 200; i++)
        in.push_back("_" + std::to_string((i * 7919) % 1000));
    TBTList<TBString> list = ListOf(in);
    EXPECT_EQ(view.Sort(TBString(), 0, list), 0);
    EXPECT_EQ(view.names, 200);
    std::vector<std::string> sorted = TBTestUTF8List(list);
    std::vector<std::string> expected = in;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

// Only the base view's own names say a list is in order; a subclass may name its items
// otherwise, so it is never taken to be ordered and none of its names is asked.
TEST_F(TBUIPItemViewTest, IsSortedAnswersFromTheBaseNamesOnly)
{
    TBUIPItemView view{R<TBUIPWidget>()};
    TableView table;
    struct Case
    {
        std::vector<std::string> urls;
        bool sorted;
    } const cases[] = {
        {{}, true},
        {{"z/b.txt"}, true},
        {{"z/a.txt", "y/a.png", "x/b"}, true},
        {{"z/b.txt", "y/a.txt"}, false},
        {{"x/B.txt", "y/a.txt", "tbcm://doc/name/c.xml", "w\\d"}, true},
        {{"a/abcdefgh1", "a/abcdefgh"}, false},
    };
    for (Case const& c : cases)
    {
        TBTList<TBString> const list = ListOf(c.urls);
        EXPECT_EQ(view.IsSorted(list), c.sorted) << c.urls.size();
        EXPECT_FALSE(table.IsSorted(list));
    }
    EXPECT_EQ(table.names, 0);
}

TEST_F(TBUIPItemViewTest, ThumbnailWithoutWidgetUsesTheVirtualType)
{
    TableView view;
    R<TBUIImage> image;
    int state = -1;
    EXPECT_EQ(view.GetThumbnail(TBString(u"file:///nowhere/a.png"), TBVector2(96.0f, 54.0f), image, state),
              0);
    // The subclass's type has no maker: nothing to load, at once.
    EXPECT_EQ(view.types, 1);
    EXPECT_EQ(state, TBUIThumbnailLoader::kStateUnavailable);
    EXPECT_FALSE(!!image);
}

TEST_F(TBUIPItemViewTest, LoadedThumbnailRedrawsTheWidget)
{
    TBUIPScene scene(100, 50);
    TBUIPTestBlock* block = new TBUIPTestBlock(u"block", R<TBWUIContainer>(scene.Root()));
    block->SetRect(TBRect(0.0f, 0.0f, 50.0f, 50.0f));
    scene.Render();
    int const before = block->paints;
    {
        TBUIPItemView view{R<TBUIPWidget>(block)};
        EXPECT_EQ(view.GetWidget().Get(), block);
        scene.Render();
        int const quiet = block->paints;
        block->Fire(TBUIThumbnailLoader::GetThumbnailLoadedEvent(), R<TBObject>());
        TBUIPScene::Settle();
        EXPECT_GT(block->paints, quiet);
    }
    EXPECT_GT(block->paints, before);
    // The view is gone: its handler reads null and is dropped, nothing happens.
    int const after = block->paints;
    block->Fire(TBUIThumbnailLoader::GetThumbnailLoadedEvent(), R<TBObject>());
    TBUIPScene::Settle();
    EXPECT_EQ(block->paints, after);
    // A view on no widget connects nothing.
    int const handlers = block->GetCallbackCount();
    TBUIPItemView loose{R<TBUIPWidget>()};
    EXPECT_EQ(block->GetCallbackCount(), handlers);
}

namespace
{
int ByBaseName(TBString const& a, TBString const& b, TBUIPItemView* const& view)
{
    return view->GetName(a).Compare(view->GetName(b));
}
} // namespace

// The order, equal names included, is that of the list's quick sort over the names.
TEST_F(TBUIPItemViewTest, SortGivesTheOrderOfTheListsQuickSort)
{
    TBUIPItemView view{R<TBUIPWidget>()};
    std::vector<std::vector<std::string>> cases = {
        // Ordered, with equal names from other folders and types: left as it is.
        {"a/x.txt", "b/x.png", "c/x", "d/y.txt", "a/y.png", "z/z"},
        // Reversed, and mixed with equal names.
        {"z/z", "a/y.png", "d/y.txt", "c/x", "b/x.png", "a/x.txt"},
        {"q/b.1", "p/a.1", "r/b.2", "s/a.2", "t/c", "u/a.3", "v/b.3"},
        // Names from the prefix, from after a backslash, empty ones and equal long ones.
        {"tbcm://doc/name/report-0002.dat", "c:\\x\\report-0001.dat", "q/.hidden", "", "a/",
         "tbcm://doc/name/", "m/report-0002.txt", "n\\report-0001", "report-0003.dat"},
    };
    std::vector<std::string> random;
    u32 seed = 12345;
    for (int i = 0; i < 300; i++)
    {
        seed = seed * 1103515245u + 12345u;
        random.push_back("f" + std::to_string(i) + "/n" + std::to_string((seed >> 16) % 40) + ".t" +
                         std::to_string(i % 3));
    }
    cases.push_back(random);
    // A listing's long names that differ late, in order but for a few, with equal ones.
    std::vector<std::string> listing;
    for (int i = 0; i < 300; i++)
    {
        int const n = i % 50 == 7 ? 299 - i : i / 2;
        listing.push_back("file:///home/user/Documents/report-" + std::to_string(100000 + n) + ".d" +
                          std::to_string(i % 2));
    }
    cases.push_back(listing);
    for (std::vector<std::string> const& c : cases)
    {
        TBTList<TBString> list = ListOf(c);
        TBTList<TBString> reference = ListOf(c);
        reference.QuickSort(ByBaseName, &view);
        EXPECT_EQ(view.Sort(TBString(), 0, list), 0);
        EXPECT_EQ(TBTestUTF8List(list), TBTestUTF8List(reference));
    }
}
