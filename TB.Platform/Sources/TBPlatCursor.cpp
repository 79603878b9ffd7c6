#include "TBPlatCursor.h"
#include "TBPlatBackend.h"

#include <mutex>

namespace TBPlat
{

namespace
{

struct CursorState
{
    std::mutex mutex;
    Cursor current = Cursor::Arrow;
    std::vector<Cursor> log;
};

// Never destroyed: a worker may still end a busy section during exit.
CursorState& GetCursorState()
{
    static CursorState& state = *new CursorState;
    return state;
}

} // namespace

void SetCursor(Cursor cursor)
{
    CursorState& state = GetCursorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.current == cursor)
        return;
    state.current = cursor;
    state.log.push_back(cursor);
    // Under the state's lock, so that the windows end with the last choice of racing threads.
    ShowCursorOnWindows(cursor);
}

Cursor GetCursor()
{
    CursorState& state = GetCursorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.current;
}

namespace Test
{

std::vector<Cursor> CursorLog()
{
    CursorState& state = GetCursorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.log;
}

void ClearCursorLog()
{
    CursorState& state = GetCursorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.log.clear();
}

} // namespace Test

} // namespace TBPlat
