// The theme cursor shown over the application's windows. The layer keeps one
// process-wide choice; windows show it while the pointer is over them.
#pragma once

#include <cstdint>

#include <vector>

namespace TBPlat
{

enum class Cursor : uint32_t
{
    Arrow = 0,
    PointingHand,
    Cross,
    IBeam,
    NotAllowed,
    ResizeLeftRight,
    ResizeUpDown,
    Watch,
};

// Any thread.
void SetCursor(Cursor cursor);
Cursor GetCursor();

namespace Test
{
// Every cursor change so far, oldest first (setting the cursor already shown is no change).
std::vector<Cursor> CursorLog();
void ClearCursorLog();
} // namespace Test

} // namespace TBPlat
