// Texts to and from bytes: UTF-8, UTF-16, the 8-bit code pages and Base64.
#include "TBString.h"

#include "TBError.h"
#include "TBStringCodePages.h"
#include "TBStringSource.h"
#include "TBSystemDataInternal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// Below this many units or bytes, conversions use a buffer on the stack.
constexpr int kStackUnits = 1024;

// A heap buffer for large conversions, a stack one for small ones.
template <class T> class ScratchBuffer
{
public:
    // n counts elements, not bytes. m_data points at whichever buffer is in use, so callers of
    // Get() need not know which one it is.
    explicit ScratchBuffer(size_t n) : m_heap(nullptr), m_data(m_stack)
    {
        // The limit works out to kStackUnits for every T: 1024 elements stay on the stack, 1025 go
        // to the heap.
        if (n > sizeof(m_stack) / sizeof(T))
        {
            m_heap = static_cast<T*>(malloc(n * sizeof(T)));
            if (!m_heap)
                TBStringOutOfMemory();
            m_data = m_heap;
        }
    }
    ~ScratchBuffer() { free(m_heap); }
    // A copy's m_data would still point into the other object's m_stack, and a shared heap buffer
    // would be freed twice.
    ScratchBuffer(ScratchBuffer const&) = delete;
    ScratchBuffer& operator=(ScratchBuffer const&) = delete;
    T* Get() { return m_data; }

private:
    T m_stack[kStackUnits];
    T* m_heap;
    T* m_data;
};

constexpr char16_t kReplacementUnit = 0xFFFD;

bool IsContinuation(u8 b)
{
    return (b & 0xC0) == 0x80;
}

char16_t const* CodePageTable(int encoding)
{
    switch (encoding)
    {
    case TBString::kEncodingWindows1252:
        return kTBCodePageWindows1252;
    case TBString::kEncodingCP437:
        return kTBCodePageCP437;
    case TBString::kEncodingMacRoman:
        return kTBCodePageMacRoman;
    default:
        return nullptr;
    }
}

// Unit to byte for one code page: '?' where no byte maps to the unit, the lowest byte where
// several do (filled from 255 down to 0). Built once and kept until exit.
constexpr size_t kUnitCount = 65536;
// The encoding must be one that CodePageTable knows; ToBytes checks that first. The three code
// page constants must also stay consecutive and in the order of the tables here, since the offset
// from kEncodingWindows1252 picks the table.
u8 const* ReverseCodePage(int encoding)
{
    static u8 const* const tables = []
    {
        u8* t = new u8[3 * kUnitCount];
        for (int page = 0; page < 3; page++)
        {
            u8* r = t + page * kUnitCount;
            char16_t const* forward = CodePageTable(TBString::kEncodingWindows1252 + page);
            memset(r, '?', kUnitCount);
            for (int code = 255; code >= 0; code--)
                r[forward[code]] = u8(code);
        }
        return t;
    }();
    return tables + size_t(encoding - TBString::kEncodingWindows1252) * kUnitCount;
}
} // namespace

// Null or empty text, and an encoding without a table, give an empty string.
TBString TBString::FromBytes(char const* text, int encoding)
{
    if (!text || !text[0])
        return TBString();
    size_t length = strlen(text);
    if (encoding == kEncodingUTF8)
    {
        int n = TBStringCheckedLength(i64(length));
        // UTF-8 never decodes to more units than it has bytes (four bytes give two units, shorter
        // forms one), so this size is enough for every input.
        ScratchBuffer<char16_t> units(length + 1);
        int count = 0;
        // A failed decode drops the whole text, not just the bad part. count still covers the
        // units already written, so the wipe below reaches them too.
        bool const failed = TBStringUTF8_UTF16(text, n, units.Get(), n + 1, count) != 0;
        TBString result = failed ? TBString() : TBString(units.Get(), count);
        // The text may be a secret (the line reader reads keys): no copy outlives the call.
        explicit_bzero(units.Get(), size_t(count) * sizeof(char16_t));
        return result;
    }
    char16_t const* table = CodePageTable(encoding);
    if (!table)
        return TBString();
    TBString result;
    int n = TBStringCheckedLength(i64(length));
    char16_t* dest = result.GetBuffer(n);
    // The cast to u8 matters: where char is signed, a byte such as 0xE9 would otherwise become a
    // negative index.
    for (int i = 0; i < n; i++)
        dest[i] = table[u8(text[i])];
    return result;
}

