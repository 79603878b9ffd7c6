// The identity of a named event: the address of the one literal that spells its full name
// ("TBThread::End"). Two events are the same when the addresses are; the null event is 0.
// Define each event's text once (an inline constexpr array in its class's unit), never as two
// equal literals.
#pragma once

#include "TBTypes.h"

#include <cstdint>

class TBEvent
{
public:
    constexpr TBEvent() : m_name(nullptr) {}
    constexpr explicit TBEvent(char16_t const* name) : m_name(name) {}

    bool operator==(TBEvent const& other) const { return m_name == other.m_name; }
    bool operator!=(TBEvent const& other) const { return m_name != other.m_name; }
    bool operator!() const { return m_name == nullptr; }

    bool IsNull() const { return m_name == nullptr; }
    // The full name, "Class::Event"; an empty text for the null event.
    char16_t const* GetName() const { return m_name ? m_name : u""; }
    // The pointer-sized value that identifies the event.
    uintptr_t GetValue() const { return (uintptr_t)m_name; }

private:
    char16_t const* m_name;
};
