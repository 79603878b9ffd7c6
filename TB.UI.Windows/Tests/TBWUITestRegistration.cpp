// The toolkit test program's classes: its real layouts and the test widgets; it runs no command.
#include "TBClassRegistries.h"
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

TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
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
