// What the toolkit asks of the desktop: opening a location with its default program, and the
// clipboard of the process (the system's pasteboard is left alone).
#pragma once

#include "TBFilePath.h"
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

    // Runs the program at that path (it must hold a "/": no search) without arguments, detached
    // as above. "StartProgram.posix_spawn" (the path, errno) when it cannot start: 1.
    [[nodiscard]] static u32 StartProgram(TBFilePath const& program);

    // The process-wide clipboard. Both return 0.
    static u32 SetClipboard(TBString const& text);
    static u32 GetClipboard(TBString& out);
};
