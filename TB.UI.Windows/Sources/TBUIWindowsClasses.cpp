/*
 * Lists the widgets, layouts and thumbnail access of this library by class name and gathers the
 * lists into one module object. Each row pairs a name with a function that makes the object. The
 * tables carry no count: a row of nulls closes each one, so new rows go before it.
 */
#include "TBUIWindowsClasses.h"
#include "TBUIThumbnailAccessBasics.h"
#include "TBWUIFloatingWindow.h"
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIMediaPlayer.h"
#include "TBWUIPopup.h"

namespace
{
// The registry makes popups that are not modal.
TBWUIWidget* NewPopup(TBString const& name, R<TBWUIContainer> const& parent)
{
    return new TBWUIPopup(name, parent, false);
}
} // namespace

// The first widgets of a program's table: the command icon and the painted widgets follow.
TBWUIWidgetRegistry::Entry const TBUIWindowsWidgetClasses[] = {
    {u"TBWUIFloatingWindow", TBWUIWidgetRegistry::New<TBWUIFloatingWindow>},
    {u"TBWUIPopup", NewPopup},
    {u"TBWUIMediaPlayer", TBWUIWidgetRegistry::New<TBWUIMediaPlayer>},
    {nullptr, nullptr},
};
// The compiler checks the template argument but not the text beside it, so renaming a class means
// changing both.
TBWUILayoutRegistry::Entry const TBUIWindowsLayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
    {u"TBWUILayoutBreadCrumbs", TBWUILayoutRegistry::New<TBWUILayoutBreadCrumbs>},
    {nullptr, nullptr},
};
// One row serves several protocols, which the class lists itself in GetProtocols.
TBUIThumbnailAccessRegistry::Entry const TBUIWindowsThumbnailAccessClasses[] = {
    {u"TBUIThumbnailAccessBasics", TBUIThumbnailAccessRegistry::New<TBUIThumbnailAccessBasics>},
    {nullptr, nullptr},
};
// A new table joins the module only through a call in this chain.
TBClassModule const TBUIWindowsClasses = TBClassModule()
                                             .Widgets(TBUIWindowsWidgetClasses)
                                             .Layouts(TBUIWindowsLayoutClasses)
                                             .ThumbnailAccesses(TBUIWindowsThumbnailAccessClasses);
