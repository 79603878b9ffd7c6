// Creation by class name: one registry per base class.
#pragma once

#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

// The registry of base class B whose creators take A...: a dictionary from class
// name to creator, filled on first use from the base's class table, in table order.
// The tables are declared in TBClassRegistries.h and defined in each program's
// registration unit, so the foundation links no class of a higher module. A base
// class B forwards its statics to its registry:
//
//     TBStreamFactory* TBStreamFactory::Create(TBString const& name)
//     {
//         return TBStreamFactoryRegistry::Create(TBStreamFactoryClasses, name);
//     }
//
// Names are compared exactly (case-sensitive). An unknown name is not an error: Create
// returns null and leaves the error list alone; callers report it in their own words.
// Registries are read under the global lock; the first use builds them.
template <class B, class... A> class TBTClassRegistry
{
public:
    typedef B* (*Creator)(A...);
    typedef TBTDictionary<TBString, Creator> Dictionary;

    // One row of a class table; a table ends with {nullptr, nullptr}.
    struct Entry
    {
        char16_t const* name;
        Creator create;
    };

    // The creator of class C, constructing it from the creator's arguments.
    template <class C> static B* New(A... args) { return new C(args...); }

    // Built and filled on its first call, never destroyed (workers may create
    // objects by name while the process ends).
    static Dictionary& GetRegistry(Entry const* table)
    {
        static Dictionary& registry = *new Dictionary;
        static bool filled = false;
        if (!filled)
        {
            filled = true;
            for (Entry const* entry = table; entry && entry->name; entry++)
                registry.Set(TBString(entry->name), entry->create);
        }
        return registry;
    }

    // A new object of the named class, owned by the caller; null for an unknown name.
    static B* Create(Entry const* table, TBString const& name, A... args)
    {
        int found = 0;
        Creator create = GetRegistry(table).Get(name, found);
        if (!found || !create)
            return nullptr;
        return create(args...);
    }

    // Appends every registered name, in registration order. Returns 0.
    static u32 GetNames(Entry const* table, TBTList<TBString>& names)
    {
        Dictionary const& registry = GetRegistry(table);
        for (i32 i = 0; i < registry.GetCount(); i++)
            names.Add(registry.GetKey(i));
        return 0;
    }
};
