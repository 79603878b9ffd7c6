// The build information the program carries in its own file.
#pragma once

#include "TBString.h"

class TBBuildInfo
{
public:
    // "<?xml version='1.0'?>" and a "TBMN" element whose children "BuildDate", "Version",
    // "Workspace" and "Module" hold the values; generated at configure time.
    static char const Text[];

    // The text of the first child element so named; empty when there is none.
    static TBString GetValue(TBString const& name);
};
