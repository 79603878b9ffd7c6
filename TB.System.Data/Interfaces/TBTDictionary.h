// Hash map from K to V; its entries form a dense list that callers walk by index.
#pragma once

#include "TBTHashBase.h"

template <class K, class V> struct TBTDictionaryBucket
{
    typedef K Key;

    K key;
    V value;
    i32 next; // next entry of the same chain, -1 at the end

    TBTDictionaryBucket(K const& k, V const& v) : key(k), value(v), next(-1) {}
};

template <class K, class V>
struct TBTRelocatable<TBTDictionaryBucket<K, V>>
    : std::integral_constant<bool, TBTRelocatable<K>::value && TBTRelocatable<V>::value>
{
};

template <class K, class V> class TBTDictionary : public TBTHashBase<TBTDictionaryBucket<K, V>>
{
    static_assert(TBTRelocatable<K>::value, "dictionary keys move as raw bytes (see TBTRelocatable.h)");
    static_assert(TBTRelocatable<V>::value, "dictionary values move as raw bytes (see TBTRelocatable.h)");
    typedef TBTHashBase<TBTDictionaryBucket<K, V>> Base;

public:
    typedef TBTDictionaryBucket<K, V> Bucket;

    // An absent key answers _Null(): shared by every dictionary of this type, so read-only.
    V const& Get(K const& key, int& found) const
    {
        i32 i = this->_Find(key);
        found = i >= 0;
        return found ? this->m_entries[i].value : _Null();
    }
    V& Get(K const& key, int& found)
    {
        i32 i = this->_Find(key);
        found = i >= 0;
        return found ? this->m_entries[i].value : _Null();
    }
    V const& Get(K const& key) const
    {
        int found;
        return Get(key, found);
    }
    V& Get(K const& key)
    {
        int found;
        return Get(key, found);
    }

    // The stored value; an absent key is first set to V() (found stays 0).
    V& GetCreate(K const& key, int& found)
    {
        i32 i = this->_Find(key);
        found = i >= 0;
        if (!found)
        {
            Set(key, V());
            i = this->GetCount() - 1;
        }
        return this->m_entries[i].value;
    }

    void Set(K const& key, V const& value)
    {
        int found;
        i32 i = this->_FindOrAdd(key, found, value);
        if (found)
            this->m_entries[i].value = value;
    }

    V const& GetValue(i32 index) const { return this->m_entries[index].value; }
    V& GetValue(i32 index) { return this->m_entries[index].value; }

    // Built on first use and never destroyed: it may be handed out during exit.
    static V& _Null()
    {
        static V& null = *new V();
        return null;
    }
};
