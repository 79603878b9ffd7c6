// Iteration and document texts and records from arbitrary bytes: a text that parses prints back
// to an equal iteration, a record that reads writes back to the same bytes.
#include "TBCMDocument.h"
#include "TBCMIteration.h"
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 4096)
        return 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    // Text: the bytes as UTF-16 units.
    std::u16string units(size / 2, u'\0');
    memcpy(&units[0], data, units.size() * 2);
    TBCMIteration iteration;
    if (iteration.FromString(units.data(), int(units.size())) == 0)
    {
        TBCMIteration back;
        if (back.FromString(iteration.ToString()) != 0 || !(back == iteration) ||
            !(back.GetDigest() == iteration.GetDigest()))
            abort();
    }
    else if (TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();

    // Records: an iteration, then a document, from the same bytes.
    TBStreamBufferConst input(data, unsigned(size));
    TBCMIteration read;
    if (read.Unstream(input) == 0)
    {
        TBStreamBufferMemory out;
        if (read.Stream(out) != 0 || memcmp(out.GetData(), data, TBCMIteration::kStreamBytes) != 0)
            abort();
    }
    TBStreamBufferConst documentInput(data, unsigned(size));
    TBCMDocument document;
    if (document.Unstream(documentInput) == 0)
    {
        TBStreamBufferMemory out;
        if (document.Stream(out) != 0 || memcmp(out.GetData() + 4, data + 4, 16) != 0 ||
            out.GetData()[0] != (data[0] | data[1] | data[2] | data[3] ? 1 : 0))
            abort();
    }
    return 0;
}
