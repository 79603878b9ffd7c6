/*
 * Keeps event handlers in one list and offers an event to those of its view, then its window, then
 * the application, newest first, until one returns true. Dispatch gathers the matching ids under
 * the mutex but calls the handlers without it, so a handler may itself call Add, Remove or Clear.
 * One added meanwhile first runs on a later dispatch.
 */
#include "TBPlatHandlerChain.h"

#include <algorithm>

namespace TBPlat
{

uint32_t TBPlatHandlerChain::Add(Target target, uint64_t targetId, uint32_t kindMask, Handler handler,
                                 void* user)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    uint32_t id = m_nextId++;
    // Id 0 is never given out: after 0xFFFFFFFF the counter wraps and goes on at 1.
    if (m_nextId == 0)
        m_nextId = 1;
    // Dispatch searches the application level with id 0, so another id would never match.
    if (target == Target::Application)
        targetId = 0; // one application chain
    m_entries.push_back(Entry{id, target, targetId, kindMask, handler, user});
    return id;
}

void TBPlatHandlerChain::Remove(uint32_t id)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [id](Entry const& e) { return e.id == id; }),
        m_entries.end());
}

void TBPlatHandlerChain::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.clear();
}

bool TBPlatHandlerChain::_Find(uint32_t id, Entry& out)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (Entry const& e : m_entries)
        if (e.id == id)
        {
            out = e;
            return true;
        }
    return false;
}

bool TBPlatHandlerChain::Dispatch(Event const& event)
{
    uint32_t const bit = KindMask(event.kind);
    struct Level
    {
        Target target;
        uint64_t id;
    };
    Level const levels[] = {
        {Target::View, event.view}, {Target::Window, event.window}, {Target::Application, 0}};

    std::vector<uint32_t> order;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Level const& level : levels)
        {
            // An id of 0 means the event has no such view or window.
            if (level.target != Target::Application && level.id == 0)
                continue;
            for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
                if (it->target == level.target && it->targetId == level.id && (it->kindMask & bit) != 0)
                    order.push_back(it->id);
        }
    }
    for (uint32_t id : order)
    {
        Entry entry;
        // Removed since the ids were gathered, perhaps by an earlier handler.
        if (!_Find(id, entry))
            continue;
        if (entry.handler(event, entry.user))
            return true;
    }
    return false;
}

} // namespace TBPlat
