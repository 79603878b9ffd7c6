/*
 * Computes SHA-256 digests and HMACs over memory, and digests of whole streams in standard form or
 * in a variant with other byte order and padding. Every digest runs through Compress, which folds
 * whole 64-byte blocks into eight state words by the path held in g_path: portable, 128-bit,
 * 256-bit or SHA instructions. Memory hashing goes Init, Update as often as needed, then Final,
 * which wipes the context; HMAC runs two such contexts side by side. Stream digests do their own
 * blocking and padding and store the state words as the object's value, which can be compared,
 * printed and parsed.
 */
#include "TBCryptoSHA256.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Gates the vector and SHA-instruction paths together with their processor checks; on other
// targets only CompressPortable is built and the dispatch falls to it.
#define TB_SHA256_HARDWARE 1
#endif

#include "TBError.h"
#include "TBStreamBuffer.h"
#include "TBStreamCursor.h"
#include "TBString.h"

namespace
{

// One constant per round. The vector paths load these four at a time as group g = round / 4, so
// the table must stay 64 contiguous words in round order.
u32 const RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Starting state for the standard digest and the variant alike; the two differ only in word byte
// order and in the padding of the last block.
u32 const InitialValues[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The two pads are XORed into every byte of the 64-byte key block, so the inner and outer hash
// start from different blocks made of one key.
constexpr u8 kHMACInnerPad = 0x36;
constexpr u8 kHMACOuterPad = 0x5C;
// The padding byte goes directly after the last data byte, so even an input that ends on a block
// boundary gets one more block.
constexpr u8 kStandardPadding = 0x80;
constexpr u8 kVariantPadding = 0x01;
// Data and the padding byte must fit before the 8 length bytes of a block.
constexpr u32 kLengthOffset = 56;
constexpr int kBlockBytes = TBCryptoSHA256::kBlockBytes;
// The stream digests read this many whole blocks per call. Streams stop below 4 GiB: the
// variant stores the byte count in 32 bits.
constexpr u32 kStreamChunkBlocks = 64;
// The limit itself is refused: the largest stream accepted is 4294967295 bytes, which still fits
// the u32 count in _FromStream. The ull suffix matters, since a 32-bit 1 cannot be shifted by 32.
constexpr u64 kStreamLimit = 1ull << 32;

// Bytes 01 02 03 04 give 0x01020304 whatever the host's byte order, and p needs no alignment. Each
// byte is widened to u32 first, because a promoted int could overflow its sign bit in the shift by
// 24.
u32 LoadBE32(u8 const* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}

// The same bytes 01 02 03 04 give 0x04030201 here.
u32 LoadLE32(u8 const* p)
{
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

void StoreBE32(u8* p, u32 v)
{
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

void StoreLE32(u8* p, u32 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline u32 Rotr(u32 x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Turns word i-16 into word i in place, as both share slot i & 15. For i = 16 slot 0 still holds
// word 0 and takes in words 14, 9 and 1. The macro changes w, so it must be evaluated exactly once
// per i, in rising order; TB_SHA256_ROUND therefore uses its kw argument only once.
#define TB_SHA256_SCHEDULE(i)                                                                                \
    (w[(i)&15] += (Rotr(w[((i)-2) & 15], 17) ^ Rotr(w[((i)-2) & 15], 19) ^ (w[((i)-2) & 15] >> 10)) +        \
                  w[((i)-7) & 15] +                                                                          \
                  (Rotr(w[((i)-15) & 15], 7) ^ Rotr(w[((i)-15) & 15], 18) ^ (w[((i)-15) & 15] >> 3)))
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and one round's a ^ b is the next round's b ^ c:
// ab and bc trade places from round to round. kw is the round constant plus the message word.
#define TB_SHA256_ROUND(a, b, c, d, e, f, g, h, kw, ab, bc)                                                  \
    do                                                                                                       \
    {                                                                                                        \
        u32 t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + (g ^ (e & (f ^ g))) + (kw);                  \
        ab = a ^ b;                                                                                          \
        u32 t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + (b ^ (ab & bc));                                 \
        d += t1;                                                                                             \
        h = t1 + t2;                                                                                         \
    } while (0)
// Four rounds per pass with the working variables renamed instead of shifted; the second four
// start from e.
#define TB_SHA256_FOUR(i, KW, a, b, c, d, e, f, g, h)                                                        \
    TB_SHA256_ROUND(a, b, c, d, e, f, g, h, KW((i)), x, y);                                                  \
    TB_SHA256_ROUND(h, a, b, c, d, e, f, g, KW((i) + 1), y, x);                                              \
    TB_SHA256_ROUND(g, h, a, b, c, d, e, f, KW((i) + 2), x, y);                                              \
    TB_SHA256_ROUND(f, g, h, a, b, c, d, e, KW((i) + 3), y, x)
// After eight rounds each working variable is back under its own name, so passes can follow one
// another with the same argument list. The pass uses a to h, x and y of the enclosing scope.
#define TB_SHA256_EIGHT(i, KW)                                                                               \
    TB_SHA256_FOUR((i), KW, a, b, c, d, e, f, g, h);                                                         \
    TB_SHA256_FOUR((i) + 4, KW, e, f, g, h, a, b, c, d)
// For callers whose constant-plus-word table is already complete for all 64 rounds.
#define TB_SHA256_ALL_ROUNDS(KW)                                                                             \
    TB_SHA256_EIGHT(0, KW);                                                                                  \
    TB_SHA256_EIGHT(8, KW);                                                                                  \
    TB_SHA256_EIGHT(16, KW);                                                                                 \
    TB_SHA256_EIGHT(24, KW);                                                                                 \
    TB_SHA256_EIGHT(32, KW);                                                                                 \
    TB_SHA256_EIGHT(40, KW);                                                                                 \
    TB_SHA256_EIGHT(48, KW);                                                                                 \
    TB_SHA256_EIGHT(56, KW)
// Adds the working variables to the state the block started from. This works only after a multiple
// of eight rounds, when a to h stand for the state words in order again.
#define TB_SHA256_ADD_STATE()                                                                                \
    state[0] += a;                                                                                           \
    state[1] += b;                                                                                           \
    state[2] += c;                                                                                           \
    state[3] += d;                                                                                           \
    state[4] += e;                                                                                           \
    state[5] += f;                                                                                           \
    state[6] += g;                                                                                           \
    state[7] += h

// The standard reads message words big-endian; the variant reads them little-endian.
template <bool BigEndian> void CompressPortable(u32* state, u8 const* data, size_t blocks)
{
    // The state left by one block is the input of the next, so blocks must be taken in order. With
    // a count of 0 the state stays as it is.
    for (; blocks > 0; blocks--, data += kBlockBytes)
    {
        // The schedule lives in a ring of 16 words, extended as the rounds go.
        u32 w[16];
        // Only this load differs between the standard and the variant; the rounds below are the
        // same for both.
        for (int i = 0; i < 16; i++)
            w[i] = BigEndian ? LoadBE32(data + 4 * i) : LoadLE32(data + 4 * i);
        u32 a = state[0], b = state[1], c = state[2], d = state[3];
        u32 e = state[4], f = state[5], g = state[6], h = state[7];
        // The first round reads y as its b ^ c and writes x. An even number of rounds leaves the
        // value for the next round in y again, so each group of four can start the same way.
        u32 x, y = b ^ c;
// Valid for rounds 0 to 15 only, where the ring still holds the message words as loaded.
#define TB_SHA256_LOADED(i) (RoundConstants[(i)] + w[(i)])
// From round 16 on, each use also advances the ring by one word, so these passes can be neither
// reordered nor repeated.
#define TB_SHA256_EXTENDED(i) (RoundConstants[(i)] + TB_SHA256_SCHEDULE(i))
        TB_SHA256_EIGHT(0, TB_SHA256_LOADED);
        TB_SHA256_EIGHT(8, TB_SHA256_LOADED);
        TB_SHA256_EIGHT(16, TB_SHA256_EXTENDED);
        TB_SHA256_EIGHT(24, TB_SHA256_EXTENDED);
        TB_SHA256_EIGHT(32, TB_SHA256_EXTENDED);
        TB_SHA256_EIGHT(40, TB_SHA256_EXTENDED);
        TB_SHA256_EIGHT(48, TB_SHA256_EXTENDED);
        TB_SHA256_EIGHT(56, TB_SHA256_EXTENDED);
#undef TB_SHA256_EXTENDED
#undef TB_SHA256_LOADED
        TB_SHA256_ADD_STATE();
    }
}

#ifdef TB_SHA256_HARDWARE

// Without SHA instructions the message schedule goes four words per vector step, the round
// constants added there too, and only the rounds stay scalar. The helpers are overloaded on the
// vector width: 128 bits hold one block's four words, 256 bits the same words of two blocks.
#define TB_SHA256_V128 __attribute__((target("ssse3"), always_inline)) inline
// A forced inline function needs a caller whose target includes its own instruction set.
// CompressVector256 enables avx2 along with bmi and bmi2, so these helpers can be inlined there.
#define TB_SHA256_V256 __attribute__((target("avx2"), always_inline)) inline

TB_SHA256_V128 __m128i VAdd(__m128i a, __m128i b)
{
    return _mm_add_epi32(a, b);
}
TB_SHA256_V128 __m128i VXor(__m128i a, __m128i b)
{
    return _mm_xor_si128(a, b);
}
template <int N> TB_SHA256_V128 __m128i VShr(__m128i a)
{
    return _mm_srli_epi32(a, N);
}
template <int N> TB_SHA256_V128 __m128i VShl(__m128i a)
{
    return _mm_slli_epi32(a, N);
}
// Words 1..4 of the pair (lo, hi) taken as eight words.
TB_SHA256_V128 __m128i VWordsFrom1(__m128i lo, __m128i hi)
{
    return _mm_alignr_epi8(hi, lo, 4);
}
// Words 2, 2, 3, 3 and 0, 0, 1, 1: each word twice in a 64-bit lane, whose shifts then rotate it.
TB_SHA256_V128 __m128i VHighTwice(__m128i a)
{
    return _mm_shuffle_epi32(a, 0xFA);
}
// These are the words t and t+1 just computed by the first half of the schedule step, doubled for
// the second half.
TB_SHA256_V128 __m128i VLowTwice(__m128i a)
{
    return _mm_shuffle_epi32(a, 0x50);
}
// Shifting a lane that holds w twice right by N leaves w rotated right by N in its low 32 bits,
// because the upper copy supplies the bits that wrap around.
template <int N> TB_SHA256_V128 __m128i VShr64(__m128i a)
{
    return _mm_srli_epi64(a, N);
}
// Words 0 and 2 packed into the low two words or the high two, zeros in the others.
TB_SHA256_V128 __m128i VPackLow(__m128i a)
{
    return _mm_shuffle_epi8(a, _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1));
}
// Picks the same two words as VPackLow but places them as words 2 and 3, so adding the result
// leaves words 0 and 1 unchanged.
TB_SHA256_V128 __m128i VPackHigh(__m128i a)
{
    return _mm_shuffle_epi8(a, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 8, 9, 10, 11));
}

TB_SHA256_V256 __m256i VAdd(__m256i a, __m256i b)
{
    return _mm256_add_epi32(a, b);
}
TB_SHA256_V256 __m256i VXor(__m256i a, __m256i b)
{
    return _mm256_xor_si256(a, b);
}
template <int N> TB_SHA256_V256 __m256i VShr(__m256i a)
{
    return _mm256_srli_epi32(a, N);
}
template <int N> TB_SHA256_V256 __m256i VShl(__m256i a)
{
    return _mm256_slli_epi32(a, N);
}
// The 256-bit byte align works inside each 128-bit half and carries nothing across, which is what
// keeps the schedules of the two blocks apart. The shuffles below stay inside their halves in the
// same way.
TB_SHA256_V256 __m256i VWordsFrom1(__m256i lo, __m256i hi)
{
    return _mm256_alignr_epi8(hi, lo, 4);
}
TB_SHA256_V256 __m256i VHighTwice(__m256i a)
{
    return _mm256_shuffle_epi32(a, 0xFA);
}
TB_SHA256_V256 __m256i VLowTwice(__m256i a)
{
    return _mm256_shuffle_epi32(a, 0x50);
}
template <int N> TB_SHA256_V256 __m256i VShr64(__m256i a)
{
    return _mm256_srli_epi64(a, N);
}
TB_SHA256_V256 __m256i VPackLow(__m256i a)
{
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1,
                                                   0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1));
}
TB_SHA256_V256 __m256i VPackHigh(__m256i a)
{
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 8, 9, 10, 11,
                                                   -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 8, 9, 10, 11));
}

