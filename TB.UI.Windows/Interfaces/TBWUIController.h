// The script controller behind an XML-defined widget: it builds the widget's content with an
// embedded layout builder, compiles the script of every "Callback" element with the engine of
// the language "Javascript", connects each to its widget's event, and runs it with the named
// objects (widgets by ID, "ui", "ctrl", the event's source, name and argument, and the owner's
// objects). It also compiles and runs the owner's scripted methods. The system registers no
// engine: without one, Create builds the tree and then fails with the registry's error.
#pragma once

#include "TBAppModule.h"
#include "TBError.h"
#include "TBEventDispatcher.h"
#include "TBEventSource.h"
#include "TBScript.h"
#include "TBScriptContext.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBWUIXml.h"

class TBScriptEngine;
class TBWUIContainer;
class TBXmlDom;

// One compiled callback: its source, its event (the whole pointer-sized value: events that
// layouts register at run time may share their low bits) and the script, which the controller
// owns.
struct TBWUIControllerEventScript
{
    R<TBObject> source;
    TBEvent event;
    R<TBScript> script;
};
TB_RELOCATABLE(TBWUIControllerEventScript);

class TBWUIController : public TBEventSource
{
    TB_CLASS(TBWUIController, TBEventSource)
public:
    typedef TBTDictionary<TBString, R<TBObject>> Objects;

    TBWUIController();
    // Deactivates and deletes its modules, waits for its background callbacks, leaves the
    // controller set, drops the scripts and deletes the owned object.
    ~TBWUIController() override;

    static TBEvent EventCreate();
    static TBEvent EventStartBackground();
    static TBEvent EventEndBackground();
    static TBEvent EventInactivity();

    // Builds the element into the root, then compiles and connects its callbacks and fires
    // "TBWUIController::Create". 1 with the builder's, the engine's or "Start.UnknownEvent";
    // what was built stays.
    [[nodiscard]] u32 Create(TBString const& name, R<TBWUIContainer> const& root, TBXmlDom const& element,
                             TBString const& sourceName);
    // One script of the owner's methods, compiled at (line, 1) of the named source (empty: the
    // controller's class name + ".js"). The caller owns the script.
    [[nodiscard]] u32 CompileScript(TBString const& code, TBString const& name, R<TBScript>& out, int line);
    // Evaluates code, or a compiled script, with the caller's arguments and the standard named
    // objects; the result goes to result when given and is deleted otherwise.
    [[nodiscard]] u32 RunScript(TBString const& code, Objects const& arguments, R<TBObject>* result,
                                TBString const& contextName);
    [[nodiscard]] u32 RunScript(R<TBScript> const& script, Objects const& arguments, R<TBObject>* result,
                                TBString const& contextName);
    // Returns 0.
    u32 SetScriptObject(TBString const& name, R<TBObject> const& object);
    // Drops every compiled script and the context (deleted when it is the controller's own).
    // Connections stay.
    void Reset();
    // A failed callback's error list: run through the error script when one is set (its own
    // failure is reported), else reported.
    virtual void OnScriptError(TBError const& errors);

    // What an owner may hand over. The controller deletes the owned object and the modules
    // (deactivated first) when it ends; the error script stays the owner's.
    void SetOwnedObject(TBObject* object);
    void AddAppModule(TBString const& name, TBAppModule* module);
    void SetErrorScript(R<TBScript> const& script) { m_errorScript = script; }
    // The controller whose context and "ctrl" this one uses (null: itself). Resets first: the
    // scripts compiled so far belong to the old context.
    void SetContextOwner(R<TBWUIController> const& owner);
    R<TBScriptContext> const& GetContext() const { return m_context; }

    // The handlers that Create connects.
    void OnEvent(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnStartBackground(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnEndBackground(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    TBWUIXml& GetBuilder() { return m_builder; }
    R<TBWUIContainer> const& GetRoot() const { return m_root; }
    TBString const& GetName() const { return m_name; }
    // Every controller between its Create and its end.
    static TBTHashtable<R<TBWUIController>> const& GetControllers();
    // An owner that keeps the controller to itself takes it out of the set.
    void LeaveControllerSet();
    // The connections Create made: synchronous ones on a controller, and background ones.
    TBTList<CallbackID> const& GetDirectConnections() const { return m_directConnections; }
    TBTList<CallbackID> const& GetBackgroundConnections() const { return m_backgroundConnections; }

private:
    [[nodiscard]] u32 _EnsureContext(R<TBScriptEngine>& engine);
    Objects _EventObjects(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // The widgets of the last build, "ui" and "ctrl".
    Objects _StandardObjects();
    [[nodiscard]] u32 _Run(R<TBScript> const* script, TBString const& code, Objects const& arguments,
                           R<TBObject>* result, TBString const& contextName);

    TBObjectDeleteHandler<TBObject> m_ownedObject;
    TBTDictionary<TBString, R<TBAppModule>> m_appModules;
    Objects m_scriptObjects;
    R<TBScriptContext> m_context;
    TBObjectDeleteHandler<TBScriptContext> m_ownContext;
    R<TBScript> m_errorScript;
    R<TBWUIController> m_contextOwner;
    TBString m_name;
    TBString m_sourceName;
    R<TBWUIContainer> m_root;
    TBWUIXml m_builder;
    // One per source and event: a later callback's script replaces (and deletes) an earlier one.
    TBTList<TBWUIControllerEventScript> m_eventScripts;
    TBEventDispatcher m_dispatcher;
    TBTList<CallbackID> m_directConnections;
    TBTList<CallbackID> m_backgroundConnections;
};
