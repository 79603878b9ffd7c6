/*
 * Builds short XML documents into a live container through TBWUIXml and checks the layout, cells,
 * children, callbacks and errors that come out. The fixture holds one root container and one
 * builder for the length of a test; Build feeds a string to the builder, and Grid, Cell and
 * ErrorId read the results back. Since a later build in the same test works on the same container,
 * tests that need a clean start reset the children or the layout themselves. Errors are read from
 * TBError's current list, outside the fixture, so the fixture's destructor empties it.
 */
#include "TBWUIXml.h"
#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBStreamBufferConst.h"
#include "TBTestString.h"
#include "TBUIFont.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUITestWidgets.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
// Stands in for the XML-defined widget until that class exists.
class TBWUITestXmlWidget : public TBWUITestWidget
{
    TB_CLASS(TBWUITestXmlWidget, TBWUITestWidget)
public:
    using TBWUITestWidget::TBWUITestWidget;
};

// Registers a class under a name in the widget registry for the fixture's life.
class RegisteredClass
{
public:
    // Pick a name that nothing else registers: the destructor removes it and puts no earlier
    // creator back.
    RegisteredClass(char16_t const* name, TBWUIWidgetRegistry::Creator creator) : m_name(name)
    {
        TBWUIWidgetRegistry::GetRegistry(TBClassModules, &TBClassModule::widgets).Set(m_name, creator);
    }
    ~RegisteredClass()
    {
        TBWUIWidgetRegistry::GetRegistry(TBClassModules, &TBClassModule::widgets).Remove(m_name);
    }

private:
    TBString m_name;
};

class TBWUIXmlTest : public ::testing::Test
{
protected:
    TBWUIXmlTest() : m_root(new TBWUITestContainer(u"root", R<TBWUIContainer>())) {}
    ~TBWUIXmlTest() override
    {
        // The order matters: events posted up to and during the deletion run here rather than in
        // the next test, and the errors are emptied last so that those reported by the two steps
        // before go too.
        m_root.Delete();
        TBEventSource::ProcessPosted();
        TBError::GetCurrent().GetErrors().RemoveAll();
    }

    // Returns the builder's own result, which the tests expect to be 0 for a finished build and 1
    // for a failed one.
    u32 Build(std::string const& xml)
    {
        TBStreamBufferConst stream(xml.data(), u32(xml.size()));
        return m_xml.Parse(R<TBWUIContainer>(m_root), stream);
    }
    // Looks at the root when no container is given. The reference is empty when the layout is of
    // another class, such as a table, so callers that dereference it at once must expect a grid.
    R<TBWUILayoutGrid> Grid(TBWUIContainer* container = nullptr)
    {
        R<TBWUILayoutGrid> grid;
        grid.SafeSet((container ? container : m_root.Get())->GetLayout());
        return grid;
    }
    TBUILayoutGrid::Constraint Cell(TBString const& id)
    {
        TBUILayoutGrid::Constraint cell;
        // A mark for "no cell": an id the grid does not know leaves the constraint as it was, so
        // the caller sees row -100.
        cell.row = -100;
        Grid()->GetCell(id, cell);
        return cell;
    }
    // Joins the first error's id and its arguments with spaces, as in "CreateR.MalformedMargin
    // 1,2"; an empty argument still leaves its space at the end. Only entry 0 is read, so tests
    // that loop over cases need the latest build's error to be there, not one of an earlier case.
    std::string ErrorId()
    {
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        if (errors.GetCount() == 0)
            return "";
        std::string text = errors[0].id;
        for (i32 i = 0; i < errors[0].args.GetCount(); i++)
            text += " " + TBTestUTF8(errors[0].args[i]);
        return text;
    }

    TBObjectDeleteHandler<TBWUITestContainer> m_root;
    TBWUIXml m_xml;
};

TEST_F(TBWUIXmlTest, AnEmptyDocumentGivesAGridWithoutCellsOrWeights)
{
    ASSERT_EQ(Build("<Layout/>"), 0u);
    ASSERT_TRUE(!!Grid());
    EXPECT_EQ(Grid()->GetColumnWeight(0), 0.0f);
    // With no rows, the index of the last row works out as -1; the weight that a last row gets by
    // default must not be stored there.
    EXPECT_EQ(Grid()->GetRowWeight(-1), 0.0f);
    EXPECT_EQ(m_xml.GetWidgets().GetCount(), 0);
    // A layout already there stays when none is named.
    TBWUILayoutTable* table = new TBWUILayoutTable;
    m_root->SetLayout(R<TBWUILayout>(table));
    ASSERT_EQ(Build("<Layout/>"), 0u);
    EXPECT_EQ(m_root->GetLayout().Get(), table);
}

