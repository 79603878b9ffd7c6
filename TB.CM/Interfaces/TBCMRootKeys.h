// The fixed keys of the two root directories: the named-document tree ("tbcm://doc/name/")
// and the application tree ("tbcm://app/"). Parsed once, kept for the life of the process.
#pragma once

#include "TBKey.h"

TBKey const& GetNamedRootKey();
TBKey const& GetAppRootKey();
