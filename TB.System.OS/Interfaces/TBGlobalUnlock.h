// Scope guard that releases the global lock around one blocking call. The scope holds
// only the blocking call and plain data: no TBString, R<T>, TBObject or error list.
//
// The rule for every caller: while the lock is released, any other thread may run framework
// code, delete objects and change shared state. So after every call that may release the lock
// (a blocking call, a stream or HTTP operation, a wait) or call out (hooks, handlers, virtual
// operations of other objects), re-check every object you hold only an observer to, `this`
// included, and every copy of shared state you are about to act on. TBBailOutChecker makes the
// check hard to forget:
//
//     TBBailOutChecker checker(this);
//     stream->Read(...);                  // may release the lock
//     if (checker.ShouldBailOut())
//         return;                         // this was deleted meanwhile
//
// The compiler checks the scope (TBThreadSafety.h): inside it, counting a string or a reference
// or touching the error list fails the build of the clang configurations.
#pragma once

#include "TBThreadSafety.h"

class TB_SCOPED_CAPABILITY TBGlobalUnlock
{
public:
    TBGlobalUnlock() TB_ACQUIRE(TBGlobalLockReleased) TB_NO_THREAD_SAFETY_ANALYSIS { Suspend(); }
    ~TBGlobalUnlock() TB_RELEASE() TB_NO_THREAD_SAFETY_ANALYSIS { Resume(); }
    TBGlobalUnlock(TBGlobalUnlock const&) = delete;
    TBGlobalUnlock& operator=(TBGlobalUnlock const&) = delete;

    static void Suspend() TB_ACQUIRE(TBGlobalLockReleased);
    static void Resume() TB_RELEASE(TBGlobalLockReleased);

    // Test seam: when set, called on every thread each time Resume has taken the lock back,
    // with the lock held, as if another thread had run meanwhile: it may delete or change
    // anything the lock guards. Never called from inside itself. Set and cleared under the lock.
    typedef void (*ReleaseHook)(void* context);
    static void SetReleaseHookForTesting(ReleaseHook hook, void* context);
};
