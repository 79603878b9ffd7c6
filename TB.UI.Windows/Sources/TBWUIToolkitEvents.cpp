/*
 * Registers five toolkit events under a class name and an event name, and hands each one out
 * through a free function. The registrations run during static initialisation, while the getters
 * build a fresh TBEvent on each call.
 */
#include "TBWUIToolkitEvents.h"
#include "TBEventRegister.h"

namespace
{
// These are compile-time constants, so the text is ready before the registrations below run.
// Registration and getter share one constant and cannot drift apart.
constexpr char16_t kEventDeferedResize[] = u"TBWUIExternalContainer::DeferedResize";
constexpr char16_t kEventStateChanged[] = u"TBWUIInputDevice::StateChanged";
constexpr char16_t kEventInactivityEnd[] = u"InactivityCallback::End";
constexpr char16_t kEventAnimationEvaluate[] = u"TBWUIAnimation::Evaluate";
constexpr char16_t kEventAnimationNeedRedraw[] = u"TBWUIAnimation::NeedRedraw";
// Class and event repeat the two halves of the constant around the double colon.
const TBEventRegister kRegisterDeferedResize(u"TBWUIExternalContainer", u"DeferedResize",
                                             TBEvent(kEventDeferedResize));
const TBEventRegister kRegisterStateChanged(u"TBWUIInputDevice", u"StateChanged",
                                            TBEvent(kEventStateChanged));
const TBEventRegister kRegisterInactivityEnd(u"InactivityCallback", u"End", TBEvent(kEventInactivityEnd));
const TBEventRegister kRegisterAnimationEvaluate(u"TBWUIAnimation", u"Evaluate",
                                                 TBEvent(kEventAnimationEvaluate));
const TBEventRegister kRegisterAnimationNeedRedraw(u"TBWUIAnimation", u"NeedRedraw",
                                                   TBEvent(kEventAnimationNeedRedraw));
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

TBEvent TBWUIEventAnimationEvaluate()
{
    return TBEvent(kEventAnimationEvaluate);
}

TBEvent TBWUIEventAnimationNeedRedraw()
{
    return TBEvent(kEventAnimationNeedRedraw);
}
