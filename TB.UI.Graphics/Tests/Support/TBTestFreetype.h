// The glyph engine of a test program: it writes its font cache below the data home, which is
// a folder of the test program, set before the engine is first made.
#pragma once

#include "../../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include "TBFreetype.h"

#include <cstdlib>
#include <string>

inline std::string const& TBTestDataHome()
{
    static std::string const& home = *new std::string(
        []
        {
            char pattern[] = "/tmp/TBFreetypeTest.XXXXXX";
            char* made = mkdtemp(pattern);
            std::string path = made ? made : "/tmp";
            setenv("XDG_DATA_HOME", path.c_str(), 1);
            if (made)
                atexit([] { TBTestTempDir::Run("rm -rf '" + TBTestDataHome() + "'"); });
            return path;
        }());
    return home;
}

// A text of UTF-16 units as the engine takes it.
inline TBString TBTestText(std::u16string const& s)
{
    return TBString(s.data(), int(s.size()));
}

inline TBFreetype& TBTestEngine()
{
    TBTestDataHome();
    return TBFreetype::GetInstance();
}
