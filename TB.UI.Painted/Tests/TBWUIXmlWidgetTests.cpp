// XML-defined widgets: definitions found in the ancestors' component folders, parsed and
// registered once per type, children built by the controller, which then fails for want of a
// script engine; argument types, events, the EnterKey and the invoker's failures.
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBScript.h"
#include "TBStreamTestSupport.h"
#include "TBTestString.h"
#include "TBUIPTestFixture.h"
#include "TBWUIXml.h"
#include "TBWUIXmlWidget.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

namespace
{
// Tests XML-defined widgets by writing definition files into temporary folders and building
// one-element layouts that name them. A test writes its file, calls Build, then checks the error
// records and the widget fetched by ID. Build returns 1 even when the widget exists, because no
// script engine is registered, so the record ids tell the outcomes apart. Each test uses type
// names of its own, so a type entered by one cannot answer for another.
class TBWUIXmlWidgetTest : public TBUIPRootFixture
{
protected:
    void SetUp() override
    {
        TBUIPRootFixture::SetUp();
        // The order matters: this folder is searched before the second, and the caching test
        // relies on a miss here.
        root->GetComponentPaths().Add(TBTestString("file://" + first.Path()));
        root->GetComponentPaths().Add(TBTestString("file://" + second.Path()));
        // The tests compare whole record lists, so nothing from the set-up may remain.
        TBError::GetCurrent().GetErrors().RemoveAll();
    }

    // Builds <type ID=id .../> into the root as a layout would; the build's result.
    u32 Build(std::string const& type, char16_t const* id, bool defaultButton = false)
    {
        TBXmlDom layout;
        layout.name = u"Layout";
        TBXmlDom& element = layout.children.Add();
        element.name = TBTestString(type);
        element.attributes.Set(u"ID", id);
        // The attribute is left out rather than set to false, so ordinary builds also cover its
        // absence.
        if (defaultButton)
            element.attributes.Set(u"default-button", u"true");
        return builder.Create(R<TBWUIContainer>(root), layout);
    }
    R<TBWUIXmlWidget> Widget(char16_t const* id)
    {
        R<TBWUIXmlWidget> widget;
        widget.SafeSet(builder.GetWidget(id));
        return widget;
    }
    // Oldest first, so back() is the latest failure. The ids are copied and outlive a later
    // RemoveAll.
    static std::vector<std::string> ErrorIds()
    {
        std::vector<std::string> ids;
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        for (i32 i = 0; i < errors.GetCount(); i++)
            ids.push_back(errors[i].id);
        return ids;
    }

    TBTestTempDir first;
    TBTestTempDir second;
    TBWUIXml builder;
};

// The root element's name differs from the types built from it, and the blanks around "title" are
// there to be trimmed. Of the five elements inside, one is a child widget.
std::string const kPanel = "<Panel>\n"
                           "  <Event>Changed</Event>\n"
                           "  <Event>Click</Event>\n"
                           "  <Method Name=\"SetTitle\">\n"
                           "    <Input><string> title </string></Input>\n"
                           "    <Code>title_set(title);</Code>\n"
                           "  </Method>\n"
                           "  <Method Name=\"Sum\">\n"
                           "    <Input><int>a</int><float>b</float></Input>\n"
                           "    <Output><double>first</double><object>second</object></Output>\n"
                           "  </Method>\n"
                           "  <TBUIPTestBlock ID=\"inner\"/>\n"
                           "</Panel>\n";
} // namespace

TEST_F(TBWUIXmlWidgetTest, ChildrenAreBuiltAndTheMissingEngineIsTheRecord)
{
    TBTestWriteFile(second.File("XPanelA.xml"), kPanel);
    EXPECT_EQ(1u, Build("XPanelA", u"panel"));
    // The exact list also shows that the miss in the first folder leaves no record.
    EXPECT_EQ((std::vector<std::string>{"Get.UnknownLanguage"}), ErrorIds());
    R<TBWUIXmlWidget> panel = Widget(u"panel");
    ASSERT_TRUE(!!panel);
    // The type is named after the layout's element, not after the definition's root "Panel".
    EXPECT_TRUE(panel->GetType()->GetName() == u"XPanelA");
    EXPECT_EQ(TBWUIXmlWidget::GetClassType(), panel->GetType()->GetParent());
    EXPECT_TRUE(panel->GetType()->IsKindOf(TBUIPContainer::GetClassType()));
    // Event and Method elements declare and build nothing; the single child is the test block.
    ASSERT_EQ(1, panel->GetChildren().GetCount());
    EXPECT_TRUE(panel->GetChildren()[0]->GetName() == u"inner");
    // The panel is still alive here, so its controller is not listed in the global set.
    EXPECT_TRUE(TBWUIController::GetControllers().GetCount() == 0);
    // The events of the definition, and the widget's published methods with their arguments.
    EXPECT_FALSE(TBEventRegister::Find(panel->GetType(), u"Changed").IsNull());
    EXPECT_TRUE(TBEventRegister::Find(panel->GetType(), u"Click").GetName() == TBString(u"XPanelA::Click"));
    TBScript::Method const* sum = TBScript::GetMethod(panel->GetType(), u"Sum");
    ASSERT_NE(nullptr, sum);
    std::vector<std::string> arguments;
    // The array ends at the entry where both name and type name are null; an entry with one of
    // them still counts.
    for (TBScript::Argument const* a = sum->arguments; a->name || a->typeName; a++)
        arguments.push_back(TBTestUTF8(TBString(a->name)) + ":" + TBTestUTF8(TBString(a->typeName)) +
                            (a->isOutput ? ":out" : ""));
    // Outputs follow inputs in the same array. "object" is published as TBObjectRef, while the
    // other types keep their names.
    EXPECT_EQ((std::vector<std::string>{"a:int", "b:float", "first:double:out", "second:TBObjectRef:out"}),
              arguments);
    TBScript::Method const* setTitle = TBScript::GetMethod(panel->GetType(), u"SetTitle");
    ASSERT_NE(nullptr, setTitle);
    EXPECT_TRUE(TBString(setTitle->arguments[0].name) == u"title");
}

