// Registers a named event under "Class::Event", so that handlers can be connected by name.
#pragma once

#include "TBEvent.h"
#include "TBString.h"
#include "TBTDictionary.h"

class TBType;

class TBEventRegister
{
public:
    // Usually a static beside the event's definition; takes the global lock itself, so it may
    // run before main.
    TBEventRegister(char16_t const* className, char16_t const* eventName, TBEvent const& event);

    // Process-wide, built on first use, never destroyed.
    static TBTDictionary<TBString, TBEvent>& GetRegistry();
    // The event registered under the class name + "::" + name for the type or the nearest
    // parent class that has one; the null event when none does.
    static TBEvent Find(TBType const* type, TBString const& name);
};
