// What the toolkit asks of the desktop: opening a location with its default program, and the
// clipboard of the process (the system's pasteboard is left alone).
#pragma once

#include "TBFilePath.h"
#include "TBString.h"
#include "TBTypes.h"

class TBWUIShell
{
public:
    // The platform layer's opener ("xdg-open") with the location as its one argument, else its
    // browser ($BROWSER, then "x-www-browser"); no shell reads the text, and a program still
    // running after the layer's bound counts as having opened it. An empty text, or one that
    // starts with "-", reaches no program: "OpenFile.LSOpenFromURLSpec" (location, EINVAL), 1.
    // When neither opens it, a stop alert says so and "OpenFile.LSOpenFromURLSpec" (location,
    // status of the last program tried: its exit status or the errno of its start) is raised: 1.
    [[nodiscard]] static u32 OpenFile(TBString const& url);

    // Runs the program at that path (it must hold a "/": no search) without arguments, started
    // by the layer as the opener is but not waited for. "StartProgram.NotAPath" (the path), or
    // "StartProgram.posix_spawn" (the path, errno) when it cannot start: 1.
    [[nodiscard]] static u32 StartProgram(TBFilePath const& program);

    // The process-wide clipboard. Both return 0.
    static u32 SetClipboard(TBString const& text);
    static u32 GetClipboard(TBString& out);
};
