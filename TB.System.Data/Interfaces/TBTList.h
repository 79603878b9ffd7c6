// Growable array of byte-relocatable elements: the collection every other container builds on.
#pragma once

#include "TBTypes.h"
#include "TBTRelocatable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Smallest first allocation of any list, in elements.
constexpr i32 TBTListMinCapacity = 32;

// Out of memory or past 2^31 elements: the list has no way to report it, and going on would
// write through a null or wrapped pointer.
[[noreturn]] inline void TBTListFatal(char const* what)
{
    fprintf(stderr, "TBTList: %s\n", what);
    abort();
}

template <class T> class TBTList
{
    static_assert(TBTRelocatable<T>::value,
                  "TBTList moves elements as raw bytes: T must be relocatable (see TBTRelocatable.h)");

public:
    TBTList() : m_count(0), m_capacity(0), m_data(nullptr) {}

    TBTList(TBTList const& other) : m_count(0), m_capacity(0), m_data(nullptr) { _CopyFrom(other); }

    TBTList& operator=(TBTList const& other)
    {
        if (this != &other)
        {
            RemoveAll();
            _CopyFrom(other);
        }
        return *this;
    }

    ~TBTList()
    {
        RemoveAll();
        free(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }

    i32 GetCount() const { return m_count; }
    i32 GetCapacity() const { return m_capacity; }
    T& operator[](i32 index) { return m_data[index]; }
    T const& operator[](i32 index) const { return m_data[index]; }

    // There is always a free slot when Add begins, so x may be an element of this list: it is
    // copied before anything moves.
    T& Add(T const& x) { return _Emplace(x); }

    // Appends one value-initialised (zeroed) element.
    T& Add() { return _Emplace(); }

    // Appends n value-initialised elements; returns the first.
    T& AddSet(i32 n)
    {
        i32 first = m_count;
        _Resize(_CheckedCount(i64(m_count) + n));
        for (i32 i = 0; i < n; i++)
            new (_Slot(first + i)) T();
        m_count += n;
        return m_data[first];
    }

    void Insert(i32 index, T const& x)
    {
        // x may live in this list: the resize and the shift below would move it away.
        alignas(T) unsigned char copy[sizeof(T)];
        new (copy) T(x);
        m_count = _CheckedCount(i64(m_count) + 1);
        _Resize(m_count);
        memmove(_Slot(index + 1), _Slot(index), size_t(m_count - 1 - index) * sizeof(T));
        memcpy(_Slot(index), copy, sizeof(T));
    }

    void Remove(i32 index)
    {
        m_data[index].~T();
        memmove(_Slot(index), _Slot(index + 1), size_t(m_count - 1 - index) * sizeof(T));
        m_count--;
    }

    void RemoveLast()
    {
        if (m_count == 0)
            return;
        m_count--;
        m_data[m_count].~T();
    }

    // Destroys every element; the storage stays for reuse.
    void RemoveAll()
    {
        for (i32 i = 0; i < m_count; i++)
            m_data[i].~T();
        m_count = 0;
    }

    bool Contains(T const& x) const
    {
        for (i32 i = 0; i < m_count; i++)
            if (m_data[i] == x)
                return true;
        return false;
    }

    // cmp (a, b, ctx) > 0 when a sorts after b. Not stable. The partition scheme is fixed (callers
    // see its order among equal elements); only the recursion is bounded: the smaller side is
    // sorted by a nested call, the larger by the loop, so the depth stays below log2(count).
    template <class Ctx>
    void QuickSort(int (*cmp)(T const&, T const&, Ctx const&), std::common_type_t<Ctx> const& ctx)
    {
        _QuickSort(0, m_count - 1, cmp, ctx);
    }

    // Makes room for index n: afterwards capacity > n.
    void _Resize(i32 n)
    {
        if (m_capacity > n)
            return;
        i64 grown;
        if (m_data == nullptr)
            grown = TBTListMinCapacity > n ? TBTListMinCapacity : i64(n) + 1;
        else
            for (grown = m_capacity; grown <= n; grown *= 2)
            {
            }
        if (grown > INT32_MAX)
            grown = INT32_MAX;
        void* p = m_data == nullptr ? malloc(size_t(grown) * sizeof(T))
                                    : realloc(static_cast<void*>(m_data), size_t(grown) * sizeof(T));
        if (p == nullptr)
            TBTListFatal("out of memory");
        m_data = static_cast<T*>(p);
        m_capacity = i32(grown);
    }

    // Room for n elements, exactly (and the spare slot): for a list whose final size is known,
    // where the first allocation's minimum and the doubling would leave room unused. Never shrinks.
    void Reserve(i32 n)
    {
        if (m_capacity > n)
            return;
        i32 capacity = _CheckedCount(i64(n) + 1);
        void* p = realloc(static_cast<void*>(m_data), size_t(capacity) * sizeof(T));
        if (p == nullptr)
            TBTListFatal("out of memory");
        m_data = static_cast<T*>(p);
        m_capacity = capacity;
    }

    // Exchanges two elements' bytes; no constructor or destructor runs.
    void _Swap(i32 a, i32 b)
    {
        alignas(T) unsigned char tmp[sizeof(T)];
        memcpy(tmp, _Slot(a), sizeof(T));
        memcpy(_Slot(a), _Slot(b), sizeof(T));
        memcpy(_Slot(b), tmp, sizeof(T));
    }

    // Add with the element constructed in place from args (which may refer into this list).
    template <class... A> T& _Emplace(A const&... args)
    {
        if (m_count == 0)
            _Resize(1);
        T* slot = new (_Slot(m_count)) T(args...);
        m_count++;
        if (m_capacity <= m_count)
        {
            i32 index = i32(slot - m_data);
            _Resize(m_count);
            slot = m_data + index;
        }
        return *slot;
    }

private:
    i32 m_count;
    i32 m_capacity;
    T* m_data;

    void* _Slot(i32 index) { return static_cast<void*>(m_data + index); }

    static i32 _CheckedCount(i64 n)
    {
        // One slot more than the count must stay addressable.
        if (n >= INT32_MAX)
            TBTListFatal("too many elements");
        return i32(n);
    }

    void _CopyFrom(TBTList const& other)
    {
        if (other.m_count == 0)
            return;
        _Resize(other.m_count);
        m_count = other.m_count;
        for (i32 i = 0; i < m_count; i++)
            new (_Slot(i)) T(other.m_data[i]);
    }

    template <class Ctx>
    void _QuickSort(i32 lo, i32 hi, int (*cmp)(T const&, T const&, Ctx const&), Ctx const& ctx)
    {
        while (lo < hi)
        {
            i32 i = lo, j = hi;
            // The pivot starts at hi and travels with the swaps; i and j close in on it.
            while (true)
            {
                while (i < j && cmp(m_data[i], m_data[j], ctx) <= 0)
                    i++;
                if (i == j)
                    break;
                _Swap(i, j);
                while (j > i && cmp(m_data[i], m_data[j], ctx) <= 0)
                    j--;
                if (i == j)
                    break;
                _Swap(i, j);
            }
            i32 p = i;
            // [lo, p-1] and [p, hi] are disjoint, so sorting them in either order gives the same list.
            if (p - lo < hi - p + 1)
            {
                _QuickSort(lo, p - 1, cmp, ctx);
                lo = p;
            }
            else
            {
                _QuickSort(p, hi, cmp, ctx);
                hi = p - 1;
            }
        }
    }
};
