// The graphics module's classes that registries create by name: its image filters and the
// picture thumbnails.
#pragma once

#include "TBClassRegistries.h"

extern TBUIImageFilterRegistry::Entry const TBUIGraphicsImageFilterClasses[];
extern TBUIThumbnailFactoryRegistry::Entry const TBUIGraphicsThumbnailFactoryClasses[];
extern TBClassModule const TBUIGraphicsClasses;
