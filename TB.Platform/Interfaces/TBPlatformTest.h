// Test hooks of the headless backend: inject events, set the work area, answer
// alerts and read them back. Each returns 1 (with LastError) when the headless
// backend is not the one in use.
#pragma once

#include "TBPlatform.h"

namespace TBPlat
{
namespace Test
{

// Queues an event as if the platform had delivered it. Any thread.
[[nodiscard]] uint32_t Inject(Event const& event);
[[nodiscard]] uint32_t SetWorkArea(IRect const& area);
// The next alert is answered with this button index (first pushed, first used).
// Without a pushed answer an alert is answered with its default button.
[[nodiscard]] uint32_t PushAlertAnswer(int32_t index);

struct AlertRecord
{
    AlertSpec spec;
    int32_t answer = -1;
};
// Every alert shown so far, oldest first.
std::vector<AlertRecord> AlertLog();
void ClearAlertLog();

} // namespace Test
} // namespace TBPlat