// s0 of the standard, a rotation being the two shifts; s1 of two words, each held twice in a
// 64-bit lane (the low 32 bits of the lane's shifts are the word's rotations).
#define TB_SHA256_VSIGMA0(v)                                                                                 \
    VXor(VXor(VXor(VShr<7>(v), VShl<25>(v)), VXor(VShr<18>(v), VShl<14>(v))), VShr<3>(v))
// The last term is a plain 32-bit shift, since s1 rotates by 17 and 19 but only shifts by 10. The
// upper 32 bits of each lane are not a valid s1; VPackLow and VPackHigh drop them.
#define TB_SHA256_VSIGMA1_TWICE(v) VXor(VXor(VShr64<17>(v), VShr64<19>(v)), VShr<10>(v))
// x0..x3 hold words t-16..t-1; x0 becomes words t..t+3. Words t+2 and t+3 need t and t+1, so s1
// goes in two halves.
#define TB_SHA256_VSTEP(x0, x1, x2, x3)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        auto const w15 = VWordsFrom1(x0, x1);                                                                \
        auto const w7 = VWordsFrom1(x2, x3);                                                                 \
        x0 = VAdd(VAdd(x0, w7), TB_SHA256_VSIGMA0(w15));                                                     \
        auto const low = VHighTwice(x3);                                                                     \
        x0 = VAdd(x0, VPackLow(TB_SHA256_VSIGMA1_TWICE(low)));                                               \
        auto const high = VLowTwice(x0);                                                                     \
        x0 = VAdd(x0, VPackHigh(TB_SHA256_VSIGMA1_TWICE(high)));                                             \
    } while (0)

