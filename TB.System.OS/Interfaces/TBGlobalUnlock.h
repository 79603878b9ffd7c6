// Scope guard that releases the global lock around one blocking call. The scope holds
// only the blocking call and plain data: no TBString, R<T>, TBObject or error list.
#pragma once

class TBGlobalUnlock
{
public:
    TBGlobalUnlock() { Suspend(); }
    ~TBGlobalUnlock() { Resume(); }
    TBGlobalUnlock(TBGlobalUnlock const&) = delete;
    TBGlobalUnlock& operator=(TBGlobalUnlock const&) = delete;

    static void Suspend();
    static void Resume();
};
