/*
 * Moves a module through its states: new, initialized, then active and inactive in turn. Each step
 * stores the new state before firing its event, so handlers already see the state being announced.
 * Asking for the state the module is in succeeds without an event, and a step out of order sets an
 * error and returns 1.
 */
#include "TBAppModule.h"
#include "TBError.h"
#include "TBEventRegister.h"

namespace
{
constexpr char16_t kEventInitialized[] = u"TBAppModule::Initialized";
constexpr char16_t kEventActivated[] = u"TBAppModule::Activated";
constexpr char16_t kEventDeactivated[] = u"TBAppModule::Deactivated";
const TBEventRegister kRegisterInitialized(u"TBAppModule", u"Initialized", TBEvent(kEventInitialized));
const TBEventRegister kRegisterActivated(u"TBAppModule", u"Activated", TBEvent(kEventActivated));
const TBEventRegister kRegisterDeactivated(u"TBAppModule", u"Deactivated", TBEvent(kEventDeactivated));

u32 InvalidState()
{
    TBError::Set(__FILE__, __LINE__, "AppModule.InvalidState");
    return 1;
}
} // namespace

TBAppModule::TBAppModule() : m_state(kStateNew)
{
}

TBEvent TBAppModule::EventInitialized()
{
    return TBEvent(kEventInitialized);
}

TBEvent TBAppModule::EventActivated()
{
    return TBEvent(kEventActivated);
}

TBEvent TBAppModule::EventDeactivated()
{
    return TBEvent(kEventDeactivated);
}

u32 TBAppModule::Initialize()
{
    if (m_state == kStateInitialized)
        return 0;
    // A module that has already been activated once is refused, not treated as initialized.
    if (m_state != kStateNew)
        return InvalidState();
    m_state = kStateInitialized;
    Fire(EventInitialized(), R<TBObject>());
    return 0;
}

u32 TBAppModule::Activate()
{
    if (m_state == kStateActive)
        return 0;
    // Initialized and inactive modules both pass, so a module can be activated again after
    // Deactivate.
    if (m_state == kStateNew)
        return InvalidState();
    // A failing hook leaves the state as it was and fires nothing.
    if (OnActivate() != 0)
        return 1;
    m_state = kStateActive;
    Fire(EventActivated(), R<TBObject>());
    return 0;
}

u32 TBAppModule::Deactivate()
{
    if (m_state == kStateInactive)
        return 0;
    if (m_state != kStateActive)
        return InvalidState();
    if (OnDeactivate() != 0)
        return 1;
    m_state = kStateInactive;
    Fire(EventDeactivated(), R<TBObject>());
    return 0;
}
