// Common base of boxed values.
#pragma once

#include "TBObject.h"

// A box carries one plain value where an object is expected (event arguments, script
// values). All boxes share this class record; GetBoxType tells the boxed type apart.
class TBBoxingBase : public TBObject
{
    TB_CLASS(TBBoxingBase, TBObject)
public:
    // An address unique to the boxed type.
    virtual void const* GetBoxType() const = 0;
};
