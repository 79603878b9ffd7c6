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
    return colons < 0 ? full : full.Mid(colons + 2, -1);
}

// Later entries replace earlier ones of the same name.
void Merge(TBWUIController::Objects& into, TBWUIController::Objects const& from)
{
    for (i32 i = 0; i < from.GetCount(); i++)
        into.Set(from.GetKey(i), from.GetValue(i));
}
} // namespace

TBWUIController::TBWUIController() : m_contextOwner(this)
{
    // A fresh dispatcher has no target: this cannot fail.
    (void)m_dispatcher.SetTarget(R<TBObject>(this));
}

TBWUIController::~TBWUIController()
{
    (void)m_dispatcher.Shutdown();
    LeaveControllerSet();
    Reset();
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
    m_scriptObjects.Set(name, object);
    return 0;
}

void TBWUIController::Reset()
{
    for (i32 i = 0; i < m_ownedScripts.GetCount(); i++)
        m_ownedScripts[i].Delete();
    m_ownedScripts.RemoveAll();
    m_eventScripts.RemoveAll();
    m_ownContext.Delete();
    m_context = R<TBScriptContext>();
}

u32 TBWUIController::_EnsureContext(R<TBScriptEngine>& engine)
{
    if (TBScriptEngine::Get(TBScriptEngine::Javascript, engine) != 0)
        return 1;
    if (!!m_context)
        return 0;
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
    Controllers().Insert(R<TBWUIController>(this));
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
        m_ownedScripts.Add(script);
        R<TBEventSource> source;
        bool const onRoot = callback.widget.Get() == static_cast<TBWUIWidget*>(root.Get());
        if (onRoot)
            source =
                callback.event == u"Create" ? R<TBEventSource>(this) : R<TBEventSource>(m_contextOwner.Get());
        else
            source = R<TBEventSource>(callback.widget.Get());
        TBEvent event = !!source ? TBEventRegister::Find(source->GetType(), callback.event) : TBEvent();
        if (event.IsNull() && onRoot)
        {
            source = R<TBEventSource>(callback.widget.Get());
            event = !!source ? TBEventRegister::Find(source->GetType(), callback.event) : TBEvent();
        }
        if (event.IsNull())
        {
            TBError::Set(__FILE__, __LINE__, "Start.UnknownEvent")
                << (!!source ? TBString(source->GetType()->GetName()) : TBString()) << callback.event;
            return 1;
        }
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
        bool replaced = false;
        for (i32 k = 0; k < m_eventScripts.GetCount() && !replaced; k++)
            if (m_eventScripts[k].source.Get() == source.Get() && m_eventScripts[k].event == event)
            {
                m_eventScripts[k].script = script;
                replaced = true;
            }
        if (!replaced)
        {
            TBWUIControllerEventScript& entry = m_eventScripts.Add();
            entry.source = R<TBObject>(source.Get());
            entry.event = event;
            entry.script = script;
        }
    }
    Fire(EventCreate(), R<TBObject>());
    return 0;
}

TBWUIController::Objects TBWUIController::_EventObjects(R<TBObject> const& source, TBEvent const& event,
                                                        R<TBObject> const& argument)
{
    Objects objects;
    TBTDictionary<TBString, R<TBWUIWidget>>& widgets = m_builder.GetWidgets();
    for (i32 i = 0; i < widgets.GetCount(); i++)
        objects.Set(widgets.GetKey(i), R<TBObject>(widgets.GetValue(i).Get()));
    objects.Set(u"ui", R<TBObject>(this));
    objects.Set(u"ctrl", R<TBObject>(m_contextOwner.Get()));
    if (!event.IsNull())
    {
        objects.Set(u"event_source", source);
        objects.Set(u"event_name", R<TBObject>(TBBoxing<TBString>::Box(ShortName(event)).Get()));
        objects.Set(u"event_arg", argument);
    }
    Merge(objects, m_scriptObjects);
    return objects;
}

void TBWUIController::OnEvent(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
{
    R<TBScript> script;
    for (i32 i = 0; i < m_eventScripts.GetCount() && !script; i++)
        if (m_eventScripts[i].source.Get() == source.Get() && m_eventScripts[i].event == event)
            script = m_eventScripts[i].script;
    if (!script)
        return;
    Objects objects = _EventObjects(source, event, argument);
    // The boxed event name belongs to this run.
    TBObjectDeleteHandler<TBObject> name;
    int found = 0;
    R<TBObject> const& boxed = objects.Get(u"event_name", found);
    if (found)
        name.SetObject(boxed.Get());
    Objects kept;
    if (!!m_context)
    {
        kept = m_context->GetVariables();
        m_context->SetVariables(objects);
    }
    R<TBScriptEngine> engine;
    if (TBScriptEngine::Get(TBScriptEngine::Javascript, engine) != 0)
        TBError::ReportCurrent();
    else
    {
        R<TBObject> result;
        R<TBWUIController> self(this);
        u32 const failed = engine->Evaluate(script, result, TBString());
        result.Delete();
        if (failed && !!self)
            OnScriptError();
    }
    if (!!m_context)
        m_context->SetVariables(kept);
}

void TBWUIController::OnStartBackground(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Fire(EventStartBackground(), R<TBObject>());
}

void TBWUIController::OnEndBackground(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Fire(EventEndBackground(), R<TBObject>());
}

void TBWUIController::OnScriptError()
{
    TBError::ReportCurrent();
}

u32 TBWUIController::CompileScript(TBString const& code, TBString const& name, R<TBScript>& out, int line)
{
    R<TBScriptEngine> engine;
    if (_EnsureContext(engine) != 0)
        return 1;
    TBString const scriptName = name.IsEmpty() ? TBString(GetType()->GetName()) + u".js" : name;
    R<TBScript> script;
    if (engine->Compile(scriptName, code, m_context, script, line, 1) != 0)
        return 1;
    out = script;
    return 0;
}

u32 TBWUIController::_Run(R<TBScript> const* script, TBString const& code, Objects const& arguments,
                          R<TBObject>* result, TBString const& contextName)
{
    Objects objects = arguments;
    Merge(objects, _EventObjects(R<TBObject>(), TBEvent(), R<TBObject>()));
    Objects kept;
    if (!!m_context)
    {
        kept = m_context->GetVariables();
        m_context->SetVariables(objects);
    }
    R<TBScriptEngine> engine;
    u32 failed = 1;
    if (TBScriptEngine::Get(TBScriptEngine::Javascript, engine) == 0)
    {
        R<TBObject> value;
        failed = script ? engine->Evaluate(*script, value, contextName)
                        : engine->Evaluate(code, value, contextName);
        if (result)
            *result = value;
        else
            value.Delete();
    }
    if (!!m_context)
        m_context->SetVariables(kept);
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
