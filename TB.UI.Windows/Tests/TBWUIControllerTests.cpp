// The window controller with the tests' script engine: how callbacks bind and run, the named
// objects of a run, background callbacks, failures, and what the controller ends. Without an
// engine (as the program ships) the toolkit's framework test program shows the tree being built
// before the engine is missed.
#include "TBBoxing.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBPlatformTest.h"
#include "TBStartup.h"
#include "TBStreamBufferConst.h"
#include "TBStreamTestSupport.h"
#include "TBTestProcess.h"
#include "TBTestString.h"
#include "TBTestWaitUntil.h"
#include "TBWUIController.h"
#include "TBWUITestScriptEngine.h"
#include "TBWUITestWidgets.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// An event of the test widget alone: neither the controller nor the widget base has it.
constexpr char16_t kEventPoke[] = u"TBWUITestWidget::Poke";
// Callbacks in a layout name an event by its short name, which is looked up by class. Being a
// namespace-scope object, this enters Poke for the test widget before a test runs.
const TBEventRegister kRegisterPoke(u"TBWUITestWidget", u"Poke", TBEvent(kEventPoke));

// A parse failure is recorded with the text that caused it, but the test goes on with whatever the
// document holds. ASSERT cannot be used here, since it needs a function that returns void.
TBXmlDom Parse(std::string const& xml)
{
    TBXmlDom document;
    TBStreamBufferConst stream(xml.data(), u32(xml.size()));
    EXPECT_EQ(0u, TBXmlParser::Parse(stream, document)) << xml;
    return document;
}

// Keeps the error lists that reach it.
class RecordingController : public TBWUIController
{
    TB_CLASS(RecordingController, TBWUIController)
public:
    std::vector<std::string> errors;
    // The ids are copied before the base class gets the list, so a test can check what arrived
    // here as well as what the base class then does with it, such as raising the alert or running
    // the error script.
    void OnScriptError(TBError const& list) override
    {
        for (i32 i = 0; i < list.GetErrors().GetCount(); i++)
            errors.push_back(list.GetErrors()[i].id);
        TBWUIController::OnScriptError(list);
    }
};

// The script log, the gate, the error list and the platform are shared by the whole process, so
// each is put back to a known state around a test. The root and the controller are made anew each
// time.
class TBWUIControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ends a platform that an earlier test may have left running, so that Init starts from
        // nothing.
        TBPlat::Shutdown();
        ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u) << TBPlat::LastError();
        TBPlat::Test::ClearAlertLog();
        // Reported errors become platform alerts, which the headless backend logs instead of
        // showing. Tests count reports through that log.
        TBError::SetReportHandler(&TBStartup::AlertReportHandler);
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBWUITestScriptEngine::Log().RemoveAll();
        // The gate may still be closed from a test that stopped halfway.
        TBWUITestScriptEngine::Gate().Open();
        m_root.SetObject(new TBWUITestContainer(u"root", R<TBWUIContainer>()));
        m_controller.SetObject(new RecordingController);
    }
    void TearDown() override
    {
        // This comes first because deleting the controller waits for its running script. If an
        // assertion ended a test with the gate closed, that script could never finish and the
        // deletion would hang.
        TBWUITestScriptEngine::Gate().Open();
        // The controller goes while the tree it was built into still stands, since its callbacks
        // are connected to widgets under the root.
        m_controller.Delete();
        m_root.Delete();
        TBError::SetReportHandler(nullptr);
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBPlat::Shutdown();
    }

    // The address given here is what scripts without a name of their own are called, so it turns
    // up again in the log and in the arguments of compile errors.
    u32 Create(std::string const& xml)
    {
        return m_controller->Create(u"Root", R<TBWUIContainer>(m_root.Get()), Parse(xml),
                                    u"file:///layout.xml");
    }
    // Asks the builder and not the script variables, so it finds the real widget even when a
    // script object of the same name hides it from scripts. The pointer is borrowed.
    TBWUIWidget* Widget(char16_t const* id) { return m_controller->GetBuilder().GetWidget(id).Get(); }

    static TBTList<TBWUITestScriptRun>& Runs() { return TBWUITestScriptEngine::Log(); }
    static std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        for (i32 i = 0; i < Runs().GetCount(); i++)
            codes.push_back(TBTestUTF8(Runs()[i].code));
        return codes;
    }
    // Reads the text noted during the run, which is still there when the object itself has been
    // deleted. A missing name gives "(absent)", so it cannot be confused with an empty text.
    static std::string Text(TBWUITestScriptRun const& run, char16_t const* name)
    {
        int found = 0;
        TBString const& text = run.texts.Get(name, found);
        return found ? TBTestUTF8(text) : "(absent)";
    }

    // Declared before the controller, so that it is also destroyed after it should the handlers do
    // the deleting.
    TBObjectDeleteHandler<TBWUITestContainer> m_root;
    TBObjectDeleteHandler<RecordingController> m_controller;
};
} // namespace

