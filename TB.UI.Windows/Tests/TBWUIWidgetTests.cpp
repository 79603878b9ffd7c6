/*
 * Drives small trees of widgets through their public calls and compares the outcome with counters,
 * a journal and error records. Passing a parent to a constructor builds the tree. The fixture
 * empties the journal before a test and drops focus, posted events and errors after it, since all
 * of these outlive a single test. The last test sends attributes through a script class whose one
 * native function journals its calls.
 */
#include "TBWUIWidget.h"
#include "TBError.h"
#include "TBLocale.h"
#include "TBPlatCursor.h"
#include "TBScript.h"
#include "TBBoxing.h"
#include "TBWUITestWidgets.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Utf8(TBString const& s)
{
    char buffer[1024];
    s.ToBytes(buffer, sizeof buffer, TBString::kEncodingUTF8);
    return buffer;
}

class TBWUIWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { TBWUITestJournal().RemoveAll(); }
    void TearDown() override
    {
        // The focus goes first, so anything its change posts is still delivered here and not in
        // the next test. Errors go last, so those raised by that delivery go too.
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
        TBEventSource::ProcessPosted();
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
};

TBXmlDom Element(std::vector<std::pair<char16_t const*, char16_t const*>> const& attributes)
{
    TBXmlDom element;
    element.name = u"TBWUITestWidget";
    for (auto const& a : attributes)
        element.attributes.Set(a.first, a.second);
    return element;
}

TEST_F(TBWUIWidgetTest, ConstructionLinksIntoTheParentOrTheTopLevelSet)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestWidget* child = new TBWUITestWidget(u"child", R<TBWUIContainer>(top));
    EXPECT_TRUE(TBWUIWidget::GetTopLevelWidgets().Contains(R<TBWUIWidget>(top)));
    EXPECT_FALSE(TBWUIWidget::GetTopLevelWidgets().Contains(R<TBWUIWidget>(child)));
    ASSERT_EQ(top->GetChildren().GetCount(), 1);
    EXPECT_EQ(top->GetChildren()[0].Get(), child);
    EXPECT_TRUE(TBRect::Empty() == child->GetRect());

    // The count is read right after the delete with no ProcessPosted between, so EventDestroy has
    // to be sent during the destruction; a posted event would come too late.
    TBWUITestEventCounter destroyed;
    destroyed.Watch(child, TBWUIWidget::EventDestroy());
    delete child;
    EXPECT_EQ(destroyed.count, 1);
    EXPECT_EQ(top->GetChildren().GetCount(), 0);
    R<TBWUIWidget> topRef(top);
    top.Delete();
    EXPECT_FALSE(TBWUIWidget::GetTopLevelWidgets().Contains(topRef));
}

TEST_F(TBWUIWidgetTest, InitReadsBreakableClassAndStyle)
{
    struct Case
    {
        char16_t const* breakable;
        bool expected;
    };
    for (Case c : {Case{u"true", true}, Case{u"1", false}, Case{u"TRUE", false}, Case{u"", false}})
    {
        TBObjectDeleteHandler<TBWUITestWidget> w(new TBWUITestWidget(u"w", R<TBWUIContainer>()));
        // Set to true first, so a false afterwards comes from the value read and not from the
        // default: the exact lower-case "true" counts, while "1" or "TRUE" turn the flag off
        // again.
        ASSERT_EQ(w->Init(Element({{u"breakable", u"true"}})), 0u);
        ASSERT_TRUE(w->IsBreakable());
        ASSERT_EQ(w->Init(Element({{u"breakable", c.breakable}})), 0u);
        EXPECT_EQ(w->IsBreakable(), c.expected) << Utf8(c.breakable);
    }

    TBObjectDeleteHandler<TBWUITestWidget> w(new TBWUITestWidget(u"w", R<TBWUIContainer>()));
    EXPECT_EQ(Utf8(w->GetStyleClass()), "widget");
    // The style splits at semicolons, the empty piece between two of them is skipped, and blanks
    // around names and values are dropped. The pieces are stored under the class named by the same
    // element, here "panel".
    ASSERT_EQ(w->Init(Element({{u"class", u"panel"}, {u"style", u" color : ff00ff00 ;; border: 1 "}})), 0u);
    EXPECT_EQ(Utf8(w->GetStyleClass()), "panel");
    EXPECT_EQ(Utf8(w->GetStyleValue(u"panel", u"color")), "ff00ff00");
    EXPECT_EQ(w->GetStyleColor(u"panel", u"color"), TBUIColor(0xff00ff00));
    EXPECT_EQ(Utf8(w->GetStyleValue(u"panel", u"border")), "1");
}

