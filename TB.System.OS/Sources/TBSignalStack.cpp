#include "TBSignalStack.h"

#include <csignal>
#include <cstdlib>

namespace
{
// Installs a new stack unless the thread already has one as large; previous gets the stack
// that was there (a sanitizer's, which it frees itself when the thread ends).
void* Install(stack_t& previous)
{
    previous = {};
    previous.ss_flags = SS_DISABLE;
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= TBSignalStack::kSize)
    {
        return nullptr;
    }
    void* memory = malloc(TBSignalStack::kSize);
    if (memory == nullptr)
    {
        return nullptr;
    }
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = TBSignalStack::kSize;
    if (sigaltstack(&stack, &previous) != 0)
    {
        free(memory);
        return nullptr;
    }
    return memory;
}
} // namespace

TBSignalStack::TBSignalStack() : m_memory(Install(m_previous))
{
}

TBSignalStack::~TBSignalStack()
{
    if (m_memory == nullptr)
    {
        return;
    }
    // A disabled previous stack disables ours.
    if (m_previous.ss_flags & SS_DISABLE)
    {
        m_previous.ss_sp = nullptr;
        m_previous.ss_size = 0;
        m_previous.ss_flags = SS_DISABLE;
    }
    sigaltstack(&m_previous, nullptr);
    free(m_memory);
}

void TBSignalStack::InstallForever()
{
    // Never freed: the handler may run until the process has ended.
    stack_t previous;
    (void)Install(previous);
}
