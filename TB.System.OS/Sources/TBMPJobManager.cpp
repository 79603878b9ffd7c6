/*
 * Runs a job's indices one after another on the calling thread, end itself excluded.
 */
#include "TBMPJobManager.h"

TBMPJobManager& TBMPJobManager::GetInstance()
{
    static TBMPJobManager& instance = *new TBMPJobManager();
    return instance;
}

void TBMPJobManager::Run(TBMPJob& job, int first, int end)
{
    for (int i = first; i < end; i++)
    {
        job.Execute(i);
    }
}
