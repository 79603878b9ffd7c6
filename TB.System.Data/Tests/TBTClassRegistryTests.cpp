/*
 * Checks that objects can be created from their class names and that registries list those names
 * in a fixed order. A registry is reached through a null-ended module list plus a pointer to the
 * module member holding the table for its base class, so one list serves widgets, commands,
 * layouts and the rest. The first tests read the program's own list, TBClassModules; the last one
 * builds a small list by hand to control order and empty tables. Created objects are held by a
 * TBObjectDeleteHandler and tested for null before use.
 */
#include <gtest/gtest.h>

#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBTestClassNames.h"
#include "TBTestWidgets.h"

namespace
{

// This is a plain pointer, so it has lost the array's size; a count has to come from
// TBTestWidgetClassNames itself.
char16_t const* const* const WidgetOrder = TBTestWidgetClassNames;

// The result is a bare pointer that the tests wrap in a delete handler. An empty parent reference
// creates the widget without a parent.
TBWUIWidget* CreateWidget(TBString const& className, TBString const& name, R<TBWUIContainer> const& parent)
{
    return TBWUIWidgetRegistry::Create(TBClassModules, &TBClassModule::widgets, className, name, parent);
}

} // namespace

TEST(TBTClassRegistryTests, CreatesAWidgetByClassNameWithItsNameAndParent)
{
    // Declared before the button, so the button's handler is destroyed first: locals go in reverse
    // order.
    TBObjectDeleteHandler<TBWUIContainer> parent(new TBWUIContainer(u"Root", R<TBWUIContainer>()));
    TBObjectDeleteHandler<TBWUIWidget> button(CreateWidget(u"TBUIPButton", u"OK", parent));
    ASSERT_FALSE(!button);
    EXPECT_EQ(std::u16string(button->GetType()->GetNameChars()), u"TBUIPButton");
    EXPECT_TRUE(button->GetType()->IsKindOf(TBWUIWidget::GetClassType()));
    EXPECT_TRUE(button->GetName() == u"OK");
    EXPECT_TRUE(button->GetParent() == parent);
}

TEST(TBTClassRegistryTests, UnknownNamesGiveNullAndRaiseNothing)
{
    // The current error list may still hold entries from earlier tests in this process, which
    // would spoil the count of 0 checked at the end.
    TBError::GetCurrent().GetErrors().RemoveAll();
    // In turn: wrong letter case, a trailing space, the base class itself, empty text, and a name
    // that belongs to the command registry. Names must match exactly, and only within the registry
    // asked.
    char16_t const* const unknown[] = {u"tbuipbutton", u"TBUIPButton ", u"TBWUIWidget", u"", u"TBCmdUndo"};
    for (char16_t const* name : unknown)
        EXPECT_EQ(CreateWidget(name, u"x", R<TBWUIContainer>()), nullptr) << TBString(name).GetLength();
    EXPECT_EQ(TBUICommandRegistry::Create(TBClassModules, &TBClassModule::commands, u"tbcmdundo"), nullptr);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST(TBTClassRegistryTests, WidgetTableHoldsTheSeventySixClassesInOrder)
{
    TBWUIWidgetRegistry::Dictionary const& registry =
        TBWUIWidgetRegistry::GetRegistry(TBClassModules, &TBClassModule::widgets);
    // Dividing the size of WidgetOrder instead would divide a pointer by a pointer and give 1.
    int const count = int(sizeof TBTestWidgetClassNames / sizeof TBTestWidgetClassNames[0]);
    ASSERT_EQ(count, 76);
    // A fatal check, because the loop below reads keys up to count and would run past a shorter
    // registry.
    ASSERT_EQ(registry.GetCount(), count);
    for (int i = 0; i < count; i++)
    {
        EXPECT_TRUE(registry.GetKey(i) == WidgetOrder[i]) << i;
        // The key check alone would miss two entries with swapped creators; comparing the created
        // object's type name ties each creator to its key.
        TBObjectDeleteHandler<TBWUIWidget> widget(CreateWidget(WidgetOrder[i], u"w", R<TBWUIContainer>()));
        ASSERT_FALSE(!widget) << i;
        EXPECT_EQ(std::u16string(widget->GetType()->GetNameChars()), WidgetOrder[i]);
    }
    // Asking again registers nothing twice.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(TBWUIWidgetRegistry::GetRegistry(TBClassModules, &TBClassModule::widgets).GetCount(),
                  count);
}

TEST(TBTClassRegistryTests, PopupCreatorPassesFalse)
{
    TBObjectDeleteHandler<TBWUIWidget> widget(CreateWidget(u"TBWUIPopup", u"TestWUI", R<TBWUIContainer>()));
    R<TBWUIPopup> popup;
    // The registry returns the base type, so the reference is narrowed to TBWUIPopup before
    // GetFlag can be called.
    popup.SafeSet(widget);
    ASSERT_FALSE(!popup);
    EXPECT_FALSE(popup->GetFlag());
}

TEST(TBTClassRegistryTests, RegistriesWithoutClassesCreateNothing)
{
    EXPECT_EQ(TBProvisionRegistry::Create(TBClassModules, &TBClassModule::provisions, u"TBProvision"),
              nullptr);
    EXPECT_EQ(TBScriptEngineRegistry::Create(TBClassModules, &TBClassModule::scriptEngines,
                                             u"TBScriptEngineJavascript"),
              nullptr);
    EXPECT_EQ(
        TBUIImageFormatRegistry::Create(TBClassModules, &TBClassModule::imageFormats, u"TBUIImageFormatPNG"),
        nullptr);
    // Unlike the registries above, this one is not empty, as the count of 1 below shows: null here
    // means that the one item has another name.
    EXPECT_EQ(TBChangeLogItemRegistry::Create(TBClassModules, &TBClassModule::changeLogItems,
                                              u"TBUIPButton_CL", u"TBUIPButton"),
              nullptr);
    EXPECT_EQ(TBProvisionRegistry::GetRegistry(TBClassModules, &TBClassModule::provisions).GetCount(), 0);
    // The test programs' one change-log item is the tests' own (TBTestChangeLog.h).
    EXPECT_EQ(TBChangeLogItemRegistry::GetRegistry(TBClassModules, &TBClassModule::changeLogItems).GetCount(),
              1);
}

