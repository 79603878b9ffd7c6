// The name of one version of a document's content: its digest and the key of the version.
#pragma once

#include "TBCryptoSHA256.h"
#include "TBKey.h"
#include "TBTypes.h"

class TBStream;
class TBString;

class TBCMIteration
{
public:
    static constexpr int kStreamBytes = 48;
    // Key text, "_" and digest text; without a key, the digest text alone.
    static constexpr int kKeyedTextLength = TBKey::kTextLength + 1 + TBCryptoSHA256::kTextLength;

    // The null iteration: zero digest, zero key.
    TBCMIteration() = default;
    // A new version of that content: the digest and a fresh key.
    explicit TBCMIteration(TBCryptoSHA256 const& digest);
    TBCMIteration(TBCryptoSHA256 const& digest, TBKey const& key) : m_digest(digest), m_key(key) {}

    // The shared answer of lookups that find nothing.
    static TBCMIteration const& GetNull();

    TBCryptoSHA256 const& GetDigest() const { return m_digest; }
    TBKey const& GetKey() const { return m_key; }
    void SetKey(TBKey const& key) { m_key = key; }

    bool IsNull() const { return m_key.IsNull() && m_digest.IsNull(); }

    // With both keys set the keys decide; otherwise the digests do.
    bool operator==(TBCMIteration const& other) const;
    bool operator!=(TBCMIteration const& other) const { return !(*this == other); }
    // The digest alone, so that a key-less iteration finds an entry of the same content.
    u32 GetHashCode() const { return m_digest.GetHashCode(); }

    TBString ToString() const;
    // A text of kKeyedTextLength units is a key (its first 36 units; the 37th is not looked at)
    // and a digest; any other length is a digest alone, with a zero key. A bad key or digest
    // raises "FromString" (the text part) and returns 1.
    [[nodiscard]] u32 FromString(TBString const& text);
    [[nodiscard]] u32 FromString(char16_t const* text, int length);

    // 16 key bytes, then the digest's eight words, each little-endian.
    [[nodiscard]] u32 Stream(TBStream& stream) const;
    [[nodiscard]] u32 Unstream(TBStream& stream);

private:
    TBCryptoSHA256 m_digest;
    TBKey m_key;
};
