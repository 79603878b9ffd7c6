/*
 * Connects the callbacks of a layout to scripts. Create builds the widgets, compiles each
 * callback, connects its event to OnEvent, directly or through the background dispatcher, and
 * files the script under its source and event. OnEvent finds the script by that pair and evaluates
 * it. For each run the context is lent a set of named objects: widgets by ID, the controller, the
 * context owner and whatever SetScriptObject added. One controller owns the context and others may
 * borrow it through m_contextOwner, so changing the owner drops the compiled scripts.
 */
#include "TBWUIController.h"
#include "TBBoxing.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBScriptEngine.h"
#include "TBWUIContainer.h"
#include "TBWUIWidget.h"
#include "TBXmlDom.h"

namespace
{
constexpr char16_t kEventCreate[] = u"TBWUIController::Create";
constexpr char16_t kEventStartBackground[] = u"TBWUIController::StartBackground";
constexpr char16_t kEventEndBackground[] = u"TBWUIController::EndBackground";
constexpr char16_t kEventInactivity[] = u"TBWUIController::Inactivity";
const TBEventRegister kRegisterCreate(u"TBWUIController", u"Create", TBEvent(kEventCreate));
const TBEventRegister kRegisterStartBackground(u"TBWUIController", u"StartBackground",
                                               TBEvent(kEventStartBackground));
const TBEventRegister kRegisterEndBackground(u"TBWUIController", u"EndBackground",
                                             TBEvent(kEventEndBackground));
const TBEventRegister kRegisterInactivity(u"TBWUIController", u"Inactivity", TBEvent(kEventInactivity));

// Never destroyed: controllers may go during exit.
TBTHashtable<R<TBWUIController>>& Controllers()
{
    static TBTHashtable<R<TBWUIController>>& set = *new TBTHashtable<R<TBWUIController>>;
    return set;
}

// The short name of a fired event: what follows the first "::" of its registered name.
TBString ShortName(TBEvent const& event)
{
    TBString const full(event.GetName());
    i32 const colons = full.Find(TBString(u"::"));
    // In "TBWUIController::Create" the colons stand at 15, so the text from 17 on, "Create", is
    // the result. A name without colons comes back whole.
    return colons < 0 ? full : full.Mid(colons + 2, -1);
}

// The context's variables are the run's named objects while it lasts, whatever way it ends.
class VariablesScope
{
public:
    VariablesScope(R<TBScriptContext> const& context, TBWUIController::Objects const& objects)
        : m_context(context)
    {
        if (!m_context)
            return;
        // Kept because runs can nest: a script may fire an event that runs another script, and the
        // outer one needs its own variables back.
        m_kept = m_context->GetVariables();
        m_context->SetVariables(objects);
    }
    ~VariablesScope()
    {
        // A script may have reset the controller and deleted the context.
        if (!!m_context)
            m_context->SetVariables(m_kept);
    }
    // A copy would put the kept variables back a second time.
    VariablesScope(VariablesScope const&) = delete;
    VariablesScope& operator=(VariablesScope const&) = delete;

private:
    R<TBScriptContext> m_context;
    TBWUIController::Objects m_kept;
};

// Later entries replace earlier ones of the same name.
void Merge(TBWUIController::Objects& into, TBWUIController::Objects const& from)
{
    for (i32 i = 0; i < from.GetCount(); i++)
        into.Set(from.GetKey(i), from.GetValue(i));
}
} // namespace

// Until SetContextOwner names another, the controller is its own context owner.
TBWUIController::TBWUIController() : m_contextOwner(this)
{
    // A fresh dispatcher has no target: this cannot fail.
    (void)m_dispatcher.SetTarget(R<TBObject>(this));
}

TBWUIController::~TBWUIController()
{
    // Modules go before Reset, so code that runs during their deactivation still finds the scripts
    // and the context in place.
    for (i32 i = 0; i < m_appModules.GetCount(); i++)
    {
        R<TBAppModule> module = m_appModules.GetValue(i);
        if (!module)
            continue;
        // A module that never became active refuses; nobody is left to hear it.
        if (module->Deactivate() != 0)
            TBError::GetCurrent().GetErrors().RemoveAll();
        module.Delete();
    }
    m_appModules.RemoveAll();
    (void)m_dispatcher.Shutdown();
    LeaveControllerSet();
    Reset();
    m_ownedObject.Delete();
}

TBEvent TBWUIController::EventCreate()
{
    return TBEvent(kEventCreate);
}

TBEvent TBWUIController::EventStartBackground()
{
    return TBEvent(kEventStartBackground);
}

TBEvent TBWUIController::EventEndBackground()
{
    return TBEvent(kEventEndBackground);
}

