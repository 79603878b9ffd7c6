// Events of the input-device, external-container and animation classes, registered at start-up for the
// toolkit parts that fire them.
#pragma once

#include "TBEvent.h"

// "TBWUIExternalContainer::DeferedResize"
TBEvent TBWUIEventDeferedResize();
// "TBWUIInputDevice::StateChanged"
TBEvent TBWUIEventInputDeviceStateChanged();
// "InactivityCallback::End"
TBEvent TBWUIEventInactivityEnd();
// "TBWUIAnimation::Evaluate"
TBEvent TBWUIEventAnimationEvaluate();
// "TBWUIAnimation::NeedRedraw"
TBEvent TBWUIEventAnimationNeedRedraw();
