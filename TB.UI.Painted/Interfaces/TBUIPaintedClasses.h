// The painted widgets that the widget registry creates by name: the basic controls and
// containers, the skinned family, the edits, the views and the root that hosts them.
#pragma once

#include "TBClassRegistries.h"

extern TBWUIWidgetRegistry::Entry const TBUIPaintedWidgetClasses[];
extern TBClassModule const TBUIPaintedClasses;
