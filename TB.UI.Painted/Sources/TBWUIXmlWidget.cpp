/*
 * Builds a widget whose content and script methods come from an XML definition named after the
 * widget's element. Init stores that name, registers the type with the script registry on first
 * use, finds the definition and lets the controller build the content from it. A script call on
 * such a widget arrives in Invoke, which compiles the method's code when first needed and runs it
 * in that widget's own controller. Definitions, type records and method sources sit in
 * process-wide tables shared by all instances, while compiled scripts are kept per widget.
 */
#include "TBWUIXmlWidget.h"
#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBFilePath.h"
#include "TBRuntimeAnalysis.h"
#include "TBStreamAccess.h"
#include "TBType.h"
#include "TBXmlDom.h"
#include "TBXmlProvider.h"

namespace
{
constexpr char16_t kEventEnterKey[] = u"TBWUIXmlWidget::EnterKey";
const TBEventRegister kRegisterEnterKey(u"TBWUIXmlWidget", u"EnterKey", TBEvent(kEventEnterKey));

// Build versions of development builds: "Dev_", a folder, and 17 characters of their own.
constexpr char16_t kDevelopmentPrefix[] = u"Dev_";
constexpr i32 kDevelopmentPrefixLength = 4;
constexpr i32 kDevelopmentOverhead = 21;

// A definition may hold widgets of its own type or of a type that holds it: each level builds
// the next inside Init, so the nesting is counted and refused beyond the layout builder's limit.
thread_local i32 tInitDepth = 0;
constexpr i32 kMaxNesting = 8;

// The process-wide tables, never cleared and never destroyed: the script registry and the class
// records keep pointers into them.
struct Tables
{
    // Keyed by type name alone, so the definition found by the first widget of a type supplies the
    // script methods for later ones, even if their parents lead to another file.
    TBTDictionary<TBString, TBScript::ObjectClass*> registeredTypes;
    TBTDictionary<TBString, TBWUIXmlWidget::ScriptContent> scriptSources;
    // One stored copy of every name; the records and descriptions point at its characters.
    TBTDictionary<TBString, TBString> interned;
    TBTDictionary<TBString, TBType*> types;
    // Keyed by the full location, not the type name, because one name can resolve to different
    // files under different parents. The same holds for the missing set.
    TBTDictionary<TBString, TBXmlDom*> definitions;
    TBTHashtable<TBString> missing;
    bool developmentSeen = false;
    bool developmentListed = false;
    TBTList<TBFilePath> developmentFolders;
};

Tables& GetTables()
{
    // Held through a reference to a heap object, so no destructor runs at exit and interned
    // pointers stay usable during shutdown.
    static Tables& tables = *new Tables;
    return tables;
}

// Returns characters that outlast the caller's string. After a first insert the entry is looked up
// again, because the pointer must come from the stored copy and not from the argument, which is
// often a local.
char16_t const* Intern(TBString const& text)
{
    TBTDictionary<TBString, TBString>& interned = GetTables().interned;
    int found = 0;
    TBString const& stored = interned.Get(text, found);
    if (found)
        return stored.GetChars();
    interned.Set(text, text);
    return interned.Get(text).GetChars();
}

// Gives one record per type name, so the pointer used in RegisterClass is the one GetType later
// hands to GetMethod. Its parent is the class type, which is what lets these widgets pass the
// IsKindOf test in Invoke.
TBType const* TypeRecord(TBString const& typeName)
{
    Tables& tables = GetTables();
    int found = 0;
    TBType* type = tables.types.Get(typeName, found);
    if (found)
        return type;
    type = new TBType(Intern(typeName), TBWUIXmlWidget::GetClassType());
    tables.types.Set(typeName, type);
    return type;
}

// Element names of argument types and the type names the script registry knows.
struct ArgumentType
{
    char16_t const* element;
    char16_t const* type;
};
constexpr ArgumentType kArgumentTypes[] = {
    {u"string", u"TBString"},
    {u"object", u"TBObjectRef"},
    {u"stringarray", u"TBTList<TBString>"},
    {u"objectarray", u"TBTList<TBObjectRef>"},
    {u"scriptobject", u"scriptobject"},
    {u"float", u"float"},
    {u"double", u"double"},
    {u"int", u"int"},
};

// The match is exact: "stringarray" gives "TBTList<TBString>". An unknown element gives null,
// which makes RegisterXmlWidget fail.
char16_t const* ArgumentTypeOf(TBString const& element)
{
    for (ArgumentType const& entry : kArgumentTypes)
        if (element == entry.element)
            return entry.type;
    return nullptr;
}

// The development folders' sub-folders that hold the definition, once listed.
void AddDevelopmentCandidates(TBString const& name, TBTList<TBString>& candidates)
{
    Tables& tables = GetTables();
    TBString const version = TBBuildInfo::GetValue(u"Version");
    // The flag is never reset, and SearchXml reads it as well to decide whether "#WUI" is still a
    // candidate. It is therefore set before the early return below.
    if (version.StartsWith(kDevelopmentPrefix))
        tables.developmentSeen = true;
    if (!tables.developmentSeen || TBRuntimeAnalysis::GetActive() != nullptr)
        return;
    if (!tables.developmentListed)
    {
        // Set before the attempt, so a version that is too short or a folder that cannot be listed
        // is not tried again on later searches.
        tables.developmentListed = true;
        // A version of 30 characters leaves 30 - 21 = 9 for the folder, taken from index 4, and
        // the last 17 are dropped. At exactly 21 the folder would be empty, hence the strict
        // comparison.
        if (version.GetLength() > kDevelopmentOverhead)
        {
            TBFilePath const folder(
                version.Mid(kDevelopmentPrefixLength, version.GetLength() - kDevelopmentOverhead));
            // A folder that cannot be listed adds nothing; its record is not the search's failure.
            TBError const saved = TBError::GetCurrent();
            if (folder.GetDirectories(tables.developmentFolders, u"*") != 0)
                TBError::GetCurrent() = saved;
        }
    }
    for (i32 i = 0; i < tables.developmentFolders.GetCount(); i++)
    {
        TBString const wui = TBString(tables.developmentFolders[i]) + u"/Resources/WUI";
        // The file is tested here, but the folder alone is added: SearchXml appends the slash,
        // name and extension to each candidate itself.
        if (TBFilePath(wui + u"/" + name + u".xml").IsFile())
            candidates.Add(u"file://" + wui);
    }
}
} // namespace

