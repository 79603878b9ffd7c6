// Byte-to-unit tables of the 8-bit code pages (bytes 0x00-0x7F map to themselves).
#pragma once

extern char16_t const kTBCodePageWindows1252[256];
extern char16_t const kTBCodePageCP437[256];
extern char16_t const kTBCodePageMacRoman[256];