TEST_F(TBWUIXmlWidgetTest, DefinitionsAreSearchedOncePerURLAndCached)
{
    // The first folder lacks it, the second has it.
    TBTestWriteFile(second.File("XPanelB.xml"), kPanel);
    EXPECT_EQ(1u, Build("XPanelB", u"one"));
    // Later files change nothing: the first folder is known to miss, the second is cached.
    TBTestWriteFile(first.File("XPanelB.xml"),
                    "<Panel><TBUIPTestBlock ID=\"a\"/><TBUIPTestBlock ID=\"b\"/></Panel>");
    // Reading this file again would fail to parse and change the records checked below.
    TBTestWriteFile(second.File("XPanelB.xml"), "not xml");
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(1u, Build("XPanelB", u"two"));
    EXPECT_EQ((std::vector<std::string>{"Get.UnknownLanguage"}), ErrorIds());
    ASSERT_TRUE(!!Widget(u"two"));
    // One child means the cached definition was used; two would mean the first folder was searched
    // again.
    EXPECT_EQ(1, Widget(u"two")->GetChildren().GetCount());
}

TEST_F(TBWUIXmlWidgetTest, TheNearerAncestorsFolderWins)
{
    TBTestWriteFile(first.File("XPanelC.xml"), "<P><TBUIPTestBlock ID=\"far\"/></P>");
    TBUIPTestGroup* group = Add(new TBUIPTestGroup(u"group", R<TBWUIContainer>(root)), TBRect(0, 0, 10, 10));
    TBTestTempDir nearer;
    TBTestWriteFile(nearer.File("XPanelC.xml"), "<P><TBUIPTestBlock ID=\"near\"/></P>");
    group->GetComponentPaths().Add(TBTestString("file://" + nearer.Path()));
    TBXmlDom layout;
    layout.name = u"Layout";
    layout.children.Add().name = u"XPanelC";
    layout.children[0].attributes.Set(u"ID", u"c");
    // Built into the group instead of through Build, so the search starts at the group's folder
    // before it reaches the root's.
    EXPECT_EQ(1u, builder.Create(R<TBWUIContainer>(group), layout));
    R<TBWUIXmlWidget> c;
    c.SafeSet(builder.GetWidget(u"c"));
    ASSERT_TRUE(!!c);
    ASSERT_EQ(1, c->GetChildren().GetCount());
    EXPECT_TRUE(c->GetChildren()[0]->GetName() == u"near");
}

TEST_F(TBWUIXmlWidgetTest, AMissingDefinitionFailsWithItsName)
{
    EXPECT_EQ(1u, Build("XNowhere", u"n"));
    ASSERT_FALSE(ErrorIds().empty());
    // Only the last record is checked; others may come before it.
    EXPECT_EQ("SearchXml.NotFound", ErrorIds().back());
    EXPECT_TRUE(TBError::GetCurrent().GetErrors()[TBError::GetCurrent().GetErrors().GetCount() - 1].args[0] ==
                u"XNowhere");
}

