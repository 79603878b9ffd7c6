/*
 * Identifies an iteration by a generated key and the digest of its content, and converts the pair
 * to and from text and a binary record. The key may be null, and then the digest alone counts in
 * comparison and text.
 */
#include "TBCMIteration.h"

#include <cstring>

#include "TBError.h"
#include "TBLittleEndian.h"
#include "TBStream.h"
#include "TBString.h"

TBCMIteration::TBCMIteration(TBCryptoSHA256 const& digest) : m_digest(digest)
{
    m_key.Generate();
}

TBCMIteration const& TBCMIteration::GetNull()
{
    static TBCMIteration const null;
    return null;
}

// Two keyed iterations with the same digest but different keys differ, yet a keyless one with that
// digest equals both.
bool TBCMIteration::operator==(TBCMIteration const& other) const
{
    if (!m_key.IsNull() && !other.m_key.IsNull())
        return m_key == other.m_key;
    return m_digest == other.m_digest;
}

TBString TBCMIteration::ToString() const
{
    TBString digest;
    m_digest.ToString(digest);
    if (m_key.IsNull())
        return digest;
    TBString text;
    m_key.ToString(text);
    text += u'_';
    text += digest;
    return text;
}

u32 TBCMIteration::FromString(TBString const& text)
{
    return FromString(text.GetChars(), text.GetLength());
}

u32 TBCMIteration::FromString(char16_t const* text, int length)
{
    if (text == nullptr || length < 0)
        length = 0;
    // Only the keyed length is split into key, one separator and digest; text of another length
    // clears the key and goes to the digest whole.
    if (length == kKeyedTextLength)
    {
        if (m_key.FromString(text, TBKey::kTextLength))
            return 1;
        text += TBKey::kTextLength + 1;
        length = TBCryptoSHA256::kTextLength;
    }
    else
        m_key = TBKey();
    return m_digest.FromString(length > 0 ? TBString(text, length) : TBString());
}

// The key takes bytes 0 to 15, and the eight digest words follow from 16 to 47, little-endian.
u32 TBCMIteration::Stream(TBStream& stream) const
{
    u8 bytes[kStreamBytes];
    memcpy(bytes, m_key.GetBytes(), 16);
    for (int i = 0; i < 8; i++)
        TBLittleEndian::Put32(bytes + 16 + 4 * i, m_digest.GetWord(i));
    return stream.Write(bytes, kStreamBytes);
}

u32 TBCMIteration::Unstream(TBStream& stream)
{
    u8 bytes[kStreamBytes];
    if (stream.ReadSafe(bytes, kStreamBytes))
        return 1;
    m_key.SetBytes(bytes);
    for (int i = 0; i < 8; i++)
        m_digest.SetWord(i, TBLittleEndian::Get32(bytes + 16 + 4 * i));
    return 0;
}
