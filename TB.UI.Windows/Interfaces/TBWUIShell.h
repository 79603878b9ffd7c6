// What the toolkit asks of the desktop: opening a location with its default program, and the
// clipboard of the process (the system's pasteboard is left alone).
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBWUIShell
{
public:
    // "xdg-open" with the location as its one argument, else the browser ($BROWSER, then
    // "x-www-browser"); each runs in a session of its own, with its standard streams on the
    // null device, and is reaped when it ends. No shell reads the text. When no program can be
    // started, a stop alert says so and "OpenFile.LSOpenFromURLSpec" (location, errno) is
    // raised: 1.
    [[nodiscard]] static u32 OpenFile(TBString const& url);

    // The process-wide clipboard. Both return 0.
    static u32 SetClipboard(TBString const& text);
    static u32 GetClipboard(TBString& out);
};
