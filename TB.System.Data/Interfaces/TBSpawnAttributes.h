// The attributes every program is started with through posix_spawn.
#pragma once

#include <signal.h>
#include <spawn.h>

// The child starts with every signal at its default (SIGPIPE included) and none
// blocked, whatever this process ignores or blocks.
class TBSpawnAttributes
{
public:
    TBSpawnAttributes()
    {
        posix_spawnattr_init(&m_attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&m_attributes, &all);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~TBSpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    TBSpawnAttributes(TBSpawnAttributes const&) = delete;
    TBSpawnAttributes& operator=(TBSpawnAttributes const&) = delete;

    posix_spawnattr_t const* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};
