#include <gtest/gtest.h>

#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBTestWidgets.h"

namespace
{

char16_t const* const WidgetOrder[] = {
    u"TBWUIFloatingWindow",
    u"TBWUIPopup",
    u"TBWUIMediaPlayer",
    u"TBUIPIconCmd",
    u"TBUIPButton",
    u"TBUIPButtonNavigator",
    u"TBUIPCanvasImage",
    u"TBUIPCheckBox",
    u"TBUIPColorHueSat",
    u"TBUIPCombo",
    u"TBUIPContainer",
    u"TBUIPEdit",
    u"TBUIPFlatButton",
    u"TBUIPGroupBackground",
    u"TBUIPHistoryLine",
    u"TBUIPIcon",
    u"TBUIPItemBrowser",
    u"TBUIPLabel",
    u"TBUIPList",
    u"TBUIPSlider",
    u"TBUIPSpacer",
    u"TBUIPScrollBar",
    u"TBUIPTitle",
    u"TBUIPToolboxBackground",
    u"TBUIPInfoBackground",
    u"TBUIPTree",
    u"TBWUIPRoot",
    u"TBUIPImage",
    u"TBUIPEffectImage",
    u"TBUIPProgressBar",
    u"TBWUITabFrame",
    u"TBUIPTabContainer",
    u"TBUIPTextEdit",
    u"TBUIPRadioButton",
    u"TBUIPMessageLog",
    u"TBUIPCircleInteractor",
    u"TBUIPComboColor",
    u"TBUIPHighlightBox",
    u"TBUIPColorBox",
    u"TBUIPVectorGraphics",
    u"TBUIPWaitWidget",
    u"TBUIPTabs",
    u"TBUIPTreeView",
    u"TBUIPSliderImage",
    u"TBUIPHyperlink",
    u"TBUIPSheetContainer",
    u"TBUIPGridBackground",
    u"TBUIPBarCode",
    u"TBUIPContainerScrollable",
    u"TBUIPThumbnail",
    u"TBUIPButtonGhost",
    u"TBUIPContainerScalable",
    u"TBUIPContainerRotate",
    u"TBUIPScrollBox",
    u"TBWUIXmlWidget",
    u"TBUIPPageContainer",
    u"TBUIPAddressBar",
    u"TBUIPContainerTranslate",
    u"TBUIPScriptView",
    u"TBUIPVectorImage",
    u"TBUIPToggle",
    u"TBUIPBMToggle",
    u"TBUIPUpDownEdit",
    u"TBUIPLayeredImage",
    u"TBUIPBMScrollBar",
    u"TBUIPBMButton",
    u"TBUIPBMCombo",
    u"TBUIPBMItemBrowser",
    u"TBUIPBMTextEdit",
    u"TBUIPBMEdit",
    u"TBUIPBMSlider",
    u"TBUIPBMProgressBar",
    u"TBUIPBMCheckBox",
    u"TBUIPBMRadioButton",
    u"TBUIPBMColorHueSat",
    u"TBUIPBMImage",
};

TBWUIWidget* CreateWidget(TBString const& className, TBString const& name, R<TBWUIContainer> const& parent)
{
    return TBWUIWidgetRegistry::Create(TBWUIWidgetClasses, className, name, parent);
}

} // namespace

