// The toolkit tests' widget module, for the programs that build the toolkit's test widgets from
// layouts (the toolkit's tests, its framework test program and the layout fuzz target): each
// lists it after the toolkit's own module, whose windows and layouts are real.
#pragma once

#include "TBClassRegistries.h"
#include "TBWUITestPaintedWidget.h"
#include "TBWUITestWidgets.h"

inline TBWUIWidgetRegistry::Entry const TBWUITestWidgetClasses[] = {
    {u"TBWUITestWidget", TBWUIWidgetRegistry::New<TBWUITestWidget>},
    {u"TBWUITestContainer", TBWUIWidgetRegistry::New<TBWUITestContainer>},
    {u"TBWUITestPaintedWidget", TBWUIWidgetRegistry::New<TBWUITestPaintedWidget>},
    {nullptr, nullptr},
};
inline TBClassModule const TBWUITestClasses = TBClassModule().Widgets(TBWUITestWidgetClasses);
