#include "TBUICommandPaintedClasses.h"
#include "TBUIPIconCmd.h"

// Registered after the toolkit's windows and ahead of the painted widgets.
TBWUIWidgetRegistry::Entry const TBUICommandPaintedWidgetClasses[] = {
    {u"TBUIPIconCmd", TBWUIWidgetRegistry::New<TBUIPIconCmd>},
    {nullptr, nullptr},
};
TBClassModule const TBUICommandPaintedClasses = TBClassModule().Widgets(TBUICommandPaintedWidgetClasses);
