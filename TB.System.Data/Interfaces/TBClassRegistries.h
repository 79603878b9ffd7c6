// Every class registry of the system and its class table, in one place.
#pragma once

#include "TBObjectRefBase.h"
#include "TBTClassRegistry.h"

// The bases chosen by name. Most live in higher modules; the foundation only names
// them, and each program's registration unit defines the tables below with the
// classes it links (the application's unit lists the classes given here; the test
// programs' unit lists stubs and the foundation's own classes). A registry that holds
// no class has a table with the end row only.
class TBCMBuilder;
class TBChangeLogItem;
class TBProvision;
class TBScriptEngine;
class TBStreamFactory;
class TBUICommand;
class TBUIImageFilter;
class TBUIImageFormat;
class TBUIThumbnailAccess;
class TBUIThumbnailFactory;
class TBWUIContainer;
class TBWUILayout;
class TBWUIWidget;
class TBXmlProvider;

// TBCMBuilderBXML, TBCMBuilderBXML2.
typedef TBTClassRegistry<TBCMBuilder> TBCMBuilderRegistry;
extern TBCMBuilderRegistry::Entry const TBCMBuilderClasses[];

// None.
typedef TBTClassRegistry<TBProvision> TBProvisionRegistry;
extern TBProvisionRegistry::Entry const TBProvisionClasses[];

// TBStreamFactoryCM, then TBStreamFactoryBasics (the order of GetNames).
typedef TBTClassRegistry<TBStreamFactory> TBStreamFactoryRegistry;
extern TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[];

// TBXmlProviderCM.
typedef TBTClassRegistry<TBXmlProvider> TBXmlProviderRegistry;
extern TBXmlProviderRegistry::Entry const TBXmlProviderClasses[];

// None.
typedef TBTClassRegistry<TBScriptEngine> TBScriptEngineRegistry;
extern TBScriptEngineRegistry::Entry const TBScriptEngineClasses[];

// TBUIImageFilterGray, TBUIImageFilterMultiply.
typedef TBTClassRegistry<TBUIImageFilter> TBUIImageFilterRegistry;
extern TBUIImageFilterRegistry::Entry const TBUIImageFilterClasses[];

// None.
typedef TBTClassRegistry<TBUIImageFormat> TBUIImageFormatRegistry;
extern TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[];

// TBUIThumbnailAccessBasics.
typedef TBTClassRegistry<TBUIThumbnailAccess> TBUIThumbnailAccessRegistry;
extern TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[];

// TBUIThumbnailImages.
typedef TBTClassRegistry<TBUIThumbnailFactory> TBUIThumbnailFactoryRegistry;
extern TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[];

// TBWUILayoutGrid, TBWUILayoutTable, TBWUILayoutStaticGrid, TBWUILayoutBreadCrumbs.
typedef TBTClassRegistry<TBWUILayout> TBWUILayoutRegistry;
extern TBWUILayoutRegistry::Entry const TBWUILayoutClasses[];

// The 76 widget classes, created from (name, parent container), in this order:
// TBWUIFloatingWindow, TBWUIPopup (its creator passes false as the third argument),
// TBWUIMediaPlayer, TBUIPIconCmd, TBUIPButton, TBUIPButtonNavigator, TBUIPCanvasImage,
// TBUIPCheckBox, TBUIPColorHueSat, TBUIPCombo, TBUIPContainer, TBUIPEdit,
// TBUIPFlatButton, TBUIPGroupBackground, TBUIPHistoryLine, TBUIPIcon,
// TBUIPItemBrowser, TBUIPLabel, TBUIPList, TBUIPSlider, TBUIPSpacer, TBUIPScrollBar,
// TBUIPTitle, TBUIPToolboxBackground, TBUIPInfoBackground, TBUIPTree, TBWUIPRoot,
// TBUIPImage, TBUIPEffectImage, TBUIPProgressBar, TBWUITabFrame, TBUIPTabContainer,
// TBUIPTextEdit, TBUIPRadioButton, TBUIPMessageLog, TBUIPCircleInteractor,
// TBUIPComboColor, TBUIPHighlightBox, TBUIPColorBox, TBUIPVectorGraphics,
// TBUIPWaitWidget, TBUIPTabs, TBUIPTreeView, TBUIPSliderImage, TBUIPHyperlink,
// TBUIPSheetContainer, TBUIPGridBackground, TBUIPBarCode, TBUIPContainerScrollable,
// TBUIPThumbnail, TBUIPButtonGhost, TBUIPContainerScalable, TBUIPContainerRotate,
// TBUIPScrollBox, TBWUIXmlWidget, TBUIPPageContainer, TBUIPAddressBar,
// TBUIPContainerTranslate, TBUIPScriptView, TBUIPVectorImage, TBUIPToggle,
// TBUIPBMToggle, TBUIPUpDownEdit, TBUIPLayeredImage, TBUIPBMScrollBar, TBUIPBMButton,
// TBUIPBMCombo, TBUIPBMItemBrowser, TBUIPBMTextEdit, TBUIPBMEdit, TBUIPBMSlider,
// TBUIPBMProgressBar, TBUIPBMCheckBox, TBUIPBMRadioButton, TBUIPBMColorHueSat,
// TBUIPBMImage.
typedef TBTClassRegistry<TBWUIWidget, TBString const&, R<TBWUIContainer> const&> TBWUIWidgetRegistry;
extern TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[];

// None. Items are registered under the handled class's name followed by "_CL".
typedef TBTClassRegistry<TBChangeLogItem, TBString const&> TBChangeLogItemRegistry;
extern TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[];

// TBCmdUndo, TBCmdRedo.
typedef TBTClassRegistry<TBUICommand> TBUICommandRegistry;
extern TBUICommandRegistry::Entry const TBUICommandClasses[];