// size is the whole buffer in bytes. UTF-8 and code page output is cut to fit and ends with a NUL;
// an unknown encoding gives an empty text. With a null buffer or no size, nothing is written.
void TBString::ToBytes(char* buffer, int size, int encoding) const
{
    if (!buffer || size <= 0)
        return;
    int length = GetLength();
    char16_t const* text = GetChars();
    if (encoding == kEncodingUTF8)
    {
        TBStringUTF16_UTF8(text, length, buffer, size);
        return;
    }
    // No terminator is written here, so the reader must know the length. With size 7 and five
    // units, three units (six bytes) are stored and the last byte is left as it was.
    if (encoding == kEncodingUTF16)
    {
        // Whole units only, never past size; little-endian.
        int units = length < size / 2 ? length : size / 2;
        for (int i = 0; i < units; i++)
        {
            buffer[2 * i] = char(text[i] & 0xFF);
            buffer[2 * i + 1] = char(text[i] >> 8);
        }
        return;
    }
    if (!CodePageTable(encoding))
    {
        buffer[0] = 0;
        return;
    }
    u8 const* reverse = ReverseCodePage(encoding);
    // One byte is kept for the NUL: ten units into a size of 8 give seven bytes.
    int n = length < size - 1 ? length : size - 1;
    for (int i = 0; i < n; i++)
        buffer[i] = char(reverse[text[i]]);
    buffer[n] = 0;
}

// Encodes the UTF-8 form of the text, not its UTF-16 units, with '=' padding and no line breaks.
TBString TBString::ToBase64() const
{
    static char16_t const alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (IsEmpty())
        return TBString();
    // At most three bytes per unit (a surrogate pair takes four for two units).
    size_t size = size_t(GetLength()) * 3 + 1;
    ScratchBuffer<char> bytes(size);
    int n = TBStringUTF16_UTF8(GetChars(), GetLength(), bytes.Get(), int(size > INT_MAX ? INT_MAX : size));
    u8 const* in = reinterpret_cast<u8 const*>(bytes.Get());
    TBUnitBuffer out;
    int i = 0;
    // Three bytes make 24 bits, read as four 6-bit indexes. The top index needs no mask because
    // nothing lies above bit 23.
    for (; i + 3 <= n; i += 3)
    {
        u32 group = u32(in[i]) << 16 | u32(in[i + 1]) << 8 | in[i + 2];
        char16_t quad[4] = {alphabet[group >> 18], alphabet[(group >> 12) & 63], alphabet[(group >> 6) & 63],
                            alphabet[group & 63]};
        out.Append(quad, 4);
    }
    // One byte left over fills two characters: "A" is 0x41, the group 0x410000, the indexes 16 and
    // 16, the result "QQ==".
    if (n - i == 1)
    {
        u32 group = u32(in[i]) << 16;
        char16_t quad[4] = {alphabet[group >> 18], alphabet[(group >> 12) & 63], u'=', u'='};
        out.Append(quad, 4);
    }
    else if (n - i == 2)
    {
        // Two bytes fill three characters: "Hi" is 48 69, the indexes 18, 6 and 36, the result
        // "SGk=".
        u32 group = u32(in[i]) << 16 | u32(in[i + 1]) << 8;
        char16_t quad[4] = {alphabet[group >> 18], alphabet[(group >> 12) & 63], alphabet[(group >> 6) & 63],
                            u'='};
        out.Append(quad, 4);
    }
    return out.ToString();
}

