// A stream filter that enciphers what is written to it into an inner stream, or deciphers what
// is read from it out of an inner stream, with AES-256, each 16-byte block by itself. It keeps
// local cache files unreadable; it is no protection against a determined reader.
#pragma once

#include "TBStream.h"

// Outside raw mode the inner stream holds the u32 magic and the u32 version, then blocks of 15
// payload bytes and a count byte (low 4 bits: data bytes in the block, high 4 bits: filler);
// the first block with a count below 15 is the last. Raw mode has no header: 16 data bytes per
// block, the last block filled with spaces. One thread at a time uses a stream.
class TBCryptoAES : public TBStream
{
    TB_CLASS(TBCryptoAES, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;

    static constexpr int kKeyBytes = 32;
    static constexpr int kBlockBytes = 16;
    static constexpr int kPayloadBytes = 15;
    static constexpr u32 kMagic = 0xABFC4567;
    static constexpr u32 kVersion = 1;
    static constexpr int kPassPhraseLength = 90;

    TBCryptoAES();
    // Closes: while enciphering, the last block is written (a failure's record stays on the list).
    ~TBCryptoAES() override;

    // The key of a text: SHA-256 of the first pass phrase, the text in UTF-8 and the second pass
    // phrase, taken as the digest value lies in memory (each 32-bit word least significant byte
    // first). Fails only when the memory stream cannot grow.
    [[nodiscard]] static u32 MakeKey(u8 key[kKeyBytes], TBString const& text);

    // Each open closes the stream first. Outside raw mode the header is written or read and
    // checked. Both seed the process-wide filler generator from the key.
    [[nodiscard]] u32 OpenEncrypt(u8 const key[kKeyBytes], R<TBStream> const& output, u32 raw);
    [[nodiscard]] u32 OpenDecrypt(u8 const key[kKeyBytes], R<TBStream> const& input, u32 raw);

    // Enciphering: each full block goes to the inner stream as it fills.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    // Deciphering: 0 with got = 0 once the data has ended.
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
    // While enciphering, always writes one last block (also when nothing waits); then drops the
    // inner stream and clears the key. A closed stream closes again without effect.
    [[nodiscard]] u32 Close();

    // For tests: the two fixed pass phrases (kPassPhraseLength bytes each, no terminator).
    static char const* GetPassPhraseForTesting(int index);

private:
    enum Mode
    {
        ModeClosed,
        ModeEncipher,
        ModeDecipher
    };

    void _Start(u8 const key[kKeyBytes], R<TBStream> const& inner, u32 raw, Mode mode);
    [[nodiscard]] u32 _Flush();
    [[nodiscard]] u32 _ReadChunk();

    u32 m_raw;
    R<TBStream> m_inner;
    Mode m_mode;
    u8 m_block[kBlockBytes];
    // Enciphering: payload bytes waiting; deciphering: data bytes of the current block.
    i32 m_count;
    i32 m_position;
    // Deciphering: set once the last block has been read, so that further reads end quietly.
    bool m_ended;
    // The 15 round keys of AES-256 (240 bytes) in a zeroed area.
    u8 m_schedule[256];
};
