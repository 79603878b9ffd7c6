// The installer program's window classes: the painted widgets its layout may name, the
// toolkit's layouts and windows, and the toolkit's thumbnail access (the only one) with the
// picture thumbnails. It registers no command and no provision. The in-process window tests use
// these tables too.
#include "TBClassRegistries.h"
#include "TBUIPButton.h"
#include "TBUIPContainer.h"
#include "TBUIPHyperlink.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBUIThumbnailAccessBasics.h"
#include "TBUIThumbnailImages.h"
#include "TBWUIFloatingWindow.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIPRoot.h"
#include "TBWUIPopup.h"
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
    {u"TBWUIPRoot", TBWUIWidgetRegistry::New<TBWUIPRoot>},
    {u"TBWUIXmlWidget", TBWUIWidgetRegistry::New<TBWUIXmlWidget>},
    {u"TBUIPContainer", TBWUIWidgetRegistry::New<TBUIPContainer>},
    {u"TBUIPButton", TBWUIWidgetRegistry::New<TBUIPButton>},
    {u"TBUIPProgressBar", TBWUIWidgetRegistry::New<TBUIPProgressBar>},
    {u"TBUIPLabel", TBWUIWidgetRegistry::New<TBUIPLabel>},
    {u"TBUIPHyperlink", TBWUIWidgetRegistry::New<TBUIPHyperlink>},
    {u"TBUIPImage", TBWUIWidgetRegistry::New<TBUIPImage>},
    {nullptr, nullptr},
};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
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
