// The test programs' registration unit: the class tables of every registry, filled
// with stand-ins for the classes of higher modules (the repository's stream factory and
// XML provider fail as without a connection) and with the foundation's and the graphics
// module's own classes as they are built.
#include "TBCMBuilderBXML.h"
#include "TBCMBuilderBXML2.h"
#include "TBClassRegistries.h"
#include "TBScript.h"
#include "TBStreamFactoryBasics.h"
#include "TBStreamFactoryCM.h"
#include "TBTestChangeLog.h"
#include "TBTestScript.h"
#include "TBTestWidgets.h"
#include "TBUIImageFilterGray.h"
#include "TBUIImageFilterMultiply.h"
#include "TBXmlProviderCM.h"

namespace
{

// One stand-in class per registered widget, layout and command: its class record
// tells a test which creator ran.
#define TB_TEST_CLASS(Class, Base)                                                                        \
    class Class : public Base                                                                             \
    {                                                                                                     \
        TB_CLASS(Class, Base)                                                                             \
    public:                                                                                               \
        using Base::Base;                                                                                 \
    };

// The widget table in its order; P marks the popup, whose creator differs.
#define TB_TEST_WIDGETS(X, P)                                                                             \
    X(TBWUIFloatingWindow) P(TBWUIPopup) X(TBWUIMediaPlayer) X(TBUIPIconCmd) X(TBUIPButton)               \
    X(TBUIPButtonNavigator) X(TBUIPCanvasImage) X(TBUIPCheckBox) X(TBUIPColorHueSat) X(TBUIPCombo)        \
    X(TBUIPContainer) X(TBUIPEdit) X(TBUIPFlatButton) X(TBUIPGroupBackground) X(TBUIPHistoryLine)         \
    X(TBUIPIcon) X(TBUIPItemBrowser) X(TBUIPLabel) X(TBUIPList) X(TBUIPSlider) X(TBUIPSpacer)             \
    X(TBUIPScrollBar) X(TBUIPTitle) X(TBUIPToolboxBackground) X(TBUIPInfoBackground) X(TBUIPTree)         \
    X(TBWUIPRoot) X(TBUIPImage) X(TBUIPEffectImage) X(TBUIPProgressBar) X(TBWUITabFrame)                  \
    X(TBUIPTabContainer) X(TBUIPTextEdit) X(TBUIPRadioButton) X(TBUIPMessageLog)                          \
    X(TBUIPCircleInteractor) X(TBUIPComboColor) X(TBUIPHighlightBox) X(TBUIPColorBox)                     \
    X(TBUIPVectorGraphics) X(TBUIPWaitWidget) X(TBUIPTabs) X(TBUIPTreeView) X(TBUIPSliderImage)           \
    X(TBUIPHyperlink) X(TBUIPSheetContainer) X(TBUIPGridBackground) X(TBUIPBarCode)                       \
    X(TBUIPContainerScrollable) X(TBUIPThumbnail) X(TBUIPButtonGhost) X(TBUIPContainerScalable)           \
    X(TBUIPContainerRotate) X(TBUIPScrollBox) X(TBWUIXmlWidget) X(TBUIPPageContainer) X(TBUIPAddressBar)  \
    X(TBUIPContainerTranslate) X(TBUIPScriptView) X(TBUIPVectorImage) X(TBUIPToggle) X(TBUIPBMToggle)     \
    X(TBUIPUpDownEdit) X(TBUIPLayeredImage) X(TBUIPBMScrollBar) X(TBUIPBMButton) X(TBUIPBMCombo)          \
    X(TBUIPBMItemBrowser) X(TBUIPBMTextEdit) X(TBUIPBMEdit) X(TBUIPBMSlider) X(TBUIPBMProgressBar)        \
    X(TBUIPBMCheckBox) X(TBUIPBMRadioButton) X(TBUIPBMColorHueSat) X(TBUIPBMImage)

#define TB_TEST_WIDGET_CLASS(Class) TB_TEST_CLASS(Class, TBWUIWidget)
#define TB_TEST_NO_CLASS(Class)
TB_TEST_WIDGETS(TB_TEST_WIDGET_CLASS, TB_TEST_NO_CLASS)

TB_TEST_CLASS(TBWUILayoutGrid, TBWUILayout)
TB_TEST_CLASS(TBWUILayoutTable, TBWUILayout)
TB_TEST_CLASS(TBWUILayoutStaticGrid, TBWUILayout)
TB_TEST_CLASS(TBWUILayoutBreadCrumbs, TBWUILayout)
TB_TEST_CLASS(TBCmdUndo, TBUICommand)
TB_TEST_CLASS(TBCmdRedo, TBUICommand)

TBWUIWidget* NewPopup(TBString const& name, R<TBWUIContainer> const& parent)
{
    bool popup = false;
    return new TBWUIPopup(name, parent, popup);
}

} // namespace

