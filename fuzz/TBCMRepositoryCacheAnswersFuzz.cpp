// What the repository server and storage hand the cache, from arbitrary bytes: the first byte
// chooses the reader (the "/ConfGet" answer, the "/ConfHash" answer, a downloaded blob of an
// iteration, of its information document or of a graph, an information document), the rest is
// the answer. A reader must end, a failure must leave a record, and what a reader accepts must
// hold what it promises (a download its declared size and digest, a packet answer removing only
// packets it confirms).
#include "TBCMRepositoryCache.h"
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{
void CheckFailure(u32 failed)
{
    if (failed && TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();
}

TBString HexText(uint8_t const* bytes, size_t count)
{
    static char16_t const hex[] = u"0123456789abcdef";
    TBString text;
    for (size_t i = 0; i < count; i++)
    {
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 15];
    }
    return text;
}

TBCMDocument FixedDocument(u8 seed)
{
    u8 key[16];
    std::memset(key, seed, sizeof key);
    TBKey k;
    k.SetBytes(key);
    return TBCMDocument(k, 0);
}

void Lookup(uint8_t const* data, size_t size)
{
    TBStreamBufferConst answer(data, unsigned(size));
    TBTDictionary<TBCMDocument, TBCMIteration> config;
    TBTList<TBCMDocument> members;
    CheckFailure(TBCMRepositoryCache::ReadLookupAnswer(answer, config, members));
    // Every entry read is set, and no entry comes from nothing.
    if (config.GetCount() > members.GetCount() ||
        u64(members.GetCount()) * (TBCMDocument::kStreamBytes + TBCMIteration::kStreamBytes + 4) > size)
        abort();
    for (i32 i = 0; i < members.GetCount(); i++)
        if (!config.Contains(members[i]))
            abort();
}

void Packets(uint8_t const* data, size_t size)
{
    // Remembered packets: documents of the answer's own first entries, so that a match happens.
    TBTDictionary<TBCMDocument, TBCryptoSHA256> digests;
    for (size_t at = 12, n = 0; at + 56 <= size && n < 4; at += 56, n++)
    {
        TBStreamBufferConst entry(data + at, 56);
        TBCMDocument document;
        if (document.Unstream(entry))
            break;
        TBCryptoSHA256 digest;
        // Every other one remembers a digest the answer does not give.
        if (n % 2 == 0)
            for (int w = 0; w < 8; w++)
            {
                u32 word = 0;
                std::memcpy(&word, data + at + 24 + 4 * w, 4);
                digest.SetWord(w, word);
            }
        digests.Set(document, digest);
    }
    digests.Set(FixedDocument(0xA5), TBCryptoSHA256());
    TBTDictionary<TBCMDocument, TBCryptoSHA256> const before = digests;
    TBStreamBufferConst answer(data, unsigned(size));
    CheckFailure(TBCMRepositoryCache::ReadPacketAnswer(answer, digests));
    for (i32 i = 0; i < digests.GetCount(); i++)
    {
        int found = 0;
        TBCryptoSHA256 const& kept = before.Get(digests.GetKey(i), found);
        if (!found || !(kept == digests.GetValue(i)))
            abort();
    }
}

// mode 0: "Iterations/<the 32 bytes that follow as text>", 1: the same + ".xml", 2: a graph.
void Download(int mode, uint8_t const* data, size_t size)
{
    if (mode < 2 && size < 32)
        return;
    TBString folder = TBCMRepository::GetIterationsFolder();
    TBString item;
    if (mode == 0)
        item = HexText(data, 32);
    else if (mode == 1)
        item = HexText(data, 32) + u".xml";
    else
    {
        folder = TBCMRepository::GetIterationGraphsFolder();
        item = u"01234567-89ab-cdef-0123-456789abcdef.xml";
    }
    if (mode < 2)
    {
        data += 32;
        size -= 32;
    }
    TBStreamBufferMemory blob;
    if (size && blob.Write(data, u32(size)))
        abort();
    TBStreamBufferMemory content;
    u32 const failed = TBCMRepositoryCache::InflateDownload(folder, item, blob, content);
    CheckFailure(failed);
    if (failed)
        return;
    u32 declared = 0;
    if (size < 4)
        abort();
    std::memcpy(&declared, data, 4);
    if (content.GetSize64() != declared)
        abort();
    if (mode == 0)
    {
        TBCryptoSHA256 digest;
        TBString text;
        if (content.SetPos64(0) || digest.FromStream(content))
            abort();
        digest.ToString(text);
        if (text != item)
            abort();
    }
}

void Information(uint8_t const* data, size_t size)
{
    TBStreamBufferConst in(data, unsigned(size));
    TBString text, user;
    TBTime time;
    u32 const failed = TBCMRepository::ReadIterationInfo(in, text, time, user);
    CheckFailure(failed);
    if (failed)
        return;
    // An accepted time is one the document can hold again.
    TBTime again;
    if (again.FromString(time.ToString()) || !(again == time))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size < 1 || size > 64 * 1024)
        return 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    switch (data[0] % 6)
    {
    case 0:
        Lookup(data + 1, size - 1);
        break;
    case 1:
        Packets(data + 1, size - 1);
        break;
    case 2:
    case 3:
    case 4:
        Download(data[0] % 6 - 2, data + 1, size - 1);
        break;
    default:
        Information(data + 1, size - 1);
        break;
    }
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
