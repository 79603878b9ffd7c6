// Byte helpers of the repository tests: streams to hex and back, and the golden values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TBCMDocument.h"
#include "TBCMIteration.h"
#include "TBCMRootKeys.h"
#include "TBCryptoSHA256.h"
#include "TBStreamBufferMemory.h"
#include "TBTestBytes.h"

inline std::string TBTestHex(TBStreamBufferMemory& stream)
{
    return TBTestHex(stream.GetData(), size_t(stream.GetSize64()));
}

// A memory stream holding the bytes of a hex text (spaces ignored), positioned at its start.
inline void TBTestFromHex(TBStreamBufferMemory& stream, std::string const& hex)
{
    std::string digits = hex;
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    std::string const bytes = TBTestUnhex(digits);
    EXPECT_EQ(stream.Resize64(0), 0u);
    EXPECT_EQ(stream.Write(bytes.data(), u32(bytes.size())), 0u);
    EXPECT_EQ(stream.SetPos64(0), 0u);
}

// The variant digest of "abc".
inline TBCryptoSHA256 TBTestDigestOfAbc()
{
    TBCryptoSHA256 digest;
    EXPECT_EQ(
        digest.FromString(TBString(u"bd870ef694a862f437bb297bc55ad617b4c386ddcc830f5f10d2967c76e68689")), 0u);
    return digest;
}

// A digest whose first word is n: distinct contents for graphs and tables.
inline TBCryptoSHA256 TBTestDigest(u32 n)
{
    TBCryptoSHA256 digest;
    digest.SetWord(0, n);
    digest.SetWord(7, 0x5a5a5a5au);
    return digest;
}

inline TBKey TBTestKey(u32 n)
{
    u8 bytes[16] = {};
    for (int i = 0; i < 4; i++)
        bytes[i] = u8(n >> (8 * i));
    bytes[15] = 0xA5;
    TBKey key;
    key.SetBytes(bytes);
    return key;
}