// The rounds read the schedule back from memory: left to itself the compiler takes each word out
// of the vector registers instead, which is slower.
#define TB_SHA256_READ_BACK(words) asm("" : : "r"(words) : "memory")

// Rounds 0..47, four at a time, each four beside the schedule step of words 16..63 in order (the
// step of group g writes the round constants plus words 4g..4g+3), then rounds 48..63: the vector
// work fills the gaps of the scalar rounds.
#define TB_SHA256_ROUNDS_BESIDE_SCHEDULE(KW, STEP)                                                           \
    TB_SHA256_FOUR(0, KW, a, b, c, d, e, f, g, h);                                                           \
    STEP(4, m[0], m[1], m[2], m[3]);                                                                         \
    TB_SHA256_FOUR(4, KW, e, f, g, h, a, b, c, d);                                                           \
    STEP(5, m[1], m[2], m[3], m[0]);                                                                         \
    TB_SHA256_FOUR(8, KW, a, b, c, d, e, f, g, h);                                                           \
    STEP(6, m[2], m[3], m[0], m[1]);                                                                         \
    TB_SHA256_FOUR(12, KW, e, f, g, h, a, b, c, d);                                                          \
    STEP(7, m[3], m[0], m[1], m[2]);                                                                         \
    TB_SHA256_FOUR(16, KW, a, b, c, d, e, f, g, h);                                                          \
    STEP(8, m[0], m[1], m[2], m[3]);                                                                         \
    TB_SHA256_FOUR(20, KW, e, f, g, h, a, b, c, d);                                                          \
    STEP(9, m[1], m[2], m[3], m[0]);                                                                         \
    TB_SHA256_FOUR(24, KW, a, b, c, d, e, f, g, h);                                                          \
    STEP(10, m[2], m[3], m[0], m[1]);                                                                        \
    TB_SHA256_FOUR(28, KW, e, f, g, h, a, b, c, d);                                                          \
    STEP(11, m[3], m[0], m[1], m[2]);                                                                        \
    TB_SHA256_FOUR(32, KW, a, b, c, d, e, f, g, h);                                                          \
    STEP(12, m[0], m[1], m[2], m[3]);                                                                        \
    TB_SHA256_FOUR(36, KW, e, f, g, h, a, b, c, d);                                                          \
    STEP(13, m[1], m[2], m[3], m[0]);                                                                        \
    TB_SHA256_FOUR(40, KW, a, b, c, d, e, f, g, h);                                                          \
    STEP(14, m[2], m[3], m[0], m[1]);                                                                        \
    TB_SHA256_FOUR(44, KW, e, f, g, h, a, b, c, d);                                                          \
    STEP(15, m[3], m[0], m[1], m[2]);                                                                        \
    TB_SHA256_EIGHT(48, KW);                                                                                 \
    TB_SHA256_EIGHT(56, KW)

