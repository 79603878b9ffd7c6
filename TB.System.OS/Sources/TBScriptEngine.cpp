#include "TBScriptEngine.h"
#include "TBClassRegistries.h"
#include "TBError.h"

u32 TBScriptEngine::Run(TBString const& code)
{
    R<TBObject> result;
    u32 status = Evaluate(code, result, TBString());
    result.Delete();
    return status;
}

u32 TBScriptEngine::Get(TBString const& language, R<TBScriptEngine>& out)
{
    // Engines are never deleted: the cache observes them for the life of the process.
    static TBTDictionary<TBString, R<TBScriptEngine>>& engines =
        *new TBTDictionary<TBString, R<TBScriptEngine>>();
    int found = 0;
    R<TBScriptEngine> engine = engines.Get(language, found);
    if (!found)
    {
        // A null engine is kept too. Made before it is stored: its constructor may ask for
        // engines itself.
        engine = TBScriptEngineRegistry::Create(TBClassModules, &TBClassModule::scriptEngines,
                                                u"TBScriptEngine" + language);
        engines.Set(language, engine);
    }
    if (!engine)
    {
        TBError::Set(__FILE__, __LINE__, "Get.UnknownLanguage") << language;
        return 1;
    }
    out = engine;
    return 0;
}
