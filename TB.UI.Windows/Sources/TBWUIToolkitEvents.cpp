#include "TBWUIToolkitEvents.h"
#include "TBEventRegister.h"

namespace
{
constexpr char16_t kEventDeferedResize[] = u"TBWUIExternalContainer::DeferedResize";
constexpr char16_t kEventStateChanged[] = u"TBWUIInputDevice::StateChanged";
constexpr char16_t kEventInactivityEnd[] = u"InactivityCallback::End";
const TBEventRegister kRegisterDeferedResize(u"TBWUIExternalContainer", u"DeferedResize",
                                             TBEvent(kEventDeferedResize));
const TBEventRegister kRegisterStateChanged(u"TBWUIInputDevice", u"StateChanged",
                                            TBEvent(kEventStateChanged));
const TBEventRegister kRegisterInactivityEnd(u"InactivityCallback", u"End", TBEvent(kEventInactivityEnd));
} // namespace

TBEvent TBWUIEventDeferedResize()
{
    return TBEvent(kEventDeferedResize);
}

TBEvent TBWUIEventInputDeviceStateChanged()
{
    return TBEvent(kEventStateChanged);
}

TBEvent TBWUIEventInactivityEnd()
{
    return TBEvent(kEventInactivityEnd);
}
