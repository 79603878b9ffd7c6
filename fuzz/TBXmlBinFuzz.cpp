// Reads arbitrary bytes as binary XML, as a tree and through the SAX form. Both agree on
// success; a failure leaves an error record; a tree that was read writes and reads back to
// the same bytes.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
class Balance : public TBObject
{
public:
    void OnStart(TBXmlString const&) { open++; }
    void OnEnd(TBXmlString const&)
    {
        if (--open < 0)
            abort();
    }
    long open = 0;
};

bool SameBytes(TBStreamBufferMemory& a, TBStreamBufferMemory& b)
{
    return a.GetSize64() == b.GetSize64() && memcmp(a.GetData(), b.GetData(), size_t(a.GetSize64())) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 1 << 20)
        return 0;
    TBStreamBufferConst input(data, u32(size));
    TBXmlDom root;
    u32 tree = TBXmlParser::UnstreamBin(input, root);
    if (tree != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();

    TBStreamBufferConst again(data, u32(size));
    Balance balance;
    R<TBObject> user(&balance);
    u32 sax = TBXmlParser::UnstreamBinSAX(
        again, user, static_cast<TBXmlParser::StartElementCallback>(&Balance::OnStart), nullptr, nullptr,
        static_cast<TBXmlParser::EndElementCallback>(&Balance::OnEnd), nullptr, nullptr);
    if (sax != tree || (sax == 0 && balance.open != 0))
        abort();
    if (tree != 0)
        return 0;

    for (unsigned int flags : {0u, 1u})
    {
        TBStreamBufferMemory first;
        if (TBXmlParser::StreamBin(root, first, flags) != 0 || first.SetPos64(0) != 0)
            abort();
        TBXmlDom back;
        if (TBXmlParser::UnstreamBin(first, back) != 0)
            abort();
        TBStreamBufferMemory second;
        if (TBXmlParser::StreamBin(back, second, flags) != 0 || !SameBytes(first, second))
            abort();
    }
    return 0;
}
