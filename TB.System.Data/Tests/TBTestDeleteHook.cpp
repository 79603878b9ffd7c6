/*
 * Defines unlinkat and unlink in the test program, so its calls reach these first; each runs the
 * hook and then forwards to the next definition, which dlsym finds once.
 */
#include "TBTestDeleteHook.h"

#include <dlfcn.h>

std::function<void(char const*)>& TBTestDeleteHook()
{
    // Never destroyed, so a delete during program exit still finds a live object.
    static auto& hook = *new std::function<void(char const*)>;
    return hook;
}

namespace
{
void BeforeDelete(char const* name)
{
    // A copy: the hook may clear or replace itself.
    std::function<void(char const*)> hook = TBTestDeleteHook();
    if (hook)
        hook(name);
}
} // namespace

extern "C" int unlinkat(int folder, char const* name, int flags)
{
    static auto real = reinterpret_cast<int (*)(int, char const*, int)>(dlsym(RTLD_NEXT, "unlinkat"));
    BeforeDelete(name);
    return real(folder, name, flags);
}

extern "C" int unlink(char const* name)
{
    static auto real = reinterpret_cast<int (*)(char const*)>(dlsym(RTLD_NEXT, "unlink"));
    BeforeDelete(name);
    return real(name);
}
