// The screen area available for windows and the modal message box.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBDesktop
{
public:
    // Result codes of the message box buttons.
    static constexpr i32 kOk = 0; // also Abort
    static constexpr i32 kCancel = 2;
    static constexpr i32 kIgnore = 3;
    static constexpr i32 kRetry = 4;
    static constexpr i32 kYes = 5;
    static constexpr i32 kNo = 6;
    // No message box could be shown; the reason is on the error list.
    static constexpr i32 kFailed = -1;

    // Button sets by style: 0 Abort/Retry/Ignore, 1 Ok, 2 Ok/Cancel, 3 Retry/Cancel,
    // 4 Yes/No, 5 Yes/No/Cancel; any other style shows style 1's set.
    static constexpr i32 kStyleCount = 6;

    // Fills left, top, right, bottom of the main screen's area for windows.
    [[nodiscard]] static u32 GetAvailableBounds(float* bounds);

    // The application's main window (the platform layer's id, 0: none): message boxes stay
    // above it. The window toolkit sets it to its first window. Any thread.
    static void SetMainWindow(u64 window);
    static u64 GetMainWindow();

    // Blocks until the user presses a button and returns its code. Any thread;
    // the global lock is released while the box is up, whether or not the caller
    // released it already. The owner is not used: the box stays above the main window.
    static i32 MessageBox(TBPointer owner, TBString const& title, TBString const& message, i32 style);
};
