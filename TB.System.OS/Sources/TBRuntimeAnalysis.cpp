/*
 * Registers the CaptureChanged event during static initialisation and builds it again on request
 * from the same name constant, so the two agree; the active object is constantly null.
 */
#include "TBRuntimeAnalysis.h"
#include "TBEventRegister.h"

namespace
{
constexpr char16_t kEventCaptureChanged[] = u"TBRuntimeAnalysis::CaptureChanged";
const TBEventRegister kRegisterCaptureChanged(u"TBRuntimeAnalysis", u"CaptureChanged",
                                              TBEvent(kEventCaptureChanged));

// Nothing sets it: there is no recorder.
TBObject* const sActive = nullptr;
} // namespace

TBObject* TBRuntimeAnalysis::GetActive()
{
    return sActive;
}

TBEvent TBRuntimeAnalysis::EventCaptureChanged()
{
    return TBEvent(kEventCaptureChanged);
}
