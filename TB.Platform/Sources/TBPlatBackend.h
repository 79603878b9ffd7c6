// The part of the platform layer that differs between X11 and the in-memory
// backend. Private to the layer.
#pragma once

#include "TBPlatform.h"

#include <deque>
#include <memory>

namespace TBPlat
{

class TBPlatBackend
{
public:
    virtual ~TBPlatBackend() = default;

    virtual Backend Kind() const = 0;
    [[nodiscard]] virtual uint32_t Open() = 0;
    virtual void Close() = 0;
    // The descriptor Wait polls besides its wake-up; -1 for none.
    virtual int Descriptor() const = 0;
    // Moves what the platform has delivered into the queue without blocking.
    // 1 when the display is lost.
    [[nodiscard]] virtual uint32_t Pump(std::deque<Event>& queue) = 0;
    // Sends buffered requests before the waiting thread blocks.
    virtual void Flush() = 0;
    [[nodiscard]] virtual uint32_t WorkArea(IRect& out) = 0;
    [[nodiscard]] virtual uint32_t Alert(AlertSpec const& spec, int32_t& pressed) = 0;
};

std::unique_ptr<TBPlatBackend> MakeHeadlessBackend();
std::unique_ptr<TBPlatBackend> MakeX11Backend();
// XInitThreads and the process-wide Xlib settings, once.
void PrepareXlib();

// Failure reasons travel per thread, as the framework's error records do.
void SetLastError(std::string text);
// Monotonic clock in nanoseconds.
int64_t NowNs();
// True on the thread that runs Wait. Another thread that makes the backend read
// from the display connection must Wake() it: what it read sits in the backend's
// queue, where the waiting thread's poll cannot see it.
bool OnWaitingThread();

} // namespace TBPlat