TBType const* TBWUIXmlWidget::GetClassType()
{
    static TBType const* const type = new TBType(u"TBWUIXmlWidget", TBUIPContainer::GetClassType());
    return type;
}

TBType const* TBWUIXmlWidget::GetType() const
{
    // Until Init has stored the element name, the widget reports the plain class type.
    if (m_typeName.IsEmpty())
        return GetClassType();
    return TypeRecord(m_typeName);
}

TBWUIXmlWidget::TBWUIXmlWidget(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPContainer(name, parent), m_defaultButton(0)
{
    (void)m_controller.SetScriptObject(u"component", R<TBObject>(this));
}

TBWUIXmlWidget::~TBWUIXmlWidget()
{
    // The compiled scripts belong to the controller's context: they go first.
    m_scripts.RemoveAll();
}

TBEvent TBWUIXmlWidget::EventEnterKey()
{
    return TBEvent(kEventEnterKey);
}

u32 TBWUIXmlWidget::Init(TBXmlDom const& element)
{
    // Stored before the depth check because the error text, GetType and the registration all read
    // it.
    m_typeName = element.name;
    // The counter is per thread and starts at 0, so eight nested Init calls run (depths 0 to 7)
    // and a ninth is refused.
    if (tInitDepth >= kMaxNesting)
    {
        TBError::Set(__FILE__, __LINE__, "Init.TooDeep") << m_typeName << int(kMaxNesting);
        return 1;
    }
    // _Init has several early returns. Counting around the call keeps the increment and decrement
    // paired for all of them.
    tInitDepth++;
    u32 const result = _Init(element);
    tInitDepth--;
    return result;
}

// The steps depend on their order: the type is registered before the content is built, and the
// element's attributes come last, so a failing attribute fails Init with the content already
// created.
u32 TBWUIXmlWidget::_Init(TBXmlDom const& element)
{
    int found = 0;
    if (element.attributes.Get(u"default-button", found) == u"true" && found)
        m_defaultButton = 1;
    if (RegisterXmlWidget() != 0)
        return 1;
    TBXmlDom definition;
    TBString url;
    if (SearchXml(m_typeName, definition, url) != 0)
        return 1;
    u32 const created = m_controller.Create(u"Root", R<TBWUIContainer>(this), definition, url);
    // Called before the result is checked, so a failed Create leaves the controller set too.
    m_controller.LeaveControllerSet();
    if (created != 0)
        return 1;
    return SetAttributes(element.attributes);
}

// Returns 1 without firing unless the element carried default-button="true"; otherwise fires the
// event and returns 0.
u32 TBWUIXmlWidget::OnReturnKey()
{
    if (!m_defaultButton)
        return 1;
    Fire(EventEnterKey(), R<TBObject>());
    return 0;
}

// Turns the definition's Event and Method children into registry entries, once per type name.
// Other children are skipped here; the controller gets the whole definition later from _Init.
u32 TBWUIXmlWidget::RegisterXmlWidget()
{
    Tables& tables = GetTables();
    if (tables.registeredTypes.Contains(m_typeName))
        return 0;
    // Entered before the definition is read: a failed registration is not tried again.
    TBScript::ObjectClass* description = new TBScript::ObjectClass{Intern(m_typeName), nullptr};
    tables.registeredTypes.Set(m_typeName, description);

    TBXmlDom definition;
    TBString url;
    if (SearchXml(m_typeName, definition, url) != 0)
        return 1;

    TBTList<TBScript::Method> methods;
    int known = 0;
    ScriptContent& sources = tables.scriptSources.GetCreate(m_typeName, known);
    for (i32 i = 0; i < definition.children.GetCount(); i++)
    {
        TBXmlDom const& child = definition.children[i];
        if (child.name == u"Event")
        {
            // Type "Foo" with the event text "Changed" registers "Foo::Changed". An entry already
            // present is kept.
            TBString const full = m_typeName + u"::" + child.text;
            TBTDictionary<TBString, TBEvent>& registry = TBEventRegister::GetRegistry();
            if (!registry.Contains(full))
                registry.Set(full, TBEvent(Intern(full)));
            continue;
        }
        if (child.name != u"Method")
            continue;
        int found = 0;
        TBString const methodName = child.attributes.Get(u"Name", found);
        TBTList<TBScript::Argument> arguments;
        for (i32 k = 0; k < child.children.GetCount(); k++)
        {
            TBXmlDom const& part = child.children[k];
            if (part.name == u"Code")
            {
                // Path and line are stored with the code because Invoke hands both to
                // CompileScript, possibly long after this local definition is gone.
                sources.path = url;
                LineContent content;
                content.text = part.text;
                content.line = part.line;
                sources.methods.Set(methodName, content);
                continue;
            }
            // Inputs and outputs share one table in document order, told apart by the flag alone.
            // Invoke relies on this when it counts inputs.
            bool const output = part.name == u"Output";
            if (!output && part.name != u"Input")
                continue;
            for (i32 a = 0; a < part.children.GetCount(); a++)
            {
                TBXmlDom const& argument = part.children[a];
                TBString argumentName = argument.text;
                argumentName.Trim();
                char16_t const* type = ArgumentTypeOf(argument.name);
                if (!type)
                {
                    TBError::Set(__FILE__, __LINE__, "RegisterXmlWidget.InvalidArgumentType")
                        << methodName << argumentName << argument.name;
                    // Leaves before RegisterClass, so one bad argument keeps the whole type out of
                    // the script registry, including the methods already read.
                    return 1;
                }
                arguments.Add(TBScript::Argument{Intern(argumentName), type, output ? 1u : 0u});
            }
        }
        // The tables live as long as the process: the script registry keeps them.
        TBScript::Argument* table = new TBScript::Argument[arguments.GetCount() + 1];
        for (i32 a = 0; a < arguments.GetCount(); a++)
            table[a] = arguments[a];
        // The extra element ends the table: Invoke walks it until both name and type are null.
        table[arguments.GetCount()] = TBScript::Argument{nullptr, nullptr, 0};
        methods.Add(TBScript::Method{Intern(methodName), table, &TBWUIXmlWidget::Invoke});
    }
    TBScript::Method* methodTable = new TBScript::Method[methods.GetCount() + 1];
    for (i32 m = 0; m < methods.GetCount(); m++)
        methodTable[m] = methods[m];
    methodTable[methods.GetCount()] = TBScript::Method{nullptr, nullptr, nullptr};
    // The description has been in registeredTypes with null methods since the start. The table
    // must be complete before RegisterClass receives it.
    description->methods = methodTable;
    return TBScript::RegisterClass(TypeRecord(m_typeName), description);
}

// Collects candidate folders in order of precedence and takes the first that holds the definition.
// The nearest parent's paths come first, then those of its ancestors, then the development
// folders.
u32 TBWUIXmlWidget::SearchXml(TBString const& name, TBXmlDom& definition, TBString& url)
{
    Tables& tables = GetTables();
    TBTList<TBString> candidates;
    i32 depth = 0;
    // Starts at the parent, so the widget's own component paths play no part. The depth limit
    // bounds the walk.
    for (TBWUIContainer* c = GetParent().Get(); c && depth < TBWUIMaxDepth; c = c->GetParent().Get(), depth++)
    {
        TBTList<TBString> const& paths = c->GetComponentPaths();
        for (i32 i = 0; i < paths.GetCount(); i++)
            candidates.Add(paths[i]);
    }
    AddDevelopmentCandidates(name, candidates);
    // "#WUI" is the last resort. Once a development version has been seen it is added only if
    // nothing else was collected.
    if (!tables.developmentSeen || candidates.GetCount() == 0)
        candidates.Add(u"#WUI");

    for (i32 i = 0; i < candidates.GetCount(); i++)
    {
        // "#WUI" and the name "Foo" give "#WUI/Foo.xml", which also serves as the cache key and
        // the returned url.
        TBString const candidate = candidates[i] + u"/" + name + u".xml";
        int found = 0;
        TBXmlDom* cached = tables.definitions.Get(candidate, found);
        if (found && cached)
        {
            definition = *cached;
            url = candidate;
            return 0;
        }
        // An absence is remembered for the life of the process, so a file created afterwards at
        // this location is not noticed.
        if (tables.missing.Contains(candidate))
            continue;
        u32 exists = 0;
        // A failed check is not the same as an absent file: it ends the search instead of moving
        // on to the next candidate.
        if (TBStreamAccess::IsStream(candidate, exists) != 0)
            return 1;
        if (!exists)
        {
            tables.missing.Insert(candidate);
            continue;
        }
        TBXmlDom loaded;
        // A definition that fails to load is entered in neither table, so the next search reads it
        // again.
        if (TBXmlProvider::LoadURL(candidate, loaded, false) != 0)
            return 1;
        tables.definitions.Set(candidate, new TBXmlDom(loaded));
        definition = loaded;
        url = candidate;
        return 0;
    }
    TBError::Set(__FILE__, __LINE__, "SearchXml.NotFound") << name;
    return 1;
}

// The common entry point for all methods of all XML types; the target and the method name select
// the code. Returns nonzero on failure.
u32 TBWUIXmlWidget::Invoke(R<TBObject> const& target, TBString const& method,
                           TBTList<R<TBObject>> const& arguments, TBTList<R<TBObject>>& results)
{
    TBObject* object = target.Get();
    if (!object || !object->GetType()->IsKindOf(GetClassType()))
    {
        TBError::Set(__FILE__, __LINE__, "Invoker.UnknownMethod")
            << (object ? TBString(object->GetType()->GetName()) : TBString()) << method;
        return 1;
    }
    TBWUIXmlWidget* widget = static_cast<TBWUIXmlWidget*>(object);
    int found = 0;
    // A slot in the widget's own table, created empty on the first call. It is a reference into
    // m_scripts, so it must not be used after the Remove below.
    TBObjectCounterHandler<TBScript>& compiled = widget->m_scripts.GetCreate(method, found);
    if (!compiled.Get())
    {
        ScriptContent const& sources = GetTables().scriptSources.Get(widget->m_typeName);
        LineContent const& code = sources.methods.Get(method);
        R<TBScript> script;
        if (widget->m_controller.CompileScript(code.text, sources.path, script, int(code.line)) != 0)
        {
            widget->m_scripts.Remove(method);
            return 1;
        }
        compiled.SetObject(script.Get());
    }
    R<TBScript> script(compiled.Get());
    TBScript::Method const* description = TBScript::GetMethod(widget->GetType(), method);
    if (!description)
    {
        TBError::Set(__FILE__, __LINE__, "Invoker.UnknownMethod") << widget->GetType()->GetName() << method;
        return 1;
    }
    TBWUIController::Objects bound;
    TBString firstOutput;
    i32 input = 0;
    // Inputs are matched by position among the inputs alone. For a table of input x, output r,
    // input y and the arguments p, q, x gets p, y gets q, and r becomes firstOutput. Missing
    // arguments stay unbound, surplus ones are ignored, and outputs after the first are not
    // fetched.
    for (TBScript::Argument const* a = description->arguments; a && (a->name || a->typeName); a++)
    {
        if (a->isOutput)
        {
            if (firstOutput.IsEmpty())
                firstOutput = TBString(a->name);
            continue;
        }
        if (input < arguments.GetCount())
            bound.Set(TBString(a->name), arguments[input]);
        input++;
    }
    R<TBObject> result;
    // Holds a reference during the run, in case the script lets go of the widget.
    R<TBWUIXmlWidget> self(widget);
    u32 const failed = widget->m_controller.RunScript(script, bound, &result, firstOutput);
    // With an output declared, a result is appended even when the run failed, so callers must
    // check the return value first.
    if (!firstOutput.IsEmpty())
        results.Add(result);
    else
        result.Delete();
    return failed;
}
