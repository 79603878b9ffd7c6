// Handler chains of the platform layer, one per view, window and the application.
#pragma once

#include "TBPlatform.h"

#include <mutex>
#include <vector>

namespace TBPlat
{

class TBPlatHandlerChain
{
public:
    uint32_t Add(Target target, uint64_t targetId, uint32_t kindMask, Handler handler, void* user);
    void Remove(uint32_t id);
    void Clear();
    bool Dispatch(Event const& event);

private:
    struct Entry
    {
        uint32_t id;
        Target target;
        uint64_t targetId;
        uint32_t kindMask;
        Handler handler;
        void* user;
    };

    // Handlers may add and remove handlers while the chain runs: the chain is
    // walked on a copy, and each entry is looked up again before its call.
    bool _Find(uint32_t id, Entry& out);

    std::mutex m_mutex;
    std::vector<Entry> m_entries; // oldest first
    uint32_t m_nextId = 1;
};

} // namespace TBPlat