// One block at a time.
template <bool BigEndian>
__attribute__((target("ssse3"))) void CompressVector128(u32* state, u8 const* data, size_t blocks)
{
    // Reverses the bytes inside each 32-bit word: the lowest index bytes read 3, 2, 1, 0, then 7,
    // 6, 5, 4.
    __m128i const swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i const* k = reinterpret_cast<__m128i const*>(RoundConstants);
    // Round constant plus message word for all 64 rounds of one block. The 16-byte alignment is
    // required by the aligned stores into it.
    alignas(16) u32 kw[64];
    __m128i* out = reinterpret_cast<__m128i*>(kw);
    for (; blocks > 0; blocks--, data += kBlockBytes)
    {
        __m128i m[4];
        for (int i = 0; i < 4; i++)
        {
            // The caller's data may start at any address, hence the unaligned load.
            m[i] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + 16 * i));
            if (BigEndian)
                m[i] = _mm_shuffle_epi8(m[i], swap);
            // Groups 0 to 3 are the message itself, so their sums are ready before the first
            // round; the schedule steps fill groups 4 to 15 in kw.
            _mm_store_si128(out + i, _mm_add_epi32(m[i], _mm_loadu_si128(k + i)));
        }
        TB_SHA256_READ_BACK(kw);
        u32 a = state[0], b = state[1], c = state[2], d = state[3];
        u32 e = state[4], f = state[5], g = state[6], h = state[7];
        u32 x, y = b ^ c;
#define TB_SHA256_KW(i) kw[(i)]
#define TB_SHA256_STEP(group, x0, x1, x2, x3)                                                                \
    TB_SHA256_VSTEP(x0, x1, x2, x3);                                                                         \
    _mm_store_si128(out + (group), _mm_add_epi32(x0, _mm_loadu_si128(k + (group))));                         \
    TB_SHA256_READ_BACK(kw)
        // Step g is stored long before rounds 4g to 4g+3 read it: step 4 stands after round 3, and
        // round 16 is the first to need it. The m arguments rotate so that x0 is the oldest four
        // words, which the step overwrites.
        TB_SHA256_ROUNDS_BESIDE_SCHEDULE(TB_SHA256_KW, TB_SHA256_STEP);
#undef TB_SHA256_STEP
#undef TB_SHA256_KW
        TB_SHA256_ADD_STATE();
    }
}

// Two blocks at a time, the low half of each vector the first block's words, the high half the
// second's: the first block's rounds go beside the schedule of both, the second's read what it
// left. A last odd block goes the 128-bit way.
template <bool BigEndian>
__attribute__((target("avx2,bmi,bmi2"))) void CompressVector256(u32* state, u8 const* data, size_t blocks)
{
    // The byte shuffle indexes within each 128-bit half, so the pattern has to be given twice.
    __m256i const swap = _mm256_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll, 0x0c0d0e0f08090a0bll,
                                           0x0405060700010203ll);
    __m128i const* k = reinterpret_cast<__m128i const*>(RoundConstants);
    // Sums for two blocks, interleaved by fours: group g fills kw[8g] to kw[8g+3] for the first
    // block and kw[8g+4] to kw[8g+7] for the second. The aligned stores need the 32-byte
    // alignment.
    alignas(32) u32 kw[128];
    __m256i* out = reinterpret_cast<__m256i*>(kw);
    for (; blocks >= 2; blocks -= 2, data += 2 * kBlockBytes)
    {
        __m256i m[4];
        for (int i = 0; i < 4; i++)
        {
            // The first argument becomes the high half, so the block at data + kBlockBytes lands
            // there and the earlier block in the low half.
            m[i] = _mm256_loadu2_m128i(reinterpret_cast<__m128i const*>(data + kBlockBytes + 16 * i),
                                       reinterpret_cast<__m128i const*>(data + 16 * i));
            if (BigEndian)
                m[i] = _mm256_shuffle_epi8(m[i], swap);
            // Both blocks are at the same round in each group, so the same four constants are
            // copied to both halves.
            _mm256_store_si256(out + i,
                               _mm256_add_epi32(m[i], _mm256_broadcastsi128_si256(_mm_loadu_si128(k + i))));
        }
        TB_SHA256_READ_BACK(kw);
        {
            u32 a = state[0], b = state[1], c = state[2], d = state[3];
            u32 e = state[4], f = state[5], g = state[6], h = state[7];
            u32 x, y = b ^ c;
// Skips the other block's four words in each group: round 6 is group 1, word 2, so it reads
// kw[10], and the second block's round 6 reads kw[14].
#define TB_SHA256_KW(i) kw[((i) >> 2) * 8 + ((i)&3)]
#define TB_SHA256_STEP(group, x0, x1, x2, x3)                                                                \
    TB_SHA256_VSTEP(x0, x1, x2, x3);                                                                         \
    _mm256_store_si256(out + (group),                                                                        \
                       _mm256_add_epi32(x0, _mm256_broadcastsi128_si256(_mm_loadu_si128(k + (group)))));     \
    TB_SHA256_READ_BACK(kw)
            TB_SHA256_ROUNDS_BESIDE_SCHEDULE(TB_SHA256_KW, TB_SHA256_STEP);
#undef TB_SHA256_STEP
#undef TB_SHA256_KW
            // Must come before the second block's rounds, which start from the state this block
            // leaves. Only the schedules are independent of each other; the rounds are a chain.
            TB_SHA256_ADD_STATE();
        }
        {
            u32 a = state[0], b = state[1], c = state[2], d = state[3];
            u32 e = state[4], f = state[5], g = state[6], h = state[7];
            u32 x, y = b ^ c;
#define TB_SHA256_KW(i) kw[((i) >> 2) * 8 + 4 + ((i)&3)]
            // The schedule of this block was finished beside the first block's rounds, so only
            // scalar rounds remain here.
            TB_SHA256_ALL_ROUNDS(TB_SHA256_KW);
#undef TB_SHA256_KW
            TB_SHA256_ADD_STATE();
        }
    }
    // At most one block is left. With five blocks the loop takes four and this call the fifth,
    // from the data and state as the loop left them.
    if (blocks > 0)
        CompressVector128<BigEndian>(state, data, blocks);
}

