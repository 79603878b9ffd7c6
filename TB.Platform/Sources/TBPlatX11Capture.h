// Reading back a shown X window's content. Private to the layer: the X11 backend reads its own
// windows with it, the screenshot call another program's.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace TBPlat
{

// The window's content as 0xffRRGGBB words, width x height; 1 with LastError when the window is
// not shown or lies partly off the screen (without a backing store the server reads only what
// is on the screen).
[[nodiscard]] uint32_t CaptureX11Window(Display* display, Window window, std::vector<uint32_t>& argb,
                                        int32_t& width, int32_t& height);

} // namespace TBPlat
