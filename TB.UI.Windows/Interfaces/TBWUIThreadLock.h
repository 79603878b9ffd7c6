// The window toolkit's own recursive lock, guarding the widget tree.
#pragma once

#include "TBTypes.h"

// Scope guard; all guards share one process-wide recursive mutex. The toolkit mutex is taken
// inside the global lock and never waited for while the global lock is held: the constructor
// releases the global lock only when it has to wait (another thread holds the toolkit mutex),
// so a nested guard or an uncontended one never lets other threads run. Any thread; guards nest
// freely.
class TBWUIThreadLock
{
public:
    TBWUIThreadLock();
    ~TBWUIThreadLock();
    TBWUIThreadLock(TBWUIThreadLock const&) = delete;
    TBWUIThreadLock& operator=(TBWUIThreadLock const&) = delete;
};
