// How commands find the provisions of their classes. The repository client, which holds the
// provisions, installs it (TBUICommand::SetProvisions); without it no command is provisioned.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

class TBType;

class TBUICommandProvisions
{
public:
    virtual ~TBUICommandProvisions() {}
    // The name of the provision of the class or of its nearest parent; false when it has none.
    virtual bool Find(TBType const* type, TBString& name) = 0;
    // Puts that provision in place at once (a recording run); 0 = success.
    [[nodiscard]] virtual u32 Prepare(TBType const* type) = 0;
};
