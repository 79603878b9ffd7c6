// The toolkit test program's classes: its real layouts and the test widgets; it runs no command.
#include "TBClassRegistries.h"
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
    {nullptr, nullptr},
};
TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
