/*
 * Splits and joins path text, converts it between UTF-16 and UTF-8, and asks the file system about
 * the path it names. Names and parents are cut at the last separator, and GetRoot repeats the
 * GetParent step. The queries encode the path with ToUTF8 and pass it to StatUnlocked anew on each
 * call, so no answer is cached. A failed stat reads as false or 0 without an error record, except
 * in GetLastModificationTime, which raises one.
 */
#include "TBFilePath.h"

#include <sys/stat.h>

#include <climits>

#include "TBError.h"
#include "TBFilePathInternal.h"
#include "TBTime.h"

using namespace TBFilePathInternal;

namespace
{

bool IsSeparator(char16_t unit)
{
    return unit == u'/' || unit == u'\\';
}

int LastSeparator(TBString const& text)
{
    char16_t const* chars = text.GetChars();
    for (int i = text.GetLength() - 1; i >= 0; --i)
        if (IsSeparator(chars[i]))
            return i;
    return -1;
}

} // namespace

// ---- Path text ----

TBFilePath& TBFilePath::operator+=(TBString const& name)
{
    // An empty path does not count as ending in a separator, so joining "a" to it gives "/a",
    // while "x" and "a" give "x/a".
    bool endsWithSeparator = !IsEmpty() && GetChars()[GetLength() - 1] == u'/';
    bool nameStartsWithSeparator = !name.IsEmpty() && name.GetChars()[0] == u'/';
    if (!endsWithSeparator && !nameStartsWithSeparator)
        TBString::operator+=(u'/');
    TBString::operator+=(name);
    return *this;
}

TBFilePath TBFilePath::operator+(TBString const& name) const
{
    TBFilePath result(*this);
    result += name;
    return result;
}

TBString TBFilePath::GetName() const
{
    int separator = LastSeparator(*this);
    if (separator < 0)
        return *this;
    return Mid(separator + 1, -1);
}

// The result has no trailing separator. Both "/a" and "a" give an empty path, which is what loops
// that climb through parents stop on.
TBFilePath TBFilePath::GetParent() const
{
    int separator = LastSeparator(*this);
    if (separator <= 0)
        return TBFilePath();
    return TBFilePath(Mid(0, separator));
}

// Climbs until the next parent would be empty: "/a/b/c" goes to "/a/b", then to "/a", which is
// returned. A bare name gives an empty path.
TBFilePath TBFilePath::GetRoot() const
{
    TBFilePath root = GetParent();
    for (;;)
    {
        TBFilePath parent = root.GetParent();
        if (parent.IsEmpty())
            return root;
        root = parent;
    }
}

// Cuts after the first separator: "/a/b" gives "a/b", but "a/b/c" gives "b/c". Without a separator
// the result is empty.
TBFilePath TBFilePath::RemoveRoot() const
{
    char16_t const* chars = GetChars();
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        if (IsSeparator(chars[i]))
            return TBFilePath(Mid(i + 1, -1));
    return TBFilePath();
}

TBString TBFilePath::GetExtension() const
{
    // Searching the name alone keeps a folder's dot from counting: "v1.2/readme" has no extension.
    // "x.tar.gz" gives "gz", and ".profile" gives "profile".
    TBString name = GetName();
    int dot = name.ReverseFind(u'.');
    if (dot < 0)
        return TBString();
    return name.Mid(dot + 1, -1);
}

// Turns text into a single name by doubling each underscore and putting one underscore for '/',
// ':' and '@': "a_b/c" becomes "a__b_c".
TBString TBFilePath::MakeFileName(TBString const& text)
{
    char16_t const* chars = text.GetChars();
    int length = text.GetLength();
    // This count must match what the second loop writes, since the buffer gets exactly this size:
    // "a_b/c" has 5 units and one underscore, so 6.
    int size = length;
    for (int i = 0; i < length; ++i)
        if (chars[i] == u'_')
            ++size;
    TBString result;
    if (size == 0)
        return result;
    char16_t* out = result.GetBuffer(size);
    for (int i = 0; i < length; ++i)
    {
        char16_t unit = chars[i];
        if (unit == u'_')
        {
            *out++ = u'_';
            *out++ = u'_';
        }
        else if (unit == u'/' || unit == u':' || unit == u'@')
            *out++ = u'_';
        else
            *out++ = unit;
    }
    return result;
}

// ---- Encoding ----

std::string TBFilePath::ToUTF8() const
{
    int length = GetLength();
    if (length == 0)
        return std::string();
    // Three bytes per unit cover every unit, and a surrogate pair's four bytes.
    size_t size = size_t(length) * 3 + 1;
    std::string bytes(size, '\0');
    int written = TBStringUTF16_UTF8(GetChars(), length, &bytes[0], int(size));
    bytes.resize(size_t(written));
    return bytes;
}

bool TBFilePath::FromUTF8(char const* bytes, size_t length, TBString& text)
{
    text = TBString();
    if (length == 0)
        return true;
    // Keeps the sizes below within int: at the limit of 715827882 bytes, three times that plus 1
    // is exactly INT_MAX.
    if (length > size_t(INT_MAX) / 3)
        return false;
    // A name that does not decode is skipped, not an error of the caller.
    TBError::ReentryProtection quiet;
    std::vector<char16_t> units(length + 1);
    int count = 0;
    if (TBStringUTF8_UTF16(bytes, int(length), units.data(), int(length), count) != 0)
        return false;
    // Encoding the result again must give back the same bytes. Otherwise the decoded text would
    // name a different file from the one the bytes name. On failure text stays empty.
    std::string again(size_t(count) * 3 + 1, '\0');
    int written = TBStringUTF16_UTF8(units.data(), count, &again[0], int(again.size()));
    if (size_t(written) != length || memcmp(again.data(), bytes, length) != 0)
        return false;
    text = TBString(units.data(), count);
    return true;
}

// ---- Queries ----

bool TBFilePath::IsFile(TBTime* modified) const
{
    struct stat st;
    if (StatUnlocked(ToUTF8(), st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (modified)
        *modified = TBTime::FromTimeT(long(st.st_mtime));
    return true;
}

bool TBFilePath::IsDirectory() const
{
    struct stat st;
    return StatUnlocked(ToUTF8(), st) == 0 && S_ISDIR(st.st_mode);
}

bool TBFilePath::IsSymbolicLink() const
{
    struct stat st;
    return StatUnlocked(ToUTF8(), st, false) == 0 && S_ISLNK(st.st_mode);
}

i32 TBFilePath::GetSize() const
{
    // Sizes above 2147483647 are clamped, so a 3 GiB file reports that number rather than a
    // negative one.
    u64 size = GetSize64();
    return size > u64(INT32_MAX) ? INT32_MAX : i32(size);
}

u64 TBFilePath::GetSize64() const
{
    struct stat st;
    // A caller cannot tell a failed stat from an empty file by this 0.
    if (StatUnlocked(ToUTF8(), st) != 0)
        return 0;
    return u64(st.st_size);
}

TBTime TBFilePath::GetLastModificationTime() const
{
    struct stat st;
    if (int error = StatUnlocked(ToUTF8(), st))
    {
        RaiseErrno(TBFilePathSource, __LINE__, "GetLastModificationTime.stat", error) << *this;
        return TBTime();
    }
    return TBTime::FromTimeT(long(st.st_mtime));
}
