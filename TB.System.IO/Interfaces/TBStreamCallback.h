// Progress of a transfer, as a stream reports it to its caller.
#pragma once

#include "TBObject.h"

class TBStreamCallback : public TBObject
{
    TB_CLASS(TBStreamCallback, TBObject)
public:
    // After each block delivered: the running count of bytes and the expected total.
    virtual void OnProgress(u32 done, u32 total) = 0;
    // Asked right after each OnProgress; non-zero stops the transfer with failure.
    virtual u32 IsCanceled() = 0;
};
