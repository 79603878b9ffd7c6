// A provision: content that a class needs in place before it runs, prepared once. Provisions
// are created by class name: "TBProvision" followed by the name of the class they serve.
#pragma once

#include "TBObject.h"
#include "TBString.h"

class TBProvision : public TBObject
{
    TB_CLASS(TBProvision, TBObject)
public:
    virtual TBString GetName() = 0;
    // Puts the content in place; 0 = success.
    [[nodiscard]] virtual u32 Prepare() = 0;

    // New objects, owned by the caller; null for an unregistered name.
    static TBProvision* Create(TBString const& className);
    static TBProvision* CreateForClass(TBString const& className);
    // The provision of the class or of its nearest parent that has one; null when none (and for
    // a null type).
    static TBProvision* Find(TBType const* type);
};
