// A module of an application: it is initialised once, then switched between active and inactive.
// Derived modules do the work of a switch in OnActivate and OnDeactivate.
#pragma once

#include "TBEventSource.h"
#include "TBTypes.h"

class TBAppModule : public TBEventSource
{
    TB_CLASS(TBAppModule, TBEventSource)
public:
    static constexpr u32 kStateNew = 0;
    static constexpr u32 kStateInitialized = 1;
    static constexpr u32 kStateInactive = 2;
    static constexpr u32 kStateActive = 3;

    TBAppModule();

    static TBEvent EventInitialized();
    static TBEvent EventActivated();
    static TBEvent EventDeactivated();

    // New -> initialised, firing "TBAppModule::Initialized"; 0 when already initialised.
    // "AppModule.InvalidState" once the module has been active or inactive.
    [[nodiscard]] u32 Initialize();
    // Initialised or inactive -> active through OnActivate, firing "TBAppModule::Activated";
    // a failed hook keeps the state. 0 when already active; "AppModule.InvalidState" when new.
    [[nodiscard]] u32 Activate();
    // Active -> inactive through OnDeactivate, firing "TBAppModule::Deactivated"; a failed hook
    // keeps the module active. 0 when already inactive; "AppModule.InvalidState" when new or
    // only initialised.
    [[nodiscard]] u32 Deactivate();

    u32 GetState() const { return m_state; }

protected:
    // 0, or 1 with an error record.
    [[nodiscard]] virtual u32 OnActivate() { return 0; }
    [[nodiscard]] virtual u32 OnDeactivate() { return 0; }

private:
    u32 m_state;
};