TEST(TBTClassRegistryTests, CreatesAWidgetByClassNameWithItsNameAndParent)
{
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
    TBError::GetCurrent().GetErrors().RemoveAll();
    char16_t const* const unknown[] = {u"tbuipbutton", u"TBUIPButton ", u"TBWUIWidget", u"", u"TBCmdUndo"};
    for (char16_t const* name : unknown)
        EXPECT_EQ(CreateWidget(name, u"x", R<TBWUIContainer>()), nullptr) << TBString(name).GetLength();
    EXPECT_EQ(TBUICommandRegistry::Create(TBUICommandClasses, u"tbcmdundo"), nullptr);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST(TBTClassRegistryTests, WidgetTableHoldsTheSeventySixClassesInOrder)
{
    TBWUIWidgetRegistry::Dictionary const& registry = TBWUIWidgetRegistry::GetRegistry(TBWUIWidgetClasses);
    int const count = int(sizeof WidgetOrder / sizeof WidgetOrder[0]);
    ASSERT_EQ(count, 76);
    ASSERT_EQ(registry.GetCount(), count);
    for (int i = 0; i < count; i++)
    {
        EXPECT_TRUE(registry.GetKey(i) == WidgetOrder[i]) << i;
        TBObjectDeleteHandler<TBWUIWidget> widget(CreateWidget(WidgetOrder[i], u"w", R<TBWUIContainer>()));
        ASSERT_FALSE(!widget) << i;
        EXPECT_EQ(std::u16string(widget->GetType()->GetNameChars()), WidgetOrder[i]);
    }
    // Asking again registers nothing twice.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(TBWUIWidgetRegistry::GetRegistry(TBWUIWidgetClasses).GetCount(), count);
}

TEST(TBTClassRegistryTests, PopupCreatorPassesFalse)
{
    TBObjectDeleteHandler<TBWUIWidget> widget(CreateWidget(u"TBWUIPopup", u"TestWUI", R<TBWUIContainer>()));
    R<TBWUIPopup> popup;
    popup.SafeSet(widget);
    ASSERT_FALSE(!popup);
    EXPECT_FALSE(popup->GetFlag());
}

TEST(TBTClassRegistryTests, RegistriesWithoutClassesCreateNothing)
{
    EXPECT_EQ(TBProvisionRegistry::Create(TBProvisionClasses, u"TBProvision"), nullptr);
    EXPECT_EQ(TBScriptEngineRegistry::Create(TBScriptEngineClasses, u"TBScriptEngineJavascript"), nullptr);
    EXPECT_EQ(TBUIImageFormatRegistry::Create(TBUIImageFormatClasses, u"TBUIImageFormatPNG"), nullptr);
    EXPECT_EQ(TBChangeLogItemRegistry::Create(TBChangeLogItemClasses, u"TBUIPButton_CL", u"TBUIPButton"),
              nullptr);
    EXPECT_EQ(TBProvisionRegistry::GetRegistry(TBProvisionClasses).GetCount(), 0);
    // The test programs' one change-log item is the tests' own (TBTestChangeLog.h).
    EXPECT_EQ(TBChangeLogItemRegistry::GetRegistry(TBChangeLogItemClasses).GetCount(), 1);
}

TEST(TBTClassRegistryTests, NamesAreAppendedInRegistrationOrder)
{
    TBTList<TBString> names;
    names.Add(TBString(u"before"));
    EXPECT_EQ(TBUICommandRegistry::GetNames(TBUICommandClasses, names), 0u);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_TRUE(names[0] == u"before");
    EXPECT_TRUE(names[1] == u"TBCmdUndo");
    EXPECT_TRUE(names[2] == u"TBCmdRedo");

    // URL access asks the factories for their prefixes in this order: the repository's first.
    TBTList<TBString> factories;
    factories.Add(TBString(u"before"));
    EXPECT_EQ(TBStreamFactoryRegistry::GetNames(TBStreamFactoryClasses, factories), 0u);
    ASSERT_EQ(factories.GetCount(), 3);
    EXPECT_TRUE(factories[0] == u"before");
    EXPECT_TRUE(factories[1] == u"TBStreamFactoryCM");
    EXPECT_TRUE(factories[2] == u"TBStreamFactoryBasics");

    char16_t const* const layouts[] = {u"TBWUILayoutGrid", u"TBWUILayoutTable", u"TBWUILayoutStaticGrid",
                                       u"TBWUILayoutBreadCrumbs"};
    for (char16_t const* name : layouts)
    {
        TBObjectDeleteHandler<TBWUILayout> layout(TBWUILayoutRegistry::Create(TBWUILayoutClasses, name));
        ASSERT_FALSE(!layout);
        EXPECT_EQ(std::u16string(layout->GetType()->GetNameChars()), name);
    }
    TBObjectDeleteHandler<TBUICommand> redo(TBUICommandRegistry::Create(TBUICommandClasses, u"TBCmdRedo"));
    ASSERT_FALSE(!redo);
    EXPECT_EQ(redo->GetType()->GetParent(), TBUICommand::GetClassType());
}