// A widget without Y goes one row below the start of the one before it. Here a, b and c take rows
// 0, 1 and 2, and d names row 5. Its height of 2 covers rows 5 and 6, yet e lands in row 6, not 7,
// because the count goes on from d's Y and ignores its span.
TEST_F(TBWUIXmlTest, RowsCountOnFromTheLastAndTheLastRowAndFirstColumnStretch)
{
    ASSERT_EQ(Build("<L><TBWUITestWidget ID='a'/><TBWUITestWidget ID='b'/><TBWUITestWidget ID='c'/>"
                    "<TBWUITestWidget ID='d' Y='5' X='2' W='3' H='2'/><TBWUITestWidget ID='e'/></L>"),
              0u);
    struct Case
    {
        char16_t const* id;
        int column, row, columnSpan, rowSpan;
    };
    for (Case c : {Case{u"a", 0, 0, 1, 1}, Case{u"b", 0, 1, 1, 1}, Case{u"c", 0, 2, 1, 1},
                   Case{u"d", 2, 5, 3, 2}, Case{u"e", 0, 6, 1, 1}})
    {
        TBUILayoutGrid::Constraint cell = Cell(c.id);
        EXPECT_EQ(cell.column, c.column) << TBTestUTF8(c.id);
        EXPECT_EQ(cell.row, c.row) << TBTestUTF8(c.id);
        EXPECT_EQ(cell.columnSpan, c.columnSpan) << TBTestUTF8(c.id);
        EXPECT_EQ(cell.rowSpan, c.rowSpan) << TBTestUTF8(c.id);
        EXPECT_EQ(cell.flags, 7) << TBTestUTF8(c.id);
        EXPECT_EQ(TBTestUTF8(m_xml.GetWidget(c.id)->GetName()), TBTestUTF8(c.id));
    }
    // Row 6 is the last row in use, so it alone of these two gets the stretch weight.
    EXPECT_EQ(Grid()->GetRowWeight(6), 1.0f);
    EXPECT_EQ(Grid()->GetRowWeight(5), 0.0f);
    EXPECT_EQ(Grid()->GetColumnWeight(0), 1.0f);
    EXPECT_EQ(m_root->GetChildren().GetCount(), 5);
    EXPECT_FALSE(m_xml.GetWidget(u"missing"));
}

TEST_F(TBWUIXmlTest, DeclaredColumnsAndRowsReplaceTheDefaultWeights)
{
    ASSERT_EQ(
        Build("<L><Column X='1' W='2' S='30'/><Row Y='0'/><PageBreak Y='0' Break='Always'/>"
              "<PageBreak Y='1' Break='Never'/><PageBreak Y='2' Break='Neutral'/><RCC X='0' Y='0' R='2'/>"
              "<Placeholder/><Event/><Method/><TBWUITestWidget ID='a' A='BTRL' margin-left='1' "
              "margin-right='2' margin-top='3' margin-bottom='4'/></L>"),
        0u);
    EXPECT_EQ(Grid()->GetColumnWeight(1), 2.0f);
    // Declaring any column drops the default, which would have given column 0 a weight of 1 as in
    // the test above.
    EXPECT_EQ(Grid()->GetColumnWeight(0), 0.0f);
    EXPECT_EQ(Grid()->GetRowWeight(0), 0.0f);
    EXPECT_EQ(Grid()->GetRowBreak(0), 1);
    EXPECT_EQ(Grid()->GetRowBreak(1), 2);
    EXPECT_EQ(Grid()->GetRowBreak(2), 0);
    TBUILayoutGrid::Constraint cell = Cell(u"a");
    // Naming the four letters gives 15, where a cell without the attribute has 7.
    EXPECT_EQ(cell.flags, 15);
    EXPECT_EQ(cell.margins.left, 1.0f);
    EXPECT_EQ(cell.margins.right, 2.0f);
    EXPECT_EQ(cell.margins.top, 3.0f);
    EXPECT_EQ(cell.margins.bottom, 4.0f);
    // The other elements are accepted without an error but add no child.
    EXPECT_EQ(m_root->GetChildren().GetCount(), 1);
}

