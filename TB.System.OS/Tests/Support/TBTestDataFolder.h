// The name of the product's folder under the data home, as the program makes it: the
// product's name and, for a development build, its workspace.
#pragma once

#include "TBFilePath.h"
#include "TBTestString.h"

#include <string>

inline std::string TBTestProductDataFolder()
{
    return TBTestUTF8(TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").GetName());
}
