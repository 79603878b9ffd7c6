// Font and colour texts as read from styles, settings and font caches: any units must parse
// or fail cleanly, a failure must leave the value as it was (fonts) or 0 (colours), and what
// parses must print a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBString.h"
#include "TBUIColor.h"
#include "TBUIFont.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    TBGlobalLock lock;
    constexpr int kMaxUnits = 256;
    int const count = int(size / 2 > kMaxUnits ? kMaxUnits : size / 2);
    char16_t units[kMaxUnits];
    memcpy(units, data, size_t(count) * 2);
    TBString const text(units, count);

    TBUIFont const before(u"Before", 7.5f, TBUIFont::Italic);
    TBUIFont font = before;
    if (font.FromString(text) == 0)
    {
        TBString const printed = font.ToString();
        TBUIFont again;
        if (again.FromString(printed) != 0 || again.ToString() != printed)
            abort();
    }
    else if (!(font == before) || TBError::GetCurrent().GetErrors().GetCount() != 1)
        abort();
    TBError::GetCurrent().GetErrors().RemoveAll();

    TBUIColor colour(0x12345678u);
    if (colour.FromString(text) == 0)
    {
        TBUIColor again;
        if (again.FromString(colour.ToString()) != 0 || again != colour)
            abort();
    }
    else if (colour.GetValue() != 0 || TBError::GetCurrent().GetErrors().GetCount() != 1)
        abort();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