// One number sets the four sides, four numbers set them one by one, and any other count fails. An
// inset that is not given takes the margin's values, while a margin that is not given is 6 even
// when there is an inset.
TEST_F(TBWUIXmlTest, MarginsAndInsets)
{
    struct Case
    {
        char const* attributes;
        char const* error;
        // In the order of the attribute: left, right, top, bottom. Rows that expect an error leave
        // both arrays at zero, and the loop does not reach them.
        float margin[4];
        float inset[4];
    };
    // 1e39 is an ordinary number as text but lies beyond the largest float, about 3.4e38, so it
    // has to be refused like "inf".
    Case const cases[] = {
        {"Margin='4'", "", {4, 4, 4, 4}, {4, 4, 4, 4}},
        {"Margin='1,2,3,4'", "", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"Margin='1,2,3,4' Inset='9'", "", {1, 2, 3, 4}, {9, 9, 9, 9}},
        {"Inset='0,1,2,3'", "", {6, 6, 6, 6}, {0, 1, 2, 3}},
        {"Margin='1,2'", "CreateR.MalformedMargin 1,2", {}, {}},
        {"Margin=''", "CreateR.MalformedMargin ", {}, {}},
        {"Margin='1' Inset='1,2,3'", "CreateR.MalformedInset 1,2,3", {}, {}},
        // Not a size: each would make the layout's minimum size infinite or undefined.
        {"Margin='nan'", "CreateR.MalformedMargin nan", {}, {}},
        {"Margin='1,inf,3,4'", "CreateR.MalformedMargin 1,inf,3,4", {}, {}},
        {"Margin='1e39'", "CreateR.MalformedMargin 1e39", {}, {}},
        {"Margin='1' Inset='-inf'", "CreateR.MalformedInset -inf", {}, {}},
    };
    for (Case const& c : cases)
    {
        // Without this the grid of the case before would be kept, and its margins could pass for
        // the result of this one.
        m_root->SetLayout(R<TBWUILayout>());
        u32 result = Build(std::string("<L ") + c.attributes + "/>");
        EXPECT_EQ(ErrorId(), c.error) << c.attributes;
        EXPECT_EQ(result, *c.error ? 1u : 0u) << c.attributes;
        if (*c.error)
            continue;
        TBUILayoutGrid::Margins const& m = Grid()->GetMargin();
        TBUILayoutGrid::Margins const& i = Grid()->GetInset();
        EXPECT_EQ(std::vector<float>({m.left, m.right, m.top, m.bottom}),
                  std::vector<float>(c.margin, c.margin + 4))
            << c.attributes;
        EXPECT_EQ(std::vector<float>({i.left, i.right, i.top, i.bottom}),
                  std::vector<float>(c.inset, c.inset + 4))
            << c.attributes;
    }
}

// Unlike a malformed Margin or Inset on the root element, these values do not fail the build: it
// returns 0 and they are taken as 0.
TEST_F(TBWUIXmlTest, SizesThatAreNoNumbersCountAsNone)
{
    // Columns, rows and a cell's margins of "nan" or "inf" once gave an infinite minimum size.
    ASSERT_EQ(Build("<L><Column X='0' W='nan' S='inf'/><Row Y='0' W='inf' S='nan'/>"
                    "<TBWUITestWidget ID='a' margin-left='inf' margin-right='nan' margin-top='-inf' "
                    "margin-bottom='1e39'/></L>"),
              0u);
    EXPECT_EQ(Grid()->GetColumnWeight(0), 0.0f);
    EXPECT_EQ(Grid()->GetRowWeight(0), 0.0f);
    TBUILayoutGrid::Constraint cell = Cell(u"a");
    EXPECT_EQ(
        std::vector<float>({cell.margins.left, cell.margins.right, cell.margins.top, cell.margins.bottom}),
        std::vector<float>({0, 0, 0, 0}));
    // The S values have no check of their own above; a finite minimum size is what shows that they
    // were dropped too.
    TBVector2 const size = m_root->GetMinSize();
    EXPECT_TRUE(std::isfinite(size.x) && std::isfinite(size.y)) << size.x << " " << size.y;
}

