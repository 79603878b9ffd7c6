// Which element types the containers may move as raw bytes (realloc, shifts, swaps).
#pragma once

#include <type_traits>

// Plain values (integers, floats, pointers, POD structs) relocate trivially. A class qualifies
// only when it holds no pointer into itself: libstdc++'s std::string does (short-string
// buffer), so it must never be a container element.
template <class T> struct TBTRelocatable : std::is_trivially_copyable<T>
{
};

// Opt-in for a class whose bytes may move: write it at namespace scope after the class.
#define TB_RELOCATABLE(Type)                                                                                 \
    template <> struct TBTRelocatable<Type> : std::true_type                                                 \
    {                                                                                                        \
    }

// The framework's handle types: one pointer to a shared block each, never to themselves.
class TBString;
class TBConstantString;
class TBFilePath;
template <class T> class R;
template <class T> class TBObjectDeleteHandler;
template <class T> class TBObjectCounterHandler;
template <class T> class TBTList;
template <class K, class V> class TBTDictionary;
template <class K> class TBTHashtable;

TB_RELOCATABLE(TBString);
TB_RELOCATABLE(TBConstantString);
TB_RELOCATABLE(TBFilePath);
template <class T> struct TBTRelocatable<R<T>> : std::true_type
{
};
template <class T> struct TBTRelocatable<TBObjectDeleteHandler<T>> : std::true_type
{
};
template <class T> struct TBTRelocatable<TBObjectCounterHandler<T>> : std::true_type
{
};
template <class T> struct TBTRelocatable<TBTList<T>> : std::true_type
{
};
template <class K, class V> struct TBTRelocatable<TBTDictionary<K, V>> : std::true_type
{
};
template <class K> struct TBTRelocatable<TBTHashtable<K>> : TBTRelocatable<K>
{
};
