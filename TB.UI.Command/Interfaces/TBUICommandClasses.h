// The command layer's classes that the command registry creates by name: undo and redo.
#pragma once

#include "TBClassRegistries.h"

extern TBUICommandRegistry::Entry const TBUICommandCommandClasses[];
extern TBClassModule const TBUICommandClasses;
