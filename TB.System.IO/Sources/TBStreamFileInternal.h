// What the parts of TBStreamFile share: the open modes, the mode of new files, and the source
// their error records carry, so that all of them find the texts of "NLS/TBStreamFile.txt".
#pragma once

#include "TBTypes.h"

#include <sys/types.h>

namespace TBStreamFileInternal
{
constexpr char kStreamFileSource[] = "TB.System.IO/Sources/TBStreamFile.cpp";

constexpr u32 kModeRead = 0;
constexpr u32 kModeWrite = 1;
constexpr mode_t kFileMode = 0644;
} // namespace TBStreamFileInternal