TEST_F(TBWUIWidgetTest, AStylePieceWithoutAColonFailsAndKeepsTheEarlierPieces)
{
    TBObjectDeleteHandler<TBWUITestWidget> w(new TBWUITestWidget(u"w", R<TBWUIContainer>()));
    // Pieces are applied from left to right: a is stored, broken has no colon and ends the walk
    // with 1, and b is never reached. The error carries the whole style text and the failing piece
    // without its blanks.
    EXPECT_EQ(w->Init(Element({{u"style", u"a: 1; broken; b: 2"}})), 1u);
    ASSERT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
    TBErrorRecord const& error = TBError::GetCurrent().GetErrors()[0];
    EXPECT_STREQ(error.id, "Init.InvalidStyle");
    ASSERT_EQ(error.args.GetCount(), 2);
    EXPECT_EQ(Utf8(error.args[0]), "a: 1; broken; b: 2");
    EXPECT_EQ(Utf8(error.args[1]), "broken");
    EXPECT_EQ(Utf8(w->GetStyleValue(u"widget", u"a")), "1");
    EXPECT_TRUE(w->GetStyleValue(u"widget", u"b").IsEmpty());
}

TEST_F(TBWUIWidgetTest, StyleValuesComeFromTheWidgetThenTheNearestContainerStyle)
{
    // Declared before the widgets, so its handler is destroyed after theirs and the style outlasts
    // its users.
    TBObjectDeleteHandler<TBUIStyle> outer(new TBUIStyle);
    outer->SetValue(u"label", u"color", u"ff111111");
    outer->SetValue(u"label", u"size", u"12");
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestContainer* mid = new TBWUITestContainer(u"mid", R<TBWUIContainer>(top));
    TBWUITestWidget* w = new TBWUITestWidget(u"w", R<TBWUIContainer>(mid));
    ASSERT_EQ(top->SetStyle(R<TBUIStyle>(outer)), 0u);
    EXPECT_EQ(w->GetStyle().Get(), outer.Get());

    TBWUITestEventCounter changes;
    changes.Watch(w, TBWUIWidget::EventStyleChange());
    EXPECT_EQ(w->SetStyleValue(u"label", u"color", u"ff111111"), 0u); // already the inherited value
    EXPECT_EQ(changes.count, 0);
    // A differing value is kept for this widget alone and fires the event at once. The size, which
    // it does not set, still comes from the container.
    EXPECT_EQ(w->SetStyleValue(u"label", u"color", u"ff222222"), 0u);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(Utf8(w->GetStyleValue(u"label", u"color")), "ff222222");
    EXPECT_EQ(Utf8(w->GetStyleValue(u"label", u"size")), "12");
    // Nothing is set for label-over, so the lookup falls back to label and finds 12.
    EXPECT_EQ(Utf8(w->GetStyleValue(u"label-over", u"size")), "12");
    // A widget beside it still sees the container's value.
    TBWUITestWidget* other = new TBWUITestWidget(u"other", R<TBWUIContainer>(mid));
    EXPECT_EQ(Utf8(other->GetStyleValue(u"label", u"color")), "ff111111");
}

TEST_F(TBWUIWidgetTest, TranslationsClimbTheParentsGrowingTheKey)
{
    // These dictionaries belong to the locale and outlast the test, so every entry set here is
    // removed again.
    TBTDictionary<TBString, TBString>& main = *TBLocale::GetDictionary(u"TBWUITestMain");
    TBTDictionary<TBString, TBString>& containers = *TBLocale::GetDictionary(u"TBWUITestContainer");
    TBTDictionary<TBString, TBString>& widgets = *TBLocale::GetDictionary(u"TBWUITestWidget");
    TBObjectDeleteHandler<TBWUITestContainer> window(new TBWUITestContainer(u"Main", R<TBWUIContainer>()));
    window->SetNLSContext(u"TBWUITestMain");
    TBWUITestContainer* panel = new TBWUITestContainer(u"panel", R<TBWUIContainer>(window));
    TBWUITestWidget* ok = new TBWUITestWidget(u"ok", R<TBWUIContainer>(panel));

    // The key is title at the widget, ok/title at the panel and panel/ok/title at the window,
    // whose own name is not part of it. The outermost entry wins; removing it uncovers the next
    // one inwards.
    main.Set(u"panel/ok/title", u"from the window");
    containers.Set(u"ok/title", u"from the container class");
    widgets.Set(u"title", u"from the widget class");
    EXPECT_EQ(Utf8(ok->GetNLSText(u"title", u"")), "from the window");
    main.Remove(u"panel/ok/title");
    EXPECT_EQ(Utf8(ok->GetNLSText(u"title", u"")), "from the container class");
    containers.Remove(u"ok/title");
    EXPECT_EQ(Utf8(ok->GetNLSText(u"title", u"")), "from the widget class");
    // A default ends the walk at the first context.
    EXPECT_EQ(Utf8(ok->GetNLSText(u"title", u"fallback")), "fallback");
    widgets.Remove(u"title");
}

