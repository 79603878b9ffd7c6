// Colours that the skinned widgets' tests share.
#pragma once

#include "TBTypes.h"

namespace TBUIPSkinTest
{
// The block under every skinned widget: a grey that no skin picture has.
inline constexpr u32 kBack = 0xFF123456u;
// The middle of BMEdit_Background.png.
inline constexpr u32 kFieldFill = 0xFFFDFDFDu;
} // namespace TBUIPSkinTest
