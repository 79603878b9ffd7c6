/*
 * Enciphers and deciphers a stream with AES, 14 rounds under a 256-bit key, one block at a time on
 * top of an inner stream. An open call ends any earlier use, handles the plain magic and version
 * header, then expands the key. Write collects bytes in the block buffer and sends each full block
 * on; Read refills the same buffer and hands it out piecemeal. Framed blocks carry a trailer byte
 * with their payload count, and a short count marks the end. Raw mode has neither header nor
 * trailer, so both sides must agree on it. Close writes the last block.
 */
#include "TBCryptoAES.h"

#include <atomic>
#include <cstring>

#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamWriter.h"

namespace
{

// Changing either phrase makes every file enciphered under the old ones unreadable.
char const PassPhrases[2][TBCryptoAES::kPassPhraseLength + 1] = {
    "!Ww~3$B1yHgBP(n}86ln0s{|U*qx]s*kj@rW!f&=Egr*aGQ#XTk1:i_;3(4GpHr;ZXZEdrP?M)#~v:tTj<ckeAYBw&",
    "J.i:!gbC{Nm{x/5W&)$s-*OXgPPTEFb/uJ}6/3vgYm<pDV=+td;!fi!XBHzk+.n-vI|=~0S$B-YL11V>,jmTRQN?#8"};

constexpr int kRounds = 14;
constexpr int kKeyWords = TBCryptoAES::kKeyBytes / 4;
// One round key of 4 words before the first round and one after each round: 4 * 15 = 60 words.
constexpr int kScheduleWords = 4 * (kRounds + 1);
constexpr int kBlockBytes = TBCryptoAES::kBlockBytes;
// The trailer byte keeps the payload count in its low four bits and filler in the high four, so a
// count above 15 would not fit.
constexpr u8 kCountMask = 0x0F;
constexpr u8 kFillerMask = 0xF0;
constexpr u8 kFillerFactor = 23;
constexpr u8 kRawFill = ' ';

constexpr u8 kSBox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

constexpr u8 kInverseSBox[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d};

// One byte for the whole process. Streams that encipher at the same time only disturb each
// other's filler bytes, which readers ignore; the atomic keeps that from being a data race.
std::atomic<u8> Filler{0};

// Folds the whole key into one byte, so the filler sequence starts from the key and not from a
// random source. Key bytes 1, 2 give 1 * 23 + 2 = 25 after the first step.
void SeedFiller(u8 const* key)
{
    u8 g = key[0];
    for (int i = 1; i < TBCryptoAES::kKeyBytes; i++)
        g = u8(u8(g * kFillerFactor) + key[i]);
    Filler.store(g, std::memory_order_relaxed);
}

// Steps modulo 256: from 1 come 23, then 17 (529 - 512). The factor is odd, so a nonzero value
// does not fall to 0, while a seed of 0 stays 0.
u8 NextFiller()
{
    u8 g = u8(Filler.load(std::memory_order_relaxed) * kFillerFactor);
    Filler.store(g, std::memory_order_relaxed);
    return g;
}

// Doubles in the AES field: a bit shifted out of the top is folded back with 0x1b, so 0x80 gives
// 0x1b and 0x57 gives 0xae.
u8 XTime(u8 x)
{
    return u8((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Adds up, by XOR, the doublings of a that the bits of b select. For a = 0x80 and b = 3 that is
// 0x80 ^ 0x1b = 0x9b.
u8 Multiply(u8 a, u8 b)
{
    u8 product = 0;
    for (; b; b >>= 1, a = XTime(a))
        if (b & 1)
            product ^= a;
    return product;
}

// The first 8 words are the key itself. Each later word is the word 8 places back XORed with its
// predecessor, which is transformed first at every fourth word. The schedule must have room for
// 240 bytes.
void ExpandKey(u8 const* key, u8* schedule)
{
    memcpy(schedule, key, TBCryptoAES::kKeyBytes);
    u8 roundConstant = 1;
    for (int i = kKeyWords; i < kScheduleWords; i++)
    {
        u8 t[4];
        memcpy(t, schedule + 4 * (i - 1), 4);
        // Words 8, 16 and so on up to 56 rotate the previous word by one byte, substitute it and
        // mix in a constant that doubles each time: 1, 2, 4 up to 0x40.
        if (i % kKeyWords == 0)
        {
            u8 first = t[0];
            t[0] = u8(kSBox[t[1]] ^ roundConstant);
            t[1] = kSBox[t[2]];
            t[2] = kSBox[t[3]];
            t[3] = kSBox[first];
            roundConstant = XTime(roundConstant);
        }
        else if (i % kKeyWords == 4)
        {
            // Only the substitution here, without rotation or constant; this extra step belongs to
            // the 256-bit key schedule.
            for (u8& b : t)
                b = kSBox[b];
        }
        for (int j = 0; j < 4; j++)
            schedule[4 * i + j] = u8(schedule[4 * (i - kKeyWords) + j] ^ t[j]);
    }
}

// The state holds byte r + 4c at row r, column c, as the block's bytes come.
void AddRoundKey(u8* state, u8 const* schedule, int round)
{
    for (int i = 0; i < kBlockBytes; i++)
        state[i] ^= schedule[kBlockBytes * round + i];
}

// Serves both directions; deciphering works only while the two tables undo each other, so they can
// only be changed as a pair.
void SubBytes(u8* state, u8 const* box)
{
    for (int i = 0; i < kBlockBytes; i++)
        state[i] = box[state[i]];
}

// Row r moves r places left (right when inverse).
void ShiftRows(u8* state, bool inverse)
{
    u8 copy[kBlockBytes];
    memcpy(copy, state, kBlockBytes);
    for (int r = 1; r < 4; r++)
        for (int c = 0; c < 4; c++)
        {
            // Adding 4 keeps the inverse index from going negative. For row 1, column 0, the
            // forward shift takes column 1 (byte 5) and the inverse takes column 3 (byte 13).
            int from = inverse ? (c + 4 - r) % 4 : (c + r) % 4;
            state[r + 4 * c] = copy[r + 4 * from];
        }
}

void MixColumns(u8* state)
{
    for (int c = 0; c < 4; c++)
    {
        u8* s = state + 4 * c;
        // Copied first, because each output byte needs all four old values and the column is
        // overwritten in place.
        u8 a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        // The factors are 2, 3, 1, 1, moving one place right per row; three times a value is
        // XTime(a) ^ a.
        s[0] = u8(XTime(a0) ^ XTime(a1) ^ a1 ^ a2 ^ a3);
        s[1] = u8(a0 ^ XTime(a1) ^ XTime(a2) ^ a2 ^ a3);
        s[2] = u8(a0 ^ a1 ^ XTime(a2) ^ XTime(a3) ^ a3);
        s[3] = u8(XTime(a0) ^ a0 ^ a1 ^ a2 ^ XTime(a3));
    }
}

// Undoes MixColumns with the factors 0e, 0b, 0d, 09, again moving one place right per row. They
// need more than one doubling, hence Multiply.
void InverseMixColumns(u8* state)
{
    for (int c = 0; c < 4; c++)
    {
        u8* s = state + 4 * c;
        u8 a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = u8(Multiply(a0, 0x0e) ^ Multiply(a1, 0x0b) ^ Multiply(a2, 0x0d) ^ Multiply(a3, 0x09));
        s[1] = u8(Multiply(a0, 0x09) ^ Multiply(a1, 0x0e) ^ Multiply(a2, 0x0b) ^ Multiply(a3, 0x0d));
        s[2] = u8(Multiply(a0, 0x0d) ^ Multiply(a1, 0x09) ^ Multiply(a2, 0x0e) ^ Multiply(a3, 0x0b));
        s[3] = u8(Multiply(a0, 0x0b) ^ Multiply(a1, 0x0d) ^ Multiply(a2, 0x09) ^ Multiply(a3, 0x0e));
    }
}

void Encipher(u8 const* schedule, u8* state)
{
    AddRoundKey(state, schedule, 0);
    SubBytes(state, kSBox);
    ShiftRows(state, false);
    // Each pass finishes one round and begins the next, which is why the first substitution and
    // shift stand before the loop. Thirteen passes plus that start make 14 substitutions, and the
    // last round has no MixColumns.
    for (int round = 1; round < kRounds; round++)
    {
        MixColumns(state);
        AddRoundKey(state, schedule, round);
        SubBytes(state, kSBox);
        ShiftRows(state, false);
    }
    AddRoundKey(state, schedule, kRounds);
}

// Runs the steps of Encipher backwards with the round keys from 14 down to 0. The key must come
// off before InverseMixColumns; the shift and the substitution may swap places, since one moves
// bytes and the other changes each on its own.
void Decipher(u8 const* schedule, u8* state)
{
    AddRoundKey(state, schedule, kRounds);
    ShiftRows(state, true);
    SubBytes(state, kInverseSBox);
    for (int round = kRounds - 1; round > 0; round--)
    {
        AddRoundKey(state, schedule, round);
        InverseMixColumns(state);
        ShiftRows(state, true);
        SubBytes(state, kInverseSBox);
    }
    AddRoundKey(state, schedule, 0);
}

} // namespace

// Starts closed, so the Close at the head of the first open call has nothing to flush.
TBCryptoAES::TBCryptoAES() : m_raw(0), m_mode(ModeClosed), m_count(0), m_position(0), m_ended(false)
{
    memset(m_block, 0, sizeof(m_block));
    memset(m_schedule, 0, sizeof(m_schedule));
}

TBCryptoAES::~TBCryptoAES()
{
    // The caller that forgets Close would lose the last block; a failed write leaves its record.
    (void)Close();
}

// Any nonzero index selects the second phrase, so no index reaches outside the table.
char const* TBCryptoAES::GetPassPhraseForTesting(int index)
{
    return PassPhrases[index != 0];
}

// The key is the SHA-256 digest of first phrase, text and second phrase, in that order and in
// UTF-8. The stream is rewound before hashing, because writing leaves it at its end. On failure
// the caller's key is left untouched.
u32 TBCryptoAES::MakeKey(u8 key[kKeyBytes], TBString const& text)
{
    TBStreamBufferMemory stream;
    TBStreamWriter writer(&stream, TBString::kEncodingUTF8);
    TBCryptoSHA256 digest;
    if (writer.Write(PassPhrases[0]) || writer.Write(text) || writer.Write(PassPhrases[1]) ||
        stream.SetPos64(0) || digest.FromStreamStandard(stream))
        return 1;
    memcpy(key, digest.GetBytes(), kKeyBytes);
    return 0;
}

// Called only after the header has been dealt with, so an open that fails leaves the object
// closed.
void TBCryptoAES::_Start(u8 const key[kKeyBytes], R<TBStream> const& inner, u32 raw, Mode mode)
{
    m_raw = raw;
    m_inner = inner;
    m_mode = mode;
    m_count = 0;
    m_position = 0;
    m_ended = false;
    ExpandKey(key, m_schedule);
    SeedFiller(key);
}

u32 TBCryptoAES::OpenEncrypt(u8 const key[kKeyBytes], R<TBStream> const& output, u32 raw)
{
    // Finishes the previous stream first, even if this open then fails for want of an output. If
    // that last block cannot be written, the new stream is not started.
    if (Close())
        return 1;
    TBStream* stream = output.Get();
    if (!stream)
    {
        TBError::Set(__FILE__, __LINE__, "OpenEncrypt.NoOutput");
        return 1;
    }
    // The header goes straight to the output, unenciphered, so a reader can check the format
    // before using the key.
    if (!raw && (stream->Write(kMagic) || stream->Write(kVersion)))
        return 1;
    _Start(key, output, raw, ModeEncipher);
    return 0;
}

u32 TBCryptoAES::OpenDecrypt(u8 const key[kKeyBytes], R<TBStream> const& input, u32 raw)
{
    if (Close())
        return 1;
    TBStream* stream = input.Get();
    if (!stream)
    {
        TBError::Set(__FILE__, __LINE__, "OpenDecrypt.NoOutput");
        return 1;
    }
    if (!raw)
    {
        unsigned int magic = 0;
        unsigned int version = 0;
        if (stream->Read(magic))
            return 1;
        if (magic != kMagic)
        {
            TBError::Set(__FILE__, __LINE__, "OpenDecrypt.InvalidFormat");
            return 1;
        }
        if (stream->Read(version))
            return 1;
        // Older versions are accepted; only a version newer than this code knows is refused.
        if (version > kVersion)
        {
            TBError::Set(__FILE__, __LINE__, "OpenDecrypt.UnsupportedVersion") << version << kVersion;
            return 1;
        }
    }
    _Start(key, input, raw, ModeDecipher);
    return 0;
}

u32 TBCryptoAES::Write(void const* buffer, u32 count)
{
    if (m_mode != ModeEncipher || !m_inner)
    {
        TBError::Set(__FILE__, __LINE__, "Write.NoOutput");
        return 1;
    }
    // A framed block gives up room for its trailer, a raw block is filled entirely with data.
    i32 capacity = m_raw ? kBlockBytes : kPayloadBytes;
    u8 const* from = static_cast<u8 const*>(buffer);
    while (count > 0)
    {
        // Between successful calls m_count stays below the capacity, so each pass makes progress.
        // In raw mode with 10 bytes held, writing 20 copies 6, flushes, then keeps 14.
        u32 n = u32(capacity - m_count);
        if (n > count)
            n = count;
        memcpy(m_block + m_count, from, n);
        m_count += i32(n);
        from += n;
        count -= n;
        if (m_count == capacity && _Flush())
            return 1;
    }
    return 0;
}

// Pads whatever the buffer holds to a full block, enciphers it in place and writes it. Write calls
// it for full blocks, Close for the last one.
u32 TBCryptoAES::_Flush()
{
    TBStream* inner = m_inner.Get();
    if (!inner)
        return 0;
    if (m_raw)
    {
        // Nothing records how many bytes were padded, so a raw reader gets these spaces back as
        // data.
        for (int i = m_count; i < kBlockBytes; i++)
            m_block[i] = kRawFill;
    }
    else
    {
        for (int i = m_count; i < kPayloadBytes; i++)
            m_block[i] = NextFiller();
        // With 5 payload bytes and filler 0xa7 the trailer is 0xa5.
        m_block[kPayloadBytes] = u8((NextFiller() & kFillerMask) | (m_count & kCountMask));
    }
    Encipher(m_schedule, m_block);
    // The buffer now holds enciphered bytes, so collecting restarts at 0 whether or not the write
    // succeeds.
    m_count = 0;
    return inner->Write(m_block, kBlockBytes);
}

// Loads and deciphers the next block for Read, which calls it once the current one is used up.
// Success with m_count at 0 means there is no more data.
u32 TBCryptoAES::_ReadChunk()
{
    TBStream* inner = m_mode == ModeDecipher ? m_inner.Get() : nullptr;
    if (!inner)
    {
        TBError::Set(__FILE__, __LINE__, "ReadChunk.EndOfFile");
        return 1;
    }
    m_position = 0;
    m_count = 0;
    if (m_raw)
    {
        u32 got = 0;
        if (inner->Read(m_block, kBlockBytes, &got))
            return 1;
        // Raw data has no end mark: an inner stream that ends on a block boundary is the normal
        // end, while a partial block is an error because it cannot be deciphered.
        if (got == 0)
            return 0;
        if (got != kBlockBytes)
        {
            TBError::Set(__FILE__, __LINE__, "ReadChunk.ReadOutOfBound");
            return 1;
        }
        Decipher(m_schedule, m_block);
        m_count = kBlockBytes;
        return 0;
    }
    // No check for an empty read as in raw mode: framed data ends with its short block, not with
    // the inner stream.
    if (inner->ReadSafe(m_block, kBlockBytes))
        return 1;
    Decipher(m_schedule, m_block);
    m_count = m_block[kPayloadBytes] & kCountMask;
    // Data that exactly fills its blocks is followed by one with count 0, because Close flushes an
    // empty buffer too; so the end is still marked.
    if (m_count < kPayloadBytes)
    {
        // The last block: the inner stream is not read again.
        m_inner = nullptr;
        m_ended = true;
    }
    return 0;
}

// Fills the caller's buffer across block boundaries. Reaching the end is a success with fewer
// bytes in *got; after a failure *got still counts the bytes already copied.
u32 TBCryptoAES::Read(void* buffer, u32 count, u32* got)
{
    *got = 0;
    u8* to = static_cast<u8*>(buffer);
    while (count > 0)
    {
        if (m_position >= m_count)
        {
            // Tested only once the buffer is used up, so the payload of the last block is still
            // delivered after m_ended is set.
            if (m_ended)
                return 0;
            if (_ReadChunk())
                return 1;
        }
        u32 n = u32(m_count - m_position);
        // The chunk just read was empty: the raw input ended, or the last framed block had no
        // payload.
        if (n == 0)
        {
            m_inner = nullptr;
            m_ended = true;
            return 0;
        }
        if (n > count)
            n = count;
        memcpy(to, m_block + m_position, n);
        m_position += i32(n);
        to += n;
        count -= n;
        *got += n;
    }
    return 0;
}

// Flushes while mode, schedule and inner stream are still in place, then resets everything even if
// the write failed. A second call finds the mode closed and returns 0. The inner stream is let go,
// not closed here.
u32 TBCryptoAES::Close()
{
    u32 result = m_mode == ModeEncipher ? _Flush() : 0;
    m_mode = ModeClosed;
    m_count = 0;
    m_position = 0;
    m_ended = false;
    m_inner = nullptr;
    // Clears the data and the expanded key, so neither stays in the object after use.
    memset(m_block, 0, sizeof(m_block));
    memset(m_schedule, 0, sizeof(m_schedule));
    return result;
}
