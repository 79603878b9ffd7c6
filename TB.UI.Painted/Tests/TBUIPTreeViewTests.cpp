// The folder tree over a real temporary tree made by the test: nested folders, files (never
// shown), a link to a folder, a link back to an ancestor, a dangling link, a folder it may not
// read, names with spaces and non-ASCII letters, and a folder of 10,000 subfolders. Expected
// orders come from the same listing call (directory order). Then expansion, hover, selection and
// painting from the "tree-view" style.
#include "TBPlatCursor.h"
#include "TBStreamAccess.h"
#include "TBUIPItemView.h"
#include "TBUIPRowTestSupport.h"
#include "TBUIPTreeView.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr char kRunAsVariable[] = "TB_TEST_TREE_VIEW_UID";
constexpr uid_t kUnprivilegedUser = 65534;
constexpr int kBigFolders = 10000;
// "Ünïcödé é"
constexpr char kUnicodeName[] = "\xc3\x9c"
                                "n"
                                "\xc3\xaf"
                                "c"
                                "\xc3\xb6"
                                "d"
                                "\xc3\xa9"
                                " "
                                "\xc3\xa9";

// A run of this program for one test as another user drops root before GoogleTest starts, so
// that folder permissions hold in it.
int const kDroppedRoot = []
{
    char const* uid = getenv(kRunAsVariable);
    if (uid == nullptr)
        return 0;
    uid_t const user = uid_t(atoi(uid));
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
    {
        fprintf(stderr, "could not become user %u\n", unsigned(user));
        _exit(3);
    }
    return 1;
}();

