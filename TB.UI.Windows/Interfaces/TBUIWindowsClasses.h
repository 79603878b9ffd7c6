// The window toolkit's classes that registries create by name: its windows and media player,
// its layouts and its thumbnail access (the system's only one).
#pragma once

#include "TBClassRegistries.h"

extern TBWUIWidgetRegistry::Entry const TBUIWindowsWidgetClasses[];
extern TBWUILayoutRegistry::Entry const TBUIWindowsLayoutClasses[];
extern TBUIThumbnailAccessRegistry::Entry const TBUIWindowsThumbnailAccessClasses[];
extern TBClassModule const TBUIWindowsClasses;