TBEvent TBWUIController::EventInactivity()
{
    return TBEvent(kEventInactivity);
}

TBTHashtable<R<TBWUIController>> const& TBWUIController::GetControllers()
{
    return Controllers();
}

void TBWUIController::LeaveControllerSet()
{
    Controllers().Remove(R<TBWUIController>(this));
}

u32 TBWUIController::SetScriptObject(TBString const& name, R<TBObject> const& object)
{
    // Takes effect from the next run on. Runs merge these objects last, so an entry named "ui"
    // hides the standard one.
    m_scriptObjects.Set(name, object);
    return 0;
}

void TBWUIController::SetOwnedObject(TBObject* object)
{
    // Setting the same object again must not delete it; a different one replaces and deletes the
    // old.
    if (m_ownedObject.Get() != object)
        m_ownedObject.Delete();
    m_ownedObject.SetObject(object);
}

void TBWUIController::AddAppModule(TBString const& name, TBAppModule* module)
{
    int found = 0;
    R<TBAppModule>& slot = m_appModules.GetCreate(name, found);
    // The controller owns its modules: a new one under a known name deletes the old, while adding
    // the same one again keeps it.
    if (found && slot.Get() != module)
        slot.Delete();
    slot = R<TBAppModule>(module);
}

void TBWUIController::SetContextOwner(R<TBWUIController> const& owner)
{
    // The scripts belong to the context they were compiled in.
    Reset();
    // A null owner makes the controller its own owner again, which lets _EnsureContext create a
    // context here.
    m_contextOwner = !!owner ? owner : R<TBWUIController>(this);
}

void TBWUIController::Reset()
{
    // Scripts go before the context they were compiled in.
    for (i32 i = 0; i < m_eventScripts.GetCount(); i++)
        m_eventScripts[i].script.Delete();
    m_eventScripts.RemoveAll();
    // Only a context created here is deleted. For a borrowed one m_ownContext is empty, and just
    // the reference below is dropped.
    m_ownContext.Delete();
    m_context = R<TBScriptContext>();
    // Dropped but not deleted. After a reset, script errors are simply reported until an error
    // script is set again.
    m_errorScript = R<TBScript>();
}

u32 TBWUIController::_EnsureContext(R<TBScriptEngine>& engine)
{
    if (TBScriptEngine::Get(TBScriptEngine::kJavascript, engine) != 0)
        return 1;
    // The reference goes null when the context is deleted, so a borrower whose owner was reset
    // asks for a new one here.
    if (!!m_context)
        return 0;
    // A borrower has its owner create the context, and that owner may borrow in turn. The chain
    // must end at a controller that owns its context; owners in a circle would recurse without
    // end.
    if (!!m_contextOwner && m_contextOwner.Get() != this)
    {
        R<TBScriptEngine> unused;
        if (m_contextOwner->_EnsureContext(unused) != 0)
            return 1;
        m_context = m_contextOwner->m_context;
        return 0;
    }
    R<TBScriptContext> context;
    if (engine->CreateContext(context) != 0)
        return 1;
    // m_ownContext carries the ownership for Reset, while m_context is what compiling and running
    // use in owners and borrowers alike.
    m_ownContext.SetObject(context.Get());
    m_context = context;
    return 0;
}

