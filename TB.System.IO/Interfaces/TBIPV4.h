// An IPv4 address, the host lookup and the network start-up hook.
#pragma once

#include "TBString.h"

class TBIPV4
{
public:
    // 0.0.0.0
    TBIPV4();

    // The first IPv4 address of the name; "Lookup.Failed" with the resolver's
    // text and the name leaves the address unchanged.
    [[nodiscard]] u32 Lookup(TBString const& name);
    // The local host name, "unknown" when the system has none to give.
    static void GetHostName(TBString& name);
    // Prepares the network libraries, once per process; called before every
    // network open.
    static void Startup();

    // In the resolver's order: byte 0 is the first number of the dotted form.
    u8 const* GetBytes() const { return m_bytes; }

private:
    u8 m_bytes[4];
};