TEST_F(TBWUIXmlTest, FailuresStopTheBuildWhereItStands)
{
    struct Case
    {
        char const* xml;
        // An empty text means that some error must be reported but its wording is not compared. In
        // the table of margins above it means success instead.
        char const* error;
        // How many widgets the root holds when the build stops. The widget with the bad style is
        // counted, since it was already added when its Init failed, but the one after it is not.
        int children;
    };
    Case const cases[] = {
        {"<L><TBWUITestWidget/><PageBreak Y='1' Break='Sometimes'/><TBWUITestWidget/></L>",
         "CreateR.SyntaxError.Break Sometimes", 1},
        {"<L><PageBreak Y='1'/></L>", "CreateR.SyntaxError.Break ", 0},
        {"<L><TBWUITestWidget/><NoSuchWidget/><TBWUITestWidget/></L>", "CreateR.UnknownWidget NoSuchWidget",
         1},
        {"<L><TBWUITestWidget ID='s' style='a:1;b'/><TBWUITestWidget/></L>", "Init.InvalidStyle a:1;b b", 1},
        {"<L layout='TBWUILayoutNone'><TBWUITestWidget/></L>", "CreateR.UnknownLayout TBWUILayoutNone", 0},
        {"<L style-sheet='/nonexistent/sheet.xml'/>", "", 0},
        {"<L><unclosed></L>", "", 0},
    };
    for (Case const& c : cases)
    {
        // Children and layout are both reset, as a failed build takes back neither the widgets it
        // added nor the layout it changed.
        m_root->DeleteChildren();
        m_root->SetLayout(R<TBWUILayout>(new TBWUILayoutGrid));
        EXPECT_EQ(Build(c.xml), 1u) << c.xml;
        if (*c.error)
            EXPECT_EQ(ErrorId(), c.error) << c.xml;
        else
            EXPECT_NE(ErrorId(), "") << c.xml;
        EXPECT_EQ(m_root->GetChildren().GetCount(), c.children) << c.xml;
    }
    // The unknown layout left the container without one.
    m_root->DeleteChildren();
    // Puts a grid in place first, so that the empty layout checked below can only come from this
    // failed build.
    m_root->SetLayout(R<TBWUILayout>(new TBWUILayoutGrid));
    EXPECT_EQ(Build("<L layout='TBWUILayoutNone'/>"), 1u);
    EXPECT_FALSE(m_root->GetLayout());
    // A widget whose Init failed stays in the dictionary.
    EXPECT_EQ(Build("<L><TBWUITestWidget ID='s' style='b'/></L>"), 1u);
    EXPECT_TRUE(!!m_xml.GetWidget(u"s"));
}

TEST_F(TBWUIXmlTest, TheSameLayoutClassKeepsItsObjectAndCells)
{
    ASSERT_EQ(Build("<L layout='TBWUILayoutGrid'><TBWUITestWidget ID='a' X='3'/></L>"), 0u);
    TBWUILayout* first = m_root->GetLayout().Get();
    // Create takes an element directly, so this build runs without the parser; the element names
    // the same layout class and has no children.
    ASSERT_EQ(m_xml.Create(R<TBWUIContainer>(m_root),
                           []
                           {
                               TBXmlDom element;
                               element.name = u"L";
                               element.attributes.Set(u"layout", u"TBWUILayoutGrid");
                               return element;
                           }()),
              0u);
    EXPECT_EQ(m_root->GetLayout().Get(), first);
    // The cell belongs to the layout, so it outlasts the build that made it, although the
    // builder's dictionary no longer knows the widget.
    EXPECT_EQ(Cell(u"a").column, 3);
    EXPECT_EQ(m_xml.GetWidgets().GetCount(), 0); // a new build forgets the earlier widgets
    ASSERT_EQ(Build("<L layout='TBWUILayoutTable'/>"), 0u);
    EXPECT_TRUE(!!R<TBWUILayoutTable>(TBObjectRefBase(m_root->GetLayout())));
    EXPECT_FALSE(Grid());
}

// Only widgets without an ID use up a number. If the first build gives AutoID7, the second gives
// AutoID8 and AutoID9, and the widget named x between them skips none.
TEST_F(TBWUIXmlTest, AutomaticIDsCountOnAcrossBuilds)
{
    ASSERT_EQ(Build("<L><TBWUITestWidget/></L>"), 0u);
    ASSERT_EQ(m_xml.GetWidgets().GetCount(), 1);
    std::string first = TBTestUTF8(m_xml.GetWidgets().GetKey(0));
    // With a start position of 0, rfind can match only at the beginning, so this is a test for the
    // prefix.
    ASSERT_EQ(first.rfind("AutoID", 0), 0u);
    // The number is read from the ID, past the six letters of "AutoID", because the test cannot
    // assume where the count stands when it starts.
    int n = std::stoi(first.substr(6));
    ASSERT_EQ(Build("<L><TBWUITestWidget/><TBWUITestWidget ID='x'/><TBWUITestWidget/></L>"), 0u);
    EXPECT_TRUE(!!m_xml.GetWidget(TBString(u"AutoID") + TBString::FromInt(n + 1)));
    EXPECT_TRUE(!!m_xml.GetWidget(TBString(u"AutoID") + TBString::FromInt(n + 2)));
    EXPECT_TRUE(!!m_xml.GetWidget(u"x"));
}

