/*
 * Gives layouts their defaults: the width-aware minimum size ignores the width, and creation by
 * class name goes through the registry.
 */
#include "TBWUILayout.h"
#include "TBClassRegistries.h"

TBWUILayout::TBWUILayout()
{
}

TBWUILayout::~TBWUILayout()
{
}

u32 TBWUILayout::GetMinSize(float, TBTList<R<TBWUIWidget>> const& children, TBVector2& size)
{
    return GetMinSize(children, size);
}

TBWUILayout* TBWUILayout::Create(TBString const& className)
{
    return TBWUILayoutRegistry::Create(TBClassModules, &TBClassModule::layouts, className);
}
