// What the stream tests read to the end of a stream.
#pragma once

#include "TBStream.h"

#include <string>

// What is left to read in the stream.
inline std::string TBTestReadAll(TBStream& stream)
{
    std::string out;
    char buffer[1000];
    u32 got = 0;
    while (stream.Read(buffer, sizeof(buffer), &got) == 0 && got > 0)
        out.append(buffer, got);
    return out;
}