TEST_F(TBWUIControllerTest, CallbacksBindAndRun)
{
    struct Fire
    {
        char16_t const* widget; // null: the root
        TBEvent event;
    };
    // One layout with all that should follow from it: the result of Create, the error it leaves,
    // the events fired afterwards and the scripts these and Create together have run.
    struct Case
    {
        char const* what;
        std::string xml;
        // The expected return value of Create: 0 for success, 1 for failure.
        u32 created;
        std::vector<std::string> error; // id, then the arguments
        // Fired even when Create is expected to fail, to show that a binding that stopped leaves
        // nothing behind that runs.
        std::vector<Fire> fires;
        std::vector<std::string> runs;
    };
    TBEvent const poke(kEventPoke);
    // Looked up through the register, the same way a callback's event name is. A null event would
    // make the cases that fire it pass or fail for the wrong reason, hence the assertion.
    TBEvent const styleChange = TBEventRegister::Find(TBWUIWidget::GetClassType(), u"StyleChange");
    ASSERT_FALSE(styleChange.IsNull());
    Case const cases[] = {
        {"a root Create callback runs once, when the tree is there",
         "<L><TBWUITestWidget ID='w'/><Callback Event='Create'>created()</Callback></L>",
         0,
         {},
         {{u"w", poke}, {nullptr, styleChange}},
         {"created()"}},
        {"a root callback of an event the controller lacks binds to the root widget",
         "<L><Callback Event='StyleChange'>styled()</Callback></L>",
         0,
         {},
         {{nullptr, styleChange}, {nullptr, styleChange}},
         {"styled()", "styled()"}},
        {"a widget's callback runs at each firing of its event",
         "<L><TBWUITestWidget ID='w'><Callback Event='Poke'>poked()</Callback></TBWUITestWidget>"
         "<TBWUITestWidget ID='v'/></L>",
         0,
         {},
         {{u"v", poke}, {u"w", poke}},
         {"poked()"}},
        {"an event the widget's class and its parents lack fails",
         "<L><TBWUITestWidget ID='b'><Callback Event='Click'>clicked()</Callback></TBWUITestWidget></L>",
         1,
         {"Start.UnknownEvent", "TBWUITestWidget", "Click"},
         {},
         {}},
        {"on the root an unknown event names the root's class, the last one tried",
         "<L><Callback Event='Nothing'>x()</Callback></L>",
         1,
         {"Start.UnknownEvent", "TBWUITestContainer", "Nothing"},
         {},
         {}},
        {"two callbacks of one event make two connections that run the later script",
         "<L><TBWUITestWidget ID='w'><Callback Event='Poke'>first()</Callback>"
         "<Callback Event='Poke'>second()</Callback></TBWUITestWidget></L>",
         0,
         {},
         {{u"w", poke}},
         {"second()", "second()"}},
        {"a script that does not compile stops the binding",
         "<L><TBWUITestWidget ID='w'><Callback Event='Poke'>broken()</Callback></TBWUITestWidget>"
         "<Callback Event='Create'>created()</Callback></L>",
         1,
         {"Test.CompileFailed", "file:///layout.xml"},
         {{u"w", poke}},
         {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The fixture is run by hand so that each case gets its own root, controller, log and
        // error list. Without this, the runs and errors of one case would be counted in the next.
        TearDown();
        SetUp();
        TBWUITestEventCounter created;
        // The watch has to be in place before Create, because the event is fired from within it.
        created.Watch(m_controller.Get(), TBWUIController::EventCreate());
        EXPECT_EQ(c.created, Create(c.xml));
        TBTList<TBError::Error>& errors = TBError::GetCurrent().GetErrors();
        if (c.error.empty())
            EXPECT_EQ(0, errors.GetCount());
        else
        {
            ASSERT_EQ(1, errors.GetCount());
            EXPECT_STREQ(c.error[0].c_str(), errors[0].id);
            std::vector<std::string> arguments;
            for (i32 i = 0; i < errors[0].args.GetCount(); i++)
                arguments.push_back(TBTestUTF8(errors[0].args[i]));
            // The first string of the case is the id and the rest are the arguments. For "Click"
            // that compares {"TBWUITestWidget", "Click"} with what the error carries, in that
            // order.
            EXPECT_EQ(std::vector<std::string>(c.error.begin() + 1, c.error.end()), arguments);
        }
        // The event goes out once when the tree and its callbacks are complete, whether or not the
        // layout has a Create callback, and not at all when a binding failed.
        EXPECT_EQ(c.created == 0 ? 1 : 0, created.count);
        for (Fire const& f : c.fires)
        {
            TBEventSource* source = f.widget ? static_cast<TBEventSource*>(Widget(f.widget)) : m_root.Get();
            // A widget built before a binding failed is still expected to be there, as in the case
            // whose script does not compile.
            ASSERT_TRUE(source);
            source->Fire(f.event, R<TBObject>());
        }
        EXPECT_EQ(c.runs, Codes());
        // A failure to bind is returned to the caller of Create with its error. OnScriptError is
        // for scripts that fail while running.
        EXPECT_TRUE(m_controller->errors.empty());
    }
}

TEST_F(TBWUIControllerTest, ARunSeesTheNamedObjectsAndTheContextGetsItsOwnBack)
{
    // Both IDs are chosen to collide: "ui" with the controller's own name, and "w" with a script
    // object set below.
    ASSERT_EQ(0u, Create("<L><TBWUITestWidget ID='ui'/><TBWUITestWidget ID='w'>"
                         "<Callback Event='Poke'>\n  poked()</Callback></TBWUITestWidget></L>"));
    TBObjectDeleteHandler<TBWUITestWidget> component(new TBWUITestWidget(u"component", R<TBWUIContainer>()));
    EXPECT_EQ(0u, m_controller->SetScriptObject(u"component", R<TBObject>(component.Get())));
    EXPECT_EQ(0u, m_controller->SetScriptObject(u"w", R<TBObject>(component.Get())));
    R<TBScriptContext> context = m_controller->GetContext();
    ASSERT_TRUE(!!context);
    TBScriptContext::Variables before;
    before.Set(u"kept", R<TBObject>(m_root.Get()));
    // Stands for variables that someone else keeps in the context. A run replaces them and does
    // not merge with them, so "kept" must be absent during the run and back after it.
    context->SetVariables(before);

    TBObjectDeleteHandler<TBObject> argument(TBBoxing<TBString>::Box(u"the argument").Get());
    Widget(u"w")->Fire(TBEvent(kEventPoke), R<TBObject>(argument.Get()));
    ASSERT_EQ(1, Runs().GetCount());
    // This refers into the log itself and is last used before RunScript appends another run.
    TBWUITestScriptRun const& run = Runs()[0];
    EXPECT_EQ("file:///layout.xml", TBTestUTF8(run.name));
    EXPECT_EQ("\n  poked()", TBTestUTF8(run.code));
    EXPECT_EQ("Main", TBTestUTF8(run.thread));
    // The controller's "ui" hides the widget of that ID; the script objects come last.
    EXPECT_EQ("RecordingController", Text(run, u"ui"));
    EXPECT_TRUE(run.variables.Get(u"ui") == R<TBObject>(m_controller.Get()));
    EXPECT_TRUE(run.variables.Get(u"ctrl") == R<TBObject>(m_controller.Get()));
    EXPECT_TRUE(run.variables.Get(u"w") == R<TBObject>(component.Get()));
    EXPECT_TRUE(run.variables.Get(u"component") == R<TBObject>(component.Get()));
    // The source is the widget that fired, although the name "w" now leads scripts to the
    // component.
    EXPECT_TRUE(run.variables.Get(u"event_source") == R<TBObject>(Widget(u"w")));
    EXPECT_EQ("Poke", Text(run, u"event_name"));
    EXPECT_EQ("the argument", Text(run, u"event_arg"));
    EXPECT_EQ("(absent)", Text(run, u"kept"));
    // The box of the name lived for the run only.
    EXPECT_FALSE(run.variables.Get(u"event_name"));

    ASSERT_EQ(1, context->GetVariables().GetCount());
    EXPECT_TRUE(context->GetVariables().Get(u"kept") == R<TBObject>(m_root.Get()));

    // A script run: the caller's objects first, then the widgets, "ui", "ctrl" and the script
    // objects; the result goes to the caller. Failing or not, the context gets its own back.
    TBWUIController::Objects arguments;
    arguments.Set(u"x", R<TBObject>(m_root.Get()));
    // Tries to take over "ctrl". The caller's objects are entered first, so the controller's later
    // entry wins, while "x" has no rival and stays.
    arguments.Set(u"ctrl", R<TBObject>(m_root.Get()));
    R<TBObject> result;
    EXPECT_EQ(0u, m_controller->RunScript(u"ran()", arguments, &result, u"out"));
    EXPECT_EQ("ran()", TBTestUTF8(TBBoxing<TBString>::Unbox(result)));
    // The result belongs to the caller, who has to delete it.
    result.Delete();
    ASSERT_EQ(2, Runs().GetCount());
    EXPECT_EQ("out", TBTestUTF8(Runs()[1].contextName));
    EXPECT_TRUE(Runs()[1].variables.Get(u"x") == R<TBObject>(m_root.Get()));
    EXPECT_TRUE(Runs()[1].variables.Get(u"ctrl") == R<TBObject>(m_controller.Get()));
    EXPECT_TRUE(Runs()[1].variables.Get(u"w") == R<TBObject>(component.Get()));
    EXPECT_EQ("(absent)", Text(Runs()[1], u"event_name"));
    EXPECT_EQ(1, context->GetVariables().GetCount());

    // Passing null for the result is allowed. The failure is returned to the caller, with the
    // error left in this thread's list, and the variables are restored on this path too.
    EXPECT_EQ(1u, m_controller->RunScript(u"fail()", arguments, nullptr, TBString()));
    ASSERT_EQ(1, TBError::GetCurrent().GetErrors().GetCount());
    EXPECT_STREQ("Test.ScriptFailed", TBError::GetCurrent().GetErrors()[0].id);
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(1, context->GetVariables().GetCount());
    EXPECT_TRUE(context->GetVariables().Get(u"kept") == R<TBObject>(m_root.Get()));
}

TEST_F(TBWUIControllerTest, CompiledScriptsAreNamedAndShareTheOwnersContext)
{
    // The engine's count runs on across tests, so only the difference means something. It is taken
    // after SetUp has made the controller, which shows that the context is made only when first
    // needed.
    int const contextsBefore = TBWUITestScriptEngine::ContextsMade();
    R<TBScript> script;
    // With an empty name the script is called after the controller's class, with ".js" added. The
    // line number is passed on so that errors can point into the text the script came from.
    ASSERT_EQ(0u, m_controller->CompileScript(u"method()", TBString(), script, 7));
    TBObjectDeleteHandler<TBScript> owned(script.Get());
    TBWUITestScript* compiled = static_cast<TBWUITestScript*>(script.Get());
    EXPECT_EQ("RecordingController.js", TBTestUTF8(compiled->name));
    EXPECT_EQ(7, compiled->line);
    EXPECT_EQ(1, compiled->column);
    EXPECT_EQ(compiled->context, m_controller->GetContext());
    R<TBScript> named;
    ASSERT_EQ(0u, m_controller->CompileScript(u"other()", u"Widget.xml", named, 2));
    TBObjectDeleteHandler<TBScript> ownedNamed(named.Get());
    EXPECT_EQ("Widget.xml", TBTestUTF8(static_cast<TBWUITestScript*>(named.Get())->name));
    // Two compilations, one context: it is made once and then reused.
    EXPECT_EQ(contextsBefore + 1, TBWUITestScriptEngine::ContextsMade());
    R<TBScript> none;
    EXPECT_EQ(1u, m_controller->CompileScript(u"broken", TBString(), none, 1));
    // A failed compilation leaves the output reference empty, so there is nothing to delete.
    EXPECT_FALSE(none);
    TBError::GetCurrent().GetErrors().RemoveAll();

    // A controller that runs in another's context uses that context and that "ctrl".
    TBWUIController guest;
    // Has to be set before Create, because Create compiles the callbacks and needs to know in
    // whose context.
    guest.SetContextOwner(R<TBWUIController>(m_controller.Get()));
    TBObjectDeleteHandler<TBWUITestContainer> guestRoot(
        new TBWUITestContainer(u"guest", R<TBWUIContainer>()));
    ASSERT_EQ(0u, guest.Create(u"Guest", R<TBWUIContainer>(guestRoot.Get()),
                               Parse("<L><Callback Event='Create'>guest()</Callback>"
                                     "<Callback Event='Create'>guest2()</Callback></L>"),
                               u"guest.xml"));
    EXPECT_EQ(contextsBefore + 1, TBWUITestScriptEngine::ContextsMade());
    EXPECT_EQ(m_controller->GetContext(), guest.GetContext());
    ASSERT_EQ(2, Runs().GetCount());
    // The two names part ways here: "ui" is the controller whose layout holds the callback, and
    // "ctrl" is the one that owns the context.
    EXPECT_TRUE(Runs()[0].variables.Get(u"ui") == R<TBObject>(&guest));
    EXPECT_TRUE(Runs()[0].variables.Get(u"ctrl") == R<TBObject>(m_controller.Get()));
    // Both Create callbacks were connections on the guest itself.
    EXPECT_EQ(2, guest.GetDirectConnections().GetCount());
    guest.Reset();
    EXPECT_TRUE(!!m_controller->GetContext()); // the owner's context stays the owner's
}

TEST_F(TBWUIControllerTest, AFailedCallbackGoesToTheControllerNeverToTheSource)
{
    ASSERT_EQ(0u, Create("<L><TBWUITestWidget ID='w'><Callback Event='Poke'>fail()</Callback>"
                         "</TBWUITestWidget></L>"));
    // What the firing thread had before stays as it was.
    TBError::Set(__FILE__, __LINE__, "Test.Before");
    Widget(u"w")->Fire(TBEvent(kEventPoke), R<TBObject>());
    ASSERT_EQ(1, TBError::GetCurrent().GetErrors().GetCount());
    EXPECT_STREQ("Test.Before", TBError::GetCurrent().GetErrors()[0].id);
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(std::vector<std::string>{"Test.ScriptFailed"}, m_controller->errors);
    // Reported: the error alert came up and was answered.
    std::vector<TBPlat::Test::AlertRecord> const alerts = TBPlat::Test::AlertLog();
    ASSERT_EQ(1u, alerts.size());
    EXPECT_NE(std::string::npos, alerts[0].spec.text.find("fail()")) << alerts[0].spec.text;

    // With an error script the failure runs it instead, with the standard objects.
    TBPlat::Test::ClearAlertLog();
    R<TBScript> handler;
    ASSERT_EQ(0u, m_controller->CompileScript(u"handled()", TBString(), handler, 1));
    TBObjectDeleteHandler<TBScript> ownedHandler(handler.Get());
    // Only a reference is handed over. The handlers in this test own the scripts and delete them
    // when it ends, which is before TearDown deletes the controller.
    m_controller->SetErrorScript(handler);
    Widget(u"w")->Fire(TBEvent(kEventPoke), R<TBObject>());
    // The first "fail()" is from the firing before the error script was set. The second firing
    // adds "fail()" and then "handled()".
    EXPECT_EQ(std::vector<std::string>({"fail()", "fail()", "handled()"}), Codes());
    EXPECT_TRUE(Runs()[2].variables.Get(u"w") == R<TBObject>(Widget(u"w")));
    // The error script sees the widgets and the other standard objects, but not the event that led
    // to the failure.
    EXPECT_EQ("(absent)", Text(Runs()[2], u"event_name"));
    EXPECT_TRUE(TBPlat::Test::AlertLog().empty());

    // An error script that fails is reported itself.
    R<TBScript> failing;
    ASSERT_EQ(0u, m_controller->CompileScript(u"fail in the handler", TBString(), failing, 1));
    TBObjectDeleteHandler<TBScript> ownedFailing(failing.Get());
    m_controller->SetErrorScript(failing);
    Widget(u"w")->Fire(TBEvent(kEventPoke), R<TBObject>());
    // There is just one alert, and its text is that of the error script: its failure is reported
    // and does not start the error script again.
    ASSERT_EQ(1u, TBPlat::Test::AlertLog().size());
    EXPECT_NE(std::string::npos, TBPlat::Test::AlertLog()[0].spec.text.find("in the handler"));
    EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
}

TEST_F(TBWUIControllerTest, BackgroundCallbacksRunOnTheDispatchersWorker)
{
    ASSERT_EQ(0u, Create("<L><TBWUITestWidget ID='w'><Callback Event='Poke' async='true'>behind()</Callback>"
                         "</TBWUITestWidget></L>"));
    // The async attribute decides which list a connection goes into, and so whether its script
    // runs on the firing thread or on a worker.
    EXPECT_EQ(1, m_controller->GetBackgroundConnections().GetCount());
    EXPECT_EQ(0, m_controller->GetDirectConnections().GetCount());
    TBWUITestEventCounter started, ended;
    started.Watch(m_controller.Get(), TBWUIController::EventStartBackground());
    ended.Watch(m_controller.Get(), TBWUIController::EventEndBackground());
    // The argument belongs to whoever fires and may be gone by the time the worker runs, so a
    // background run gets null in its place.
    TBObjectDeleteHandler<TBObject> argument(TBBoxing<TBString>::Box(u"dropped").Get());

    Widget(u"w")->Fire(TBEvent(kEventPoke), R<TBObject>(argument.Get()));
    // The worker needs the global lock, which this thread holds until it waits.
    EXPECT_EQ(1, started.count);
    EXPECT_EQ(0, ended.count);
    EXPECT_EQ(0, Runs().GetCount());
    // Waiting lets the global lock go, which gives the worker its chance to run.
    ASSERT_TRUE(TBTestWaitUntil([&] { return ended.count == 1; }));
    ASSERT_EQ(1, Runs().GetCount());
    EXPECT_EQ("behind()", TBTestUTF8(Runs()[0].code));
    EXPECT_EQ("TBEventDispatcher0", TBTestUTF8(Runs()[0].thread));
    EXPECT_EQ("null", Text(Runs()[0], u"event_arg"));
    EXPECT_EQ("Poke", Text(Runs()[0], u"event_name"));
    EXPECT_TRUE(Runs()[0].variables.Get(u"event_source") == R<TBObject>(Widget(u"w")));
    // The variables of the run are taken out again on the worker as well, which leaves the context
    // as empty as it was.
    EXPECT_EQ(0, m_controller->GetContext()->GetVariables().GetCount());
}

TEST_F(TBWUIControllerTest, BackgroundFailureIsReportedFromTheWorker)
{
    ASSERT_EQ(0u, Create("<L><TBWUITestWidget ID='w'><Callback Event='Poke' async='true'>fail()</Callback>"
                         "</TBWUITestWidget></L>"));
    TBWUITestEventCounter ended;
    ended.Watch(m_controller.Get(), TBWUIController::EventEndBackground());
    Widget(u"w")->Fire(TBEvent(kEventPoke), R<TBObject>());
    // Error lists are kept per thread. The failure happens in the worker's list, so this thread's
    // list stays empty both now and after the run.
    EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
    ASSERT_TRUE(TBTestWaitUntil([&] { return ended.count == 1; }));
    EXPECT_EQ(std::vector<std::string>{"Test.ScriptFailed"}, m_controller->errors);
    // The failure is reported once, through the same route as one on the firing thread.
    EXPECT_EQ(1u, TBPlat::Test::AlertLog().size());
    EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
}

TEST_F(TBWUIControllerTest, DestroyingTheControllerWaitsForItsRunningScript)
{
    ASSERT_EQ(0u, Create("<L><TBWUITestWidget ID='w'><Callback Event='Poke' async='true'>wait()</Callback>"
                         "</TBWUITestWidget></L>"));
    TBWUITestEventCounter ended;
    ended.Watch(m_controller.Get(), TBWUIController::EventEndBackground());
    TBWUITestScriptGate& gate = TBWUITestScriptEngine::Gate();
    gate.Close();
    Widget(u"w")->Fire(TBEvent(kEventPoke), R<TBObject>());
    // Waits until the worker is inside the script, so that the deletion below meets a run in
    // progress and not one that has yet to start.
    ASSERT_TRUE(TBTestWaitUntil([&] { return gate.Waiting() == 1; }));
    // The script cannot go on before this thread lets the global lock go: only the controller's
    // end does that, while it waits.
    gate.Open();
    m_controller.Delete();
    // The end event still reached its listener, so the controller was intact until the run was
    // over.
    EXPECT_EQ(1, ended.count);
    EXPECT_EQ(0, gate.Waiting());
    ASSERT_EQ(1, Runs().GetCount());
    EXPECT_EQ("TBEventDispatcher0", TBTestUTF8(Runs()[0].thread));
    // The controller had not yet dropped its scripts when the run ended.
    EXPECT_TRUE(Runs()[0].scriptAtEnd);
}

namespace
{
// Reports its own deletion through a counter of the test. The counter is held by reference and has
// to outlive the module.
class CountedModule : public TBAppModule
{
public:
    explicit CountedModule(int& deleted) : m_deleted(deleted) {}
    ~CountedModule() override { m_deleted++; }
    // May stay null for modules whose deactivation the test does not count.
    int* deactivations = nullptr;

protected:
    u32 OnDeactivate() override
    {
        if (deactivations)
            (*deactivations)++;
        return 0;
    }

private:
    int& m_deleted;
};

// Does the same for a plain object, which the controller owns through SetOwnedObject.
class CountedObject : public TBObject
{
public:
    explicit CountedObject(int& deleted) : m_deleted(deleted) {}
    ~CountedObject() override { m_deleted++; }

private:
    int& m_deleted;
};
} // namespace

TEST_F(TBWUIControllerTest, TheEndDeactivatesAndDeletesWhatTheControllerOwns)
{
    int deleted = 0;
    int deactivations = 0;
    CountedModule* active = new CountedModule(deleted);
    active->deactivations = &deactivations;
    // A module has to be initialized and then activated before it can be deactivated. The one
    // named "fresh" gets neither step, so its deactivation is refused.
    ASSERT_EQ(0u, active->Initialize());
    ASSERT_EQ(0u, active->Activate());
    TBWUITestEventCounter deactivated;
    deactivated.Watch(active, TBAppModule::EventDeactivated());
    CountedModule* fresh = new CountedModule(deleted);
    // From here on the controller owns the modules, and the test keeps only borrowed pointers.
    m_controller->AddAppModule(u"active", active);
    m_controller->AddAppModule(u"fresh", fresh);
    // A module of the same name takes the place of the first, which goes.
    CountedModule* replaced = new CountedModule(deleted);
    m_controller->AddAppModule(u"replaced", replaced);
    m_controller->AddAppModule(u"replaced", new CountedModule(deleted));
    EXPECT_EQ(1, deleted);
    // Owned along with the modules and deleted at the controller's end, not when Create runs.
    m_controller->SetOwnedObject(new CountedObject(deleted));
    ASSERT_EQ(0u, Create("<L/>"));
    EXPECT_EQ(1, TBWUIController::GetControllers().GetCount());

    m_controller.Delete();
    EXPECT_EQ(1, deactivations);
    EXPECT_EQ(1, deactivated.count);
    // The five are "active", "fresh", both modules named "replaced" and the owned object; the
    // first "replaced" was counted earlier.
    EXPECT_EQ(5, deleted);
    // The module that never was active refused, and nobody was left to hear it.
    EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
    EXPECT_EQ(0, TBWUIController::GetControllers().GetCount());
}

TEST_F(TBWUIControllerTest, AnOwnerMayTakeItsControllerOutOfTheSet)
{
    ASSERT_EQ(0u, Create("<L/>"));
    EXPECT_TRUE(TBWUIController::GetControllers().Contains(R<TBWUIController>(m_controller.Get())));
    // Leaving does not end the controller. TearDown still deletes it, then as one that is no
    // longer in the set.
    m_controller->LeaveControllerSet();
    EXPECT_EQ(0, TBWUIController::GetControllers().GetCount());
}

// The program registers no engine: the framework test program, whose tables are the program's,
// builds the tree and then misses the engine for the callbacks, the compilation and the run.
TEST(TBWUIControllerWithoutEngineTest, TheTreeIsBuiltThenTheEngineIsMissed)
{
    TBTestTempDir dir;
    std::string const layout = dir.Path() + "/layout.xml";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the other program reads it.
    std::ofstream(layout) << "<L><TBWUITestWidget ID='inner'/><TBWUITestWidget/>"
                             "<Callback Event='Create'>never()</Callback></L>";
    // Starting the program through env sets these variables for it alone. Both data directories
    // point into the temporary one, so the user's own files play no part.
    std::vector<std::string> argv = {"env",
                                     "HOME=" + dir.Path(),
                                     "XDG_DATA_HOME=" + dir.Path(),
                                     "TB_PLATFORM=headless",
                                     TB_WUI_TEST_PROGRAM,
                                     "controller",
                                     layout};
    std::string output;
    // The program exits with 0 although its steps fail. What each step returned is in its output,
    // which the checks below read.
    EXPECT_EQ(0, TBTestRun(argv, output)) << output;
    // Create returned 1, yet both widgets are in the tree, the one without an ID included, and the
    // Create event was not fired.
    EXPECT_NE(std::string::npos, output.find("create 1 widgets 2 children 2 callbacks 1 created 0\n"))
        << output;
    EXPECT_NE(std::string::npos, output.find("error Get.UnknownLanguage Javascript\n")) << output;
    // Compiling and running fail with the same error as the callbacks, since each of them needs
    // the engine first.
    EXPECT_NE(std::string::npos, output.find("compile 1 Get.UnknownLanguage\n")) << output;
    EXPECT_NE(std::string::npos, output.find("run 1 Get.UnknownLanguage\n")) << output;
}
