// The painted widgets' test program's modules: the toolkit's (its windows, layouts and thumbnail
// access), the painted widgets and the tests' own widgets after them, the repository's
// stand-ins, graphics, the foundation and the test support.
#include "TBFoundationClasses.h"
#include "TBTestClassModules.h"
#include "TBUIGraphicsClasses.h"
#include "TBUIPTestWidgets.h"
#include "TBUIPaintedClasses.h"
#include "TBUIWindowsClasses.h"

namespace
{
TBWUIWidgetRegistry::Entry const kTestWidgets[] = {
    {u"TBUIPTestBlock", TBWUIWidgetRegistry::New<TBUIPTestBlock>},
    {u"TBUIPTestGroup", TBWUIWidgetRegistry::New<TBUIPTestGroup>},
    {nullptr, nullptr},
};
TBClassModule const kTestWidgetModule = TBClassModule().Widgets(kTestWidgets);
} // namespace

TBClassModule const* const TBClassModules[] = {
    &TBUIWindowsClasses,  &TBUIPaintedClasses,  &kTestWidgetModule,    &TBTestRepositoryClasses,
    &TBUIGraphicsClasses, &TBFoundationClasses, &TBTestSupportClasses, nullptr,
};
