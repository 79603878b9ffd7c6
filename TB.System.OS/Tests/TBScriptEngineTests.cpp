#include <gtest/gtest.h>

#include "TBBoxing.h"
#include "TBError.h"
#include "TBScriptEngine.h"

namespace
{

// An engine made directly (none is registered): evaluating makes a result object and
// answers the status the test sets.
class EchoEngine : public TBScriptEngine
{
    TB_CLASS(EchoEngine, TBScriptEngine)
public:
    u32 status = 0;
    TBString lastCode;
    TBString lastContext;
    R<TBObject> lastResult;

    u32 CreateContext(R<TBScriptContext>&) override { return 1; }
    u32 Compile(TBString const&, TBString const&, R<TBScriptContext> const&, R<TBScript>&, int, int) override
    {
        return 1;
    }
    u32 Evaluate(TBString const& code, R<TBObject>& result, TBString const& contextName) override
    {
        lastCode = code;
        lastContext = contextName;
        result = TBBoxing<TBString>::Box(code);
        lastResult = result;
        return status;
    }
    u32 Evaluate(R<TBScript> const&, R<TBObject>&, TBString const&) override { return 1; }
};

void ExpectUnknownLanguage(TBString const& language)
{
    R<TBScriptEngine> engine;
    EXPECT_EQ(TBScriptEngine::Get(language, engine), 1u);
    EXPECT_FALSE(engine);
    TBError& errors = TBError::GetCurrent();
    ASSERT_EQ(errors.GetErrors().GetCount(), 1);
    EXPECT_STREQ(errors.GetErrors()[0].id, "Get.UnknownLanguage");
    ASSERT_EQ(errors.GetErrors()[0].args.GetCount(), 1);
    EXPECT_EQ(errors.GetErrors()[0].args[0], language);
}

} // namespace

TEST(TBScriptEngineTests, NoEngineIsRegistered)
{
    // The controller's language, asked twice: the cached null answer keeps failing.
    ExpectUnknownLanguage(TBString(TBScriptEngine::kJavascript));
    ExpectUnknownLanguage(TBString(TBScriptEngine::kJavascript));
    ExpectUnknownLanguage(TBString(u"Lua"));
    ExpectUnknownLanguage(TBString());
}

TEST(TBScriptEngineTests, RunDeletesTheResultAndPassesTheStatusOn)
{
    TBObjectDeleteHandler<EchoEngine> engine(new EchoEngine);
    for (u32 status : {0u, 1u})
    {
        engine->status = status;
        EXPECT_EQ(engine->Run(TBString(u"1 + 1")), status);
        EXPECT_EQ(engine->lastCode, TBString(u"1 + 1"));
        EXPECT_TRUE(engine->lastContext.IsEmpty());
        EXPECT_FALSE(engine->lastResult) << "the result object was not deleted";
    }
}

TEST(TBScriptEngineTests, ContextVariablesAreCopied)
{
    TBObjectDeleteHandler<TBScriptContext> context(new TBScriptContext);
    TBObjectDeleteHandler<TBObject> a(new TBObject), b(new TBObject);
    TBScriptContext::Variables variables;
    variables.Set(TBString(u"a"), R<TBObject>(a));
    context->SetVariables(variables);
    // A later change of the caller's dictionary is not seen by the context, and back.
    variables.Set(TBString(u"b"), R<TBObject>(b));
    EXPECT_EQ(context->GetVariables().GetCount(), 1);
    EXPECT_EQ(context->GetVariables().Get(TBString(u"a")), R<TBObject>(a));
    context->GetVariables().Set(TBString(u"c"), R<TBObject>(b));
    EXPECT_EQ(variables.GetCount(), 2);
    EXPECT_FALSE(variables.Contains(TBString(u"c")));
    // Observed, not owned: a deleted object reads null through the context.
    a.Delete();
    EXPECT_FALSE(context->GetVariables().Get(TBString(u"a")));
}
