// Objects driven by scripts: the registry of classes that publish methods to scripts, and
// the compiled script that an engine makes (TBScriptEngine.h).
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

// A compiled script. Engines derive from it; its users hold it through
// TBObjectCounterHandler<TBScript> and R<TBScript>.
class TBScript : public TBObject
{
    TB_CLASS(TBScript, TBObject)
public:
    // One argument of a published method. Tables end with an all-zero entry.
    struct Argument
    {
        char16_t const* name;
        // "TBString", "TBObjectRef", "float", ...: the engine converts values by it.
        char16_t const* typeName;
        u32 isOutput;
    };

    // Calls the method on the target with the input values in declaration order and appends
    // the output values to results. 0, or 1 with an error record.
    typedef u32 (*Invoker)(R<TBObject> const& target, TBString const& method,
                           TBTList<R<TBObject>> const& arguments, TBTList<R<TBObject>>& results);

    // One published method. Tables end with an entry whose name is null.
    struct Method
    {
        char16_t const* name;
        Argument const* arguments;
        Invoker invoke;
    };

    // What a class publishes. The registry files it under the class record's name and never
    // reads className; the texts and tables must live as long as the process.
    struct ObjectClass
    {
        char16_t const* className;
        Method const* methods;
    };

    // Class name -> description.
    typedef TBTDictionary<TBString, ObjectClass const*> ClassRegistry;

    // Publishes a class under its record's name; a name published before raises
    // "RegisterClass.AlreadyDefined" and keeps the first description.
    [[nodiscard]] static u32 RegisterClass(TBType const* type, ObjectClass const* description);
    // The method of that name published by the class or by its nearest base that has one;
    // null when none. Each record's methods are gathered on its first lookup and kept: a class
    // published after that lookup stays unseen through that record.
    static Method const* GetMethod(TBType const* type, TBString const& name);

    // The registry, after the application's hook has run. Process-wide, never destroyed.
    static ClassRegistry& GetClassRegistry();
};

// The application's hook: every program defines it in its registration unit (next to the class
// tables of TBClassRegistries.h). The script registry calls it once, before its first
// registration or lookup and with the global lock held, so that the application publishes its
// classes first (with TBScript::RegisterClass). 0; a program that publishes nothing returns 0.
u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry& registry);
