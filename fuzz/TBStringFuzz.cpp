// UTF-8 decoding, UTF-8 encoding, the code pages and the number parsers over arbitrary input.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBString.h"
#include "TBStringList.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Unlike assert, this still aborts when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        abort();
}

void FuzzUTF8(u8 const* data, int size)
{
    char const* text = reinterpret_cast<char const*>(data);
    // Capacities around the input length: too small, exact, roomy.
    for (int capacity : {0, 1, size / 2, size, size + 1})
    {
        // The decoder is told only the capacity, so a write one unit past it changes the 0xABCD
        // marker. The extra unit also keeps the vector from being empty at capacity 0.
        std::vector<char16_t> out(size_t(capacity) + 1, 0xABCD);
        int count = -1;
        u32 r = TBStringUTF8_UTF16(text, size, out.data(), capacity, count);
        // The count starts at -1 and is checked before the result, so a failing call must set it
        // too.
        Check(count >= 0 && count <= capacity);
        Check(out[size_t(capacity)] == 0xABCD);
        if (r != 0)
            continue;
        // Every unit sequence encodes to UTF-8 that decodes back to the same units.
        std::vector<char> bytes(size_t(count) * 3 + 1, 0);
        // One unit needs at most three bytes, and a surrogate pair four for its two, so count * 3
        // + 1 has room for the terminator and nothing may be cut off.
        int n = TBStringUTF16_UTF8(out.data(), count, bytes.data(), int(bytes.size()));
        Check(n >= 0 && n < int(bytes.size()) && bytes[size_t(n)] == 0);
        std::vector<char16_t> again(size_t(count) + 1);
        int count2 = -1;
        Check(TBStringUTF8_UTF16(bytes.data(), n, again.data(), count + 1, count2) == 0);
        Check(count2 == count && memcmp(again.data(), out.data(), size_t(count) * 2) == 0);
        // A buffer one byte short stops cleanly inside it.
        if (n > 0)
        {
            std::vector<char> shorter(size_t(n) + 8, 0x5A);
            // The text needs n + 1 bytes with its terminator but is given n, so it must be cut:
            // the terminator lands before n and the eight bytes from n on keep 0x5A.
            int m = TBStringUTF16_UTF8(out.data(), count, shorter.data(), n);
            Check(m < n && shorter[size_t(m)] == 0);
            for (size_t i = size_t(n); i < shorter.size(); i++)
                Check(shorter[i] == 0x5A);
        }
    }
}

void FuzzStrings(u8 const* data, int size)
{
    std::vector<char16_t> units;
    // The low byte comes first, and an odd last byte is dropped: five bytes give two units.
    for (int i = 0; i + 1 < size; i += 2)
        units.push_back(char16_t(data[i] | data[i + 1] << 8));
    TBString s(units.data(), int(units.size()));
    int length = s.GetLength();

    (void)s.ToInt();
    (void)s.ToDouble();
    char16_t const* end = nullptr;
    (void)TBStringToLong(s.GetChars(), &end, 10);
    Check(end >= s.GetChars() && end <= s.GetChars() + length);
    (void)TBStringToLong(s.GetChars(), &end, 16);
    Check(end >= s.GetChars() && end <= s.GetChars() + length);
    (void)TBStringToDouble(s.GetChars(), &end);
    Check(end >= s.GetChars() && end <= s.GetChars() + length);

    unsigned int value = 0;
    if (s.ParseHex(value) == 0)
    {
        // Starting at 1 exposes a parser that reports success for 0 without storing it.
        unsigned int back = 1;
        Check(TBString::Hex32(value).ParseHex(back) == 0 && back == value);
    }

    for (int encoding = 0; encoding <= 5; encoding++)
    {
        std::vector<char> out(size_t(length) * 3 + 8, 0x5A);
        // At least five marker bytes always follow the room. An empty string gives 8 bytes, so the
        // room is 0 to 3. Reading data[0] relies on the caller turning away empty input.
        int room = int(data[0] % (out.size() - 4));
        s.ToBytes(out.data(), room, encoding);
        for (size_t i = size_t(room); i < out.size(); i++)
            Check(out[i] == 0x5A);
    }

    TBStringList args;
    args << TBString(u"one") << 2;
    (void)TBStringFormat(args, s);
    (void)s.ToBase64();
    TBStringList pieces;
    s.Split(pieces, u',');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(u8 const* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    TBGlobalLock lock;
    FuzzUTF8(data, int(size));
    FuzzStrings(data, int(size));
    // The code pages read NUL-terminated text.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    for (int encoding = 2; encoding <= 4; encoding++)
        (void)TBString::FromBytes(text.data(), encoding);
    // Errors left by rejected text would otherwise pile up, as the fuzzer runs many inputs in one
    // process.
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
