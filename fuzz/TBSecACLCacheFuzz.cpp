// Arbitrary bytes as a command-authorization cache file, both as the file itself and as the plain
// text inside a well enciphered one. What reads back writes and reads back to the same entries.
#include <cstdint>
#include <cstdlib>

#include "TBCryptoAES.h"
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBSecACLCache.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"

namespace
{
constexpr char16_t kConnection[] = u"fuzz";
// Far beyond any time in the input: every entry with a valid time is young enough.
constexpr float kLifetime = 1e30f;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 1 << 16)
        return 0;
    TBTime now = TBTime::FromTimeT(2000000000L);
    TBSecACLCache::Entries entries;
    {
        TBStreamBufferConst file(data, u32(size));
        (void)TBSecACLCache::ReadStream(file, kConnection, now, kLifetime, entries); // either way
    }

    TBStreamBufferMemory file;
    {
        u8 key[TBCryptoAES::kKeyBytes];
        TBCryptoAES aes;
        if (TBCryptoAES::MakeKey(key, TBString(kConnection) + u"Commands") ||
            aes.OpenEncrypt(key, R<TBStream>(&file), 0) || aes.Write(data, u32(size)) || aes.Close() ||
            file.SetPos64(0))
            abort();
    }
    u32 result = TBSecACLCache::ReadStream(file, kConnection, now, kLifetime, entries);
    TBError::GetCurrent().GetErrors().RemoveAll();
    if (result)
        return 0;

    TBStreamBufferMemory again;
    if (TBSecACLCache::WriteStream(again, kConnection, entries) || again.SetPos64(0))
        abort();
    TBSecACLCache::Entries back;
    if (TBSecACLCache::ReadStream(again, kConnection, now, kLifetime, back) ||
        back.GetCount() != entries.GetCount())
        abort();
    for (i32 i = 0; i < entries.GetCount(); i++)
    {
        int found = 0;
        if (!(back.Get(entries.GetKey(i), found) == entries.GetValue(i)) || !found)
            abort();
    }
    return 0;
}
