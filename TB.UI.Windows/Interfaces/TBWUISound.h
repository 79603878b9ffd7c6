// The sound hook of the toolkit: controls name a sound resource ("Sounds/CLICK.wav") when
// something happens to them. The resource is looked up; nothing is heard on this platform.
#pragma once

#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBWUISound
{
public:
    // Opens the application resource of that name: 0 when it is there, else 1 with the
    // resource stream's "Open.NotFound" (name). Every name asked for joins the log.
    [[nodiscard]] static u32 Play(TBString const& name);

    // The names asked for since the process started (or the last clear), oldest first. Main
    // thread, under the global lock.
    static TBTList<TBString> const& GetLogForTesting();
    static void ClearLogForTesting();
};
