// Compile-time lock checks (clang's -Wthread-safety). The analysis cannot assume the global
// lock held in every function that does not say so, so it tracks the opposite: having released
// the global lock is the capability TBGlobalLockReleased, which a TBGlobalUnlock scope holds.
// Operations that count shared strings and references, or touch the error list, exclude it:
// using one inside an unlock scope fails the build. Other compilers ignore the annotations.
#pragma once

#if defined(__clang__)
#define TB_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TB_THREAD_ANNOTATION(x)
#endif

#define TB_CAPABILITY(name) TB_THREAD_ANNOTATION(capability(name))
#define TB_SCOPED_CAPABILITY TB_THREAD_ANNOTATION(scoped_lockable)
#define TB_ACQUIRE(...) TB_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TB_RELEASE(...) TB_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TB_EXCLUDES(...) TB_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TB_NO_THREAD_SAFETY_ANALYSIS TB_THREAD_ANNOTATION(no_thread_safety_analysis)

// The state of a thread that has released the global lock (inside a TBGlobalUnlock scope).
class TB_CAPABILITY("the global lock released") TBGlobalLockReleasedState
{
};
extern TBGlobalLockReleasedState TBGlobalLockReleased;

// Needs the global lock: never inside a TBGlobalUnlock scope.
#define TB_UNDER_GLOBAL_LOCK TB_EXCLUDES(TBGlobalLockReleased)