TEST_F(TBWUIXmlWidgetTest, AnUnknownArgumentTypeFailsTheRegistrationOnce)
{
    // "bool" is not an accepted argument type. The event stands after the method, so a
    // registration that stops there never reaches it.
    TBTestWriteFile(second.File("XBadArgs.xml"),
                    "<W><Method Name=\"Go\"><Input><bool>flag</bool></Input></Method>"
                    "<Event>Late</Event><TBUIPTestBlock ID=\"x\"/></W>");
    EXPECT_EQ(1u, Build("XBadArgs", u"bad"));
    // No engine record appears: the failure comes before the controller is asked to build, which
    // is why the widget has no children.
    ASSERT_EQ((std::vector<std::string>{"RegisterXmlWidget.InvalidArgumentType"}), ErrorIds());
    TBStringList const& args = TBError::GetCurrent().GetErrors()[0].args;
    ASSERT_EQ(3, args.GetCount());
    EXPECT_TRUE(args[0] == u"Go" && args[1] == u"flag" && args[2] == u"bool");
    EXPECT_EQ(0, Widget(u"bad")->GetChildren().GetCount());
    // The type stays entered: the next widget skips the declarations and builds its children.
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(1u, Build("XBadArgs", u"again"));
    EXPECT_EQ((std::vector<std::string>{"Get.UnknownLanguage"}), ErrorIds());
    EXPECT_EQ(1, Widget(u"again")->GetChildren().GetCount());
    // "Late" stays unregistered even after the second build, since the declarations are not read
    // again.
    EXPECT_TRUE(TBEventRegister::Find(Widget(u"again")->GetType(), u"Late").IsNull());
}

TEST_F(TBWUIXmlWidgetTest, DefaultButtonFiresEnterKeyAndStopsReturn)
{
    TBTestWriteFile(second.File("XButtonish.xml"), "<W/>");
    (void)Build("XButtonish", u"plain");
    // Fetched before the next build, so the test does not depend on the builder still knowing an
    // ID from an earlier layout.
    R<TBWUIXmlWidget> plain = Widget(u"plain");
    (void)Build("XButtonish", u"default", true);
    ASSERT_TRUE(!!plain);
    R<TBWUIXmlWidget> dflt;
    dflt.SafeSet(builder.GetWidget(u"default"));
    ASSERT_TRUE(!!dflt);
    EXPECT_TRUE(dflt->IsDefaultButton());
    struct Counter : TBObject
    {
        int count = 0;
        void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    } counter;
    dflt->Connect(R<TBObject>(&counter), TBWUIXmlWidget::EventEnterKey(), &Counter::On, R<TBObject>());
    // 0 means the key was consumed; the plain widget's 1 below lets Return go on.
    EXPECT_EQ(0u, dflt->OnReturnKey());
    EXPECT_EQ(1, counter.count);
    EXPECT_FALSE(plain->IsDefaultButton());
    EXPECT_EQ(1u, plain->OnReturnKey());
}

TEST_F(TBWUIXmlWidgetTest, TheInvokerNeedsAnXmlWidgetAndAnEngine)
{
    TBTestWriteFile(second.File("XInvoked.xml"), kPanel);
    EXPECT_EQ(1u, Build("XInvoked", u"w"));
    R<TBWUIXmlWidget> w = Widget(u"w");
    ASSERT_TRUE(!!w);
    TBTList<R<TBObject>> arguments;
    TBTList<R<TBObject>> results;
    // Drops the record left by Build, which has the same id as the one expected from Invoke.
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(1u, TBWUIXmlWidget::Invoke(R<TBObject>(w.Get()), u"SetTitle", arguments, results));
    EXPECT_EQ((std::vector<std::string>{"Get.UnknownLanguage"}), ErrorIds());
    EXPECT_EQ(0, results.GetCount());
    // Setting an attribute through the scripted setter reports the same failure.
    EXPECT_EQ(1u, w->SetAttribute(u"Title", u"text"));
    TBObject plain;
    // An object that is no XML widget is refused under a different id. The earlier records are
    // still in the list, hence back().
    EXPECT_EQ(1u, TBWUIXmlWidget::Invoke(R<TBObject>(&plain), u"SetTitle", arguments, results));
    EXPECT_EQ("Invoker.UnknownMethod", ErrorIds().back());
}

TEST_F(TBWUIXmlWidgetTest, ADefinitionHoldingItsOwnTypeIsRefusedAtTheNestingLimit)
{
    // Without the limit each level would build the next for good.
    TBTestWriteFile(second.File("XSelf.xml"), "<W><XSelf ID=\"again\"/></W>");
    EXPECT_EQ(1u, Build("XSelf", u"self"));
    std::vector<std::string> const ids = ErrorIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ("Init.TooDeep", ids.back());
    i32 depth = 0;
    // Follows the first child down and counts containers. The bound of 100 ends the loop should
    // the nesting limit fail.
    for (TBWUIWidget* w = Widget(u"self").Get(); w && TBWUIContainer::Cast(w) && depth < 100; depth++)
    {
        TBWUIContainer* c = TBWUIContainer::Cast(w);
        w = c->GetChildren().GetCount() > 0 ? c->GetChildren()[0].Get() : nullptr;
    }
    // The outermost widget and eight nested ones: the ninth has no child, so the walk ends with
    // depth at 9.
    EXPECT_EQ(9, depth);
}
