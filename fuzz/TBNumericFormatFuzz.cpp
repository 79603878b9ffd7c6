// Number texts in every dimension and format: Parse over arbitrary text, then Format of what
// was read and Parse of that text again. A failure must leave an error record; nothing may
// crash, convert out of range or nest with the input.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBNumericFormat.h"
#include "TBString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Formats the way descriptions name them; the first bytes of the input choose one.
char16_t const* const kFormats[] = {
    u"",
    u"None,0",
    u"None,3",
    u"Length",
    u"Length,2,meter,1",
    u"Length,0,mile",
    u"Length,fract16,foot",
    u"Length,fract32,inch",
    u"Length,1,yard,1",
    u"Angle,-1,degree",
    u"Time,0,minute",
    u"Price,2,EUR,1",
    u"Surface,4,squareFeet",
    u"Ratio,0,percent",
    u"Length,40,kilometer",
};

void Check(bool condition)
{
    if (!condition)
        abort();
}

bool ParseChecked(TBNumericFormat const& format, TBString const& text, double& value, int localised)
{
    TBError::GetCurrent().GetErrors().RemoveAll();
    if (format.Parse(text, value, localised) == 0)
        return true;
    Check(TBError::GetCurrent().GetErrors().GetCount() > 0);
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 2 || size > 4096)
        return 0;
    TBNumericFormat format;
    Check(TBNumericFormat::Create(TBString(kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])]),
                                  format) == 0);
    int localised = data[1] & 1;
    std::string bytes(reinterpret_cast<char const*>(data + 2), size - 2);
    TBString text = TBString::FromBytes(bytes.c_str(), TBString::kEncodingUTF8);

    double value = 0;
    ParseChecked(format, text, value, localised);
    TBString shown;
    format.Format(shown, value, localised);
    Check(!shown.IsEmpty());
    double again = 0;
    ParseChecked(format, shown, again, localised);
    return 0;
}
