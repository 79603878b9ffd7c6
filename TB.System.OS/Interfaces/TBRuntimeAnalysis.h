// The hook for a recorder that captures what the program does. No recorder is installed, so
// every caller takes its ordinary path.
#pragma once

#include "TBEvent.h"

class TBObject;

class TBRuntimeAnalysis
{
public:
    // The active recorder; null for the whole run.
    static TBObject* GetActive();
    // "TBRuntimeAnalysis::CaptureChanged": would announce a change of capture.
    static TBEvent EventCaptureChanged();
};
