/*
 * Creates image filters by class name, through the registry over the class modules' imageFilters.
 */
#include "TBUIImageFilter.h"

#include "TBClassRegistries.h"

TBUIImageFilter::~TBUIImageFilter() = default;

TBUIImageFilter* TBUIImageFilter::Create(TBString const& className)
{
    return TBUIImageFilterRegistry::Create(TBClassModules, &TBClassModule::imageFilters, className);
}