u32 TBWUIController::Create(TBString const& name, R<TBWUIContainer> const& root, TBXmlDom const& element,
                            TBString const& sourceName)
{
    Reset();
    m_root = root;
    m_name = name;
    m_sourceName = sourceName;
    // Listed before the build, so a controller whose Create fails is in the set as well.
    Controllers().Insert(R<TBWUIController>(this));
    // The widgets come first, because building them is what collects the callbacks and the widgets
    // they refer to.
    if (m_builder.Create(root, element) != 0)
        return 1;
    R<TBScriptEngine> engine;
    if (_EnsureContext(engine) != 0)
        return 1;
    TBTList<TBWUIXml::CallbackScript> const callbacks = m_builder.GetCallbacks();
    for (i32 i = 0; i < callbacks.GetCount(); i++)
    {
        TBWUIXml::CallbackScript const& callback = callbacks[i];
        R<TBScript> script;
        if (engine->Compile(m_sourceName, callback.script, m_context, script, int(callback.line),
                            int(callback.column)) != 0)
            return 1;
        // Owned from here on: a failure below leaves it for Reset like those before it.
        TBWUIControllerEventScript pending;
        pending.script = script;
        R<TBEventSource> source;
        // Callbacks on the layout's root speak for the controllers: "Create" means this
        // controller's own event, and any other name is looked up on the context owner first.
        bool const onRoot = callback.widget.Get() == static_cast<TBWUIWidget*>(root.Get());
        if (onRoot)
            source =
                callback.event == u"Create" ? R<TBEventSource>(this) : R<TBEventSource>(m_contextOwner.Get());
        else
            source = R<TBEventSource>(callback.widget.Get());
        TBEvent event = !!source ? TBEventRegister::Find(source->GetType(), callback.event) : TBEvent();
        // A controller lacks the event: the root widget may have it.
        if (event.IsNull() && onRoot)
        {
            source = R<TBEventSource>(callback.widget.Get());
            event = !!source ? TBEventRegister::Find(source->GetType(), callback.event) : TBEvent();
        }
        if (event.IsNull())
        {
            // The entry has no source, so OnEvent never picks it; it is there only for Reset to
            // delete.
            m_eventScripts.Add(pending);
            TBError::Set(__FILE__, __LINE__, "Start.UnknownEvent")
                << (!!source ? TBString(source->GetType()->GetName()) : TBString()) << callback.event;
            return 1;
        }
        // A direct connection calls OnEvent from the firing source. The dispatcher also gets the
        // start and end handlers, which this controller passes on as its background events.
        if (callback.synchronous)
        {
            CallbackID const id =
                source->Connect(R<TBObject>(this), event, &TBWUIController::OnEvent, R<TBObject>());
            if (source.Get() == this || source.Get() == m_contextOwner.Get())
                m_directConnections.Add(id);
        }
        else
            m_backgroundConnections.Add(
                m_dispatcher.Connect(source, event, static_cast<TBEventHandler>(&TBWUIController::OnEvent),
                                     static_cast<TBEventHandler>(&TBWUIController::OnStartBackground),
                                     static_cast<TBEventHandler>(&TBWUIController::OnEndBackground)));
        // One entry per source and event, so that OnEvent's search has a single answer. If a
        // widget has two callbacks for the same event, the second script takes over the first
        // one's entry and the first script is deleted.
        bool replaced = false;
        for (i32 k = 0; k < m_eventScripts.GetCount() && !replaced; k++)
            if (!!m_eventScripts[k].source && m_eventScripts[k].source.Get() == source.Get() &&
                m_eventScripts[k].event == event)
            {
                m_eventScripts[k].script.Delete();
                m_eventScripts[k].script = script;
                replaced = true;
            }
        if (!replaced)
        {
            pending.source = R<TBObject>(source.Get());
            pending.event = event;
            m_eventScripts.Add(pending);
        }
    }
    // Fired after every callback is connected, so the layout's own "Create" script hears it too. A
    // failed build never gets here.
    Fire(EventCreate(), R<TBObject>());
    return 0;
}

TBWUIController::Objects TBWUIController::_StandardObjects()
{
    Objects objects;
    TBTDictionary<TBString, R<TBWUIWidget>>& widgets = m_builder.GetWidgets();
    for (i32 i = 0; i < widgets.GetCount(); i++)
        objects.Set(widgets.GetKey(i), R<TBObject>(widgets.GetValue(i).Get()));
    // Set after the widgets, so a widget whose ID is "ui" or "ctrl" is hidden by the controller of
    // that name.
    objects.Set(u"ui", R<TBObject>(this));
    objects.Set(u"ctrl", R<TBObject>(m_contextOwner.Get()));
    return objects;
}

TBWUIController::Objects TBWUIController::_EventObjects(R<TBObject> const& source, TBEvent const& event,
                                                        R<TBObject> const& argument)
{
    Objects objects = _StandardObjects();
    objects.Set(u"event_source", source);
    // The box is a new object for each event; OnEvent deletes it after the run.
    objects.Set(u"event_name", R<TBObject>(TBBoxing<TBString>::Box(ShortName(event)).Get()));
    objects.Set(u"event_arg", argument);
    Merge(objects, m_scriptObjects);
    return objects;
}

