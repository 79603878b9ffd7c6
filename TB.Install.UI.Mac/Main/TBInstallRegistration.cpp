// The installer program's window classes: every widget, layout and command class that a layout
// or a command may name, the toolkit's thumbnail access (the only one) with the picture
// thumbnails, and no provision. The in-process window tests use these tables too.
#include "TBClassRegistries.h"
#include "TBInstallRegistration.h"
#include "TBCmdRedo.h"
#include "TBCmdUndo.h"
#include "TBUIPAddressBar.h"
#include "TBUIPBMButton.h"
#include "TBUIPBMCheckBox.h"
#include "TBUIPBMColorHueSat.h"
#include "TBUIPBMCombo.h"
#include "TBUIPBMEdit.h"
#include "TBUIPBMImage.h"
#include "TBUIPBMItemBrowser.h"
#include "TBUIPBMProgressBar.h"
#include "TBUIPBMRadioButton.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPBMSlider.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPBMToggle.h"
#include "TBUIPBarCode.h"
#include "TBUIPButton.h"
#include "TBUIPButtonGhost.h"
#include "TBUIPButtonNavigator.h"
#include "TBUIPCanvasImage.h"
#include "TBUIPCheckBox.h"
#include "TBUIPCircleInteractor.h"
#include "TBUIPColorBox.h"
#include "TBUIPColorHueSat.h"
#include "TBUIPCombo.h"
#include "TBUIPComboColor.h"
#include "TBUIPContainer.h"
#include "TBUIPContainerRotate.h"
#include "TBUIPContainerScalable.h"
#include "TBUIPContainerScrollable.h"
#include "TBUIPContainerTranslate.h"
#include "TBUIPEdit.h"
#include "TBUIPEffectImage.h"
#include "TBUIPFlatButton.h"
#include "TBUIPGridBackground.h"
#include "TBUIPGroupBackground.h"
#include "TBUIPHighlightBox.h"
#include "TBUIPHistoryLine.h"
#include "TBUIPHyperlink.h"
#include "TBUIPIcon.h"
#include "TBUIPIconCmd.h"
#include "TBUIPImage.h"
#include "TBUIPInfoBackground.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPLabel.h"
#include "TBUIPLayeredImage.h"
#include "TBUIPList.h"
#include "TBUIPMessageLog.h"
#include "TBUIPPageContainer.h"
#include "TBUIPProgressBar.h"
#include "TBUIPRadioButton.h"
#include "TBUIPScriptView.h"
#include "TBUIPScrollBar.h"
#include "TBUIPScrollBox.h"
#include "TBUIPSheetContainer.h"
#include "TBUIPSlider.h"
#include "TBUIPSliderImage.h"
#include "TBUIPSpacer.h"
#include "TBUIPTabContainer.h"
#include "TBUIPTabs.h"
#include "TBUIPTextEdit.h"
#include "TBUIPThumbnail.h"
#include "TBUIPTitle.h"
#include "TBUIPToggle.h"
#include "TBUIPToolboxBackground.h"
#include "TBUIPTree.h"
#include "TBUIPTreeView.h"
#include "TBUIPUpDownEdit.h"
#include "TBUIPVectorGraphics.h"
#include "TBUIPVectorImage.h"
#include "TBUICommand.h"
#include "TBUIPWaitWidget.h"
#include "TBUIThumbnailAccessBasics.h"
#include "TBUIThumbnailImages.h"
#include "TBWUIFloatingWindow.h"
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIMediaPlayer.h"
#include "TBWUIPRoot.h"
#include "TBWUIPopup.h"
#include "TBWUITabFrame.h"
#include "TBWUIXmlWidget.h"

namespace
{
// The registry makes popups that are not modal.
TBWUIWidget* NewPopup(TBString const& name, R<TBWUIContainer> const& parent)
{
    return new TBWUIPopup(name, parent, false);
}
} // namespace

TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    {u"TBWUIFloatingWindow", TBWUIWidgetRegistry::New<TBWUIFloatingWindow>},
    {u"TBWUIPopup", NewPopup},
    {u"TBWUIMediaPlayer", TBWUIWidgetRegistry::New<TBWUIMediaPlayer>},
    {u"TBUIPIconCmd", TBWUIWidgetRegistry::New<TBUIPIconCmd>},
    {u"TBUIPButton", TBWUIWidgetRegistry::New<TBUIPButton>},
    {u"TBUIPButtonNavigator", TBWUIWidgetRegistry::New<TBUIPButtonNavigator>},
    {u"TBUIPCanvasImage", TBWUIWidgetRegistry::New<TBUIPCanvasImage>},
    {u"TBUIPCheckBox", TBWUIWidgetRegistry::New<TBUIPCheckBox>},
    {u"TBUIPColorHueSat", TBWUIWidgetRegistry::New<TBUIPColorHueSat>},
    {u"TBUIPCombo", TBWUIWidgetRegistry::New<TBUIPCombo>},
    {u"TBUIPContainer", TBWUIWidgetRegistry::New<TBUIPContainer>},
    {u"TBUIPEdit", TBWUIWidgetRegistry::New<TBUIPEdit>},
    {u"TBUIPFlatButton", TBWUIWidgetRegistry::New<TBUIPFlatButton>},
    {u"TBUIPGroupBackground", TBWUIWidgetRegistry::New<TBUIPGroupBackground>},
    {u"TBUIPHistoryLine", TBWUIWidgetRegistry::New<TBUIPHistoryLine>},
    {u"TBUIPIcon", TBWUIWidgetRegistry::New<TBUIPIcon>},
    {u"TBUIPItemBrowser", TBWUIWidgetRegistry::New<TBUIPItemBrowser>},
    {u"TBUIPLabel", TBWUIWidgetRegistry::New<TBUIPLabel>},
    {u"TBUIPList", TBWUIWidgetRegistry::New<TBUIPList>},
    {u"TBUIPSlider", TBWUIWidgetRegistry::New<TBUIPSlider>},
    {u"TBUIPSpacer", TBWUIWidgetRegistry::New<TBUIPSpacer>},
    {u"TBUIPScrollBar", TBWUIWidgetRegistry::New<TBUIPScrollBar>},
    {u"TBUIPTitle", TBWUIWidgetRegistry::New<TBUIPTitle>},
    {u"TBUIPToolboxBackground", TBWUIWidgetRegistry::New<TBUIPToolboxBackground>},
    {u"TBUIPInfoBackground", TBWUIWidgetRegistry::New<TBUIPInfoBackground>},
    {u"TBUIPTree", TBWUIWidgetRegistry::New<TBUIPTree>},
    {u"TBWUIPRoot", TBWUIWidgetRegistry::New<TBWUIPRoot>},
    {u"TBUIPImage", TBWUIWidgetRegistry::New<TBUIPImage>},
    {u"TBUIPEffectImage", TBWUIWidgetRegistry::New<TBUIPEffectImage>},
    {u"TBUIPProgressBar", TBWUIWidgetRegistry::New<TBUIPProgressBar>},
    {u"TBWUITabFrame", TBWUIWidgetRegistry::New<TBWUITabFrame>},
    {u"TBUIPTabContainer", TBWUIWidgetRegistry::New<TBUIPTabContainer>},
    {u"TBUIPTextEdit", TBWUIWidgetRegistry::New<TBUIPTextEdit>},
    {u"TBUIPRadioButton", TBWUIWidgetRegistry::New<TBUIPRadioButton>},
    {u"TBUIPMessageLog", TBWUIWidgetRegistry::New<TBUIPMessageLog>},
    {u"TBUIPCircleInteractor", TBWUIWidgetRegistry::New<TBUIPCircleInteractor>},
    {u"TBUIPComboColor", TBWUIWidgetRegistry::New<TBUIPComboColor>},
    {u"TBUIPHighlightBox", TBWUIWidgetRegistry::New<TBUIPHighlightBox>},
    {u"TBUIPColorBox", TBWUIWidgetRegistry::New<TBUIPColorBox>},
    {u"TBUIPVectorGraphics", TBWUIWidgetRegistry::New<TBUIPVectorGraphics>},
    {u"TBUIPWaitWidget", TBWUIWidgetRegistry::New<TBUIPWaitWidget>},
    {u"TBUIPTabs", TBWUIWidgetRegistry::New<TBUIPTabs>},
    {u"TBUIPTreeView", TBWUIWidgetRegistry::New<TBUIPTreeView>},
    {u"TBUIPSliderImage", TBWUIWidgetRegistry::New<TBUIPSliderImage>},
    {u"TBUIPHyperlink", TBWUIWidgetRegistry::New<TBUIPHyperlink>},
    {u"TBUIPSheetContainer", TBWUIWidgetRegistry::New<TBUIPSheetContainer>},
    {u"TBUIPGridBackground", TBWUIWidgetRegistry::New<TBUIPGridBackground>},
    {u"TBUIPBarCode", TBWUIWidgetRegistry::New<TBUIPBarCode>},
    {u"TBUIPContainerScrollable", TBWUIWidgetRegistry::New<TBUIPContainerScrollable>},
    {u"TBUIPThumbnail", TBWUIWidgetRegistry::New<TBUIPThumbnail>},
    {u"TBUIPButtonGhost", TBWUIWidgetRegistry::New<TBUIPButtonGhost>},
    {u"TBUIPContainerScalable", TBWUIWidgetRegistry::New<TBUIPContainerScalable>},
    {u"TBUIPContainerRotate", TBWUIWidgetRegistry::New<TBUIPContainerRotate>},
    {u"TBUIPScrollBox", TBWUIWidgetRegistry::New<TBUIPScrollBox>},
    {u"TBWUIXmlWidget", TBWUIWidgetRegistry::New<TBWUIXmlWidget>},
    {u"TBUIPPageContainer", TBWUIWidgetRegistry::New<TBUIPPageContainer>},
    {u"TBUIPAddressBar", TBWUIWidgetRegistry::New<TBUIPAddressBar>},
    {u"TBUIPContainerTranslate", TBWUIWidgetRegistry::New<TBUIPContainerTranslate>},
    {u"TBUIPScriptView", TBWUIWidgetRegistry::New<TBUIPScriptView>},
    {u"TBUIPVectorImage", TBWUIWidgetRegistry::New<TBUIPVectorImage>},
    {u"TBUIPToggle", TBWUIWidgetRegistry::New<TBUIPToggle>},
    {u"TBUIPBMToggle", TBWUIWidgetRegistry::New<TBUIPBMToggle>},
    {u"TBUIPUpDownEdit", TBWUIWidgetRegistry::New<TBUIPUpDownEdit>},
    {u"TBUIPLayeredImage", TBWUIWidgetRegistry::New<TBUIPLayeredImage>},
    {u"TBUIPBMScrollBar", TBWUIWidgetRegistry::New<TBUIPBMScrollBar>},
    {u"TBUIPBMButton", TBWUIWidgetRegistry::New<TBUIPBMButton>},
    {u"TBUIPBMCombo", TBWUIWidgetRegistry::New<TBUIPBMCombo>},
    {u"TBUIPBMItemBrowser", TBWUIWidgetRegistry::New<TBUIPBMItemBrowser>},
    {u"TBUIPBMTextEdit", TBWUIWidgetRegistry::New<TBUIPBMTextEdit>},
    {u"TBUIPBMEdit", TBWUIWidgetRegistry::New<TBUIPBMEdit>},
    {u"TBUIPBMSlider", TBWUIWidgetRegistry::New<TBUIPBMSlider>},
    {u"TBUIPBMProgressBar", TBWUIWidgetRegistry::New<TBUIPBMProgressBar>},
    {u"TBUIPBMCheckBox", TBWUIWidgetRegistry::New<TBUIPBMCheckBox>},
    {u"TBUIPBMRadioButton", TBWUIWidgetRegistry::New<TBUIPBMRadioButton>},
    {u"TBUIPBMColorHueSat", TBWUIWidgetRegistry::New<TBUIPBMColorHueSat>},
    {u"TBUIPBMImage", TBWUIWidgetRegistry::New<TBUIPBMImage>},
    {nullptr, nullptr},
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
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {
    {u"TBUIThumbnailAccessBasics", TBUIThumbnailAccessRegistry::New<TBUIThumbnailAccessBasics>},
    {nullptr, nullptr},
};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {
    {u"TBUIThumbnailImages", TBUIThumbnailFactoryRegistry::New<TBUIThumbnailImages>},
    {nullptr, nullptr},
};

void TBInstallConnectCommands()
{
    TBUICommand::InstallKeyboardHooks();
}
