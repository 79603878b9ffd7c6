// The toolkit test program's classes: its real layouts, the test widgets, the toolkit's
// thumbnail access with the picture thumbnails and the test script engine; it runs no command.
#include "TBUIThumbnailAccessBasics.h"
#include "TBUIThumbnailImages.h"
#include "TBWUITestRegistries.h"
#include "TBWUITestScriptEngine.h"

TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {
    {u"TBUIThumbnailAccessBasics", TBUIThumbnailAccessRegistry::New<TBUIThumbnailAccessBasics>},
    {nullptr, nullptr},
};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {
    {u"TBUIThumbnailImages", TBUIThumbnailFactoryRegistry::New<TBUIThumbnailImages>},
    {nullptr, nullptr},
};
TBScriptEngineRegistry::Entry const TBScriptEngineClasses[] = {
    {u"TBScriptEngineJavascript", TBScriptEngineRegistry::New<TBWUITestScriptEngine>},
    {nullptr, nullptr},
};
