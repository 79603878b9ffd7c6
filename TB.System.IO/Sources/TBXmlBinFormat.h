// Binary XML: magic, version (2 when flags follow), flags, then the root node depth first.
// Every string goes through a table that the file builds as it goes.
#pragma once

#include "TBTypes.h"

constexpr u32 TBXmlBinMagic = 0x23191713;
constexpr u32 TBXmlBinVersion1 = 1;
constexpr u32 TBXmlBinVersion2 = 2;
// A var-int below this is one byte; this byte announces a 24-bit value.
constexpr u32 TBXmlBinVarIntEscape = 255;
// Indexes and lengths of 2^24 and more do not fit a var-int.
constexpr u32 TBXmlBinVarIntLimit = 1u << 24;
// Units converted per piece; also the longest string read without the heap.
constexpr u32 TBXmlBinChunkUnits = 4096;
