// Key and time texts as read back from stored files: any units must parse or fail
// cleanly, and what parses must print back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBKey.h"
#include "TBString.h"
#include "TBTime.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    TBGlobalLock lock;
    int count = int(size / 2 > 64 ? 64 : size / 2);
    char16_t units[64];
    memcpy(units, data, size_t(count) * 2);
    TBString text(units, count);

    TBKey key;
    if (key.FromString(units, count) == 0)
    {
        TBString printed;
        key.ToString(printed);
        TBKey again;
        if (again.FromString(printed) != 0 || again != key)
            abort();
    }
    TBTime time;
    if (time.FromString(text) == 0)
    {
        TBTime again;
        if (again.FromString(time.ToString()) != 0 || again != time)
            abort();
    }
    else if (!time.IsNull())
        abort();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
