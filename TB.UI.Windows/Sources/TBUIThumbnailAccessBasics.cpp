/*
 * Makes thumbnails for web addresses, local files and resources. A local file goes straight to the
 * thumbnail factory. Other sources are read into memory and hashed, and the SHA-256 of their bytes
 * names a PNG in the cache folder. A miss decodes those bytes and writes the PNG; a hit draws the
 * cached picture into the caller's image. The content is the key, not the address, so the source
 * is read even when its picture is cached.
 */
#include "TBUIThumbnailAccessBasics.h"

#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBObjectDeleteHandler.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBUIImageData.h"
#include "TBUIThumbnailFactory.h"
#include "TBUIThumbnailImages.h"

namespace
{
constexpr char16_t kHttp[] = u"http://";
constexpr char16_t kHttps[] = u"https://";
constexpr char16_t kFile[] = u"file://";
constexpr char16_t kResource[] = u"#";
constexpr char16_t kApplicationFolder[] = u"Tallowbrook";
constexpr char16_t kCacheFolder[] = u"Thumbnails";
constexpr u32 kReadBlock = 64 * 1024;

// The whole source into memory, at most kMaxSourceBytes.
u32 ReadSource(TBString const& url, TBStreamBufferMemory& bytes)
{
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()))
        return 1;
    u8 block[kReadBlock];
    u64 total = 0;
    for (;;)
    {
        u32 got = 0;
        if (stream->Read(block, kReadBlock, &got))
            return 1;
        // A successful read of zero bytes marks the end of the stream.
        if (got == 0)
            break;
        total += got;
        // Checked before the block is stored, so the buffer never holds more than the limit.
        if (total > TBUIThumbnailAccessBasics::kMaxSourceBytes)
        {
            TBError::Set(__FILE__, __LINE__, "MakeThumbnail.TooLarge") << url;
            return 1;
        }
        if (bytes.Write(block, got))
            return 1;
    }
    // Rewound so that the caller reads from the first byte; a failed seek becomes the result.
    return bytes.SetPos64(0);
}
} // namespace

TBUIThumbnailAccessBasics::TBUIThumbnailAccessBasics()
{
}

TBUIThumbnailAccessBasics::~TBUIThumbnailAccessBasics()
{
}

u32 TBUIThumbnailAccessBasics::GetProtocols(TBTList<TBString>& protocols)
{
    // The separator is part of each protocol, since MakeThumbnail joins protocol and path as they
    // are: "#" and "logo" give "#logo".
    protocols.Add(TBString(kHttp));
    protocols.Add(TBString(kHttps));
    protocols.Add(TBString(kFile));
    protocols.Add(TBString(kResource));
    return 0;
}

TBFilePath TBUIThumbnailAccessBasics::GetCacheFolder()
{
    return TBFilePath::GetApplicationDataDirectory(TBString(kApplicationFolder)) + kCacheFolder;
}

u32 TBUIThumbnailAccessBasics::MakeThumbnail(TBString const& protocol, TBString const& path,
                                             TBString const& type, TBUIImageData& image)
{
    if (image.Create(kThumbnailWidth, kThumbnailHeight))
        return 1;
    // Sized and cleared before any source is opened, so a source that cannot be opened leaves a
    // cleared image.
    image.Clear();
    TBString const url = protocol + path;

    // Local files: the factory straight from the file, without a cache file.
    if (protocol == kFile)
    {
        TBObjectDeleteHandler<TBStream> stream;
        if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()))
            return 1;
        return TBUIThumbnailFactory::Create(path, type, stream.Get(), image);
    }

    // Digested and decoded from the same bytes: a second download could differ, and a
    // stream without a length could not be digested while it is read.
    TBStreamBufferMemory bytes;
    if (ReadSource(url, bytes))
        return 1;
    TBCryptoSHA256 digest;
    // Hashing consumes the stream, so it is rewound for the factory.
    if (digest.FromStream(bytes) || bytes.SetPos64(0))
        return 1;
    TBString name;
    digest.ToString(name);
    TBFilePath const folder = GetCacheFolder();
    if (folder.CreateDir())
        // Writing the cache file below reports what matters.
        TBError::GetCurrent().GetErrors().RemoveAll();
    TBFilePath const cache = folder + (name + u".png");

    if (!cache.IsFile())
    {
        if (TBUIThumbnailFactory::Create(path, type, &bytes, image))
            return 1;
        TBStreamBufferMemory png;
        if (image.SavePNG(png))
            return 1;
        // The caller's image is already filled here, yet a failed write still fails the call.
        return TBStreamFile::WriteFileSafe(cache, png.GetData(), u32(png.GetSize64()));
    }

    TBUIImageData cached;
    if (cached.LoadFile(cache))
    {
        // A damaged file goes, so that the next request makes it again; the load's record stays.
        TBError const kept = TBError::GetCurrent();
        if (cache.Delete())
            TBError::GetCurrent() = kept;
        return 1;
    }
    TBUIThumbnailImages::DrawFitted(cached, image);
    return 0;
}

u32 TBUIThumbnailAccessBasics::IsThumbnailReady(TBString const& protocol, TBString const& path,
                                                TBString const&, u32& ready)
{
    ready = 0;
    if (protocol == kFile)
    {
        ready = 1;
        return 0;
    }
    // Not ready even if a cache file exists: its name is known only after the source has been read
    // and hashed.
    if (protocol == kHttp || protocol == kHttps || protocol == kResource)
        return 0;
    TBError::Set(__FILE__, __LINE__, "_IsThumbnailReady.UnsupportedProtocol") << protocol << path;
    return 1;
}
