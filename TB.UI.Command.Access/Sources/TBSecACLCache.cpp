/*
 * Stores the granted rights of one connection as enciphered XML and reads them back. Read and
 * Write deal with the path and the file, while ReadStream and WriteStream handle the format on any
 * stream. Both directions derive the AES key from the connection name, so a file deciphers only
 * under the name it was written for. Write stores exactly the entries it is given, so a caller
 * that wants to keep older ones must read and merge first.
 */
#include "TBSecACLCache.h"
#include "TBConfiguration.h"
#include "TBCryptoAES.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

namespace
{
// A version below 1 stored bare expressions: commands ask for this privilege only.
constexpr char16_t kExecuteSuffix[] = u"/execute";

// Shared by reading and writing: a change to the suffix makes existing files undecipherable.
u32 MakeCacheKey(u8 key[TBCryptoAES::kKeyBytes], TBString const& connectionName)
{
    return TBCryptoAES::MakeKey(key, connectionName + u"Commands");
}
} // namespace

TBFilePath TBSecACLCache::GetPath(TBString const& connectionName)
{
    TBFilePath path = TBFilePath::GetApplicationDataDirectory(u"Tallowbrook") + u"Cache";
    path += connectionName.ToBase64() + u".tbconnection";
    return path;
}

float TBSecACLCache::GetLifetime()
{
    float days =
        TBConfiguration::GetWorkspace() == u"Production_MORVA" ? kProductionLifetimeDays : kLifetimeDays;
    return days * kSecondsPerDay;
}

u32 TBSecACLCache::Read(TBString const& connectionName, Entries& entries)
{
    entries.RemoveAll();
    TBFilePath path = GetPath(connectionName);
    if (!path.IsFile())
        return 0;
    TBStreamFile file;
    if (file.OpenRead(path))
        return 0;
    return ReadStream(file, connectionName, TBTime::Now(), GetLifetime(), entries);
}

u32 TBSecACLCache::ReadStream(TBStream& file, TBString const& connectionName, TBTime now, float lifetime,
                              Entries& entries)
{
    // Emptied before the first step that can fail, so a failed read leaves none of the caller's
    // old entries behind.
    entries.RemoveAll();
    u8 key[TBCryptoAES::kKeyBytes];
    if (MakeCacheKey(key, connectionName))
        return 1;
    TBCryptoAES aes;
    if (aes.OpenDecrypt(key, R<TBStream>(&file), 0))
        return 1;
    TBStreamBufferMemory plain;
    // The copy leaves the buffer at its end; the parser needs it back at the start.
    if (TBStream::Copy(aes, plain) || plain.SetPos64(0))
        return 1;
    TBXmlDom root;
    if (TBXmlParser::Parse(plain, root))
        return 1;
    int found = 0;
    // A document without the attribute counts as version 0, so its texts get the suffix too.
    bool bare = root.attributes.Get(TBString(u"version"), found).ToInt() < kVersion;
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        TBXmlDom const& child = root.children[i];
        if (child.name != u"authorized")
            continue;
        TBTime time;
        if (time.FromString(child.attributes.Get(TBString(u"time"), found)))
            continue;
        // With a lifetime of 864000 s (10 days), an entry 11 days old has an age of 950400 s and
        // is dropped.
        if (!(now - time < lifetime))
            continue;
        entries.Set(bare ? child.text + kExecuteSuffix : child.text, time);
    }
    return 0;
}

u32 TBSecACLCache::Write(TBString const& connectionName, Entries const& entries)
{
    TBFilePath path = GetPath(connectionName);
    if (path.GetParent().CreateDir())
        return 1;
    TBStreamFile file;
    // Granted rights under a key of their own: for this user's eyes only.
    if (file.OpenWriteSafe(path, TBStreamFile::kPrivatePermissions))
        return 1;
    if (WriteStream(file, connectionName, entries))
    {
        // The cipher or the XML writer failed: a part of the new file must not replace the old.
        file.Abandon();
        return 1;
    }
    // Closing can still fail, so its result decides whether the write succeeded.
    return file.Close();
}

u32 TBSecACLCache::WriteStream(TBStream& file, TBString const& connectionName, Entries const& entries)
{
    TBXmlDom root;
    root.name = u"command-authorization";
    root.attributes.Set(TBString(u"version"), TBString::FromInt(kVersion));
    for (i32 i = 0; i < entries.GetCount(); i++)
    {
        TBXmlDom& child = root.children.Add();
        child.name = u"authorized";
        child.attributes.Set(TBString(u"time"), entries.GetValue(i).ToString());
        child.text = entries.GetKey(i);
    }
    u8 key[TBCryptoAES::kKeyBytes];
    if (MakeCacheKey(key, connectionName))
        return 1;
    TBCryptoAES aes;
    if (aes.OpenEncrypt(key, R<TBStream>(&file), 0))
        return 1;
    // The writer feeds the cipher stream directly, so the plain XML never reaches the file.
    if (TBXmlParser::Write(root, aes, TBXmlParser::kLayoutIndented, true))
        return 1;
    return aes.Close();
}
