// The class tables of a fuzz program that reads images: no image format is registered.
#pragma once

#include "TBClassRegistries.h"

TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[] = {{nullptr, nullptr}};