TEST_F(TBWUIWidgetTest, SetRectChangesOnlyOnADifferentRectangle)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestWidget* w = new TBWUITestWidget(u"w", R<TBWUIContainer>(top));
    // A new tree may still have layouts pending. They are worked off first, so the later checks
    // see what SetRect itself causes.
    TBEventSource::ProcessPosted();
    top->LayoutChildren();
    ASSERT_FALSE(top->IsLayoutPending());
    int before = w->m_rectChanges;
    w->SetRect(TBRect(0, 0, 10, 10));
    w->SetRect(TBRect(0, 0, 10, 10));
    EXPECT_EQ(w->m_rectChanges - before, 1);
    top->SetRect(TBRect(0, 0, 50, 50));
    EXPECT_TRUE(top->IsLayoutPending());
    top->LayoutChildren();
    // The layout is done and the rectangle is the same, so nothing may be marked again, or each
    // repeated call would cost another layout.
    top->SetRect(TBRect(0, 0, 50, 50));
    EXPECT_FALSE(top->IsLayoutPending());
}

TEST_F(TBWUIWidgetTest, CursorNumbersSelectTheThemeCursor)
{
    using TBPlat::Cursor;
    struct Case
    {
        int number;
        Cursor cursor;
    };
    TBObjectDeleteHandler<TBWUITestWidget> w(new TBWUITestWidget(u"w", R<TBWUIContainer>()));
    for (Case c : {Case{1, Cursor::PointingHand}, Case{0, Cursor::Arrow}, Case{2, Cursor::Cross},
                   Case{3, Cursor::Arrow}, Case{4, Cursor::IBeam}, Case{5, Cursor::NotAllowed},
                   Case{6, Cursor::Arrow}, Case{7, Cursor::ResizeLeftRight}, Case{8, Cursor::ResizeUpDown},
                   Case{9, Cursor::Arrow}, Case{-1, Cursor::Arrow}})
    {
        // No case expects Watch, so the check fails if SetCursor leaves the cursor alone. Numbers
        // without a cursor of their own, such as 3, 9 or -1, give the arrow.
        TBPlat::SetCursor(Cursor::Watch);
        w->SetCursor(c.number);
        EXPECT_EQ(TBPlat::GetCursor(), c.cursor) << c.number;
    }
    TBPlat::SetCursor(Cursor::Arrow);
}

TEST_F(TBWUIWidgetTest, PathEscapesSlashesAndToScreenAddsTheOrigins)
{
    TBObjectDeleteHandler<TBWUITestContainer> top(new TBWUITestContainer(u"top", R<TBWUIContainer>()));
    TBWUITestContainer* mid = new TBWUITestContainer(u"a/b", R<TBWUIContainer>(top));
    TBWUITestWidget* w = new TBWUITestWidget(u"leaf", R<TBWUIContainer>(mid));
    // A slash inside a name is escaped, or a/b would read as two levels.
    EXPECT_EQ(Utf8(w->GetPath()), "top/a\\/b/leaf");
    // The origins add up to 100 + 10 + 5 = 115 and 100 + 20 + 6 = 126. Fractions are cut: 115.5
    // gives 115 and 115 + 20.7 = 135.7 gives 135.
    top->SetRect(TBRect(100, 100, 300, 300));
    mid->SetRect(TBRect(10, 20, 110, 120));
    w->SetRect(TBRect(5, 6, 25, 26));
    // No native window above: only the rectangles' origins.
    EXPECT_TRUE(TBWUIWidget::ToScreen(R<TBWUIWidget>(w), TBRect(0.5f, 0.5f, 20.7f, 20.7f)) ==
                TBRect(115, 126, 135, 146));
}

