// Tells whether an object was deleted during a call that may release the global lock or call
// out (see TBGlobalUnlock.h): construct it before the call, ask ShouldBailOut after it.
#pragma once

#include "TBObject.h"

class TBBailOutChecker
{
public:
    explicit TBBailOutChecker(TBObject const* object) : m_object(object) {}
    TBBailOutChecker(TBBailOutChecker const&) = delete;
    TBBailOutChecker& operator=(TBBailOutChecker const&) = delete;

    // True once the object is gone: the caller must not touch it, nor state that it owned.
    [[nodiscard]] bool ShouldBailOut() const { return !m_object; }

private:
    R<TBObject> m_object;
};
