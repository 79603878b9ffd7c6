// Arbitrary bytes as a big dictionary file: opening, reading, writing and recomputing the
// digests of a corrupt file fail with a record or succeed, and always end (chains and shared
// nodes of a hostile file are bounded by its size).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBTBigDico.h"

namespace
{
struct Key
{
    u32 hash;
    u32 id;
    u32 GetHashCode() const { return hash; }
    int Compare(Key const& other) const
    {
        if (hash != other.hash)
            return hash < other.hash ? -1 : 1;
        return id == other.id ? 0 : (id < other.id ? -1 : 1);
    }
    bool operator==(Key const& other) const { return Compare(other) == 0; }
};

std::string const& FilePath()
{
    static std::string& path = *new std::string("/tmp/TBBigDicoFuzz." + std::to_string(getpid()));
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 8 || size > 1 << 16)
        return 0;
    // The first 8 bytes choose the keys asked for and written; the rest is the file.
    Key key = {u32(data[0] | data[1] << 8 | data[2] << 16 | u32(data[3]) << 24), data[4]};
    u8 operations = data[5];
    FILE* file = fopen(FilePath().c_str(), "wb");
    if (!file)
        abort();
    fwrite(data + 8, 1, size - 8, file);
    fclose(file);

    TBString path = TBString::FromBytes(FilePath().c_str(), TBString::kEncodingUTF8);
    {
        TBTBigDico<Key, u32> dico;
        if (dico.Open(path) == 0)
        {
            u32 value = 0, found = 0;
            (void)dico.Get(key, value, found);
            if (operations & 1)
                (void)dico.Set(key, 0x12345678);
            if (operations & 2)
                (void)dico.EnableDigests(!dico.GetDigests());
            if (operations & 4)
            {
                Key other = {key.hash * 16 + 3, key.id + 1};
                (void)dico.Set(other, 7);
                (void)dico.Get(other, value, found);
            }
        }
        (void)dico.Close();
        if (!dico.GetPath().IsEmpty() || TBBigDico::GetPathLockCountForTesting(path) > 0)
            abort();
    }
    TBError::GetCurrent().GetErrors().RemoveAll();
    unlink(FilePath().c_str());
    return 0;
}
