// Hash set of K; its keys form a dense list that callers walk by index.
#pragma once

#include "TBTHashBase.h"

template <class K> struct TBTHashtableBucket
{
    typedef K Key;

    K key;
    i32 next; // next entry of the same chain, -1 at the end

    explicit TBTHashtableBucket(K const& k) : key(k), next(-1) {}
};

template <class K> struct TBTRelocatable<TBTHashtableBucket<K>> : TBTRelocatable<K>
{
};

template <class K> class TBTHashtable : public TBTHashBase<TBTHashtableBucket<K>>
{
    static_assert(TBTRelocatable<K>::value, "set keys move as raw bytes (see TBTRelocatable.h)");

public:
    typedef TBTHashtableBucket<K> Bucket;

    TBTHashtable() : m_null() {}

    // Adds the key unless an equal one is stored.
    void Insert(K const& key)
    {
        int found;
        this->_FindOrAdd(key, found);
    }

    i32 GetBucketIndex(K const& key) const { return this->_Find(key); }

    // The stored equal key, or this set's empty K.
    K const& Locate(K const& key, int& found) const
    {
        i32 i = this->_Find(key);
        found = i >= 0;
        return found ? this->m_entries[i].key : m_null;
    }
    K const& Locate(K const& key) const
    {
        int found;
        return Locate(key, found);
    }

    // The stored equal key (found 1), else the stored copy of a newly inserted key (found 0).
    K const& LocateInsert(K const& key, int& found)
    {
        return this->m_entries[this->_FindOrAdd(key, found)].key;
    }
    K const& LocateInsert(K const& key)
    {
        int found;
        return LocateInsert(key, found);
    }

private:
    K m_null;
};
