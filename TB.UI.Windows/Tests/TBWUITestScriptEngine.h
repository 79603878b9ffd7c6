// The toolkit tests' script engine, registered as "TBScriptEngineJavascript" by their
// registration unit only (the program ships none). It runs no language: compiling keeps the code,
// and evaluating logs what a run saw (script name, position, code, the context's variables and
// the thread) and acts on words in the code:
//   "fail"   the run fails with "Test.ScriptFailed" (the code)
//   "wait"   the run says that it started, then waits with the global lock released until the
//            test opens the gate
// A code that holds "broken" does not compile ("Test.CompileFailed", the script name). A run's
// result is a boxed text: the code.
#pragma once

#include "TBBoxing.h"
#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBScriptEngine.h"
#include "TBThread.h"

#include <condition_variable>
#include <mutex>

class TBWUITestScriptContext : public TBScriptContext
{
    TB_CLASS(TBWUITestScriptContext, TBScriptContext)
};

class TBWUITestScript : public TBScript
{
    TB_CLASS(TBWUITestScript, TBScript)
public:
    TBString name;
    TBString code;
    int line = 0;
    int column = 0;
    R<TBScriptContext> context;
};

// What one run saw.
struct TBWUITestScriptRun
{
    TBString name;
    int line = 0;
    int column = 0;
    TBString code;
    TBString contextName;
    TBScriptContext::Variables variables;
    // Each variable as a text: a boxed text's value, else its class name, or "null".
    TBTDictionary<TBString, TBString> texts;
    TBString thread;
    // Whether the compiled script still existed when the run ended (a "wait" may outlast it).
    bool scriptAtEnd = false;
};
TB_RELOCATABLE(TBWUITestScriptRun);

// The gate of "wait" runs. Plain data: it is touched with the global lock released.
struct TBWUITestScriptGate
{
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = true;

    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    int Waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
};

class TBWUITestScriptEngine : public TBScriptEngine
{
    TB_CLASS(TBWUITestScriptEngine, TBScriptEngine)
public:
    // Process-wide, under the global lock.
    static TBTList<TBWUITestScriptRun>& Log()
    {
        static TBTList<TBWUITestScriptRun>& log = *new TBTList<TBWUITestScriptRun>;
        return log;
    }
    static TBWUITestScriptGate& Gate()
    {
        static TBWUITestScriptGate& gate = *new TBWUITestScriptGate;
        return gate;
    }
    static int& ContextsMade()
    {
        static int count = 0;
        return count;
    }

    u32 CreateContext(R<TBScriptContext>& out) override
    {
        TBScriptContext* context = new TBWUITestScriptContext;
        m_contexts.Add(R<TBScriptContext>(context));
        ContextsMade()++;
        out = R<TBScriptContext>(context);
        return 0;
    }

    u32 Compile(TBString const& scriptName, TBString const& code, R<TBScriptContext> const& context,
                R<TBScript>& out, int line, int column) override
    {
        if (code.Find(TBString(u"broken")) >= 0)
        {
            TBError::Set(__FILE__, __LINE__, "Test.CompileFailed") << scriptName;
            return 1;
        }
        TBWUITestScript* script = new TBWUITestScript;
        script->name = scriptName;
        script->code = code;
        script->line = line;
        script->column = column;
        script->context = context;
        out = R<TBScript>(script);
        return 0;
    }

    // Code runs in the newest context that still exists.
    u32 Evaluate(TBString const& code, R<TBObject>& result, TBString const& contextName) override
    {
        R<TBScriptContext> context;
        for (i32 i = m_contexts.GetCount() - 1; i >= 0 && !context; i--)
            context = m_contexts[i];
        return _Run(R<TBScript>(), code, 0, 0, context, contextName, result);
    }

    u32 Evaluate(R<TBScript> const& script, R<TBObject>& result, TBString const& contextName) override
    {
        TBWUITestScript* s = static_cast<TBWUITestScript*>(script.Get());
        if (!s)
        {
            TBError::Set(__FILE__, __LINE__, "Test.NoScript");
            return 1;
        }
        return _Run(script, s->code, s->line, s->column, s->context, contextName, result);
    }

private:
    // Copies what it reads: a "wait" may outlast the script.
    u32 _Run(R<TBScript> const& script, TBString const code, int line, int column,
             R<TBScriptContext> const& context, TBString const& contextName, R<TBObject>& result)
    {
        i32 const index = Log().GetCount();
        TBWUITestScriptRun& run = Log().Add();
        if (!!script)
            run.name = static_cast<TBWUITestScript*>(script.Get())->name;
        run.line = line;
        run.column = column;
        run.code = code;
        run.contextName = contextName;
        if (!!context)
            run.variables = context->GetVariables();
        for (i32 i = 0; i < run.variables.GetCount(); i++)
        {
            R<TBObject> const& value = run.variables.GetValue(i);
            R<TBBoxingBase> box;
            box.SafeSet(value);
            TBString text = u"null";
            if (!!box)
                text = TBBoxing<TBString>::Unbox(value);
            else if (!!value)
                text = TBString(value->GetType()->GetName());
            run.texts.Set(run.variables.GetKey(i), text);
        }
        R<TBThread> thread;
        TBThread::GetCurrent(thread);
        run.thread = !!thread ? thread->GetName() : TBString();

        if (code.Find(TBString(u"wait")) >= 0)
        {
            TBWUITestScriptGate& gate = Gate();
            TBGlobalUnlock unlock;
            std::unique_lock<std::mutex> lock(gate.mutex);
            gate.waiting++;
            gate.changed.wait(lock, [&gate] { return gate.open; });
            gate.waiting--;
        }
        Log()[index].scriptAtEnd = !!script;
        if (code.Find(TBString(u"fail")) >= 0)
        {
            TBError::Set(__FILE__, __LINE__, "Test.ScriptFailed") << code;
            return 1;
        }
        result = TBBoxing<TBString>::Box(code);
        return 0;
    }

    TBTList<R<TBScriptContext>> m_contexts;
};
