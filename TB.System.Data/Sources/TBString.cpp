/*
 * Holds text of 16-bit units in a reference-counted heap block that copies share until one of them
 * is edited. GetBuffer is the gate to writing: edits made in place go through it and get a block
 * no other string holds, while Trim, Mid and the pattern Replace build a new string instead. The
 * block stores no length, so GetLength measures up to the 0 unit on each call. The constructors
 * keep empty text as a null block. Sharing a block needs the global lock; moving a string hands
 * its block over uncounted.
 */
#include "TBString.h"

#include "TBGlobalLock.h"
#include "TBSystemDataInternal.h"
#include "TBTList.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Room allocated for a block of n units: count and hash (8 bytes), the units, the
// terminator, and two bytes of slack.
constexpr size_t kBlockOverhead = 12;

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

    // The caller gets the one reference and must fill the n units, which malloc leaves unset. For
    // n = 3 that is 6 bytes of units plus 12, with the terminator at unit 3.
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
        // Checked even when the count is still 1, because this copy is what makes the block
        // shared.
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
    // Without this test a move onto itself would release the block and leave the string empty.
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
    // 0 stands for not yet computed, so a text that hashes to 0 is worked out again on each call.
    if (m_block->hash)
        return m_block->hash;
    // h × 31 + unit, four units a step: one multiplication on the chain from one step to the
    // next instead of four. A unit is read only after the one before it was not the end.
    u32 h = 0;
    for (char16_t const* p = Block::Text(m_block);; p += 4)
    {
        u32 const a = p[0];
        if (!a)
            break;
        u32 const b = p[1];
        if (!b)
        {
            h = h * 31 + a;
            break;
        }
        u32 const c = p[2];
        if (!c)
        {
            // 961 is 31 × 31. For "ab" h is still 0 and the result is 97 × 31 + 98 = 3105, the
            // same as two single steps.
            h = h * 961 + a * 31 + b;
            break;
        }
        u32 const d = p[3];
        if (!d)
        {
            h = h * 29791 + a * 961 + b * 31 + c;
            break;
        }
        h = h * 923521 + a * 29791 + b * 961 + c * 31 + d;
    }
    m_block->hash = h;
    return h;
}

bool TBString::operator==(TBString const& other) const
{
    if (m_block == other.m_block)
        return true;
    if (!m_block || !other.m_block)
        return false;
    // Only hashes already cached are used; computing them here would cost a pass over both texts.
    // Equal hashes prove nothing, so the units are still compared.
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
    // An empty needle is found at 0, whatever start is and even in an empty string.
    if (needle.IsEmpty())
        return 0;
    if (IsEmpty())
        return -1;
    if (start < 0)
        start = 0;
    int length = GetLength();
    int n = needle.GetLength();
    // Widened so that a start near INT_MAX cannot overflow the sum. With 5 units and a needle of
    // 2, the last start that passes is 3.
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
    // Returns room for n writable units, keeping as much of the old text as fits; units beyond the
    // old text are unset and the caller must fill them. Finish writing before the string is copied
    // or hashed: a copy would share later writes, and a cached hash would go stale. For n of 0 or
    // less the string stays as it is.
    if (n <= 0)
        return nullptr;
    if (m_block && m_block->count < 2)
    {
        // A text of n units or more proves the block large enough. The real capacity is not
        // recorded, so a shorter text leads to a realloc, which may move the block.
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
    // A negative count means up to the end, and one that is too large is cut: on 5 units, Mid(3,
    // 10) gives the last 2.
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
    // The sum is formed in 64 bits so it cannot overflow before it is checked. Appending 2 units
    // to 3 asks for 5: the terminator goes to unit 5 and the copy overwrites the old one at unit
    // 3.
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
    // Shares a's block at first; an append that writes copies it before writing, so a stays
    // unchanged.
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
    // Looks before asking for a buffer, so a text with no a to z keeps its shared block and cached
    // hash. Other letters, accented ones included, are left alone.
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
    // With nothing to cut the block stays shared. An all-blank text has begin == end here, and Mid
    // with a count of 0 makes it empty.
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

// Matches are taken from left to right without overlap, and inserted text is not searched again.
// Replacing "aa" by "b" in "aaa" matches at 0, resumes at 2, finds nothing more and appends the
// rest: "ba".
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

// Adds to pieces without clearing it; an empty string adds nothing.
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
    // Splitting "a--b" at "--" matches at 1, adds "a" and moves i and from to 3, past the last
    // possible match at 2.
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
    // Runs even when the text ends in a separator, which therefore yields a closing empty piece.
    pieces.Add(TBString(text + from, length - from));
}

// Neighbouring separators give empty pieces: "a,,b" becomes "a", an empty string and "b".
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
