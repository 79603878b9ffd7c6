// The painted widgets' test program: the toolkit's real windows and layouts, the painted root,
// container and XML-defined widget, the tests' own widgets, and the toolkit's thumbnail access
// with the picture thumbnails.
#include "TBClassRegistries.h"
#include "TBUIPAddressBar.h"
#include "TBUIPBMCombo.h"
#include "TBUIPBMEdit.h"
#include "TBUIPBMItemBrowser.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPBMImage.h"
#include "TBUIPBMToggle.h"
#include "TBUIPBMColorHueSat.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPBMSlider.h"
#include "TBUIPBMButton.h"
#include "TBUIPBMCheckBox.h"
#include "TBUIPBMRadioButton.h"
#include "TBUIPBMProgressBar.h"
#include "TBUIPBarCode.h"
#include "TBUIPButton.h"
#include "TBUIPCanvasImage.h"
#include "TBUIPFlatButton.h"
#include "TBUIPButtonNavigator.h"
#include "TBUIPButtonGhost.h"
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
#include "TBUIPPageContainer.h"
#include "TBUIPSheetContainer.h"
#include "TBUIPEdit.h"
#include "TBUIPEffectImage.h"
#include "TBUIPGridBackground.h"
#include "TBUIPGroupBackground.h"
#include "TBUIPHighlightBox.h"
#include "TBUIPHistoryLine.h"
#include "TBUIPHyperlink.h"
#include "TBUIPIcon.h"
#include "TBUIPImage.h"
#include "TBUIPInfoBackground.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPLabel.h"
#include "TBUIPLayeredImage.h"
#include "TBUIPList.h"
#include "TBUIPMessageLog.h"
#include "TBUIPProgressBar.h"
#include "TBUIPTabContainer.h"
#include "TBUIPTabs.h"
#include "TBUIPTextEdit.h"
#include "TBUIPTree.h"
#include "TBUIPTreeView.h"
#include "TBUIPRadioButton.h"
#include "TBUIPScriptView.h"
#include "TBUIPSlider.h"
#include "TBUIPSliderImage.h"
#include "TBUIPSpacer.h"
#include "TBUIPScrollBar.h"
#include "TBUIPScrollBox.h"
#include "TBUIPTestWidgets.h"
#include "TBUIPToolboxBackground.h"
#include "TBUIPThumbnail.h"
#include "TBUIPTitle.h"
#include "TBUIPToggle.h"
#include "TBUIPUpDownEdit.h"
#include "TBUIPVectorGraphics.h"
#include "TBUIPVectorImage.h"
#include "TBUIPWaitWidget.h"
#include "TBUIThumbnailAccessBasics.h"
#include "TBUIThumbnailImages.h"
#include "TBWUIFloatingWindow.h"
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIPRoot.h"
#include "TBWUITabFrame.h"
#include "TBWUIPopup.h"
#include "TBWUIXmlWidget.h"

namespace
{
TBWUIWidget* NewPopup(TBString const& name, R<TBWUIContainer> const& parent)
{
    return new TBWUIPopup(name, parent, false);
}
} // namespace

TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    {u"TBWUIFloatingWindow", TBWUIWidgetRegistry::New<TBWUIFloatingWindow>},
    {u"TBWUIPopup", NewPopup},
    {u"TBUIPContainer", TBWUIWidgetRegistry::New<TBUIPContainer>},
    {u"TBWUIPRoot", TBWUIWidgetRegistry::New<TBWUIPRoot>},
    {u"TBWUIXmlWidget", TBWUIWidgetRegistry::New<TBWUIXmlWidget>},
    {u"TBUIPButton", TBWUIWidgetRegistry::New<TBUIPButton>},
    {u"TBUIPProgressBar", TBWUIWidgetRegistry::New<TBUIPProgressBar>},
    {u"TBUIPLabel", TBWUIWidgetRegistry::New<TBUIPLabel>},
    {u"TBUIPHyperlink", TBWUIWidgetRegistry::New<TBUIPHyperlink>},
    {u"TBUIPImage", TBWUIWidgetRegistry::New<TBUIPImage>},
    {u"TBUIPVectorGraphics", TBWUIWidgetRegistry::New<TBUIPVectorGraphics>},
    {u"TBUIPVectorImage", TBWUIWidgetRegistry::New<TBUIPVectorImage>},
    {u"TBUIPTabs", TBWUIWidgetRegistry::New<TBUIPTabs>},
    {u"TBUIPScrollBar", TBWUIWidgetRegistry::New<TBUIPScrollBar>},
    {u"TBUIPContainerScrollable", TBWUIWidgetRegistry::New<TBUIPContainerScrollable>},
    {u"TBUIPContainerRotate", TBWUIWidgetRegistry::New<TBUIPContainerRotate>},
    {u"TBUIPContainerScalable", TBWUIWidgetRegistry::New<TBUIPContainerScalable>},
    {u"TBUIPContainerTranslate", TBWUIWidgetRegistry::New<TBUIPContainerTranslate>},
    {u"TBUIPPageContainer", TBWUIWidgetRegistry::New<TBUIPPageContainer>},
    {u"TBUIPSheetContainer", TBWUIWidgetRegistry::New<TBUIPSheetContainer>},
    {u"TBUIPScrollBox", TBWUIWidgetRegistry::New<TBUIPScrollBox>},
    {u"TBUIPTabContainer", TBWUIWidgetRegistry::New<TBUIPTabContainer>},
    {u"TBWUITabFrame", TBWUIWidgetRegistry::New<TBWUITabFrame>},
    {u"TBUIPBMImage", TBWUIWidgetRegistry::New<TBUIPBMImage>},
    {u"TBUIPGroupBackground", TBWUIWidgetRegistry::New<TBUIPGroupBackground>},
    {u"TBUIPLayeredImage", TBWUIWidgetRegistry::New<TBUIPLayeredImage>},
    {u"TBUIPEffectImage", TBWUIWidgetRegistry::New<TBUIPEffectImage>},
    {u"TBUIPInfoBackground", TBWUIWidgetRegistry::New<TBUIPInfoBackground>},
    {u"TBUIPGridBackground", TBWUIWidgetRegistry::New<TBUIPGridBackground>},
    {u"TBUIPIcon", TBWUIWidgetRegistry::New<TBUIPIcon>},
    {u"TBUIPHistoryLine", TBWUIWidgetRegistry::New<TBUIPHistoryLine>},
    {u"TBUIPWaitWidget", TBWUIWidgetRegistry::New<TBUIPWaitWidget>},
    {u"TBUIPCheckBox", TBWUIWidgetRegistry::New<TBUIPCheckBox>},
    {u"TBUIPRadioButton", TBWUIWidgetRegistry::New<TBUIPRadioButton>},
    {u"TBUIPToggle", TBWUIWidgetRegistry::New<TBUIPToggle>},
    {u"TBUIPTitle", TBWUIWidgetRegistry::New<TBUIPTitle>},
    {u"TBUIPColorBox", TBWUIWidgetRegistry::New<TBUIPColorBox>},
    {u"TBUIPColorHueSat", TBWUIWidgetRegistry::New<TBUIPColorHueSat>},
    {u"TBUIPCircleInteractor", TBWUIWidgetRegistry::New<TBUIPCircleInteractor>},
    {u"TBUIPButtonGhost", TBWUIWidgetRegistry::New<TBUIPButtonGhost>},
    {u"TBUIPButtonNavigator", TBWUIWidgetRegistry::New<TBUIPButtonNavigator>},
    {u"TBUIPFlatButton", TBWUIWidgetRegistry::New<TBUIPFlatButton>},
    {u"TBUIPAddressBar", TBWUIWidgetRegistry::New<TBUIPAddressBar>},
    {u"TBUIPEdit", TBWUIWidgetRegistry::New<TBUIPEdit>},
    {u"TBUIPBMEdit", TBWUIWidgetRegistry::New<TBUIPBMEdit>},
    {u"TBUIPThumbnail", TBWUIWidgetRegistry::New<TBUIPThumbnail>},
    {u"TBUIPItemBrowser", TBWUIWidgetRegistry::New<TBUIPItemBrowser>},
    {u"TBUIPBMItemBrowser", TBWUIWidgetRegistry::New<TBUIPBMItemBrowser>},
    {u"TBUIPMessageLog", TBWUIWidgetRegistry::New<TBUIPMessageLog>},
    {u"TBUIPScriptView", TBWUIWidgetRegistry::New<TBUIPScriptView>},
    {u"TBUIPList", TBWUIWidgetRegistry::New<TBUIPList>},
    {u"TBUIPTree", TBWUIWidgetRegistry::New<TBUIPTree>},
    {u"TBUIPSlider", TBWUIWidgetRegistry::New<TBUIPSlider>},
    {u"TBUIPSliderImage", TBWUIWidgetRegistry::New<TBUIPSliderImage>},
    {u"TBUIPSpacer", TBWUIWidgetRegistry::New<TBUIPSpacer>},
    {u"TBUIPBarCode", TBWUIWidgetRegistry::New<TBUIPBarCode>},
    {u"TBUIPHighlightBox", TBWUIWidgetRegistry::New<TBUIPHighlightBox>},
    {u"TBUIPToolboxBackground", TBWUIWidgetRegistry::New<TBUIPToolboxBackground>},
    {u"TBUIPTextEdit", TBWUIWidgetRegistry::New<TBUIPTextEdit>},
    {u"TBUIPBMTextEdit", TBWUIWidgetRegistry::New<TBUIPBMTextEdit>},
    {u"TBUIPTreeView", TBWUIWidgetRegistry::New<TBUIPTreeView>},
    {u"TBUIPBMButton", TBWUIWidgetRegistry::New<TBUIPBMButton>},
    {u"TBUIPBMCheckBox", TBWUIWidgetRegistry::New<TBUIPBMCheckBox>},
    {u"TBUIPBMRadioButton", TBWUIWidgetRegistry::New<TBUIPBMRadioButton>},
    {u"TBUIPBMProgressBar", TBWUIWidgetRegistry::New<TBUIPBMProgressBar>},
    {u"TBUIPBMSlider", TBWUIWidgetRegistry::New<TBUIPBMSlider>},
    {u"TBUIPBMScrollBar", TBWUIWidgetRegistry::New<TBUIPBMScrollBar>},
    {u"TBUIPBMToggle", TBWUIWidgetRegistry::New<TBUIPBMToggle>},
    {u"TBUIPBMColorHueSat", TBWUIWidgetRegistry::New<TBUIPBMColorHueSat>},
    {u"TBUIPUpDownEdit", TBWUIWidgetRegistry::New<TBUIPUpDownEdit>},
    {u"TBUIPCanvasImage", TBWUIWidgetRegistry::New<TBUIPCanvasImage>},
    {u"TBUIPCombo", TBWUIWidgetRegistry::New<TBUIPCombo>},
    {u"TBUIPComboColor", TBWUIWidgetRegistry::New<TBUIPComboColor>},
    {u"TBUIPBMCombo", TBWUIWidgetRegistry::New<TBUIPBMCombo>},
    {u"TBUIPTestBlock", TBWUIWidgetRegistry::New<TBUIPTestBlock>},
    {u"TBUIPTestGroup", TBWUIWidgetRegistry::New<TBUIPTestGroup>},
    {nullptr, nullptr},
};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
    {u"TBWUILayoutBreadCrumbs", TBWUILayoutRegistry::New<TBWUILayoutBreadCrumbs>},
    {nullptr, nullptr},
};
TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {
    {u"TBUIThumbnailAccessBasics", TBUIThumbnailAccessRegistry::New<TBUIThumbnailAccessBasics>},
    {nullptr, nullptr},
};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {
    {u"TBUIThumbnailImages", TBUIThumbnailFactoryRegistry::New<TBUIThumbnailImages>},
    {nullptr, nullptr},
};
