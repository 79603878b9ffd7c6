/*
 * Maps names of the form Class::Event to events, so that an event can be found from a type and a
 * short name. Constructing a TBEventRegister adds an entry, as the static one here does during
 * static initialization; Find tries the type first and then its ancestors, so the nearest class
 * wins.
 */
#include "TBEventRegister.h"
#include "TBGlobalLock.h"
#include "TBObject.h"

namespace
{
constexpr char16_t kEventJump[] = u"ThreadJumper::Jump";
const TBEventRegister kRegisterJump(u"ThreadJumper", u"Jump", TBEvent(kEventJump));
} // namespace

TBEventRegister::TBEventRegister(char16_t const* className, char16_t const* eventName, TBEvent const& event)
{
    TBGlobalLock lock;
    GetRegistry().Set(TBString(className) + u"::" + eventName, event);
}

TBTDictionary<TBString, TBEvent>& TBEventRegister::GetRegistry()
{
    // Created on first use, so a static registration can rely on it whatever the order of
    // construction.
    static TBTDictionary<TBString, TBEvent>& registry = *new TBTDictionary<TBString, TBEvent>();
    return registry;
}

TBEvent TBEventRegister::Find(TBType const* type, TBString const& name)
{
    TBTDictionary<TBString, TBEvent>& registry = GetRegistry();
    // The chain ends at the sentinel record, whose name is empty and which is not tried.
    for (TBType const* t = type; t != nullptr && TBStringLength(t->GetNameChars()) > 0; t = t->GetParent())
    {
        int found = 0;
        TBEvent event = registry.Get(TBString(t->GetNameChars()) + u"::" + name, found);
        if (found)
        {
            return event;
        }
        // A type that is its own parent would otherwise loop forever.
        if (t->GetParent() == t)
        {
            break;
        }
    }
    return TBEvent();
}
