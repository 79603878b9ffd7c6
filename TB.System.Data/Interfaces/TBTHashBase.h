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

    i32 GetCount() const { return m_entries.GetCount(); }
    K const& GetKey(i32 index) const { return m_entries[index].key; }
    TBTList<B> const& GetEntries() const { return m_entries; }
    i32 GetTableSize() const { return m_tableSize; }
    i32 GetCollisions() const { return m_collisions; }

    bool Contains(K const& key) const { return _Find(key) >= 0; }

    void Remove(K const& key)
    {
        if (m_heads == nullptr)
            return;
        i32* link = &m_heads[_Slot(key)];
        while (*link != -1 && !(m_entries[*link].key == key))
            link = &m_entries[*link].next;
        i32 b = *link;
        if (b == -1)
            return;
        // key may be the removed entry's own key: it is not read after this point.
        *link = m_entries[b].next;
        i32 last = m_entries.GetCount() - 1;
        if (b != last)
        {
            link = &m_heads[_Slot(m_entries[last].key)];
            while (*link != last)
                link = &m_entries[*link].next;
            *link = b;
            m_entries._Swap(b, last);
        }
        m_entries.RemoveLast();
    }

    // Room for n entries, exactly (see TBTList::Reserve); the head table keeps its own growth.
    void Reserve(i32 n) { m_entries.Reserve(n); }

    // Entry storage and head table stay allocated.
    void RemoveAll()
    {
        m_entries.RemoveAll();
        for (i32 i = 0; i < m_tableSize; i++)
            m_heads[i] = -1;
        m_collisions = 0;
    }

    // Grows the head table when count + collisions + 1 reaches its size, and rebuilds the
    // chains newest entry first; the entries themselves stay where they are.
    void CheckResize()
    {
        i32 count = m_entries.GetCount();
        if (i64(count) + m_collisions + 1 < m_tableSize)
            return;
        if (m_tableSize > INT32_MAX / 2)
            TBTListFatal("hash table too large");
        free(m_heads);
        m_tableSize = m_tableSize == 0 ? firstTableSize : m_tableSize * 2;
        m_heads = _AllocHeads(m_tableSize);
        for (i32 i = 0; i < m_tableSize; i++)
            m_heads[i] = -1;
        m_collisions = 0;
        for (i32 e = 0; e < count; e++)
        {
            i32& head = m_heads[_Slot(m_entries[e].key)];
            if (head != -1)
                m_collisions++;
            m_entries[e].next = head;
            head = e;
        }
    }

protected:
    static constexpr i32 firstTableSize = 8;

    TBTList<B> m_entries;
    i32* m_heads;
    i32 m_tableSize;
    i32 m_collisions;

    TBTHashBase() : m_heads(nullptr), m_tableSize(0), m_collisions(0) {}

    TBTHashBase(TBTHashBase const& other)
        : m_entries(other.m_entries), m_heads(nullptr), m_tableSize(0), m_collisions(0)
    {
        _CopyTable(other);
    }

    TBTHashBase& operator=(TBTHashBase const& other)
    {
        if (this == &other)
            return *this;
        m_entries.RemoveAll();
        free(m_heads);
        m_heads = nullptr;
        m_tableSize = 0;
        m_collisions = 0;
        m_entries = other.m_entries;
        _CopyTable(other);
        return *this;
    }

    ~TBTHashBase()
    {
        free(m_heads);
        m_heads = nullptr;
        m_tableSize = 0;
        m_collisions = 0;
    }

    u32 _Slot(K const& key) const { return TBTHash<K>::Get(key) % u32(m_tableSize); }

    // Index of the key's entry, or -1.
    i32 _Find(K const& key) const
    {
        if (m_heads == nullptr)
            return -1;
        for (i32 i = m_heads[_Slot(key)]; i != -1; i = m_entries[i].next)
            if (m_entries[i].key == key)
                return i;
        return -1;
    }

    // Index of the key's entry (found 1), or of a new entry B(key, rest...) appended at the end
    // of its chain and of the entry list (found 0). The table is checked before the search.
    template <class... A> i32 _FindOrAdd(K const& key, int& found, A const&... rest)
    {
        CheckResize();
        i32* link = &m_heads[_Slot(key)];
        bool chained = *link != -1;
        for (; *link != -1; link = &m_entries[*link].next)
            if (m_entries[*link].key == key)
            {
                found = 1;
                return *link;
            }
        found = 0;
        if (chained)
            m_collisions++;
        // The link may lie in the entry storage: set it before the append can move that.
        i32 index = m_entries.GetCount();
        *link = index;
        m_entries._Emplace(key, rest...);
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
        if (other.m_heads == nullptr)
            return;
        m_heads = _AllocHeads(other.m_tableSize);
        memcpy(m_heads, other.m_heads, size_t(other.m_tableSize) * sizeof(i32));
        m_tableSize = other.m_tableSize;
        m_collisions = other.m_collisions;
    }
};
