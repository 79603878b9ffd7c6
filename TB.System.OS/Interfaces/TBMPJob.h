// A job over an index range: each call does the work of one index.
#pragma once

class TBMPJob
{
public:
    virtual void Execute(int index) = 0;

protected:
    ~TBMPJob() = default;
};
