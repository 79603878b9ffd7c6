// The toolkit test program's classes: its real layouts and the test widgets; it runs no command.
#include "TBClassRegistries.h"
#include "TBWUIFloatingWindow.h"
#include "TBWUIPopup.h"
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUITestWidgets.h"

TBStringList& TBWUITestJournal()
{
    static TBStringList& journal = *new TBStringList;
    return journal;
}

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
    {u"TBWUITestWidget", TBWUIWidgetRegistry::New<TBWUITestWidget>},
    {u"TBWUITestContainer", TBWUIWidgetRegistry::New<TBWUITestContainer>},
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
