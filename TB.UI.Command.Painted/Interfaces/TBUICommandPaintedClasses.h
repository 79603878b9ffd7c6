// The command icon, the widget of this library that the widget registry creates by name.
#pragma once

#include "TBClassRegistries.h"

extern TBWUIWidgetRegistry::Entry const TBUICommandPaintedWidgetClasses[];
extern TBClassModule const TBUICommandPaintedClasses;
