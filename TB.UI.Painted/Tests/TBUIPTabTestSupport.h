// What the tab strip's and tab container's tests share: look files written into a temporary
// folder.
#pragma once

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include <fstream>
#include <string>

// Writes the text as a file of the folder; its "file://" URL.
inline TBString TBUIPWriteLook(TBTestTempDir const& folder, std::string const& name, std::string const& xml)
{
    std::string const path = folder.File(name);
    std::ofstream(path, std::ios::binary) << xml;
    return TBTestString("file://" + path);
}