TEST_F(TBWUIXmlTest, ContainersAreBuiltInsideAndWindowsTakeNoCell)
{
    ASSERT_EQ(
        Build("<L NLS='Ctx'><ComponentPath>comp/one</ComponentPath><FontPath>#Fonts/Extra</FontPath>"
              "<TBWUITestContainer ID='box' layout='TBWUILayoutTable' NLS='Inner'>"
              "<TBWUITestWidget ID='in'/><Callback Event='Click'>inside()</Callback></TBWUITestContainer>"
              "<TBWUIPopup ID='pop'><TBWUITestWidget ID='p1'/></TBWUIPopup>"
              "<TBWUITestWidget ID='w' class='big' style-class='huge'/></L>"),
        0u);
    EXPECT_EQ(TBTestUTF8(m_root->GetNLSContext()), "Ctx");
    ASSERT_EQ(m_root->GetComponentPaths().GetCount(), 1);
    EXPECT_EQ(TBTestUTF8(m_root->GetComponentPaths()[0]), "comp/one");
    // Font paths are asked of TBUIFont itself, not of the container that the component paths above
    // were stored in.
    TBTList<TBString> fonts;
    TBUIFont::GetFontPaths(fonts);
    EXPECT_TRUE(fonts.Contains(u"#Fonts/Extra"));

    R<TBWUIContainer> box;
    box.SafeSet(m_xml.GetWidget(u"box"));
    ASSERT_TRUE(!!box);
    EXPECT_EQ(TBTestUTF8(box->GetNLSContext()), "Inner");
    ASSERT_EQ(box->GetChildren().GetCount(), 1);
    EXPECT_TRUE(!!R<TBWUILayoutTable>(TBObjectRefBase(box->GetLayout())));
    ASSERT_EQ(m_xml.GetCallbacks().GetCount(), 1);
    // A callback belongs to the element it stands in, here the inner container and not the root.
    EXPECT_EQ(m_xml.GetCallbacks()[0].widget, R<TBWUIWidget>(box));

    // The popup is filled but has no cell in the root's grid.
    R<TBWUIContainer> pop;
    pop.SafeSet(m_xml.GetWidget(u"pop"));
    ASSERT_TRUE(!!pop);
    EXPECT_EQ(pop->GetChildren().GetCount(), 1);
    // -100 is the mark that Cell leaves when the grid has no such id.
    EXPECT_EQ(Cell(u"pop").row, -100);
    EXPECT_EQ(Cell(u"box").row, 0);
    // box is in row 0, pop uses up row 1 without filling it, and w follows in row 2.
    EXPECT_EQ(Cell(u"w").row, 2); // the popup still counted a row
    // When both attributes are given, style-class wins over class.
    EXPECT_EQ(TBTestUTF8(m_xml.GetWidget(u"w")->GetStyleClass()), "huge");
}