// Returns 0, or 1 with TBError set when out is full or a two- or three-byte form is cut off at the
// end. A negative length means that text ends at its NUL. out gets no terminator; count tells how
// many units were written, also after a failure.
u32 TBStringUTF8_UTF16(char const* text, int length, char16_t* out, int capacity, int& count)
{
    count = 0;
    if (!text)
        return 0;
    size_t n = length < 0 ? strlen(text) : size_t(length);
    u8 const* p = reinterpret_cast<u8 const*>(text);
    size_t i = 0;
    while (i < n)
    {
        // Each pass writes at least one unit, so one free place is checked here; the surrogate
        // pair below checks for its second.
        if (count >= capacity)
        {
            TBError::Set(TBStringSource, __LINE__, "TBStringUTF8_UTF16.Toolong");
            return 1;
        }
        u8 lead = p[i];
        if (lead >= 0xC0 && lead <= 0xDF)
        {
            if (i + 2 > n)
            {
                TBError::Set(TBStringSource, __LINE__, "TBStringUTF8_UTF16.BadEncoding");
                return 1;
            }
            // Five bits from the lead and six from the next byte: C3 A9 gives 0xC0 | 0x29 =
            // U+00E9.
            char16_t unit = char16_t((lead & 0x1F) << 6 | (p[i + 1] & 0x3F));
            // An overlong form (C0 80 for U+0000) must not smuggle in what a check of the
            // bytes would have seen, above all the NUL that ends a system path.
            out[count++] = unit < 0x80 ? kReplacementUnit : unit;
            i += 2;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            if (i + 3 > n)
            {
                TBError::Set(TBStringSource, __LINE__, "TBStringUTF8_UTF16.BadEncoding");
                return 1;
            }
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
            char16_t unit = char16_t((lead & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
            // Overlong, or a surrogate on its own (pairs come as four bytes).
            bool bad = unit < 0x800 || TBIsHighSurrogate(unit) || TBIsLowSurrogate(unit);
            out[count++] = bad ? kReplacementUnit : unit;
            i += 3;
        }
        else if (lead >= 0xF0 && lead <= 0xF4 && i + 4 <= n && IsContinuation(p[i + 1]) &&
                 IsContinuation(p[i + 2]) && IsContinuation(p[i + 3]))
        {
            u32 c = u32(lead & 0x07) << 18 | u32(p[i + 1] & 0x3F) << 12 | u32(p[i + 2] & 0x3F) << 6 |
                    u32(p[i + 3] & 0x3F);
            if (c >= 0x10000 && c <= 0x10FFFF)
            {
                if (count + 2 > capacity)
                {
                    TBError::Set(TBStringSource, __LINE__, "TBStringUTF8_UTF16.Toolong");
                    return 1;
                }
                // F0 9F 98 80 gives c = 0x1F600; less 0x10000 that is 0xF600, whose upper ten bits
                // make D83D and lower ten DE00.
                c -= 0x10000;
                out[count++] = char16_t(0xD800 + (c >> 10));
                out[count++] = char16_t(0xDC00 + (c & 0x3FF));
                i += 4;
            }
            else
            {
                // Overlong or beyond U+10FFFF: the lead byte stands for itself.
                out[count++] = lead;
                // Only the lead is consumed, so the three bytes after it come round again and end
                // in the last branch, one unit each.
                i += 1;
            }
        }
        else
        {
            // ASCII ends up here, and so does a byte that starts no accepted form: 0xFF becomes
            // U+00FF. A four-byte form cut off at the end is passed on this way too, while the
            // shorter forms fail.
            out[count++] = lead;
            i += 1;
        }
    }
    return 0;
}

// Returns the bytes written without the terminator. Output stops before the first character that
// does not fit whole: "a" and U+20AC need five bytes with the NUL, so a size of 4 yields "a" and
// returns 1. Null text gives an empty result.
int TBStringUTF16_UTF8(char16_t const* text, int count, char* out, int size)
{
    if (!out || size <= 0)
        return 0;
    size_t room = size_t(size);
    size_t at = 0;
    for (int i = 0; text && i < count; i++)
    {
        u32 u = text[i];
        u8 bytes[4];
        size_t n;
        if (u < 0x80)
        {
            bytes[0] = u8(u);
            n = 1;
        }
        else if (u < 0x800)
        {
            bytes[0] = u8(0xC0 | u >> 6);
            bytes[1] = u8(0x80 | (u & 0x3F));
            n = 2;
        }
        else if (TBIsHighSurrogate(u) && i + 1 < count && TBIsLowSurrogate(text[i + 1]))
        {
            // Reverses the split in TBStringUTF8_UTF16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            u32 c = 0x10000 + ((u - 0xD800) << 10) + (u32(text[i + 1]) - 0xDC00);
            bytes[0] = u8(0xF0 | c >> 18);
            bytes[1] = u8(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = u8(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = u8(0x80 | (c & 0x3F));
            n = 4;
        }
        else
        {
            // A surrogate without its partner also lands here: D800 becomes ED A0 80, which
            // TBStringUTF8_UTF16 reads back as U+FFFD.
            bytes[0] = u8(0xE0 | u >> 12);
            bytes[1] = u8(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = u8(0x80 | (u & 0x3F));
            n = 3;
        }
        // Room for the unit's bytes and the terminator.
        if (at + n + 1 > room)
            break;
        memcpy(out + at, bytes, n);
        at += n;
        // Four bytes mean that a pair was used, so its low half is skipped.
        if (n == 4)
            i++;
    }
    out[at] = 0;
    return int(at);
}
