// Hash of a dictionary or set key. The slot of a key is its hash mod the table size, in
// unsigned 32-bit arithmetic, so the hash decides the chains and with them the table's growth.
#pragma once

#include "TBTypes.h"

#include <cstdint>
#include <type_traits>
#include <utility>

// Pointer keys and object references: (address >> 3) × 23, 32-bit.
inline u32 TBTHashAddress(void const* address)
{
    return u32(uintptr_t(address) >> 3) * 23u;
}

// Class keys answer `u32 GetHash() const` (TBString its cached h × 31, TBConstantString its
// stored h × 23, string-backed keys the hash of their string) or `u32 GetHashCode() const`
// (object references, TBKey); a key type with neither specialises TBTHash. Equality is always
// the key's operator==.
template <class K, class = void> struct TBTHashMember
{
    static u32 Get(K const& key) { return key.GetHashCode(); }
};
template <class K> struct TBTHashMember<K, decltype(void(std::declval<K const&>().GetHash()))>
{
    static u32 Get(K const& key) { return key.GetHash(); }
};

template <class K, class Enable = void> struct TBTHash : TBTHashMember<K>
{
};

// TBInteger, TBUInteger and other small integers or enums: the value taken as unsigned.
template <class K>
struct TBTHash<K, std::enable_if_t<(std::is_integral<K>::value || std::is_enum<K>::value) && sizeof(K) <= 4>>
{
    static u32 Get(K key) { return u32(key); }
};

template <class T> struct TBTHash<T*>
{
    static u32 Get(T const* key) { return TBTHashAddress(key); }
};