#define TB_WIDGET_ENTRY(Class) {u"" #Class, TBWUIWidgetRegistry::New<Class>},
#define TB_POPUP_ENTRY(Class) {u"" #Class, NewPopup},

TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    TB_TEST_WIDGETS(TB_WIDGET_ENTRY, TB_POPUP_ENTRY){nullptr, nullptr},
};

TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
    {u"TBWUILayoutBreadCrumbs", TBWUILayoutRegistry::New<TBWUILayoutBreadCrumbs>},
    {nullptr, nullptr},
};

TBUICommandRegistry::Entry const TBUICommandClasses[] = {
    {u"TBCmdUndo", TBUICommandRegistry::New<TBCmdUndo>},
    {u"TBCmdRedo", TBUICommandRegistry::New<TBCmdRedo>},
    {nullptr, nullptr},
};

// The application registers no change-log item; the tests' item shows how the change log uses one.
TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {
    {u"TBTestCLObject_CL", TBChangeLogItemRegistry::New<TBTestCLObject_CL>},
    {nullptr, nullptr},
};

// The classes of these registries join their tables as their modules are built.
TBCMBuilderRegistry::Entry const TBCMBuilderClasses[] = {
    {u"TBCMBuilderBXML", TBCMBuilderRegistry::New<TBCMBuilderBXML>},
    {u"TBCMBuilderBXML2", TBCMBuilderRegistry::New<TBCMBuilderBXML2>},
    {nullptr, nullptr},
};
TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[] = {
    {u"TBStreamFactoryCM", TBStreamFactoryRegistry::New<TBStreamFactoryCM>},
    {u"TBStreamFactoryBasics", TBStreamFactoryRegistry::New<TBStreamFactoryBasics>},
    {nullptr, nullptr},
};
TBXmlProviderRegistry::Entry const TBXmlProviderClasses[] = {
    {u"TBXmlProviderCM", TBXmlProviderRegistry::New<TBXmlProviderCM>},
    {nullptr, nullptr},
};
TBUIImageFilterRegistry::Entry const TBUIImageFilterClasses[] = {
    {u"TBUIImageFilterGray", TBUIImageFilterRegistry::New<TBUIImageFilterGray>},
    {u"TBUIImageFilterMultiply", TBUIImageFilterRegistry::New<TBUIImageFilterMultiply>},
    {nullptr, nullptr},
};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};

// These registries hold no class.
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBScriptEngineRegistry::Entry const TBScriptEngineClasses[] = {{nullptr, nullptr}};
TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[] = {{nullptr, nullptr}};

// The script hook publishes one class, so that tests see it ran before their first use.
namespace
{
int gScriptHookCalls = 0;

u32 InvokeFromHook(R<TBObject> const&, TBString const&, TBTList<R<TBObject>> const&, TBTList<R<TBObject>>&)
{
    return 0;
}

TBScript::Argument const kNoArguments[] = {{nullptr, nullptr, 0}};
TBScript::Method const kHookedMethods[] = {
    {u"FromHook", kNoArguments, InvokeFromHook},
    {nullptr, nullptr, nullptr},
};
TBScript::ObjectClass const kHookedClass = {u"TBTestScriptHooked", kHookedMethods};
} // namespace

int TBTestScriptHookCalls()
{
    return gScriptHookCalls;
}

u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    gScriptHookCalls++;
    return TBScript::RegisterClass(TBTestScriptHooked::GetClassType(), &kHookedClass);
}
