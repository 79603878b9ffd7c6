// The chained hash index shared by TBTDictionary and TBTHashtable: a dense list of entries
// {key, ..., next} plus a table of chain heads. Entry order is observable (settings files are
// written in it): insertion order, except that removing an entry moves the last one into its place.
#pragma once

#include "TBTHash.h"
#include "TBTList.h"

template <class B> class TBTHashBase
{
public:
    typedef typename B::Key K;

    i32 GetCount() const { return entries.GetCount(); }
    K const& GetKey(i32 index) const { return entries[index].key; }
    TBTList<B> const& GetEntries() const { return entries; }
    i32 GetTableSize() const { return tableSize; }
    i32 GetCollisions() const { return collisions; }

    bool Contains(K const& key) const { return _Find(key) >= 0; }

    void Remove(K const& key)
    {
        if (heads == nullptr)
            return;
        i32* link = &heads[_Slot(key)];
        while (*link != -1 && !(entries[*link].key == key))
            link = &entries[*link].next;
        i32 b = *link;
        if (b == -1)
            return;
        // key may be the removed entry's own key: it is not read after this point.
        *link = entries[b].next;
        i32 last = entries.GetCount() - 1;
        if (b != last)
        {
            link = &heads[_Slot(entries[last].key)];
            while (*link != last)
                link = &entries[*link].next;
            *link = b;
            entries._Swap(b, last);
        }
        entries.RemoveLast();
    }

    // Entry storage and head table stay allocated.
    void RemoveAll()
    {
        entries.RemoveAll();
        for (i32 i = 0; i < tableSize; i++)
            heads[i] = -1;
        collisions = 0;
    }

    // Grows the head table when count + collisions + 1 reaches its size, and rebuilds the
    // chains newest entry first; the entries themselves stay where they are.
    void CheckResize()
    {
        i32 count = entries.GetCount();
        if (i64(count) + collisions + 1 < tableSize)
            return;
        if (tableSize > INT32_MAX / 2)
            TBTListFatal("hash table too large");
        free(heads);
        tableSize = tableSize == 0 ? firstTableSize : tableSize * 2;
        heads = _AllocHeads(tableSize);
        for (i32 i = 0; i < tableSize; i++)
            heads[i] = -1;
        collisions = 0;
        for (i32 e = 0; e < count; e++)
        {
            i32& head = heads[_Slot(entries[e].key)];
            if (head != -1)
                collisions++;
            entries[e].next = head;
            head = e;
        }
    }

protected:
    static constexpr i32 firstTableSize = 8;

    TBTList<B> entries;
    i32* heads;
    i32 tableSize;
    i32 collisions;

    TBTHashBase() : heads(nullptr), tableSize(0), collisions(0) {}

    TBTHashBase(TBTHashBase const& other)
        : entries(other.entries), heads(nullptr), tableSize(0), collisions(0)
    {
        _CopyTable(other);
    }

    TBTHashBase& operator=(TBTHashBase const& other)
    {
        if (this == &other)
            return *this;
        entries.RemoveAll();
        free(heads);
        heads = nullptr;
        tableSize = 0;
        collisions = 0;
        entries = other.entries;
        _CopyTable(other);
        return *this;
    }

    ~TBTHashBase()
    {
        free(heads);
        heads = nullptr;
        tableSize = 0;
        collisions = 0;
    }

    u32 _Slot(K const& key) const { return TBTHash<K>::Get(key) % u32(tableSize); }

    // Index of the key's entry, or -1.
    i32 _Find(K const& key) const
    {
        if (heads == nullptr)
            return -1;
        for (i32 i = heads[_Slot(key)]; i != -1; i = entries[i].next)
            if (entries[i].key == key)
                return i;
        return -1;
    }

    // Index of the key's entry (found 1), or of a new entry B(key, rest...) appended at the end
    // of its chain and of the entry list (found 0). The table is checked before the search.
    template <class... A> i32 _FindOrAdd(K const& key, int& found, A const&... rest)
    {
        CheckResize();
        i32* link = &heads[_Slot(key)];
        bool chained = *link != -1;
        for (; *link != -1; link = &entries[*link].next)
            if (entries[*link].key == key)
            {
                found = 1;
                return *link;
            }
        found = 0;
        if (chained)
            collisions++;
        // The link may lie in the entry storage: set it before the append can move that.
        i32 index = entries.GetCount();
        *link = index;
        entries._Emplace(key, rest...);
        return index;
    }

private:
    static i32* _AllocHeads(i32 n)
    {
        void* p = malloc(size_t(n) * sizeof(i32));
        if (p == nullptr)
            TBTListFatal("out of memory");
        return static_cast<i32*>(p);
    }

    void _CopyTable(TBTHashBase const& other)
    {
        if (other.heads == nullptr)
            return;
        heads = _AllocHeads(other.tableSize);
        memcpy(heads, other.heads, size_t(other.tableSize) * sizeof(i32));
        tableSize = other.tableSize;
        collisions = other.collisions;
    }
};