#undef TB_SHA256_ROUNDS_BESIDE_SCHEDULE
#undef TB_SHA256_READ_BACK
#undef TB_SHA256_VSTEP
#undef TB_SHA256_VSIGMA1_TWICE
#undef TB_SHA256_VSIGMA0
#undef TB_SHA256_V256
#undef TB_SHA256_V128

#endif

#undef TB_SHA256_ADD_STATE
#undef TB_SHA256_ALL_ROUNDS
#undef TB_SHA256_EIGHT
#undef TB_SHA256_ROUND
#undef TB_SHA256_SCHEDULE

#ifdef TB_SHA256_HARDWARE

// The processor's SHA instructions: the same compression, four rounds per group of message words.
template <bool BigEndian>
__attribute__((target("sha,sse4.1,ssse3"))) void CompressHardware(u32* state, u8 const* data, size_t blocks)
{
    __m128i const swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i const* k = reinterpret_cast<__m128i const*>(RoundConstants);

    // The instructions keep the state as the word pairs ABEF and CDGH.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(state)), 0xB1);
    // Written from the lowest word up, tmp is b a d c and this is h g f e. Joining them gives
    // state0 as f e b a and state1 as h g d c. state0 has to be built first, because the blend
    // then overwrites state1.
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(state + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (; blocks > 0; blocks--, data += kBlockBytes)
    {
        // The rounds overwrite both halves, and the starting state must be added back once the
        // block is done.
        __m128i const saved0 = state0;
        __m128i const saved1 = state1;
        __m128i m[4];
        for (int i = 0; i < 4; i++)
        {
            m[i] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + 16 * i));
            if (BigEndian)
                m[i] = _mm_shuffle_epi8(m[i], swap);
        }
        // Group g runs rounds 4g..4g+3 with message words m[g % 4]; on the way it finishes the
        // schedule of group g + 1 and starts that of group g + 3.
        for (int g = 0; g < 16; g++)
        {
            __m128i cur = m[g & 3];
            __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(k + g));
            // Runs two rounds with the low two words of msg. The result is the new ABEF, while the
            // old ABEF in state0 now serves as CDGH, so the two variables swap roles here and swap
            // back at the second call of the group.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (g >= 3 && g <= 14)
            {
                // Adds the words seven places back: for group g + 1 these are words 1 to 3 of
                // group g - 1 and word 0 of group g. It must read m[(g + 3) & 3] before the end of
                // this pass overwrites that entry.
                __m128i next = _mm_add_epi32(m[(g + 1) & 3], _mm_alignr_epi8(cur, m[(g + 3) & 3], 4));
                m[(g + 1) & 3] = _mm_sha256msg2_epu32(next, cur);
            }
            // The shuffle brings words 2 and 3 down to where the instruction reads them, for the
            // last two rounds of the group.
            state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0E));
            // Group g - 1 is no longer needed as such and becomes the start of group g + 3. Group
            // 4, for example, is started at g = 1 and finished at g = 3; the bounds stop both
            // steps at group 15, the last one.
            if (g >= 1 && g <= 12)
                m[(g + 3) & 3] = _mm_sha256msg1_epu32(m[(g + 3) & 3], cur);
        }
        state0 = _mm_add_epi32(state0, saved0);
        state1 = _mm_add_epi32(state1, saved1);
    }

    // Undoes the packing: tmp is a b e f and state1 becomes g h c d, so the blend gives a b c d
    // and the align e f g h, the order in which the state array is kept.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

