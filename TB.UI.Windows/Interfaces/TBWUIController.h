// The script controller behind an XML-defined widget: it builds the widget's content with an
// embedded layout builder, compiles the script of every "Callback" element with the engine of
// the language "Javascript", connects each to its widget's event, and runs it with the named
// objects (widgets by ID, "ui", "ctrl", the event's source, name and argument, and the owner's
// objects). It also compiles and runs the owner's scripted methods. The system registers no
// engine: without one, Create builds the tree and then fails with the registry's error.
#pragma once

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

// One compiled callback: its source, its event and the script.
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
    // Waits for its background callbacks, leaves the controller set, drops the scripts.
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
    // Drops every compiled script and the context.
    void Reset();
    // A failed callback: reported through the error report.
    virtual void OnScriptError();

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

private:
    [[nodiscard]] u32 _EnsureContext(R<TBScriptEngine>& engine);
    Objects _EventObjects(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    [[nodiscard]] u32 _Run(R<TBScript> const* script, TBString const& code, Objects const& arguments,
                           R<TBObject>* result, TBString const& contextName);

    Objects m_scriptObjects;
    R<TBScriptContext> m_context;
    TBObjectDeleteHandler<TBScriptContext> m_ownContext;
    R<TBWUIController> m_contextOwner;
    TBString m_name;
    TBString m_sourceName;
    R<TBWUIContainer> m_root;
    TBWUIXml m_builder;
    // Compiled callback scripts, one per source and event (a later one replaces an earlier);
    // the controller owns every script it compiled until Reset.
    TBTList<TBWUIControllerEventScript> m_eventScripts;
    TBTList<R<TBScript>> m_ownedScripts;
    TBEventDispatcher m_dispatcher;
    TBTList<CallbackID> m_directConnections;
    TBTList<CallbackID> m_backgroundConnections;
};
