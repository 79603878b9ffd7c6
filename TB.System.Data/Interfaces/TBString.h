// The system's one text type: a copy-on-write string of UTF-16 code units,
// plus the free functions over NUL-terminated UTF-16 texts and the 8-bit encodings.
#pragma once

#include "TBThreadSafety.h"
#include "TBTypes.h"

template <class T> class TBTList;

// A null block pointer is the empty string. A block is {u32 reference count,
// u32 cached hash (0 = not computed), units, 0}; it stores no length and no
// capacity. Counts are plain counters: strings are shared only under the
// global lock.
class TBString
{
public:
    // Encodings of FromBytes / ToBytes.
    static constexpr int kEncodingUTF8 = 0;
    static constexpr int kEncodingUTF16 = 1;
    static constexpr int kEncodingWindows1252 = 2;
    static constexpr int kEncodingCP437 = 3;
    static constexpr int kEncodingMacRoman = 4;

    TBString() TB_UNDER_GLOBAL_LOCK : m_block(nullptr) {}
    TBString(TBString const& other) TB_UNDER_GLOBAL_LOCK;
    TBString(TBString&& other) noexcept TB_UNDER_GLOBAL_LOCK : m_block(other.m_block)
    {
        other.m_block = nullptr;
    }
    TBString(char16_t const* text) TB_UNDER_GLOBAL_LOCK;
    TBString(char16_t const* text, int count) TB_UNDER_GLOBAL_LOCK;
    ~TBString() TB_UNDER_GLOBAL_LOCK;

    TBString& operator=(TBString const& other) TB_UNDER_GLOBAL_LOCK;
    TBString& operator=(TBString&& other) noexcept TB_UNDER_GLOBAL_LOCK;
    TBString& operator=(char16_t const* text) TB_UNDER_GLOBAL_LOCK;

    char16_t const* GetChars() const TB_UNDER_GLOBAL_LOCK;
    int GetLength() const TB_UNDER_GLOBAL_LOCK;
    bool IsEmpty() const TB_UNDER_GLOBAL_LOCK { return m_block == nullptr; }
    u32 GetHash() const TB_UNDER_GLOBAL_LOCK;

    bool operator==(TBString const& other) const TB_UNDER_GLOBAL_LOCK;
    bool operator!=(TBString const& other) const TB_UNDER_GLOBAL_LOCK { return !(*this == other); }
    bool operator==(char16_t const* text) const TB_UNDER_GLOBAL_LOCK;
    bool operator!=(char16_t const* text) const TB_UNDER_GLOBAL_LOCK { return !(*this == text); }
    int Compare(TBString const& other) const TB_UNDER_GLOBAL_LOCK;
    bool StartsWith(TBString const& prefix) const TB_UNDER_GLOBAL_LOCK;
    bool EndsWith(TBString const& suffix) const TB_UNDER_GLOBAL_LOCK;
    int Find(char16_t unit, int start = 0) const TB_UNDER_GLOBAL_LOCK;
    int ReverseFind(char16_t unit) const TB_UNDER_GLOBAL_LOCK;
    int Find(TBString const& needle, int start = 0) const TB_UNDER_GLOBAL_LOCK;

    TBString Mid(int start, int count) const TB_UNDER_GLOBAL_LOCK;
    TBString& operator+=(TBString const& other) TB_UNDER_GLOBAL_LOCK;
    TBString& operator+=(char16_t const* text) TB_UNDER_GLOBAL_LOCK;
    TBString& operator+=(char16_t unit) TB_UNDER_GLOBAL_LOCK;
    void MakeUpper() TB_UNDER_GLOBAL_LOCK;
    void Trim() TB_UNDER_GLOBAL_LOCK;
    void Replace(char16_t from, char16_t to) TB_UNDER_GLOBAL_LOCK;
    void Replace(TBString const& pattern, TBString const& with) TB_UNDER_GLOBAL_LOCK;
    void Split(TBTList<TBString>& pieces, TBString const& separator) const TB_UNDER_GLOBAL_LOCK;
    void Split(TBTList<TBString>& pieces, char16_t separator) const TB_UNDER_GLOBAL_LOCK;
    // Write access to n units (terminated at n); unshares first. n = 0 gives null.
    char16_t* GetBuffer(int n) TB_UNDER_GLOBAL_LOCK;

    static TBString FromInt(int value) TB_UNDER_GLOBAL_LOCK;
    static TBString FromFloat(float value) TB_UNDER_GLOBAL_LOCK;
    static TBString Hex32(unsigned int value) TB_UNDER_GLOBAL_LOCK;
    [[nodiscard]] u32 ParseHex(unsigned int& value) const TB_UNDER_GLOBAL_LOCK;
    int ToInt() const TB_UNDER_GLOBAL_LOCK;
    double ToDouble() const TB_UNDER_GLOBAL_LOCK;
    float ToFloat() const TB_UNDER_GLOBAL_LOCK;

    static TBString FromBytes(char const* text, int encoding) TB_UNDER_GLOBAL_LOCK;
    // UTF-8 and the code pages write at most size bytes including the
    // terminator; UTF-16 writes whole units, at most size bytes, unterminated.
    void ToBytes(char* buffer, int size, int encoding) const TB_UNDER_GLOBAL_LOCK;
    TBString ToBase64() const TB_UNDER_GLOBAL_LOCK;

private:
    struct Block;
    void _Release();
    Block* m_block;
};

inline bool operator==(char16_t const* text, TBString const& s)
{
    return s == text;
}
inline bool operator!=(char16_t const* text, TBString const& s)
{
    return !(s == text);
}

TBString operator+(TBString const& a, TBString const& b) TB_UNDER_GLOBAL_LOCK;
TBString operator+(char16_t const* a, TBString const& b) TB_UNDER_GLOBAL_LOCK;
TBString operator+(TBString const& a, char16_t const* b) TB_UNDER_GLOBAL_LOCK;

// Free functions over NUL-terminated UTF-16 texts; null is accepted everywhere.
int TBStringLength(char16_t const* text);
char16_t* TBStringCopy(char16_t* dest, char16_t const* src);
char16_t* TBStringCopyN(char16_t* dest, char16_t const* src, int n);
int TBStringCompare(char16_t const* a, char16_t const* b);
int TBStringCompareN(char16_t const* a, char16_t const* b, int n);
// A malloc copy the caller frees; null for null or when memory runs out.
char16_t* TBStringDuplicate(char16_t const* text);

// "%1".."%9" stand for the arguments, "%%" for "%"; "\n" is a line feed and
// "\\" a backslash; any other backslash pair is dropped.
TBString TBStringFormat(TBTList<TBString> const& args, TBString const& format) TB_UNDER_GLOBAL_LOCK;

// Locale-independent strtol / strtod over the text's first 255 UTF-8 bytes.
long TBStringToLong(char16_t const* text, char16_t const** end, int base);
double TBStringToDouble(char16_t const* text, char16_t const** end);

// UTF-8 (length -1: up to the NUL) to at most capacity units; count receives the
// units written, also on failure. The output is not terminated.
[[nodiscard]] u32 TBStringUTF8_UTF16(char const* text, int length, char16_t* out, int capacity, int& count);
// count units to UTF-8 into size bytes, always terminated (when size > 0); stops
// at the first unit that does not fit. Returns the bytes written before the terminator.
int TBStringUTF16_UTF8(char16_t const* text, int count, char* out, int size);
