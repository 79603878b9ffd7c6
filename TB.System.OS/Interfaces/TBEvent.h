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
    constexpr TBEvent() : mName(nullptr) {}
    constexpr explicit TBEvent(char16_t const* name) : mName(name) {}

    bool operator==(TBEvent const& other) const { return mName == other.mName; }
    bool operator!=(TBEvent const& other) const { return mName != other.mName; }
    bool operator!() const { return mName == nullptr; }

    bool IsNull() const { return mName == nullptr; }
    // The full name, "Class::Event"; an empty text for the null event.
    char16_t const* GetName() const { return mName ? mName : u""; }
    // The pointer-sized value that identifies the event.
    uintptr_t GetValue() const { return (uintptr_t)mName; }

private:
    char16_t const* mName;
};
