#include "TBScript.h"
#include "TBError.h"

namespace
{
typedef TBTDictionary<TBString, TBScript::Method const*> MethodTable;

TBScript::ClassRegistry& Registry()
{
    static TBScript::ClassRegistry& registry = *new TBScript::ClassRegistry();
    return registry;
}

// Per class record, its own published methods by name.
TBTDictionary<TBType const*, MethodTable>& MethodCache()
{
    static TBTDictionary<TBType const*, MethodTable>& cache =
        *new TBTDictionary<TBType const*, MethodTable>();
    return cache;
}
} // namespace

TBScript::ClassRegistry& TBScript::GetClassRegistry()
{
    static bool hooked = false;
    if (!hooked)
    {
        // Set first: the hook registers through this function.
        hooked = true;
        // The hook's result only says whether it published everything; a class it failed to
        // publish is simply not found later.
        (void)TBMainRegisterScriptClasses(Registry());
    }
    return Registry();
}

u32 TBScript::RegisterClass(TBType const* type, ObjectClass const* description)
{
    ClassRegistry& registry = GetClassRegistry();
    TBString name = type->GetName();
    if (registry.Contains(name))
    {
        TBError::Set(__FILE__, __LINE__, "RegisterClass.AlreadyDefined") << name;
        return 1;
    }
    registry.Set(name, description);
    return 0;
}

TBScript::Method const* TBScript::GetMethod(TBType const* type, TBString const& name)
{
    ClassRegistry& registry = GetClassRegistry();
    TBTDictionary<TBType const*, MethodTable>& cache = MethodCache();
    // The chain ends at the sentinel record (empty name), which publishes nothing.
    for (TBType const* t = type; t != nullptr && TBStringLength(t->GetNameChars()) > 0; t = t->GetParent())
    {
        int found = 0;
        MethodTable& methods = cache.GetCreate(t, found);
        if (!found)
        {
            ObjectClass const* description = registry.Get(t->GetName());
            if (description != nullptr)
                for (Method const* m = description->methods; m != nullptr && m->name != nullptr; m++)
                    methods.Set(TBString(m->name), m);
        }
        Method const* method = methods.Get(name, found);
        if (found)
            return method;
        if (t->GetParent() == t)
            break;
    }
    return nullptr;
}
