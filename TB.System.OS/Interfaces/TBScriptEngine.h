// Script engines, chosen by language name through the engine class registry.
#pragma once

#include "TBObject.h"
#include "TBScript.h"
#include "TBScriptContext.h"
#include "TBString.h"

// An engine of one language, registered as "TBScriptEngine" + the language's name in
// a module's script engine table (TBClassRegistries.h). The system registers none: without an engine,
// Get fails and so does every compilation and run. Each operation returns 0, or 1 with an error
// record.
class TBScriptEngine : public TBObject
{
    TB_CLASS(TBScriptEngine, TBObject)
public:
    // The language the window controller asks for.
    static constexpr char16_t kJavascript[] = u"Javascript";

    // A new, empty context for scripts.
    [[nodiscard]] virtual u32 CreateContext(R<TBScriptContext>& out) = 0;
    // Compiles code whose first line is at (line, column) of the named source; the script
    // belongs to the context.
    [[nodiscard]] virtual u32 Compile(TBString const& scriptName, TBString const& code,
                                      R<TBScriptContext> const& context, R<TBScript>& out, int line,
                                      int column) = 0;
    // Runs code or a compiled script in the named context (empty: the engine's own); the result
    // object, when one is made, goes to the caller, who deletes it.
    [[nodiscard]] virtual u32 Evaluate(TBString const& code, R<TBObject>& result,
                                       TBString const& contextName) = 0;
    [[nodiscard]] virtual u32 Evaluate(R<TBScript> const& script, R<TBObject>& result,
                                       TBString const& contextName) = 0;

    // Evaluates code in the engine's own context and deletes its result.
    [[nodiscard]] u32 Run(TBString const& code);

    // The engine of a language, created on first use and kept for the life of the process.
    // "Get.UnknownLanguage" when no engine class of that language is registered; the
    // language keeps failing afterwards.
    [[nodiscard]] static u32 Get(TBString const& language, R<TBScriptEngine>& out);
};
