// The stream interface every byte of the system moves through, and the
// non-virtual helpers every caller uses on any stream.
#pragma once

#include "TBError.h"
#include "TBObject.h"
#include "TBString.h"
#include "TBStreamCallback.h"

// Reads and writes bytes. Results are 0 (success) or 1 (failure, with an error
// record on the thread's list). Read reports the end of the stream as success
// with 0 bytes. Multi-byte values are little-endian.
class TBStream : public TBObject
{
    TB_CLASS(TBStream, TBObject)
public:
    TBStream() = default;
    ~TBStream() override;

    // 0 when all count bytes were accepted.
    [[nodiscard]] virtual u32 Write(void const* buffer, u32 count) = 0;
    // Delivers between 0 and count bytes into got; got = 0 with 0 is the end.
    [[nodiscard]] virtual u32 Read(void* buffer, u32 count, u32* got) = 0;

    // The progress callback is observed, never owned.
    void SetCallback(R<TBStreamCallback> const& callback) { m_callback = callback; }
    R<TBStreamCallback> const& GetCallback() const { return m_callback; }

    // Exactly n bytes; "Read.OutOfBound" when the stream ends first (the bytes
    // already read stay in the buffer).
    [[nodiscard]] u32 ReadSafe(void* buffer, u32 n);
    [[nodiscard]] u32 ReadBytes(void* buffer, u32 n) { return ReadSafe(buffer, n); }

    [[nodiscard]] u32 Write(unsigned char value);
    [[nodiscard]] u32 Write(char value);
    [[nodiscard]] u32 Write(int value);
    [[nodiscard]] u32 Write(unsigned int value);
    [[nodiscard]] u32 Read(unsigned char& value);
    [[nodiscard]] u32 Read(char& value);
    [[nodiscard]] u32 Read(int& value);
    [[nodiscard]] u32 Read(unsigned int& value);

    // u16 length in units (below 65535), or 0xFFFF and a u32 length; then the
    // units, no terminator. The string is changed only when the read succeeds.
    [[nodiscard]] u32 WriteString(TBString const& text);
    [[nodiscard]] u32 ReadString(TBString& text);
    // The units and one 0 unit.
    [[nodiscard]] u32 WriteStringZ(TBString const& text);
    // Units up to a 0 unit, the end of the stream or a failing read; always 0.
    u32 ReadStringZ(TBString& text);

    // Everything that remains in from.
    [[nodiscard]] static u32 Copy(TBStream& from, TBStream& to);
    // Exactly count bytes; a count of 0 or less copies nothing.
    [[nodiscard]] static u32 Copy(TBStream& from, TBStream& to, int count);
    // result < 0 when a's remaining bytes sort before b's, > 0 after, 0 equal.
    [[nodiscard]] static u32 Compare(TBStream& a, TBStream& b, int& result);
    // Base64 text (RFC 4648, "=" padding, no line breaks) of what remains in from.
    [[nodiscard]] static u32 EncodeBase64(TBStream& from, TBStream& to);
    // The whole stream as text in the given encoding (codes of TBString::FromBytes;
    // 1 = UTF-16 units). The text ends at its first 0 character.
    [[nodiscard]] static u32 ReadAll(TBStream& stream, TBString& text, int encoding);

private:
    // Raised here: the record names this header as its source.
    static void _RaiseOutOfBound() { TBError::Set(__FILE__, __LINE__, "Read.OutOfBound"); }

    R<TBStreamCallback> m_callback;
};
