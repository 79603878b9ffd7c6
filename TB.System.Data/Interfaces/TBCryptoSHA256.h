// SHA-256 over memory blocks, HMAC-SHA256, and the 32-byte digest value with the system's
// two whole-stream digests (standard, and the system's own variant).
#pragma once

#include <cstddef>

#include "TBTypes.h"

class TBString;
class TBStreamCursor;

// The value holds eight 32-bit words in host order, word 0 first; for a standard digest word i
// is the chaining value Hi, so its memory bytes are the standard digest with each word
// byte-swapped. All zero is the null digest.
class TBCryptoSHA256
{
public:
    static constexpr int kDigestBytes = 32;
    static constexpr int kBlockBytes = 64;
    static constexpr int kTextLength = 64;

    // Incremental SHA-256. The message length field keeps only the low 32 bits of the bit count:
    // results are standard SHA-256 below 512 MiB, and stored digests depend on that.
    struct Context
    {
        u64 compressed; // message bytes compressed in whole blocks
        u32 waiting;    // bytes waiting in block, 0..63
        u8 block[2 * kBlockBytes];
        u32 h[8];
    };

    // The inner and outer contexts once the padded key blocks are absorbed.
    struct HMACContext
    {
        Context inner;
        Context outer;
    };

    // Digests are written in the standard's byte order.
    static void Hash(void const* data, size_t length, u8* out32);
    static void Init(Context& context);
    static void Update(Context& context, void const* data, size_t length);
    static void Final(Context& context, u8* out32);

    // HMAC-SHA256 (RFC 2104); out receives the first outLength bytes (at most 32) of the MAC.
    static void HMAC(void const* key, size_t keyLength, void const* data, size_t dataLength, u8* out,
                     u32 outLength);
    static void HMACStart(HMACContext& context, void const* key, size_t keyLength);
    static void HMACUpdate(HMACContext& context, void const* data, size_t length);
    static void HMACFinish(HMACContext& context, u8* out, u32 outLength);

    TBCryptoSHA256();
    TBCryptoSHA256(TBCryptoSHA256 const& other) = default;
    TBCryptoSHA256& operator=(TBCryptoSHA256 const& other) = default;

    bool IsNull() const;
    bool operator==(TBCryptoSHA256 const& other) const;
    bool operator!=(TBCryptoSHA256 const& other) const { return !(*this == other); }
    // h = h * 23 + byte over the 32 bytes in memory order, from 0.
    u32 GetHashCode() const;

    // 64 lower-case hex digits, word 0 first, each word most significant digit first.
    void ToString(TBString& out) const;
    // The inverse; upper-case digits are refused. A text that is not 64 units long or holds
    // another unit raises "FromString" (the text), returns 1 and leaves the value null.
    [[nodiscard]] u32 FromString(TBString const& text);

    // Digests of what the stream holds from its current position on (callers seek to 0);
    // the stream's size gives the byte count. A read failure, or a short stream, fails with the
    // read's record; a stream of 4 GiB or more fails with "FromStreamStandard.TooLarge" /
    // "FromStream.TooLarge" (the size).
    [[nodiscard]] u32 FromStreamStandard(TBStreamCursor& stream);
    // The system's own variant: message words little-endian, padding byte 0x01 and the byte
    // count as a little-endian u32 in the last block's bytes 60..63.
    [[nodiscard]] u32 FromStream(TBStreamCursor& stream);

    // The 32 bytes as held in memory (each word least significant byte first).
    u8 const* GetBytes() const { return reinterpret_cast<u8 const*>(m_words); }

    // Word i of eight, as the binary records write them (each little-endian, word 0 first).
    u32 GetWord(int i) const { return m_words[i]; }
    void SetWord(int i, u32 value) { m_words[i] = value; }

    // The compression paths, slowest first: plain C++, the message schedule in 128-bit or 256-bit
    // vectors with scalar rounds, the processor's SHA instructions.
    enum class Path
    {
        Scalar,
        Vector128,
        Vector256,
        Hardware
    };

    // Tests and benchmarks run the compression paths: false keeps the fastest one without SHA
    // instructions even where the processor has them. Returns whether the hardware path is in use
    // after the call.
    static bool SetHardwareForTesting(bool allowed);
    // Selects that path if the processor has it and says whether it does; otherwise nothing changes.
    static bool SetPathForTesting(Path path);

private:
    [[nodiscard]] u32 _FromStream(TBStreamCursor& stream, bool standard);

    u32 m_words[8];
};
