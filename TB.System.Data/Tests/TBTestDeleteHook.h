// Every unlinkat and unlink of the data tests' program passes through a hook first: a test may
// act just before a delete, as another process could.
#pragma once

#include <functional>

// The hook, called with the name given to the delete; empty: none. A hook may clear itself.
std::function<void(char const*)>& TBTestDeleteHook();
