/*
 * Lists this library's image filters and thumbnail factories as pairs of class name and creator
 * function, each table closed by a null entry, and joins both tables in one TBClassModule.
 */
#include "TBUIGraphicsClasses.h"
#include "TBUIImageFilterGray.h"
#include "TBUIImageFilterMultiply.h"
#include "TBUIThumbnailImages.h"

// TBUIImageCache::FilterImage puts "TBUIImageFilter" before a short name such as "Gray", so these
// names must keep that prefix.
TBUIImageFilterRegistry::Entry const TBUIGraphicsImageFilterClasses[] = {
    {u"TBUIImageFilterGray", TBUIImageFilterRegistry::New<TBUIImageFilterGray>},
    {u"TBUIImageFilterMultiply", TBUIImageFilterRegistry::New<TBUIImageFilterMultiply>},
    {nullptr, nullptr},
};
TBUIThumbnailFactoryRegistry::Entry const TBUIGraphicsThumbnailFactoryClasses[] = {
    {u"TBUIThumbnailImages", TBUIThumbnailFactoryRegistry::New<TBUIThumbnailImages>},
    {nullptr, nullptr},
};
TBClassModule const TBUIGraphicsClasses = TBClassModule()
                                              .ImageFilters(TBUIGraphicsImageFilterClasses)
                                              .ThumbnailFactories(TBUIGraphicsThumbnailFactoryClasses);
