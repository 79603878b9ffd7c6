// The download list reader on arbitrary bytes: a list it accepts holds only paths that stay
// below the install root, and a list it refuses leaves nothing behind but its error record.
#include <cstdlib>
#include <cstring>

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBInstallBundle.h"
#include "TBStreamBufferConst.h"
#include "TBStreamReader.h"

namespace
{
bool StaysBelowTheRoot(TBString const& path)
{
    if (!path.StartsWith(u"/") || path.EndsWith(u"/"))
        return false;
    TBTList<TBString> pieces;
    path.Split(pieces, u'/');
    for (i32 i = 1; i < pieces.GetCount(); i++)
    {
        if (pieces[i].IsEmpty() || pieces[i] == u"." || pieces[i] == u".." || pieces[i].Find(u'\\') >= 0)
            return false;
    }
    return pieces.GetCount() >= 2;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    TBGlobalLock lock;
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamBufferConst* stream = new TBStreamBufferConst(data, u32(size));
    TBObjectDeleteHandler<TBStreamBufferConst> owner(stream);
    TBTList<TBInstallDownload> list;
    list.Add().path = u"/left over";
    u32 result = TBInstallBundle::ReadDownloadList(R<TBStream>(stream), list);
    if (result != 0)
    {
        if (list.GetCount() != 0 || TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
        return 0;
    }
    // At most one record per four lines (a line ends at CR, LF or a 0 byte, or is cut after the
    // reader's longest line), and every path cleaned for good.
    size_t ends = size / TBStreamReader::kMaxLineBytes + 1;
    for (size_t i = 0; i < size; i++)
        ends += data[i] == '\n' || data[i] == '\r' || data[i] == 0;
    if (size_t(list.GetCount()) > ends / 4)
        abort();
    for (i32 i = 0; i < list.GetCount(); i++)
    {
        TBString again;
        if (!StaysBelowTheRoot(list[i].path) || TBInstallBundle::CleanPath(list[i].path, again) ||
            again != list[i].path)
            abort();
    }
    return 0;
}