// True only if all instruction sets named in CompressHardware's target are there. A leaf the
// processor does not offer counts as no support.
bool ProcessorHasSHA()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // Both flags are taken now because the next query overwrites the four registers.
    bool ssse3 = c & bit_SSSE3;
    bool sse41 = c & bit_SSE4_1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & bit_SHA);
}

#else

bool ProcessorHasSHA()
{
    return false;
}

#endif

using Path = TBCryptoSHA256::Path;

// Answers for one path alone, without looking at what is selected. Paths not built for this target
// end in the default and count as absent.
bool ProcessorHas(Path path)
{
    switch (path)
    {
    case Path::Scalar:
        return true;
#ifdef TB_SHA256_HARDWARE
    case Path::Vector128:
        // Needed if the first digest is computed during static initialization, before the runtime
        // has filled in the processor data; repeating it does no harm.
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
    case Path::Vector256:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
#endif
    case Path::Hardware:
        return ProcessorHasSHA();
    default:
        return false;
    }
}

// The fastest path the processor has, at most the given one.
Path FastestUpTo(Path most)
{
    // Counts down through the enum values, so Path must stay ordered from Scalar as the lowest to
    // Hardware as the highest, with faster paths having larger values.
    for (int p = int(most); p > int(Path::Scalar); p--)
        if (ProcessorHas(Path(p)))
            return Path(p);
    return Path::Scalar;
}

// -1 until the processor is asked.
std::atomic<int> g_path{-1};

// Threads that arrive together may each ask the processor, but they store the same answer. Relaxed
// order is enough because no other data is published through g_path.
Path CurrentPath()
{
    int path = g_path.load(std::memory_order_relaxed);
    if (path < 0)
    {
        path = int(FastestUpTo(Path::Hardware));
        g_path.store(path, std::memory_order_relaxed);
    }
    return Path(path);
}

// The path is looked up once per call, so a call runs wholly on one path. Every path leaves the
// same state for the same input, which lets the path change between two calls on one context.
template <bool BigEndian> void CompressOrdered(u32* state, u8 const* data, size_t blocks)
{
    switch (CurrentPath())
    {
#ifdef TB_SHA256_HARDWARE
    case Path::Hardware:
        CompressHardware<BigEndian>(state, data, blocks);
        return;
    case Path::Vector256:
        CompressVector256<BigEndian>(state, data, blocks);
        return;
    case Path::Vector128:
        CompressVector128<BigEndian>(state, data, blocks);
        return;
#endif
    default:
        CompressPortable<BigEndian>(state, data, blocks);
    }
}

// Turns the run-time choice of byte order into a template argument, so the block loops carry no
// run-time test for it. state is both input and output; a count of 0 leaves it unchanged.
void Compress(u32* state, u8 const* data, size_t blocks, bool bigEndian)
{
    if (bigEndian)
        CompressOrdered<true>(state, data, blocks);
    else
        CompressOrdered<false>(state, data, blocks);
}

} // namespace

// Tells whether the SHA instructions are now in use: true needs both allowed and a processor that
// has them. When they are not allowed, the fastest of the remaining paths is chosen. The setting
// is shared by the whole process.
bool TBCryptoSHA256::SetHardwareForTesting(bool allowed)
{
    g_path.store(int(FastestUpTo(allowed ? Path::Hardware : Path::Vector256)), std::memory_order_relaxed);
    return CurrentPath() == Path::Hardware;
}

