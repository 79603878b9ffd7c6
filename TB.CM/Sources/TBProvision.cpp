/*
 * Creates provisions by name through the class registries, falling back from a type to its
 * ancestors.
 */
#include "TBProvision.h"
#include "TBClassRegistries.h"

TBProvision* TBProvision::Create(TBString const& className)
{
    return TBProvisionRegistry::Create(TBClassModules, &TBClassModule::provisions, className);
}

TBProvision* TBProvision::CreateForClass(TBString const& className)
{
    return Create(u"TBProvision" + className);
}

TBProvision* TBProvision::Find(TBType const* type)
{
    // The nearest type with a provision wins; the sentinel itself is never asked.
    for (; type && type != TBType::GetSentinel(); type = type->GetParent())
    {
        TBProvision* provision = CreateForClass(type->GetName());
        if (provision)
            return provision;
    }
    return nullptr;
}
