// Arbitrary bytes as an enciphered stream, raw or not. Reading in single bytes and in large
// pieces gives the same outcome; what reads back enciphers and reads back again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TBCryptoAES.h"
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"

namespace
{
u8 const Key[TBCryptoAES::kKeyBytes] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 1,  2,  3,
                                        4,    5,    6,    7,    8,    9,    10,   11,   12, 13, 14,
                                        15,   16,   17,   18,   19,   20,   21,   22,   23, 24};

// 0 with the data, or 1.
u32 ReadAll(u8 const* data, size_t size, u32 raw, u32 piece, std::string& out)
{
    out.clear();
    TBStreamBufferConst input(data, u32(size));
    TBCryptoAES aes;
    if (aes.OpenDecrypt(Key, R<TBStream>(&input), raw))
        return 1;
    char buffer[4096];
    for (;;)
    {
        u32 got = 0;
        if (aes.Read(buffer, piece, &got))
            return 1;
        if (got > piece)
            abort();
        if (got == 0)
            return aes.Close();
        out.append(buffer, got);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 1 << 16)
        return 0;
    u32 raw = data[0] & 1;
    data++;
    size--;
    std::string small, large;
    u32 first = ReadAll(data, size, raw, 1, small);
    u32 second = ReadAll(data, size, raw, 4096, large);
    TBError::GetCurrent().GetErrors().RemoveAll();
    if (first != second || (first == 0 && small != large))
        abort();
    if (first != 0)
        return 0;

    TBStreamBufferMemory again;
    TBCryptoAES aes;
    if (aes.OpenEncrypt(Key, R<TBStream>(&again), raw) || aes.Write(small.data(), u32(small.size())) ||
        aes.Close())
        abort();
    std::string back;
    // Raw mode fills the last block with spaces, and they read back as data.
    std::string expected = raw ? small + std::string(16 - small.size() % 16, ' ') : small;
    if (ReadAll(again.GetData(), size_t(again.GetSize64()), raw, 4096, back) || back != expected)
        abort();
    return 0;
}