void TBWUIController::OnEvent(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
{
    R<TBScript> script;
    // The source of an entry goes null when its widget is deleted; testing for that keeps a dead
    // entry from matching a null source.
    for (i32 i = 0; i < m_eventScripts.GetCount() && !script; i++)
        if (!!m_eventScripts[i].source && m_eventScripts[i].source.Get() == source.Get() &&
            m_eventScripts[i].event == event)
            script = m_eventScripts[i].script;
    // Reached when the connection outlives its script, for example after Reset; the event is then
    // ignored.
    if (!script)
        return;
    // Whatever the script raises stays out of the firing thread's list: the source never hears
    // of it.
    TBError const sourceErrors = TBError::GetCurrent();
    Objects objects = _EventObjects(source, event, argument);
    // The boxed event name belongs to this run.
    TBObjectDeleteHandler<TBObject> name;
    // The holder is declared outside the block below, so the name is deleted only after the old
    // variables are back in the context.
    int found = 0;
    R<TBObject> const& boxed = objects.Get(u"event_name", found);
    if (found)
        name.SetObject(boxed.Get());
    // The script may delete this controller. The reference then goes null and no member is used
    // after the evaluation; the scope has its own reference to the context.
    R<TBWUIController> self(this);
    {
        VariablesScope variables(m_context, objects);
        R<TBScriptEngine> engine;
        if (TBScriptEngine::Get(TBScriptEngine::kJavascript, engine) != 0)
            TBError::ReportCurrent();
        else
        {
            R<TBObject> result;
            u32 const failed = engine->Evaluate(script, result, TBString());
            // Nobody receives the value of an event script, so it is deleted whether or not the
            // run failed.
            result.Delete();
            if (failed && !!self)
            {
                // A copy, because the error script that OnScriptError may run can change the
                // current list.
                TBError const errors = TBError::GetCurrent();
                OnScriptError(errors);
            }
        }
    }
    // Discards whatever the run left in the list, so errors have to be reported before this point.
    TBError::GetCurrent() = sourceErrors;
}

void TBWUIController::OnStartBackground(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // Passed on without source or argument: listeners learn that a background script has started,
    // but not which one.
    Fire(EventStartBackground(), R<TBObject>());
}

void TBWUIController::OnEndBackground(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Fire(EventEndBackground(), R<TBObject>());
}

void TBWUIController::OnScriptError(TBError const& errors)
{
    // Without an error script the errors are reported directly.
    if (!m_errorScript)
    {
        errors.Report();
        return;
    }
    // The error script sees the standard and added objects, but not the source, name or argument
    // of the event that failed.
    Objects objects = _StandardObjects();
    Merge(objects, m_scriptObjects);
    VariablesScope variables(m_context, objects);
    R<TBScriptEngine> engine;
    R<TBObject> result;
    // A failure of the error script itself is only reported and does not come back to
    // OnScriptError, so it cannot loop.
    if (TBScriptEngine::Get(TBScriptEngine::kJavascript, engine) != 0 ||
        engine->Evaluate(m_errorScript, result, TBString()) != 0)
        TBError::ReportCurrent();
    result.Delete();
}

u32 TBWUIController::CompileScript(TBString const& code, TBString const& name, R<TBScript>& out, int line)
{
    R<TBScriptEngine> engine;
    // Creates the context on demand, so scripts can be compiled before Create. A later Create
    // resets the controller and deletes a context it owns.
    if (_EnsureContext(engine) != 0)
        return 1;
    // An unnamed script is called after the object's class, for example "TBWUIController.js".
    TBString const scriptName = name.IsEmpty() ? TBString(GetType()->GetName()) + u".js" : name;
    R<TBScript> script;
    if (engine->Compile(scriptName, code, m_context, script, line, 1) != 0)
        return 1;
    // Set only on success. The script is not filed in m_eventScripts, so Reset does not delete it.
    out = script;
    return 0;
}

u32 TBWUIController::_Run(R<TBScript> const* script, TBString const& code, Objects const& arguments,
                          R<TBObject>* result, TBString const& contextName)
{
    // The caller's arguments rank lowest: one named like a widget, "ui" or "ctrl" gives way to the
    // standard object, and objects from SetScriptObject override both.
    Objects objects = arguments;
    Merge(objects, _StandardObjects());
    Merge(objects, m_scriptObjects);
    VariablesScope variables(m_context, objects);
    R<TBScriptEngine> engine;
    if (TBScriptEngine::Get(TBScriptEngine::kJavascript, engine) != 0)
        return 1;
    R<TBObject> value;
    // A null pointer selects the source text. Any other pointer selects the compiled script, even
    // if the reference behind it is empty.
    u32 const failed =
        script ? engine->Evaluate(*script, value, contextName) : engine->Evaluate(code, value, contextName);
    // A caller that passes a receiver gets the value even from a failed run, and deleting it is
    // then up to the caller; without one it is deleted here.
    if (result)
        *result = value;
    else
        value.Delete();
    return failed ? 1 : 0;
}

u32 TBWUIController::RunScript(TBString const& code, Objects const& arguments, R<TBObject>* result,
                               TBString const& contextName)
{
    return _Run(nullptr, code, arguments, result, contextName);
}

u32 TBWUIController::RunScript(R<TBScript> const& script, Objects const& arguments, R<TBObject>* result,
                               TBString const& contextName)
{
    return _Run(&script, TBString(), arguments, result, contextName);
}
