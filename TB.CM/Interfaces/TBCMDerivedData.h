// Derived forms of documents (binary XML made by a builder) for URLs: a repository version is
// derived once, from a repository archive, the local cache folder, the rendering service or a
// local build, in that order; a file is derived into the cache folder and derived again when it
// is newer than its derived form. Derived files live in the application-data folder's "Cache",
// one folder per builder name: the iteration text, or "file_" and the digest of the source's safe
// name.
#pragma once

#include "TBFilePath.h"
#include "TBObject.h"
#include "TBXmlParser.h"

class TBCMIteration;
class TBCMSession;
class TBStream;
class TBXmlDom;

class TBCMDerivedData : public TBObject
{
    TB_CLASS(TBCMDerivedData, TBObject)
public:
    // The one instance, made on first use.
    static TBCMDerivedData& Get();

    // The derived stream of a URL. cachedFlag (may be null): 1 when the derived file was already
    // in the local cache folder, 0 when it was fetched or built. Text from the last "?" of a
    // "tbcm://doc/name/" or "tbcm://app/" path on is not part of the path. A "tbcm://doc/id/"
    // URL whose rest is not a key text is derived as a file-based source, once.
    [[nodiscard]] u32 GetStream(TBString const& url, TBString const& builderName,
                                TBObjectDeleteHandler<TBStream>& stream, int* cachedFlag);
    // The derived stream of a file URL, a plain path, or any URL without a repository iteration.
    // "GetStream.UnknownBuilder" (name) only when a build is needed.
    [[nodiscard]] u32 GetFileStream(TBString const& url, TBString const& builderName,
                                    TBObjectDeleteHandler<TBStream>& stream);
    // "tbcm://" documents from their derived binary form ("BXML2" when version2, else "BXML");
    // other URLs parsed as XML text. A cached derived file that does not read is derived again,
    // once.
    [[nodiscard]] u32 LoadXml(TBString const& url, TBXmlDom& dom, bool version2, int* cachedFlag);
    [[nodiscard]] u32 ParseXmlSAX(TBString const& url, R<TBObject> const& user,
                                  TBXmlParser::StartElementCallback onStart,
                                  TBXmlParser::AttributeCallback onAttribute,
                                  TBXmlParser::TextCallback onText, TBXmlParser::EndElementCallback onEnd,
                                  bool version2);

    // The folder of a builder's derived files (not created here).
    static TBFilePath GetDerivedFolder(TBString const& builderName);
    // "file_" and the 64-digit digest text of the safe name of the URL's source path.
    static TBString GetFileDerivedName(TBString const& url);

private:
    // reused: the local derived file that was handed out as it was found, else empty.
    [[nodiscard]] u32 _GetStream(TBString const& url, TBString const& builderName,
                                 TBObjectDeleteHandler<TBStream>& stream, int* cachedFlag,
                                 TBFilePath& reused);
    [[nodiscard]] u32 _GetFileStream(TBString const& url, TBString const& builderName,
                                     TBObjectDeleteHandler<TBStream>& stream, TBFilePath& reused);
};
