// Runs index-range jobs; every job runs on the calling thread, in index order.
#pragma once

#include "TBObject.h"
#include "TBMPJob.h"

class TBMPJobManager : public TBObject
{
public:
    // Process-wide, built on first use, never destroyed.
    static TBMPJobManager& GetInstance();

    // Calls job.Execute(i) for i = first .. end - 1; nothing when end <= first.
    void Run(TBMPJob& job, int first, int end);
};
