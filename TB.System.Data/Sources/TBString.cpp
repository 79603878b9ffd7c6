#include "TBString.h"

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBStringCodePages.h"
#include "TBSystemDataInternal.h"
#include "TBTList.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{

// Room allocated for a block of n units: count and hash (8 bytes), the units, the
// terminator, and two bytes of slack.
constexpr size_t kBlockOverhead = 12;
// Below this many units or bytes, conversions use a buffer on the stack.
constexpr int kStackUnits = 1024;
// Number parsing works on this many UTF-8 bytes of the text (with the terminator).
constexpr int kNumberBytes = 256;

char16_t const kEmptyText[1] = {0};

// Counts are plain counters: a block that is shared may only be counted by the thread
// that holds the global lock. Debug builds check it; a sole owner may free its block
// anywhere (exit-time destructors run after main has left the lock).
#ifdef NDEBUG
inline void CheckCounting()
{
}
#else
void CheckCounting()
{
    if (!TBGlobalLock::IsHeld())
    {
        fprintf(stderr, "TBString: shared block counted without the global lock\n");
        abort();
    }
}
#endif

// Formatting and parsing of numbers always follow the C locale, whatever the process's
// locale is. The locale object lives until exit.
locale_t CLocale()
{
    static locale_t const c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// A heap buffer for large conversions, a stack one for small ones.
template <class T> class ScratchBuffer
{
public:
    explicit ScratchBuffer(size_t n) : _heap(nullptr), _data(_stack)
    {
        if (n > sizeof(_stack) / sizeof(T))
        {
            _heap = static_cast<T*>(malloc(n * sizeof(T)));
            if (!_heap)
                TBStringOutOfMemory();
            _data = _heap;
        }
    }
    ~ScratchBuffer() { free(_heap); }
    ScratchBuffer(ScratchBuffer const&) = delete;
    ScratchBuffer& operator=(ScratchBuffer const&) = delete;
    T* Get() { return _data; }

private:
    T _stack[kStackUnits];
    T* _heap;
    T* _data;
};

constexpr char16_t ReplacementUnit = 0xFFFD;

bool IsContinuation(u8 b)
{
    return (b & 0xC0) == 0x80;
}

char16_t const* CodePageTable(int encoding)
{
    switch (encoding)
    {
    case TBString::EncodingWindows1252:
        return kTBCodePageWindows1252;
    case TBString::EncodingCP437:
        return kTBCodePageCP437;
    case TBString::EncodingMacRoman:
        return kTBCodePageMacRoman;
    default:
        return nullptr;
    }
}

// Unit to byte for one code page: '?' where no byte maps to the unit, the lowest byte where
// several do (filled from 255 down to 0). Built once and kept until exit.
constexpr size_t kUnitCount = 65536;
u8 const* ReverseCodePage(int encoding)
{
    static u8 const* const tables = []
    {
        u8* t = new u8[3 * kUnitCount];
        for (int page = 0; page < 3; page++)
        {
            u8* r = t + page * kUnitCount;
            char16_t const* forward = CodePageTable(TBString::EncodingWindows1252 + page);
            memset(r, '?', kUnitCount);
            for (int code = 255; code >= 0; code--)
                r[forward[code]] = u8(code);
        }
        return t;
    }();
    return tables + size_t(encoding - TBString::EncodingWindows1252) * kUnitCount;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The shared block

struct TBString::Block
{
    u32 count;
    u32 hash;
    // The units follow, then a 0 unit.

    static char16_t* Text(Block* b)
    {
        return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(b) + sizeof(Block));
    }

    static Block* Allocate(int n)
    {
        Block* b = static_cast<Block*>(malloc(size_t(n) * sizeof(char16_t) + kBlockOverhead));
        if (!b)
            TBStringOutOfMemory();
        b->count = 1;
        b->hash = 0;
        Text(b)[n] = 0;
        return b;
    }

    static Block* Make(char16_t const* text, int n)
    {
        Block* b = Allocate(n);
        memcpy(Text(b), text, size_t(n) * sizeof(char16_t));
        return b;
    }
};
static_assert(sizeof(u32) * 2 + sizeof(char16_t) <= kBlockOverhead, "block header and terminator");

void TBString::_Release()
{
    if (m_block)
    {
        if (m_block->count > 1)
            CheckCounting();
        if (--m_block->count == 0)
            free(m_block);
    }
    m_block = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and assignment

TBString::TBString(TBString const& other) : m_block(other.m_block)
{
    if (m_block)
    {
        CheckCounting();
        m_block->count++;
    }
}

TBString::TBString(char16_t const* text) : m_block(nullptr)
{
    int n = TBStringLength(text);
    if (n > 0)
        m_block = Block::Make(text, n);
}

TBString::TBString(char16_t const* text, int count) : m_block(nullptr)
{
    if (text && text[0] && count > 0)
        m_block = Block::Make(text, count);
}

TBString::~TBString()
{
    _Release();
}

TBString& TBString::operator=(TBString const& other)
{
    if (m_block == other.m_block)
        return *this;
    Block* b = other.m_block;
    if (b)
    {
        CheckCounting();
        b->count++;
    }
    _Release();
    m_block = b;
    return *this;
}

TBString& TBString::operator=(TBString&& other) noexcept
{
    if (this != &other)
    {
        _Release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

TBString& TBString::operator=(char16_t const* text)
{
    if (*this == text)
        return *this;
    // The text may lie inside this string's own block: copy before letting go.
    TBString copy(text);
    *this = static_cast<TBString&&>(copy);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Access and comparison

char16_t const* TBString::GetChars() const
{
    return m_block ? Block::Text(m_block) : kEmptyText;
}

int TBString::GetLength() const
{
    return m_block ? TBStringLength(Block::Text(m_block)) : 0;
}

u32 TBString::GetHash() const
{
    if (!m_block)
        return 0;
    if (m_block->hash)
        return m_block->hash;
    u32 h = 0;
    for (char16_t const* p = Block::Text(m_block); *p; p++)
        h = h * 31 + *p;
    m_block->hash = h;
    return h;
}

bool TBString::operator==(TBString const& other) const
{
    if (m_block == other.m_block)
        return true;
    if (!m_block || !other.m_block)
        return false;
    if (m_block->hash && other.m_block->hash && m_block->hash != other.m_block->hash)
        return false;
    return TBStringCompare(Block::Text(m_block), Block::Text(other.m_block)) == 0;
}

bool TBString::operator==(char16_t const* text) const
{
    if (!m_block)
        return !text || !text[0];
    if (!text)
        return false;
    return TBStringCompare(Block::Text(m_block), text) == 0;
}

int TBString::Compare(TBString const& other) const
{
    return TBStringCompare(GetChars(), other.GetChars());
}

bool TBString::StartsWith(TBString const& prefix) const
{
    if (prefix.IsEmpty())
        return true;
    if (IsEmpty())
        return false;
    return TBStringCompareN(GetChars(), prefix.GetChars(), prefix.GetLength()) == 0;
}

bool TBString::EndsWith(TBString const& suffix) const
{
    if (IsEmpty())
        return suffix.IsEmpty();
    if (suffix.IsEmpty())
        return false;
    int length = GetLength();
    int n = suffix.GetLength();
    if (n > length)
        return false;
    return TBStringCompareN(GetChars() + length - n, suffix.GetChars(), n) == 0;
}

int TBString::Find(char16_t unit, int start) const
{
    if (start < 0)
        start = 0;
    int length = GetLength();
    char16_t const* text = GetChars();
    for (int i = start; i < length; i++)
        if (text[i] == unit)
            return i;
    return -1;
}

int TBString::ReverseFind(char16_t unit) const
{
    char16_t const* text = GetChars();
    for (int i = GetLength() - 1; i >= 0; i--)
        if (text[i] == unit)
            return i;
    return -1;
}

int TBString::Find(TBString const& needle, int start) const
{
    if (needle.IsEmpty())
        return 0;
    if (IsEmpty())
        return -1;
    if (start < 0)
        start = 0;
    int length = GetLength();
    int n = needle.GetLength();
    if (i64(start) + n > length)
        return -1;
    char16_t const* text = GetChars();
    char16_t const* pattern = needle.GetChars();
    for (int i = start; i <= length - n; i++)
    {
        int k = 0;
        while (k < n && text[i + k] == pattern[k])
            k++;
        if (k == n)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Building and editing

char16_t* TBString::GetBuffer(int n)
{
    if (n <= 0)
        return nullptr;
    if (m_block && m_block->count < 2)
    {
        if (GetLength() < n)
        {
            void* p = realloc(m_block, size_t(n) * sizeof(char16_t) + kBlockOverhead);
            if (!p)
                TBStringOutOfMemory();
            m_block = static_cast<Block*>(p);
        }
        char16_t* text = Block::Text(m_block);
        text[n] = 0;
        m_block->hash = 0;
        return text;
    }
    Block* fresh = Block::Allocate(n);
    if (m_block)
    {
        char16_t const* old = Block::Text(m_block);
        int keep = 0;
        while (keep < n && old[keep])
            keep++;
        memcpy(Block::Text(fresh), old, size_t(keep) * sizeof(char16_t));
        _Release();
    }
    m_block = fresh;
    return Block::Text(fresh);
}

TBString TBString::Mid(int start, int count) const
{
    if (start < 0)
        start = 0;
    int length = GetLength();
    if (start >= length || count == 0)
        return TBString();
    if (count < 0 || i64(start) + count > length)
        count = length - start;
    return TBString(GetChars() + start, count);
}

TBString& TBString::operator+=(TBString const& other)
{
    if (other.IsEmpty())
        return *this;
    if (IsEmpty())
        return *this = other;
    // Holding a reference makes GetBuffer copy, so appending a string to itself reads
    // an intact block.
    TBString keep(other);
    int length = GetLength();
    int n = keep.GetLength();
    char16_t* text = GetBuffer(TBStringCheckedLength(i64(length) + n));
    memcpy(text + length, keep.GetChars(), size_t(n) * sizeof(char16_t));
    return *this;
}

TBString& TBString::operator+=(char16_t const* text)
{
    int n = TBStringLength(text);
    if (n == 0)
        return *this;
    if (m_block)
    {
        uintptr_t begin = reinterpret_cast<uintptr_t>(Block::Text(m_block));
        uintptr_t at = reinterpret_cast<uintptr_t>(text);
        // The text lies inside this block, which GetBuffer may move.
        if (at >= begin && at <= begin + size_t(GetLength()) * sizeof(char16_t))
            return *this += TBString(text);
    }
    int length = GetLength();
    char16_t* dest = GetBuffer(TBStringCheckedLength(i64(length) + n));
    memcpy(dest + length, text, size_t(n) * sizeof(char16_t));
    return *this;
}

TBString& TBString::operator+=(char16_t unit)
{
    if (unit == 0)
        return *this;
    int length = GetLength();
    GetBuffer(TBStringCheckedLength(i64(length) + 1))[length] = unit;
    return *this;
}

TBString operator+(TBString const& a, TBString const& b)
{
    TBString result(a);
    result += b;
    return result;
}

TBString operator+(char16_t const* a, TBString const& b)
{
    TBString result(a);
    result += b;
    return result;
}

TBString operator+(TBString const& a, char16_t const* b)
{
    TBString result(a);
    result += b;
    return result;
}

void TBString::MakeUpper()
{
    int length = GetLength();
    char16_t const* text = GetChars();
    int first = 0;
    while (first < length && !(text[first] >= u'a' && text[first] <= u'z'))
        first++;
    if (first == length)
        return;
    char16_t* dest = GetBuffer(length);
    for (int i = first; i < length; i++)
        if (dest[i] >= u'a' && dest[i] <= u'z')
            dest[i] = char16_t(dest[i] - u'a' + u'A');
}

void TBString::Trim()
{
    // Space and every control unit.
    constexpr char16_t kFirstVisible = 33;
    int length = GetLength();
    char16_t const* text = GetChars();
    int begin = 0;
    while (begin < length && text[begin] < kFirstVisible)
        begin++;
    int end = length;
    while (end > begin && text[end - 1] < kFirstVisible)
        end--;
    if (begin == 0 && end == length)
        return;
    *this = Mid(begin, end - begin);
}

void TBString::Replace(char16_t from, char16_t to)
{
    int first = Find(from, 0);
    if (first < 0 || from == to)
        return;
    int length = GetLength();
    char16_t* text = GetBuffer(length);
    for (int i = first; i < length; i++)
        if (text[i] == from)
            text[i] = to;
}

void TBString::Replace(TBString const& pattern, TBString const& with)
{
    if (pattern.IsEmpty())
        return;
    int at = Find(pattern, 0);
    if (at < 0)
        return;
    int length = GetLength();
    int n = pattern.GetLength();
    char16_t const* text = GetChars();
    TBUnitBuffer out;
    int done = 0;
    while (at >= 0)
    {
        out.Append(text + done, size_t(at - done));
        out.Append(with);
        done = at + n;
        at = Find(pattern, done);
    }
    out.Append(text + done, size_t(length - done));
    *this = out.ToString();
}

void TBString::Split(TBTList<TBString>& pieces, TBString const& separator) const
{
    if (IsEmpty())
        return;
    int length = GetLength();
    int m = separator.GetLength();
    // An empty separator splits nothing off.
    if (m == 0 || length < m)
    {
        pieces.Add(*this);
        return;
    }
    char16_t const* text = GetChars();
    char16_t const* sep = separator.GetChars();
    int from = 0;
    int i = 0;
    while (i <= length - m)
    {
        if (TBStringCompareN(text + i, sep, m) == 0)
        {
            pieces.Add(TBString(text + from, i - from));
            i += m;
            from = i;
        }
        else
            i++;
    }
    pieces.Add(TBString(text + from, length - from));
}

void TBString::Split(TBTList<TBString>& pieces, char16_t separator) const
{
    if (IsEmpty())
        return;
    int length = GetLength();
    char16_t const* text = GetChars();
    int from = 0;
    for (int i = 0; i < length; i++)
        if (text[i] == separator)
        {
            pieces.Add(TBString(text + from, i - from));
            from = i + 1;
        }
    pieces.Add(TBString(text + from, length - from));
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace
{
TBString FromAscii(char const* text)
{
    char16_t units[64];
    int n = 0;
    while (text[n] && n < 63)
    {
        units[n] = char16_t(u8(text[n]));
        n++;
    }
    return TBString(units, n);
}

// printf in the C locale on this thread, whatever the process's locale is.
template <class V> TBString FormatC(char const* format, V value)
{
    char buffer[64];
    locale_t old = uselocale(CLocale());
    snprintf(buffer, sizeof buffer, format, value);
    uselocale(old);
    return FromAscii(buffer);
}
} // namespace

TBString TBString::FromInt(int value)
{
    return FormatC("%d", value);
}

TBString TBString::FromFloat(float value)
{
    return FormatC("%f", double(value));
}

TBString TBString::Hex32(unsigned int value)
{
    static char16_t const digits[] = u"0123456789abcdef";
    constexpr int kDigits = 8;
    char16_t text[kDigits];
    for (int i = kDigits - 1; i >= 0; i--)
    {
        text[i] = digits[value & 0xF];
        value >>= 4;
    }
    return TBString(text, kDigits);
}

u32 TBString::ParseHex(unsigned int& value) const
{
    constexpr int kMaxDigits = 8;
    value = 0;
    char16_t const* text = GetChars();
    for (int i = 0; text[i]; i++)
    {
        u32 digit = TBHexDigit(text[i]);
        if (i >= kMaxDigits || digit == kTBNotHex)
        {
            TBError::Set(__FILE__, __LINE__, "ParseHex.BadFormat") << *this;
            return 1;
        }
        value = value * 16 + digit;
    }
    return 0;
}

int TBString::ToInt() const
{
    if (IsEmpty())
        return 0;
    // Saturates like a 32-bit strtol.
    long v = TBStringToLong(GetChars(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

double TBString::ToDouble() const
{
    if (IsEmpty())
        return 0.0;
    return TBStringToDouble(GetChars(), nullptr);
}

float TBString::ToFloat() const
{
    return float(ToDouble());
}

namespace
{
// Runs a C parser over the text's first bytes in UTF-8; end receives the unit where it
// stopped. Only ASCII is ever consumed, so bytes and units agree.
template <class V, class Parse> V ParseNumber(char16_t const* text, char16_t const** end, Parse parse)
{
    if (!text)
    {
        if (end)
            *end = nullptr;
        return V(0);
    }
    char bytes[kNumberBytes];
    int units = 0;
    while (units < kNumberBytes - 1 && text[units])
        units++;
    TBStringUTF16_UTF8(text, units, bytes, kNumberBytes);
    char* stop = bytes;
    V v = parse(bytes, &stop);
    if (end)
        *end = text + (stop - bytes);
    return v;
}
} // namespace

long TBStringToLong(char16_t const* text, char16_t const** end, int base)
{
    return ParseNumber<long>(
        text, end, [base](char const* s, char** stop) { return strtol_l(s, stop, base, CLocale()); });
}

double TBStringToDouble(char16_t const* text, char16_t const** end)
{
    return ParseNumber<double>(text, end,
                               [](char const* s, char** stop) { return strtod_l(s, stop, CLocale()); });
}

// ---------------------------------------------------------------------------------------------
// Encodings

TBString TBString::FromBytes(char const* text, int encoding)
{
    if (!text || !text[0])
        return TBString();
    size_t length = strlen(text);
    if (encoding == EncodingUTF8)
    {
        int n = TBStringCheckedLength(i64(length));
        ScratchBuffer<char16_t> units(length + 1);
        int count = 0;
        if (TBStringUTF8_UTF16(text, n, units.Get(), n + 1, count))
            return TBString();
        return TBString(units.Get(), count);
    }
    char16_t const* table = CodePageTable(encoding);
    if (!table)
        return TBString();
    TBString result;
    int n = TBStringCheckedLength(i64(length));
    char16_t* dest = result.GetBuffer(n);
    for (int i = 0; i < n; i++)
        dest[i] = table[u8(text[i])];
    return result;
}

void TBString::ToBytes(char* buffer, int size, int encoding) const
{
    if (!buffer || size <= 0)
        return;
    int length = GetLength();
    char16_t const* text = GetChars();
    if (encoding == EncodingUTF8)
    {
        TBStringUTF16_UTF8(text, length, buffer, size);
        return;
    }
    if (encoding == EncodingUTF16)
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
    int n = length < size - 1 ? length : size - 1;
    for (int i = 0; i < n; i++)
        buffer[i] = char(reverse[text[i]]);
    buffer[n] = 0;
}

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
    for (; i + 3 <= n; i += 3)
    {
        u32 group = u32(in[i]) << 16 | u32(in[i + 1]) << 8 | in[i + 2];
        char16_t quad[4] = {alphabet[group >> 18], alphabet[(group >> 12) & 63], alphabet[(group >> 6) & 63],
                            alphabet[group & 63]};
        out.Append(quad, 4);
    }
    if (n - i == 1)
    {
        u32 group = u32(in[i]) << 16;
        char16_t quad[4] = {alphabet[group >> 18], alphabet[(group >> 12) & 63], u'=', u'='};
        out.Append(quad, 4);
    }
    else if (n - i == 2)
    {
        u32 group = u32(in[i]) << 16 | u32(in[i + 1]) << 8;
        char16_t quad[4] = {alphabet[group >> 18], alphabet[(group >> 12) & 63], alphabet[(group >> 6) & 63],
                            u'='};
        out.Append(quad, 4);
    }
    return out.ToString();
}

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
        if (count >= capacity)
        {
            TBError::Set(__FILE__, __LINE__, "TBStringUTF8_UTF16.Toolong");
            return 1;
        }
        u8 lead = p[i];
        if (lead >= 0xC0 && lead <= 0xDF)
        {
            if (i + 2 > n)
            {
                TBError::Set(__FILE__, __LINE__, "TBStringUTF8_UTF16.BadEncoding");
                return 1;
            }
            char16_t unit = char16_t((lead & 0x1F) << 6 | (p[i + 1] & 0x3F));
            // An overlong form (C0 80 for U+0000) must not smuggle in what a check of the
            // bytes would have seen, above all the NUL that ends a system path.
            out[count++] = unit < 0x80 ? ReplacementUnit : unit;
            i += 2;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            if (i + 3 > n)
            {
                TBError::Set(__FILE__, __LINE__, "TBStringUTF8_UTF16.BadEncoding");
                return 1;
            }
            char16_t unit = char16_t((lead & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
            // Overlong, or a surrogate on its own (pairs come as four bytes).
            bool bad = unit < 0x800 || TBIsHighSurrogate(unit) || TBIsLowSurrogate(unit);
            out[count++] = bad ? ReplacementUnit : unit;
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
                    TBError::Set(__FILE__, __LINE__, "TBStringUTF8_UTF16.Toolong");
                    return 1;
                }
                c -= 0x10000;
                out[count++] = char16_t(0xD800 + (c >> 10));
                out[count++] = char16_t(0xDC00 + (c & 0x3FF));
                i += 4;
            }
            else
            {
                // Overlong or beyond U+10FFFF: the lead byte stands for itself.
                out[count++] = lead;
                i += 1;
            }
        }
        else
        {
            out[count++] = lead;
            i += 1;
        }
    }
    return 0;
}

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
            u32 c = 0x10000 + ((u - 0xD800) << 10) + (u32(text[i + 1]) - 0xDC00);
            bytes[0] = u8(0xF0 | c >> 18);
            bytes[1] = u8(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = u8(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = u8(0x80 | (c & 0x3F));
            n = 4;
        }
        else
        {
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
        if (n == 4)
            i++;
    }
    out[at] = 0;
    return int(at);
}

// ---------------------------------------------------------------------------------------------
// Format expansion

TBString TBStringFormat(TBTList<TBString> const& args, TBString const& format)
{
    char16_t const* f = format.GetChars();
    int length = format.GetLength();
    TBUnitBuffer out;
    for (int i = 0; i < length; i++)
    {
        char16_t unit = f[i];
        if (unit != u'%' && unit != u'\\')
        {
            out.Append(unit);
            continue;
        }
        // A lone escape at the end is dropped.
        if (i + 1 >= length)
            break;
        char16_t next = f[++i];
        if (unit == u'%')
        {
            if (next == u'%')
                out.Append(u'%');
            else
            {
                int d = TBString(&next, 1).ToInt();
                if (d >= 1 && d <= args.GetCount())
                    out.Append(args[d - 1]);
            }
        }
        else if (next == u'n')
            out.Append(u'\n');
        else if (next == u'\\')
            out.Append(u'\\');
    }
    return out.ToString();
}