// The first of the paths that the user may not read and search, tried as that user. A system
// that closes what the unprivileged run needs to every other user (a build below a private
// home, a root folder closed to others) cannot run it; empty when all are open.
std::string ClosedToTheUser(uid_t user, std::vector<std::string> const& paths)
{
    for (std::string const& path : paths)
    {
        pid_t const pid = fork();
        if (pid == 0)
        {
            if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
                _exit(2);
            _exit(access(path.c_str(), R_OK | X_OK) == 0 ? 0 : 1);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return path;
    }
    return "";
}

// Files are named by their paths, as the listings give them.
// A temporary folder in memory when the system has one: removing 10,000 folders from a disk
// can take many seconds.
class TreeFolder
{
public:
    TreeFolder()
    {
        struct stat info;
        bool const memory =
            stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0;
        std::string pattern = std::string(memory ? "/dev/shm" : "/tmp") + "/TBUIPTreeView.XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TreeFolder()
    {
        if (!m_path.empty())
            TBTestTempDir::Run("chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'");
    }
    std::string const& Path() const { return m_path; }

private:
    std::string m_path;
};

TBString Url(std::string const& path)
{
    return TBTestString(path);
}

// The listing the tree view sees (directory order); empty on failure.
std::vector<std::string> Listing(TBString const& url, bool* failed = nullptr)
{
    TBTList<TBString> list;
    bool const bad = TBStreamAccess::GetFolders(url, list) != 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    if (failed)
        *failed = bad;
    return bad ? std::vector<std::string>() : TBTestUTF8List(list);
}

class TBUIPTreeViewTest : public ::testing::Test
{
protected:
    // The tree, made once for the suite:
    //   alpha/one/two/, alpha/up -> .. (back to the root), alpha/note.txt
    //   beta/, "with space"/, "Ünïcödé é"/, file.txt, link -> alpha, dangling -> missing,
    //   locked/ (no permissions) holding inner/, zeta/, big/ (10,000 subfolders when a test
    //   fills it).
    static void SetUpTestSuite()
    {
        s_folder = new TreeFolder;
        std::string const r = s_folder->Path() + "/root";
        std::string const command =
            "set -e; mkdir -p '" + r + "/alpha/one/two' '" + r + "/beta' '" + r + "/with space' '" + r + "/" +
            kUnicodeName + "' '" + r + "/locked/inner' '" + r + "/zeta' '" + r + "/big'; cd '" + r +
            "'; touch file.txt alpha/note.txt; ln -s alpha link; ln -s missing dangling; "
            "ln -s .. alpha/up; chmod 000 '" +
            r + "/locked'";
        ASSERT_EQ(TBTestTempDir::Run(command), 0);
        s_root = r;
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u) << TBPlat::LastError();
        view = new TBUIPTreeView(u"tree", R<TBWUIContainer>());
        events.Listen(view, TBUIPTreeView::EventSelectionChanged());
    }
    void TearDown() override
    {
        delete view;
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBPlat::Shutdown();
    }

    // The 10,000 subfolders of "big", made by the tests that need them.
    static void FillBig()
    {
        static std::string filled;
        if (filled == s_root)
            return;
        ASSERT_EQ(TBTestTempDir::Run("cd '" + s_root + "/big' && seq -w 1 " + std::to_string(kBigFolders) +
                                     " | xargs mkdir"),
                  0);
        filled = s_root;
    }

    static TBString RootUrl() { return Url(s_root); }
    static TBString In(std::string const& relative) { return Url(s_root + "/" + relative); }

    std::vector<std::string> Nodes() const
    {
        std::vector<std::string> out;
        for (i32 i = 0; i < view->GetNodes().GetCount(); i++)
            out.push_back(TBTestUTF8(view->GetNodes()[i].url));
        return out;
    }
    i32 IndexOf(TBString const& url) const
    {
        for (i32 i = 0; i < view->GetNodes().GetCount(); i++)
            if (view->GetNodes()[i].url == url)
                return i;
        return -1;
    }
    // A double click in the middle of the node of the URL.
    void DoubleClick(TBString const& url)
    {
        i32 const i = IndexOf(url);
        ASSERT_GE(i, 0) << TBTestUTF8(url);
        TBRect const& r = view->GetNodes()[i].rect;
        view->OnDoubleClick(TBPoint2((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f));
    }
    // The listing of the URL with the listing of each expanded folder right after its node, as
    // the layout should give, from the listing calls alone.
    std::vector<std::string> Expected(TBString const& url, std::vector<std::string> const& expanded) const
    {
        std::vector<std::string> out;
        for (std::string const& child : Listing(url))
        {
            out.push_back(child);
            if (std::find(expanded.begin(), expanded.end(), child) != expanded.end())
                for (std::string const& below : Expected(TBTestString(child), expanded))
                    out.push_back(below);
        }
        return out;
    }

    static TreeFolder* s_folder;
    static std::string s_root;
    TBUIPTreeView* view = nullptr;
    TBUIPEventNames events;
};

TreeFolder* TBUIPTreeViewTest::s_folder = nullptr;
std::string TBUIPTreeViewTest::s_root;

// Leaves shown only when asked for.
class NoLeaves : public TBUIPItemView
{
    TB_CLASS(NoLeaves, TBUIPItemView)
public:
    using TBUIPItemView::TBUIPItemView;
    bool IsLeafShown(TBString const&) override { return false; }
};
} // namespace

TEST_F(TBUIPTreeViewTest, TheFirstLevelIsTheRootListingWithoutFiles)
{
    EXPECT_EQ(view->GetMinSize(), TBVector2(0.0f, 0.0f));
    u32 const result = view->SetRoot(RootUrl());
    std::vector<std::string> const listed = Listing(RootUrl());
    EXPECT_EQ(Nodes(), listed);
    // The listing has the folders, the link to one, none of the files and not the dangling link.
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (char const* name : {"alpha", "beta", "big", "link", "locked", "with space", "zeta", kUnicodeName})
        expected.push_back(TBTestUTF8(In(name)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // Names and leaves as the listings tell.
    for (i32 i = 0; i < view->GetNodes().GetCount(); i++)
    {
        TBUIPTreeView::Node const& node = view->GetNodes()[i];
        EXPECT_EQ(TBTestUTF8(node.text), TBTestUTF8(view->GetItemView()->GetName(node.url)));
        bool failed = false;
        bool const empty = Listing(node.url, &failed).empty();
        EXPECT_EQ(node.leaf, empty ? 1 : 0) << TBTestUTF8(node.url);
        // One below the other, each as high as its text or icon plus 4.
        if (i > 0)
        {
            EXPECT_EQ(node.rect.top, view->GetNodes()[i - 1].rect.bottom);
        }
        EXPECT_EQ(node.rect.left, 0.0f);
    }
    EXPECT_EQ(view->GetMinSize().y, view->GetNodes()[view->GetNodes().GetCount() - 1].rect.bottom);
    // Only a run that may not read "locked" sees a failure.
    bool lockedFails = false;
    (void)Listing(In("locked"), &lockedFails);
    EXPECT_EQ(result, lockedFails ? 1u : 0u);
}

TEST_F(TBUIPTreeViewTest, AnUnreadableFolderShowsAsALeafAndItsLaterSiblingsStill)
{
    if (geteuid() == 0)
    {
        // Permissions do not stop root: the program runs this test again as an unprivileged
        // user, dropped before GoogleTest starts, in a tree of its own.
        char self[4096];
        ssize_t const n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = '\0';
        std::vector<std::string> needed = {"/bin/sh", "/tmp", self};
        if (char const* sources = getenv("TB_SOURCE_DIR"))
            needed.push_back(sources);
        std::string const closed = ClosedToTheUser(kUnprivilegedUser, needed);
        if (!closed.empty())
            GTEST_SKIP() << "an unprivileged user may not reach " << closed << " on this system";
        std::string const output = s_folder->Path() + "/as-user.txt";
        std::string const command =
            std::string(kRunAsVariable) + "=" + std::to_string(kUnprivilegedUser) + " '" + self +
            "' --gtest_filter=TBUIPTreeViewTest.AnUnreadableFolderShowsAsALeafAndItsLaterSiblingsStill"
            " >'" +
            output + "' 2>&1";
        int const code = TBTestTempDir::Run(command);
        std::string const text = TBTestReadFile(output);
        ASSERT_EQ(code, 0) << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
        return;
    }
    ASSERT_EQ(access((s_root + "/locked").c_str(), R_OK), -1);
    EXPECT_EQ(view->SetRoot(RootUrl()), 1u);
    // Every folder of the listing shows, the ones after the unreadable one too.
    EXPECT_EQ(Nodes(), Listing(RootUrl()));
    i32 const locked = IndexOf(In("locked"));
    ASSERT_GE(locked, 0);
    EXPECT_EQ(view->GetNodes()[locked].leaf, 1);
    // Expanded, it opens onto nothing and the rest still follows.
    DoubleClick(In("locked"));
    EXPECT_TRUE(view->IsExpanded(In("locked")));
    EXPECT_EQ(Nodes(), Listing(RootUrl()));
}

TEST_F(TBUIPTreeViewTest, ALoopOpensOneLevelPerDoubleClick)
{
    ASSERT_EQ(view->SetRoot(RootUrl()), geteuid() == 0 ? 0u : 1u);
    TBString url = In("alpha");
    std::vector<std::string> expanded;
    // alpha, alpha/up (the root again), alpha/up/alpha, alpha/up/alpha/up ...
    for (int level = 0; level < 6; level++)
    {
        SCOPED_TRACE(level);
        size_t const before = Nodes().size();
        DoubleClick(url);
        expanded.push_back(TBTestUTF8(url));
        EXPECT_TRUE(view->IsExpanded(url));
        EXPECT_EQ(Nodes(), Expected(RootUrl(), expanded));
        EXPECT_GT(Nodes().size(), before);
        url = url + (level % 2 == 0 ? u"/up" : u"/alpha");
    }
    // Collapsing the deepest keeps the rest open.
    size_t const open = Nodes().size();
    TBString const deepest = TBTestString(expanded.back());
    DoubleClick(deepest);
    EXPECT_FALSE(view->IsExpanded(deepest));
    EXPECT_LT(Nodes().size(), open);
}

TEST_F(TBUIPTreeViewTest, ExpandOnlyThroughTheLoopExpandsTheChain)
{
    (void)view->SetRoot(RootUrl());
    TBString const target = In("alpha/up/alpha/up/alpha/one");
    (void)view->ExpandOnly(target);
    std::vector<std::string> chain = {TBTestUTF8(RootUrl())};
    for (char const* c :
         {"alpha", "alpha/up", "alpha/up/alpha", "alpha/up/alpha/up", "alpha/up/alpha/up/alpha"})
        chain.push_back(TBTestUTF8(In(c)));
    std::vector<std::string> set = TBTestUTF8List(
        [&]
        {
            TBTList<TBString> keys;
            for (i32 i = 0; i < view->GetExpanded().GetCount(); i++)
                keys.Add(view->GetExpanded().GetKey(i));
            return keys;
        }());
    std::sort(set.begin(), set.end());
    std::sort(chain.begin(), chain.end());
    EXPECT_EQ(set, chain);
    EXPECT_GE(IndexOf(target), 0);
    EXPECT_FALSE(view->IsExpanded(target));
    // A URL that is not there: nothing stays expanded.
    (void)view->ExpandOnly(In("alpha/nothing/here"));
    EXPECT_EQ(view->GetExpanded().GetCount(), 0);
    EXPECT_EQ(Nodes(), Listing(RootUrl()));
    // Nor is one outside the root, searched to its depth limit through the loop.
    (void)view->ExpandOnly(u"file:///nowhere/at/all");
    EXPECT_EQ(view->GetExpanded().GetCount(), 0);
}

TEST_F(TBUIPTreeViewTest, TheBigFolderShowsTenThousandNodes)
{
    FillBig();
    (void)view->SetRoot(RootUrl());
    DoubleClick(In("big"));
    i32 const big = IndexOf(In("big"));
    ASSERT_GE(big, 0);
    std::vector<std::string> const children = Listing(In("big"));
    ASSERT_EQ(children.size(), size_t(kBigFolders));
    std::vector<std::string> const nodes = Nodes();
    std::vector<std::string> const shown(nodes.begin() + big + 1, nodes.begin() + big + 1 + kBigFolders);
    EXPECT_EQ(shown, children);
    EXPECT_EQ(nodes, Expected(RootUrl(), {TBTestUTF8(In("big"))}));
    // Indented by the style's indent, all leaves.
    float const indent = view->GetStyleValue(u"tree-view", u"indent").ToFloat();
    EXPECT_GT(indent, 0.0f);
    EXPECT_EQ(view->GetNodes()[big + 1].rect.left, indent);
    EXPECT_EQ(view->GetNodes()[big + kBigFolders].leaf, 1);
}

TEST_F(TBUIPTreeViewTest, OneBranchOpenUnlessMultipleExpansion)
{
    (void)view->SetRoot(RootUrl());
    DoubleClick(In("alpha"));
    DoubleClick(In("alpha/one"));
    DoubleClick(In("link"));
    // Off: the link's branch replaced alpha's.
    EXPECT_TRUE(view->IsExpanded(In("link")));
    EXPECT_FALSE(view->IsExpanded(In("alpha")));
    EXPECT_FALSE(view->IsExpanded(In("alpha/one")));
    EXPECT_EQ(Nodes(), Expected(RootUrl(), {TBTestUTF8(In("link"))}));
    // On: both stay; a collapsed branch keeps its descendants, which come back with it.
    view->SetMultipleExpansion(true);
    DoubleClick(In("alpha"));
    DoubleClick(In("alpha/one"));
    EXPECT_TRUE(view->IsExpanded(In("link")));
    DoubleClick(In("alpha"));
    EXPECT_FALSE(view->IsExpanded(In("alpha")));
    EXPECT_TRUE(view->IsExpanded(In("alpha/one")));
    DoubleClick(In("alpha"));
    std::vector<std::string> const open = {TBTestUTF8(In("link")), TBTestUTF8(In("alpha")),
                                           TBTestUTF8(In("alpha/one"))};
    EXPECT_EQ(Nodes(), Expected(RootUrl(), open));
    // SetExpanded without a change: no layout, 1 for a present URL, 0 for an absent one.
    EXPECT_EQ(view->SetExpanded(In("alpha"), true), 1u);
    EXPECT_EQ(view->SetExpanded(In("beta/nothing"), false), 0u);
    EXPECT_TRUE(view->IsExpanded(RootUrl()));
}

TEST_F(TBUIPTreeViewTest, LeavesShowOnlyWhileTheViewSaysSo)
{
    (void)view->SetRoot(RootUrl());
    ASSERT_EQ(view->SetItemView(new NoLeaves(R<TBUIPWidget>(view))), geteuid() == 0 ? 0u : 1u);
    std::vector<std::string> expected;
    for (std::string const& c : Listing(RootUrl()))
        if (!Listing(TBTestString(c)).empty())
            expected.push_back(c);
    EXPECT_EQ(Nodes(), expected);
    EXPECT_EQ(IndexOf(In("beta")), -1);
    EXPECT_GE(IndexOf(In("alpha")), 0);
}

TEST_F(TBUIPTreeViewTest, HoverClicksAndTheCursor)
{
    (void)view->SetRoot(RootUrl());
    view->SetRect(TBRect(0.0f, 0.0f, 300.0f, 400.0f));
    TBUIPTreeView::Node const first = view->GetNodes()[0];
    TBUIPTreeView::Node const second = view->GetNodes()[1];
    TBPlat::SetCursor(TBPlat::Cursor::Arrow);
    view->OnMoveOver(TBPoint2(2.0f, (first.rect.top + first.rect.bottom) * 0.5f));
    EXPECT_EQ(TBTestUTF8(view->GetHovered()), TBTestUTF8(first.url));
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::PointingHand);
    // On the edge between two nodes: the first hovers, the last is selected.
    view->OnMoveOver(TBPoint2(2.0f, first.rect.bottom));
    EXPECT_EQ(TBTestUTF8(view->GetHovered()), TBTestUTF8(first.url));
    view->OnClick(TBPoint2(2.0f, first.rect.bottom));
    EXPECT_EQ(TBTestUTF8(view->GetSelected()), TBTestUTF8(second.url));
    // Empty space: the arrow; a click there keeps the selection and still announces it.
    view->OnMoveOver(TBPoint2(299.0f, 1.0f));
    EXPECT_TRUE(view->GetHovered().IsEmpty());
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::Arrow);
    view->OnClick(TBPoint2(299.0f, 1.0f));
    EXPECT_EQ(TBTestUTF8(view->GetSelected()), TBTestUTF8(second.url));
    EXPECT_EQ(events.names.size(), 2u);
    // Leaving clears the hover and keeps the cursor.
    view->OnMoveOver(TBPoint2(2.0f, 1.0f));
    view->OnLeave();
    EXPECT_TRUE(view->GetHovered().IsEmpty());
    EXPECT_EQ(TBPlat::GetCursor(), TBPlat::Cursor::PointingHand);
}

TEST_F(TBUIPTreeViewTest, PaintsFromTheStyle)
{
    TBUIPScene scene(260, 240);
    TBUIPTreeView* shown = new TBUIPTreeView(u"shown", R<TBWUIContainer>(scene.Root()));
    (void)shown->SetRoot(RootUrl());
    TBRect const& alpha = shown->GetNodes()[0].rect;
    TBRect const& next = shown->GetNodes()[1].rect;
    shown->OnDoubleClick(TBPoint2(alpha.left + 2.0f, (alpha.top + alpha.bottom) * 0.5f));
    shown->OnClick(TBPoint2(next.left + 2.0f, (next.top + next.bottom) * 0.5f));
    scene.Render();
    TBUIPSaveShot(scene, 260, 240, "TBUIPTreeView.png");
    TBUIPTreeView::Node const& selected = shown->GetNodes()[1];
    // The selected row's glossy fill over the whole width, in the style's colour below its
    // middle; nothing on other rows' right ends.
    u32 const fill = shown->GetStyleColor(u"tree-view", u"background-color-selected").GetValue();
    EXPECT_EQ(scene.Pixel(255, int(selected.rect.bottom) - 2), fill | 0xFF000000u);
    EXPECT_NE(scene.Pixel(255, int(shown->GetNodes()[2].rect.top) + 3), fill | 0xFF000000u);
    // Bullets: the expanded first node's in the "high" blue, an ordinary one grey.
    TBUIPTreeView::Node const& first = shown->GetNodes()[0];
    int blue = 0;
    for (int y = int(first.rect.top); y < int(first.rect.bottom); y++)
        for (int x = 0; x < 12; x++)
            blue += scene.Pixel(x, y) == 0xFF2050C0u ? 1 : 0;
    EXPECT_GT(blue, 5);
    // Without nodes it paints nothing.
    TBUIPTreeView empty(u"empty", R<TBWUIContainer>());
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 100.0f, 100.0f));
    empty.Paint(painter);
    EXPECT_TRUE(painter.texts.empty());
    EXPECT_TRUE(painter.fills.empty());
}

TEST_F(TBUIPTreeViewTest, PaintingTheBigFolderDrawsTheNodesInView)
{
    FillBig();
    (void)view->SetRoot(RootUrl());
    DoubleClick(In("big"));
    view->SetRect(TBRect(0.0f, 0.0f, 300.0f, 200.0f));
    i32 const middle = IndexOf(In("big")) + kBigFolders / 2;
    float const top = view->GetNodes()[middle].rect.top;
    TBUIPRecordingPainter painter(TBRect(0.0f, 0.0f, 300.0f, 200.0f));
    (void)painter.PushTranslation(TBVector2(0.0f, -top));
    view->Paint(painter);
    std::vector<std::string> expected;
    for (i32 i = 0; i < view->GetNodes().GetCount(); i++)
    {
        TBRect const& r = view->GetNodes()[i].rect;
        if (r.bottom >= top && r.top <= top + 200.0f)
            expected.push_back(TBTestUTF8(view->GetNodes()[i].text));
    }
    std::vector<std::string> drawn;
    for (auto const& t : painter.texts)
        drawn.push_back(t.text);
    EXPECT_EQ(drawn, expected);
    EXPECT_LT(drawn.size(), 40u);
}
