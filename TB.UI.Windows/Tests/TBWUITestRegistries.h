// The widget and layout class tables of the programs that build the toolkit's test widgets
// from layouts (the toolkit's tests, its framework test program and the layout fuzz target):
// the real layouts, the windows the registry makes, and the test widgets. Each program includes
// it once and adds its other tables itself.
#pragma once

#include "TBClassRegistries.h"
#include "TBWUIFloatingWindow.h"
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIMediaPlayer.h"
#include "TBWUIPopup.h"
#include "TBWUITestPaintedWidget.h"
#include "TBWUITestWidgets.h"

// The registry makes popups that are not modal.
inline TBWUIWidget* TBWUITestNewPopup(TBString const& name, R<TBWUIContainer> const& parent)
{
    return new TBWUIPopup(name, parent, false);
}

TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    {u"TBWUIFloatingWindow", TBWUIWidgetRegistry::New<TBWUIFloatingWindow>},
    {u"TBWUIPopup", TBWUITestNewPopup},
    {u"TBWUIMediaPlayer", TBWUIWidgetRegistry::New<TBWUIMediaPlayer>},
    {u"TBWUITestWidget", TBWUIWidgetRegistry::New<TBWUITestWidget>},
    {u"TBWUITestContainer", TBWUIWidgetRegistry::New<TBWUITestContainer>},
    {u"TBWUITestPaintedWidget", TBWUIWidgetRegistry::New<TBWUITestPaintedWidget>},
    {nullptr, nullptr},
};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
    {u"TBWUILayoutBreadCrumbs", TBWUILayoutRegistry::New<TBWUILayoutBreadCrumbs>},
    {nullptr, nullptr},
};