TEST_F(TBWUIXmlTest, UnknownElementsBecomeXmlWidgetsWhoseCallbacksAreCollected)
{
    // MyButton has no creator of its own, so the one registered under this name builds it. Without
    // the registration the build would fail with CreateR.UnknownWidget, as NoSuchWidget does
    // above.
    RegisteredClass xmlWidget(u"TBWUIXmlWidget", TBWUIWidgetRegistry::New<TBWUITestXmlWidget>);
    std::string xml = "<L>\n<Callback Event='Load' async='true'>start()</Callback>\n"
                      "<MyButton ID='b'>\n  <Callback Event='Click'>go()</Callback>\n"
                      "  <Callback async='false'/>\n  <TBWUITestWidget ID='notbuilt'/>\n</MyButton>\n</L>";
    ASSERT_EQ(Build(xml), 0u);
    R<TBWUITestXmlWidget> button;
    button.SafeSet(m_xml.GetWidget(u"b"));
    ASSERT_TRUE(!!button);
    // Of the elements inside such a widget only the callbacks are taken; the ordinary widget among
    // them is not created.
    EXPECT_FALSE(m_xml.GetWidget(u"notbuilt"));
    EXPECT_EQ(m_root->GetChildren().GetCount(), 1);
    TBTList<TBWUIXml::CallbackScript> const& callbacks = m_xml.GetCallbacks();
    ASSERT_EQ(callbacks.GetCount(), 3);
    // The positions are the ones the parser recorded for the elements.
    TBXmlDom document;
    TBStreamBufferConst stream(xml.data(), u32(xml.size()));
    ASSERT_EQ(TBXmlParser::Parse(stream, document), 0u);
    // The line breaks and spaces between elements add no children, so index 0 is the Load callback
    // and index 1 is MyButton. The pointers lead into document, which must stay unchanged while
    // they are used.
    TBXmlDom const* elements[] = {&document.children[0], &document.children[1].children[0],
                                  &document.children[1].children[1]};
    struct Case
    {
        TBWUIWidget* widget;
        char const* event;
        char const* script;
        // The reverse of the async attribute: "true" gives 0, while "false" or no attribute gives
        // 1.
        i32 synchronous;
    };
    // In document order. The last callback has neither an event nor a script and is still
    // collected, with both texts empty.
    Case const cases[] = {
        {m_root.Get(), "Load", "start()", 0}, {button.Get(), "Click", "go()", 1}, {button.Get(), "", "", 1}};
    for (i32 i = 0; i < 3; i++)
    {
        EXPECT_EQ(callbacks[i].widget.Get(), cases[i].widget) << i;
        EXPECT_EQ(TBTestUTF8(callbacks[i].event), cases[i].event) << i;
        EXPECT_EQ(TBTestUTF8(callbacks[i].script), cases[i].script) << i;
        EXPECT_EQ(callbacks[i].synchronous, cases[i].synchronous) << i;
        EXPECT_EQ(callbacks[i].line, elements[i]->line) << i;
        EXPECT_EQ(callbacks[i].column, elements[i]->column) << i;
    }
}

// The root element takes up one level: kMaxNesting - 1 containers below it are accepted, and one
// more is refused.
TEST_F(TBWUIXmlTest, NestingDeeperThanTheLimitFails)
{
    auto nested = [](int depth)
    {
        std::string xml = "<L>";
        for (int i = 0; i < depth; i++)
            xml += "<TBWUITestContainer>";
        for (int i = 0; i < depth; i++)
            xml += "</TBWUITestContainer>";
        return xml + "</L>";
    };
    EXPECT_EQ(Build(nested(TBWUIXml::kMaxNesting - 1)), 0u);
    // Clears the deep tree of the first build, so that the second starts from an empty root.
    m_root->DeleteChildren();
    EXPECT_EQ(Build(nested(TBWUIXml::kMaxNesting)), 1u);
    EXPECT_EQ(ErrorId(), "CreateR.TooDeep TBWUITestContainer 256");
}

TEST_F(TBWUIXmlTest, StyleSheetsAreLoadedOnceAndFailuresAreNotKept)
{
    char path[] = "/tmp/TBWUIXmlTestXXXXXX";
    // Creates the file empty and writes the final name over the X's, so path must be a writable
    // array and the URL can be made only after this call.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string url = std::string("file://") + path;
    std::string xml = "<L style-sheet='" + url + "'><TBWUITestWidget ID='w'/></L>";
    // Missing content first: the load fails, and the next use tries again.
    EXPECT_EQ(Build(xml), 1u);
    FILE* f = fopen(path, "w");
    ASSERT_NE(f, nullptr);
    fputs("<style><panel color='ff112233'/></style>", f);
    fclose(f);
    m_root->DeleteChildren();
    ASSERT_EQ(Build(xml), 0u) << ErrorId();
    // Holding a reference keeps this sheet alive to the end, so the pointer comparison below
    // cannot be met by a new sheet at a reused address.
    R<TBUIStyle> sheet = m_root->GetStyle();
    EXPECT_NE(sheet.Get(), TBUIStyle::GetDefault());
    EXPECT_EQ(TBTestUTF8(m_xml.GetWidget(u"w")->GetStyleValue(u"panel", u"color")), "ff112233");
    // Loaded once: a changed file is not read again.
    f = fopen(path, "w");
    fputs("<style><panel color='ff445566'/></style>", f);
    fclose(f);
    m_root->DeleteChildren();
    ASSERT_EQ(Build(xml), 0u);
    // The same object, not merely an equal one, shows that the second content was not loaded.
    EXPECT_EQ(m_root->GetStyle().Get(), sheet.Get());
    unlink(path);
}

} // namespace
