// The free functions over NUL-terminated UTF-16 texts (null is accepted everywhere), and the
// expansion of format texts.
#include "TBString.h"

#include "TBSystemDataInternal.h"
#include "TBTList.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Counts units, so a surrogate pair counts as two.
int TBStringLength(char16_t const* text)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n])
        n++;
    // No text of the system comes near 2^31 units; past that every int index would wrap.
    if (n > INT_MAX)
    {
        fprintf(stderr, "TBStringLength: text longer than 2^31 units\n");
        abort();
    }
    return int(n);
}

// dest must have room for the text and its terminator. A null src makes dest an empty text.
char16_t* TBStringCopy(char16_t* dest, char16_t const* src)
{
    size_t i = 0;
    if (src)
        for (; src[i]; i++)
            dest[i] = src[i];
    dest[i] = 0;
    return dest;
}

// Copies at most n units and then adds the NUL, so dest needs room for n + 1. When n is zero or
// less, dest is not touched, not even terminated.
char16_t* TBStringCopyN(char16_t* dest, char16_t const* src, int n)
{
    if (n <= 0)
        return dest;
    int i = 0;
    if (src)
        for (; i < n && src[i]; i++)
            dest[i] = src[i];
    dest[i] = 0;
    return dest;
}

// Orders by unit value, with no regard to language or case. Null comes before every text, even an
// empty one.
int TBStringCompare(char16_t const* a, char16_t const* b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    for (;; a++, b++)
    {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
}

int TBStringCompareN(char16_t const* a, char16_t const* b, int n)
{
    if (n <= 0 || a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    for (int i = 0; i < n; i++)
    {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (!a[i])
            return 0;
    }
    return 0;
}

// The copy comes from malloc and belongs to the caller, who releases it with free. Null means null
// text or no memory.
char16_t* TBStringDuplicate(char16_t const* text)
{
    if (!text)
        return nullptr;
    size_t n = size_t(TBStringLength(text)) + 1;
    char16_t* copy = static_cast<char16_t*>(malloc(n * sizeof(char16_t)));
    if (copy)
        memcpy(copy, text, n * sizeof(char16_t));
    return copy;
}

// An argument number is one digit: "%12" inserts the first argument and then a plain 2. Inserted
// texts are not scanned for escapes again.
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
                // A unit that is no digit converts to 0, so it fails the range test like "%0" or a
                // number past the list, and nothing is inserted.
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
