// Typed characters as key events, shared by both backends.
#include "TBPlatBackend.h"

#include <cstring>
#include <vector>

namespace TBPlat
{

// Latin-1 characters are their own keysyms; others get the Unicode flag, so U+20AC becomes
// 0x010020ac.
uint32_t UnicodeKeysym(uint32_t cp)
{
    return cp < 0x100 ? cp : 0x01000000u | cp;
}

// At most four of the eight zeroed bytes are filled, so the text always ends with a NUL. Zero,
// surrogates and values beyond U+10FFFF give an empty text. U+20AC gives e2 82 ac.
void PutUtf8(uint32_t cp, char (&text)[8])
{
    memset(text, 0, sizeof text);
    if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return;
    if (cp < 0x80)
        text[0] = char(cp);
    else if (cp < 0x800)
    {
        text[0] = char(0xc0 | (cp >> 6));
        text[1] = char(0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        text[0] = char(0xe0 | (cp >> 12));
        text[1] = char(0x80 | ((cp >> 6) & 0x3f));
        text[2] = char(0x80 | (cp & 0x3f));
    }
    else
    {
        text[0] = char(0xf0 | (cp >> 18));
        text[1] = char(0x80 | ((cp >> 12) & 0x3f));
        text[2] = char(0x80 | ((cp >> 6) & 0x3f));
        text[3] = char(0x80 | (cp & 0x3f));
    }
}

namespace
{
// Strict UTF-8: no overlong forms, surrogates or values beyond U+10FFFF.
bool DecodeUtf8(unsigned char const* s, size_t length, std::vector<uint32_t>& out)
{
    size_t i = 0;
    while (i < length)
    {
        unsigned char const b = s[i];
        uint32_t cp = 0;
        size_t more = 0;
        // The smallest value that needs this many bytes. The pair c0 80 decodes to 0, which is
        // below 0x80, and is refused as overlong.
        uint32_t least = 0;
        if (b < 0x80)
            cp = b;
        else if ((b & 0xe0) == 0xc0)
        {
            cp = b & 0x1f;
            more = 1;
            least = 0x80;
        }
        else if ((b & 0xf0) == 0xe0)
        {
            cp = b & 0x0f;
            more = 2;
            least = 0x800;
        }
        else if ((b & 0xf8) == 0xf0)
        {
            cp = b & 0x07;
            more = 3;
            least = 0x10000;
        }
        else
            return false;
        // i is below length here, so the subtraction cannot wrap.
        if (more > length - i - 1)
            return false;
        for (size_t k = 1; k <= more; ++k)
        {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Lead bytes f5 to f7 pass the mask above and are stopped only here: f5 already means at
        // least 0x140000.
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        out.push_back(cp);
        i += more + 1;
    }
    return true;
}
} // namespace

// The whole text is decoded first, so bad UTF-8 queues nothing. An empty text succeeds without an
// event.
uint32_t QueueTextEvents(Event const& base, char const* utf8, size_t length, std::deque<Event>& queue)
{
    std::vector<uint32_t> characters;
    if (!DecodeUtf8(reinterpret_cast<unsigned char const*>(utf8), length, characters))
    {
        SetLastError("the typed text is not UTF-8");
        return 1;
    }
    bool first = true;
    for (uint32_t cp : characters)
    {
        Event e = base;
        // Only the first character keeps the kind of the base event, which may be a repeat; the
        // others count as fresh presses.
        if (!first)
            e.kind = EventKind::KeyDown;
        first = false;
        e.keysym = UnicodeKeysym(cp);
        PutUtf8(cp, e.text);
        queue.push_back(e);
    }
    return 0;
}

} // namespace TBPlat
