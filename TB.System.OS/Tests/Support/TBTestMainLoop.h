// The watchdog of the tests that run the main loop: a loop still running after kWatchdogMs is
// ended with kHung, a code no test sets, so that a hang fails the test instead of stalling it.
#pragma once

#include <cstdint>

namespace TBTestMainLoop
{
inline constexpr int32_t kHung = 99;
inline constexpr uint64_t kWatchdogMs = 60000;
} // namespace TBTestMainLoop