// A widget class that publishes setters to scripts, for SetAttribute.
class TBWUITestScripted : public TBWUITestWidget
{
    TB_CLASS(TBWUITestScripted, TBWUITestWidget)
public:
    using TBWUITestWidget::TBWUITestWidget;
};

// Serves every setter and tells them apart by name. A call is journalled before its outcome is
// decided, so a refused one shows too. SetObject and SetPair have no branch: were they called,
// their entries would fail the comparison below.
u32 InvokeSetter(R<TBObject> const&, TBString const& method, TBTList<R<TBObject>> const& arguments,
                 TBTList<R<TBObject>>& results)
{
    TBString value;
    if (method == u"SetTitle" || method == u"SetFail")
        value = TBBoxing<TBString>::Unbox(arguments[0]);
    else if (method == u"SetCount")
        value = TBString::FromInt(TBBoxing<TBInteger>::Unbox(arguments[0]));
    else if (method == u"SetScale")
        value = TBString::FromFloat(TBBoxing<TBFloat>::Unbox(arguments[0]));
    TBWUITestJournal() << method + u"=" + value;
    results.Add(TBBoxing<TBString>::Box(u"result"));
    if (method == u"SetFail")
    {
        TBError::Set(__FILE__, __LINE__, "SetFail.Refused");
        return 1;
    }
    return 0;
}

TBScript::Argument const kOneString[] = {{u"value", u"TBString", 0}, {nullptr, nullptr, 0}};
TBScript::Argument const kOneInt[] = {{u"value", u"int", 0}, {nullptr, nullptr, 0}};
TBScript::Argument const kOneFloat[] = {{u"value", u"float", 0}, {nullptr, nullptr, 0}};
TBScript::Argument const kOneObject[] = {{u"value", u"TBObjectRef", 0}, {nullptr, nullptr, 0}};
TBScript::Argument const kTwo[] = {{u"a", u"int", 0}, {u"b", u"int", 0}, {nullptr, nullptr, 0}};
TBScript::Method const kSetters[] = {
    {u"SetTitle", kOneString, InvokeSetter},
    {u"SetCount", kOneInt, InvokeSetter},
    {u"SetScale", kOneFloat, InvokeSetter},
    {u"SetObject", kOneObject, InvokeSetter},
    {u"SetPair", kTwo, InvokeSetter},
    {u"SetFail", kOneString, InvokeSetter},
    {nullptr, nullptr, nullptr},
};
// Registered by address, so it and the tables it points to are constants that live until the
// program ends.
TBScript::ObjectClass const kScripted = {u"TBWUITestScripted", kSetters};

TEST_F(TBWUIWidgetTest, AttributesGoThroughTheScriptSettersInOrder)
{
    // The registration outlives the test; the flag keeps a repeated run in the same process from
    // registering the class twice.
    static bool registered = false;
    if (!registered)
    {
        ASSERT_EQ(TBScript::RegisterClass(TBWUITestScripted::GetClassType(), &kScripted), 0u);
        registered = true;
    }
    TBObjectDeleteHandler<TBWUITestScripted> w(new TBWUITestScripted(u"w", R<TBWUIContainer>()));
    TBTDictionary<TBString, TBString> attributes;
    attributes.Set(u"Title", u"Hello");
    attributes.Set(u"Count", u"42");
    attributes.Set(u"Scale", u"1.5");
    attributes.Set(u"Object", u"x");  // an argument type it cannot convert: skipped
    attributes.Set(u"Pair", u"1");    // not one argument: skipped
    attributes.Set(u"Missing", u"1"); // no such setter: skipped
    attributes.Set(u"Fail", u"now");
    attributes.Set(u"Title", u"Again"); // replaces the first value in place
    attributes.Set(u"After", u"1");
    // Each name gets Set in front, and its value is converted to the type the setter declares:
    // "1.5" goes in as a float and is journalled as 1.500000. Title leads because replacing its
    // value kept its place. The 1 from SetFail is handed on, while skipped attributes are no
    // error.
    EXPECT_EQ(w->SetAttributes(attributes), 1u);
    std::vector<std::string> journal;
    for (i32 i = 0; i < TBWUITestJournal().GetCount(); i++)
        journal.push_back(Utf8(TBWUITestJournal()[i]));
    EXPECT_EQ(journal, (std::vector<std::string>{"SetTitle=Again", "SetCount=42", "SetScale=1.500000",
                                                 "SetFail=now"}));
    EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, "SetFail.Refused");
}

} // namespace
