// Owning hold on an object's block.
#pragma once

#include "TBObjectRefBase.h"

// Counts as a strong hold as well as a reference: the last strong hold deletes the
// object. The block goes when no reference of either kind is left.
class TBObjectStrongRefBase : public TBObjectRefBase
{
public:
    TBObjectStrongRefBase() {}
    TBObjectStrongRefBase(TBObjectStrongRefBase const& other) : TBObjectRefBase() { SetObject(other); }
    TBObjectStrongRefBase& operator=(TBObjectStrongRefBase const& other)
    {
        SetObject(other);
        return *this;
    }
    ~TBObjectStrongRefBase();

    void SetObject(TBObject const* object);
    void SetObject(TBObjectRefBase const& other);

private:
    void _Hold(TBObjectWeakRef* block);
};