// A path the processor lacks is refused and the current choice kept, since selecting it would run
// instructions that do not exist there.
bool TBCryptoSHA256::SetPathForTesting(Path path)
{
    if (!ProcessorHas(path))
        return false;
    g_path.store(int(path), std::memory_order_relaxed);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Memory blocks

void TBCryptoSHA256::Init(Context& context)
{
    // compressed counts the bytes already folded into h and waiting those held in block. The
    // contents of block need no clearing, because only its first waiting bytes are ever read as
    // data.
    context.compressed = 0;
    context.waiting = 0;
    memcpy(context.h, InitialValues, sizeof context.h);
}

// Between calls waiting is below 64 and compressed is a multiple of 64, so the split of the input
// into calls does not affect the digest. With 60 bytes waiting and 200 added, 4 complete the
// block, 192 are compressed in place and 4 are left waiting.
void TBCryptoSHA256::Update(Context& context, void const* data, size_t length)
{
    u8 const* p = static_cast<u8 const*>(data);
    // Leaves before any memcpy, so data may be null when length is 0.
    if (length == 0)
        return;
    if (context.waiting > 0)
    {
        size_t take = kBlockBytes - context.waiting;
        if (take > length)
            take = length;
        memcpy(context.block + context.waiting, p, take);
        context.waiting += u32(take);
        p += take;
        length -= take;
        // Still not full means all of the input was taken, so nothing is left for the steps below.
        if (context.waiting < kBlockBytes)
            return;
        Compress(context.h, context.block, 1, true);
        context.compressed += kBlockBytes;
        context.waiting = 0;
    }
    size_t blocks = length / kBlockBytes;
    if (blocks > 0)
    {
        // Whole blocks straight from the caller's data.
        Compress(context.h, p, blocks, true);
        context.compressed += u64(blocks) * kBlockBytes;
        p += blocks * kBlockBytes;
        length -= blocks * kBlockBytes;
    }
    // Fewer than 64 bytes remain and nothing is waiting at this point, so they go to the start of
    // block.
    memcpy(context.block, p, length);
    context.waiting = u32(length);
}

// Pads, compresses the last one or two blocks and writes 32 bytes to out32. The context is wiped
// afterwards, so Init must run before it is used again.
void TBCryptoSHA256::Final(Context& context, u8* out32)
{
    u32 n = context.waiting;
    // Only the low 32 bits of the bit count are stored; the high length word stays 0.
    u32 bits = u32((context.compressed + n) * 8);
    // With 55 waiting bytes the padding byte lands at offset 55 and one block is enough; with 56
    // it would reach into the length field, so a second block is added. block must therefore have
    // room for 128 bytes.
    u32 size = n + 1 <= kLengthOffset ? kBlockBytes : 2 * kBlockBytes;
    context.block[n] = kStandardPadding;
    memset(context.block + n + 1, 0, size - n - 1);
    // The message "abc" is 24 bits long and ends in the bytes 00 00 00 18.
    StoreBE32(context.block + size - 4, bits);
    Compress(context.h, context.block, size / kBlockBytes, true);
    for (int i = 0; i < 8; i++)
        StoreBE32(out32 + 4 * i, context.h[i]);
    explicit_bzero(&context, sizeof context);
}

void TBCryptoSHA256::Hash(void const* data, size_t length, u8* out32)
{
    Context context;
    Init(context);
    Update(context, data, length);
    Final(context, out32);
}

// Leaves both contexts exactly one block in, with the padded key absorbed and nothing waiting. The
// message then goes to inner alone, and outer waits for the inner digest.
void TBCryptoSHA256::HMACStart(HMACContext& context, void const* key, size_t keyLength)
{
    u8 padded[kBlockBytes] = {};
    // A key above 64 bytes is replaced by its 32-byte digest followed by zeros, while one of
    // exactly 64 is used as it is. An empty key leaves the block all zero and key is not read.
    if (keyLength > size_t(kBlockBytes))
        Hash(key, keyLength, padded);
    else if (keyLength > 0)
        memcpy(padded, key, keyLength);
    u8 block[kBlockBytes];
    for (int i = 0; i < kBlockBytes; i++)
        block[i] = padded[i] ^ kHMACInnerPad;
    Init(context.inner);
    Update(context.inner, block, kBlockBytes);
    for (int i = 0; i < kBlockBytes; i++)
        block[i] = padded[i] ^ kHMACOuterPad;
    Init(context.outer);
    Update(context.outer, block, kBlockBytes);
    // The key lives no longer than the call (explicit_bzero: a plain memset of a dying
    // buffer may be left out by the compiler).
    explicit_bzero(padded, sizeof padded);
    // block still holds the key XORed with the outer pad, which gives the key back with one more
    // XOR.
    explicit_bzero(block, sizeof block);
}

void TBCryptoSHA256::HMACUpdate(HMACContext& context, void const* data, size_t length)
{
    Update(context.inner, data, length);
}

// Closes inner and feeds its 32 bytes to outer. Both contexts are wiped by Final, so a further
// message needs HMACStart again.
void TBCryptoSHA256::HMACFinish(HMACContext& context, u8* out, u32 outLength)
{
    u8 digest[kDigestBytes];
    Final(context.inner, digest);
    Update(context.outer, digest, kDigestBytes);
    // digest can serve as input and output, because Update has already copied the inner digest
    // into the outer context's block.
    Final(context.outer, digest);
    // A shorter outLength cuts the code to its first bytes, so 12 gives bytes 0 to 11. Above 32
    // only 32 bytes are written and the rest of out is left untouched.
    memcpy(out, digest, outLength < u32(kDigestBytes) ? outLength : u32(kDigestBytes));
}

void TBCryptoSHA256::HMAC(void const* key, size_t keyLength, void const* data, size_t dataLength, u8* out,
                          u32 outLength)
{
    HMACContext context;
    HMACStart(context, key, keyLength);
    HMACUpdate(context, data, dataLength);
    HMACFinish(context, out, outLength);
}

// ---------------------------------------------------------------------------------------------
// Digest value

TBCryptoSHA256::TBCryptoSHA256()
{
    memset(m_words, 0, sizeof m_words);
}

// All eight words zero stands for no digest, the state after construction and after a failed
// FromString.
bool TBCryptoSHA256::IsNull() const
{
    for (u32 word : m_words)
        if (word)
            return false;
    return true;
}

bool TBCryptoSHA256::operator==(TBCryptoSHA256 const& other) const
{
    for (int i = 0; i < 8; i++)
        if (m_words[i] != other.m_words[i])
            return false;
    return true;
}

// A polynomial hash over all 32 bytes: starting bytes 1 and 2 give 1 * 23 + 2 = 25 before the
// third is taken in. Unsigned overflow simply wraps, and equal digests give equal codes.
u32 TBCryptoSHA256::GetHashCode() const
{
    u8 const* bytes = GetBytes();
    u32 hash = 0;
    for (int i = 0; i < kDigestBytes; i++)
        hash = hash * 23u + bytes[i];
    return hash;
}

// Writes each word from its top four bits down, so 0x6a09e667 becomes "6a09e667" on any host.
// Taking digits by shifts rather than from memory bytes is what makes this independent of byte
// order.
void TBCryptoSHA256::ToString(TBString& out) const
{
    static char16_t const digits[] = u"0123456789abcdef";
    char16_t* text = out.GetBuffer(kTextLength);
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            text[8 * i + j] = digits[(m_words[i] >> (28 - 4 * j)) & 0xF];
}

// Reads what ToString writes and returns 0, or 1 with an error set. The length must match exactly
// and only digits and lowercase a to f are taken; uppercase is refused.
u32 TBCryptoSHA256::FromString(TBString const& text)
{
    // Cleared before any check, so each failure leaves the null digest and not the earlier value.
    memset(m_words, 0, sizeof m_words);
    if (text.GetLength() != kTextLength)
    {
        TBError::Set(__FILE__, __LINE__, "FromString") << text;
        return 1;
    }
    char16_t const* units = text.GetChars();
    // Parsed into a local array first, so a bad character late in the text cannot leave half a
    // digest in the object.
    u32 words[8];
    for (int i = 0; i < 8; i++)
    {
        u32 word = 0;
        for (int j = 0; j < 8; j++)
        {
            char16_t unit = units[8 * i + j];
            u32 value;
            if (unit >= u'0' && unit <= u'9')
                value = unit - u'0';
            else if (unit >= u'a' && unit <= u'f')
                value = unit - u'a' + 10;
            else
            {
                TBError::Set(__FILE__, __LINE__, "FromString") << text;
                return 1;
            }
            // The first digit of each group of eight ends in the top four bits, mirroring the
            // shifts in ToString.
            word = word << 4 | value;
        }
        words[i] = word;
    }
    memcpy(m_words, words, sizeof m_words);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Whole-stream digests

u32 TBCryptoSHA256::FromStreamStandard(TBStreamCursor& stream)
{
    return _FromStream(stream, true);
}

u32 TBCryptoSHA256::FromStream(TBStreamCursor& stream)
{
    return _FromStream(stream, false);
}

// Takes as many bytes as GetSize64 reports, beginning at the stream's current position; nothing
// here rewinds it. Returns 0 on success. On a failure it returns 1 with m_words unchanged, though
// the stream may already have moved.
u32 TBCryptoSHA256::_FromStream(TBStreamCursor& stream, bool standard)
{
    u64 size = stream.GetSize64();
    if (size >= kStreamLimit)
    {
        // Room for the 20 digits of the largest u64 and the terminator.
        char digits[24];
        snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(size));
        TBError::Set(__FILE__, __LINE__, standard ? "FromStreamStandard.TooLarge" : "FromStream.TooLarge")
            << TBString::FromBytes(digits, TBString::kEncodingUTF8);
        return 1;
    }
    u32 n = u32(size);
    u32 h[8];
    memcpy(h, InitialValues, sizeof h);

    // 4096 bytes, used for the block reads and again for the tail with its padding, which needs at
    // most 128.
    u8 buffer[kStreamChunkBlocks * kBlockBytes];
    u32 blocks = n / kBlockBytes;
    // Bytes that lie in memory are hashed where they are; the position moves as a read would.
    u64 position = 0;
    // The type test has to pass before the cast below, and position <= size keeps the subtraction
    // there from wrapping around.
    if (blocks > 0 && stream.GetType()->IsKindOf(TBStreamBuffer::GetClassType()) &&
        stream.GetPos64(position) == 0 && position <= size)
    {
        TBStreamBuffer& memory = static_cast<TBStreamBuffer&>(stream);
        // The smaller of the blocks wanted and the whole blocks behind the position. For size 1000
        // at position 0 that is all 15; at position 100 only 14 fit in the remaining 900 bytes,
        // and the last one is left to the read loop.
        u32 const inPlace =
            u32((size - position) / kBlockBytes) < blocks ? u32((size - position) / kBlockBytes) : blocks;
        Compress(h, memory.GetData() + position, inPlace, standard);
        // ReadSafe below has to continue right after the bytes hashed in place, or they would
        // enter the digest twice.
        if (memory.SetPos64(position + u64(inPlace) * kBlockBytes))
            return 1;
        blocks -= inPlace;
    }
    // Otherwise whole blocks are read a few at a time straight into one small buffer: the same
    // bytes as reading 64 at a time, with far fewer calls through the stream.
    while (blocks > 0)
    {
        u32 take = blocks < kStreamChunkBlocks ? blocks : kStreamChunkBlocks;
        // take is at most 64 blocks, so the read never exceeds buffer.
        if (stream.ReadSafe(buffer, take * kBlockBytes))
            return 1;
        Compress(h, buffer, take, standard);
        blocks -= take;
    }

    u32 rest = n % kBlockBytes;
    // 0 to 63 bytes remain. They overwrite the start of buffer, whose blocks have all been
    // compressed by now.
    if (stream.ReadSafe(buffer, rest))
        return 1;
    // Same split as in Final: a rest of 40 fits in one block, a rest of 56 needs two.
    u32 last = rest + 1 <= kLengthOffset ? kBlockBytes : 2 * kBlockBytes;
    buffer[rest] = standard ? kStandardPadding : kVariantPadding;
    memset(buffer + rest + 1, 0, last - rest - 1);
    // A 3-byte stream ends in 00 00 00 18 in the standard form, which counts bits big-endian, and
    // in 03 00 00 00 in the variant, which counts bytes little-endian.
    if (standard)
        StoreBE32(buffer + last - 4, u32(u64(n) * 8));
    else
        StoreLE32(buffer + last - 4, n);
    Compress(h, buffer, last / kBlockBytes, standard);
    // The words are kept as numbers, not as output bytes, so ToString prints the standard digest
    // in its usual hex form. Only a digest that ran to its end gets here.
    memcpy(m_words, h, sizeof m_words);
    return 0;
}
