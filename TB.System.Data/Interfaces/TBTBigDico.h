// The typed front of the big dictionary file: binds a key and a value type to its operations.
#pragma once

#include <cstring>
#include <type_traits>

#include "TBBigDico.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"

// K and V are stored as their bytes. K answers GetHashCode() and a three-way Compare(K const&)
// that agree: equal keys hash equally.
template <class K, class V> class TBTBigDico : public TBBigDico
{
    static_assert(std::is_trivially_copyable<K>::value && std::is_trivially_copyable<V>::value,
                  "keys and values are stored as their bytes");

public:
    TBTBigDico() : TBBigDico(sizeof(K), sizeof(V)) {}

    [[nodiscard]] u32 Get(K const& key, V& value, u32& found) { return TBBigDico::Get(&key, &value, found); }
    [[nodiscard]] u32 Set(K const& key, V const& value) { return TBBigDico::Set(&key, &value); }

    u32 GetHashCode(void const* key) const override { return Load<K>(key).GetHashCode(); }
    i32 Compare(void const* keyA, void const* keyB) const override
    {
        return Load<K>(keyA).Compare(Load<K>(keyB));
    }
    bool Equals(void const* keyA, void const* keyB) const override { return Load<K>(keyA) == Load<K>(keyB); }
    void AddKey(void const* key, void* hashSet) const override
    {
        static_cast<TBTHashtable<K>*>(hashSet)->Insert(Load<K>(key));
    }
    void AddEntry(void const* key, void const* value, void* dictionary) const override
    {
        static_cast<TBTDictionary<K, V>*>(dictionary)->Set(Load<K>(key), Load<V>(value));
    }

private:
    // Bytes read from the file carry no object: copied into one.
    template <class T> static T Load(void const* bytes)
    {
        T value;
        memcpy(static_cast<void*>(&value), bytes, sizeof(T));
        return value;
    }
};
