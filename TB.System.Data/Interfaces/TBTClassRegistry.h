// Creation by class name: one registry per base class.
#pragma once

#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

// The registry of base class B whose creators take A...: a dictionary from class name to
// creator, filled on first use from a program's list of modules (TBClassRegistries.h). Each
// module names the classes it builds in a table of its own, next to them; the registry reads
// the table of its base in every module of the list, in list order, each table in its order,
// so the foundation links no class of a higher module. A base class B forwards its statics to
// its registry:
//
//     TBStreamFactory* TBStreamFactory::Create(TBString const& name)
//     {
//         return TBStreamFactoryRegistry::Create(TBClassModules, &TBClassModule::streamFactories, name);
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

    // A module's table of this registry's classes; null when the module builds none.
    typedef Entry const* Table;

    // The creator of class C, constructing it from the creator's arguments.
    template <class C> static B* New(A... args) { return new C(args...); }

    // Built and filled on its first call from the table member of every module of the
    // null-terminated list, never destroyed (workers may create objects by name while the
    // process ends).
    template <class M> static Dictionary& GetRegistry(M const* const* modules, Table M::*table)
    {
        static Dictionary& registry = *new Dictionary;
        static bool filled = false;
        if (!filled)
        {
            filled = true;
            for (M const* const* module = modules; module && *module; module++)
                for (Entry const* entry = (*module)->*table; entry && entry->name; entry++)
                    registry.Set(TBString(entry->name), entry->create);
        }
        return registry;
    }

    // A new object of the named class, owned by the caller; null for an unknown name.
    template <class M>
    static B* Create(M const* const* modules, Table M::*table, TBString const& name, A... args)
    {
        int found = 0;
        Creator create = GetRegistry(modules, table).Get(name, found);
        if (!found || !create)
            return nullptr;
        return create(args...);
    }

    // Appends every registered name, in registration order. Returns 0.
    template <class M> static u32 GetNames(M const* const* modules, Table M::*table, TBTList<TBString>& names)
    {
        Dictionary const& registry = GetRegistry(modules, table);
        for (i32 i = 0; i < registry.GetCount(); i++)
            names.Add(registry.GetKey(i));
        return 0;
    }
};