TEST(TBTClassRegistryTests, NamesAreAppendedInRegistrationOrder)
{
    TBTList<TBString> names;
    // The list starts with an entry so that a GetNames which cleared it first would be noticed;
    // the registry's names follow from index 1.
    names.Add(TBString(u"before"));
    EXPECT_EQ(TBUICommandRegistry::GetNames(TBClassModules, &TBClassModule::commands, names), 0u);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_TRUE(names[0] == u"before");
    EXPECT_TRUE(names[1] == u"TBCmdUndo");
    EXPECT_TRUE(names[2] == u"TBCmdRedo");

    // URL access asks the factories for their prefixes in this order: the repository's first.
    TBTList<TBString> factories;
    factories.Add(TBString(u"before"));
    EXPECT_EQ(TBStreamFactoryRegistry::GetNames(TBClassModules, &TBClassModule::streamFactories, factories),
              0u);
    ASSERT_EQ(factories.GetCount(), 3);
    EXPECT_TRUE(factories[0] == u"before");
    EXPECT_TRUE(factories[1] == u"TBStreamFactoryCM");
    EXPECT_TRUE(factories[2] == u"TBStreamFactoryBasics");

    char16_t const* const layouts[] = {u"TBWUILayoutGrid", u"TBWUILayoutTable", u"TBWUILayoutStaticGrid",
                                       u"TBWUILayoutBreadCrumbs"};
    for (char16_t const* name : layouts)
    {
        TBObjectDeleteHandler<TBWUILayout> layout(
            TBWUILayoutRegistry::Create(TBClassModules, &TBClassModule::layouts, name));
        ASSERT_FALSE(!layout);
        EXPECT_EQ(std::u16string(layout->GetType()->GetNameChars()), name);
    }
    TBObjectDeleteHandler<TBUICommand> redo(
        TBUICommandRegistry::Create(TBClassModules, &TBClassModule::commands, u"TBCmdRedo"));
    ASSERT_FALSE(!redo);
    // Comparing the parent type exactly, rather than asking IsKindOf, also fails if a class is put
    // between the command and its base.
    EXPECT_EQ(redo->GetType()->GetParent(), TBUICommand::GetClassType());
}

namespace
{
// A base of its own, so that its registry is filled by the list below and nothing else.
class TBTestListed : public TBObject
{
    TB_CLASS(TBTestListed, TBObject)
};
class TBTestListedA : public TBTestListed
{
    TB_CLASS(TBTestListedA, TBTestListed)
};
class TBTestListedB : public TBTestListed
{
    TB_CLASS(TBTestListedB, TBTestListed)
};
class TBTestListedC : public TBTestListed
{
    TB_CLASS(TBTestListedC, TBTestListed)
};
typedef TBTClassRegistry<TBTestListed> ListedRegistry;

struct ListedModule
{
    // Points to the first entry of a table, or is null when the module has none for this base.
    ListedRegistry::Table listed;
};
// B stands before A so that a registry sorting its names would fail the order check. Only a
// pointer to the table is kept, so the null entry is what marks its end.
ListedRegistry::Entry const kFirstTable[] = {
    {u"TBTestListedB", ListedRegistry::New<TBTestListedB>},
    {u"TBTestListedA", ListedRegistry::New<TBTestListedA>},
    {nullptr, nullptr},
};
ListedRegistry::Entry const kSecondTable[] = {
    {u"TBTestListedC", ListedRegistry::New<TBTestListedC>},
    {nullptr, nullptr},
};
ListedRegistry::Entry const kEmptyTable[] = {{nullptr, nullptr}};
ListedModule const kFirst = {kFirstTable};
ListedModule const kNone = {nullptr};
ListedModule const kEmpty = {kEmptyTable};
ListedModule const kSecond = {kSecondTable};
// The modules with no table and with an empty one stand between the filled ones: a reader that
// stopped at either would never reach TBTestListedC.
ListedModule const* const kModules[] = {&kFirst, &kNone, &kEmpty, &kSecond, nullptr};
} // namespace

// A registry reads the modules of the list in its order and each table in its own: a module
// without a table of that base, or with an empty one, adds nothing.
TEST(TBTClassRegistryTests, ModulesRegisterInListOrderEachTableInItsOrder)
{
    TBTList<TBString> names;
    EXPECT_EQ(ListedRegistry::GetNames(kModules, &ListedModule::listed, names), 0u);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_TRUE(names[0] == u"TBTestListedB");
    EXPECT_TRUE(names[1] == u"TBTestListedA");
    EXPECT_TRUE(names[2] == u"TBTestListedC");
    for (i32 i = 0; i < names.GetCount(); i++)
    {
        TBObjectDeleteHandler<TBTestListed> made(
            ListedRegistry::Create(kModules, &ListedModule::listed, names[i]));
        ASSERT_FALSE(!made) << i;
        EXPECT_TRUE(TBString(made->GetType()->GetNameChars()) == names[i]) << i;
    }
    // The base class has no table entry, so asking for it by name gives null although the class
    // exists.
    EXPECT_EQ(ListedRegistry::Create(kModules, &ListedModule::listed, u"TBTestListed"), nullptr);
}
