// Reads back what a window of any program shows on the X display named by DISPLAY, or asks it
// to close: how tests and the demo take screenshots of a program they run and close its window
// as a window manager would. A connection of its own, opened and closed for each call, so it
// works whichever backend the calling program runs.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

namespace TBPlat
{

// Waits up to timeoutMs for a shown window whose title ("_NET_WM_NAME", else "WM_NAME") is
// exactly title, then reads its content: 0xffRRGGBB words, width x height. 1 with LastError
// when there is no display, no such window in time, or the window lies partly off the screen.
[[nodiscard]] uint32_t CaptureWindowByTitle(std::string const& title, int32_t timeoutMs,
                                            std::vector<uint32_t>& argb, int32_t& width, int32_t& height);

// Waits as CaptureWindowByTitle does, then sends the window the window manager's close request
// (WM_DELETE_WINDOW of WM_PROTOCOLS), which its program may answer as it likes. 1 with LastError
// when there is no display, no such window in time, or the window takes no close request.
[[nodiscard]] uint32_t CloseWindowByTitle(std::string const& title, int32_t timeoutMs);

} // namespace TBPlat
