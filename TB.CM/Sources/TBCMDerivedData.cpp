#include "TBCMDerivedData.h"

#include "TBCMBuilder.h"
#include "TBCMIteration.h"
#include "TBCMOperators.h"
#include "TBCMSession.h"
#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBHttpClient.h"
#include "TBStreamAccess.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFactoryCM.h"
#include "TBStreamFile.h"
#include "TBStreamWriter.h"
#include "TBTime.h"
#include "TBXmlDom.h"

namespace
{

constexpr u32 kRenderingServiceKind = 5;

// Hands the parser's calls on to the caller's object and notes whether one was made: a damaged
// derived file found before the first call can be derived again without the caller hearing
// anything twice.
class SaxRelay : public TBObject
{
    TB_CLASS(SaxRelay, TBObject)
public:
    SaxRelay(R<TBObject> const& user, TBXmlParser::StartElementCallback onStart,
             TBXmlParser::AttributeCallback onAttribute, TBXmlParser::TextCallback onText,
             TBXmlParser::EndElementCallback onEnd)
        : m_user(user), m_onStart(onStart), m_onAttribute(onAttribute), m_onText(onText), m_onEnd(onEnd)
    {
    }
    void OnStart(TBXmlString const& name)
    {
        delivered = true;
        if (m_user) // the caller's object may go during a call
            (m_user.Get()->*m_onStart)(name);
    }
    void OnAttribute(TBXmlString const& element, TBXmlString const& name, TBXmlString const& value)
    {
        delivered = true;
        if (m_user)
            (m_user.Get()->*m_onAttribute)(element, name, value);
    }
    void OnText(TBXmlString const& text)
    {
        delivered = true;
        if (m_user)
            (m_user.Get()->*m_onText)(text);
    }
    void OnEnd(TBXmlString const& name)
    {
        delivered = true;
        if (m_user)
            (m_user.Get()->*m_onEnd)(name);
    }
    u32 Parse(TBStream& in)
    {
        // Without an object to tell, the parser reads nothing, as it would for the caller.
        R<TBObject> self;
        if (m_user)
            self = R<TBObject>(this);
        return TBXmlParser::UnstreamBinSAX(
            in, self,
            m_onStart ? static_cast<TBXmlParser::StartElementCallback>(&SaxRelay::OnStart) : nullptr,
            m_onAttribute ? static_cast<TBXmlParser::AttributeCallback>(&SaxRelay::OnAttribute) : nullptr,
            m_onText ? static_cast<TBXmlParser::TextCallback>(&SaxRelay::OnText) : nullptr,
            m_onEnd ? static_cast<TBXmlParser::EndElementCallback>(&SaxRelay::OnEnd) : nullptr, nullptr,
            nullptr);
    }

    bool delivered = false;

private:
    R<TBObject> m_user;
    TBXmlParser::StartElementCallback m_onStart;
    TBXmlParser::AttributeCallback m_onAttribute;
    TBXmlParser::TextCallback m_onText;
    TBXmlParser::EndElementCallback m_onEnd;
};

// Reads a derived form with read from what get hands out. A derived file found cached that does
// not read would fail every later load: it goes, and is derived once more at once when again
// allows it.
template <class Get, class Read, class Again> u32 ReadDerived(Get get, Read read, Again again)
{
    for (int attempt = 0;; attempt++)
    {
        TBObjectDeleteHandler<TBStream> in;
        TBFilePath reused;
        if (get(in, reused))
            return 1;
        if (read(*in.Get()) == 0)
            return 0;
        if (reused.IsEmpty())
            return 1;
        in.SetObject(nullptr);
        TBError const damaged = TBError::GetCurrent();
        u32 const removed = reused.Delete();
        TBError::GetCurrent() = damaged;
        if (removed || attempt > 0 || !again())
            return 1;
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
}

TBString const& DocIdProtocol()
{
    return TBStreamFactoryCM::GetDocIdProtocol();
}

TBString const& DocNameProtocol()
{
    return TBStreamFactoryCM::GetDocNameProtocol();
}

TBString const& IterProtocol()
{
    return TBStreamFactoryCM::GetIterProtocol();
}

TBString const& AppProtocol()
{
    return TBStreamFactoryCM::GetAppProtocol();
}

TBString const& RepositoryScheme()
{
    static TBString const& text = *new TBString(u"tbcm://");
    return text;
}

u32 GetSession(TBString const& kind, R<TBCMSession>& session)
{
    if (TBCMSession::GetSession(kind, session))
        return 1;
    if (!session)
    {
        TBError::Set(__FILE__, __LINE__, "GetStream.NoRepository");
        return 1;
    }
    return 0;
}

// Hands out the file opened for reading.
u32 OpenDerived(TBFilePath const& file, TBObjectDeleteHandler<TBStream>& stream)
{
    TBStreamFile* in = new TBStreamFile();
    if (in->OpenRead(file))
    {
        delete in;
        return 1;
    }
    stream.SetObject(in);
    return 0;
}

bool IsUsable(TBFilePath const& file, TBTime* modified)
{
    return file.IsFile(modified) && file.GetSize64() != 0;
}

// Writes what builder "TBCMBuilder" + name makes of source into target (a safe write), then hands
// the target out.
u32 Build(TBStream& source, TBString const& builderName, TBFilePath const& target,
          TBObjectDeleteHandler<TBStream>& stream)
{
    TBString const className = TBString(u"TBCMBuilder") + builderName;
    TBObjectDeleteHandler<TBCMBuilder> builder(TBCMBuilder::Create(className));
    if (!builder.Get())
    {
        TBError::Set(__FILE__, __LINE__, "GetStream.UnknownBuilder") << builderName;
        return 1;
    }
    // Each writer has a temporary file of its own: two threads deriving one source both end
    // with a whole target.
    TBStreamFile out;
    if (target.GetParent().CreateDir() || out.OpenWriteSafe(target) || builder->Build(source, out) ||
        out.Close())
        return 1;
    return OpenDerived(target, stream);
}

// The iteration a repository URL names, and the session that found it.
u32 FindIteration(TBString const& url, TBCMIteration& iteration, R<TBCMSession>& session, int* cachedFlag,
                  bool& notAKey)
{
    notAKey = false;
    bool const named = url.StartsWith(DocNameProtocol());
    if (named || url.StartsWith(AppProtocol()))
    {
        TBString const& kind = named ? DocNameProtocol() : AppProtocol();
        if (GetSession(kind, session))
            return 1;
        TBString path = url.Mid(kind.GetLength(), -1);
        i32 const query = path.ReverseFind(u'?');
        if (query >= 0)
            path = path.Mid(0, query);
        TBCMOperators& operators = *session->GetOperators();
        TBString const workspace = session->GetLocalWorkspace();
        TBCMDocument document;
        return operators.ResolveFile(workspace, path, document, TBCMDocument(), TBCMOperators::kModeFind,
                                     nullptr) ||
                       operators.GetIteration(workspace, document, iteration, named ? cachedFlag : nullptr)
                   ? 1
                   : 0;
    }
    if (url.StartsWith(DocIdProtocol()))
    {
        if (GetSession(DocIdProtocol(), session))
            return 1;
        TBString const rest = url.Mid(DocIdProtocol().GetLength(), -1);
        TBKey key;
        {
            TBError::ReentryProtection quiet;
            notAKey = key.FromString(rest) != 0;
        }
        if (notAKey)
            return 0;
        if (key.IsNull())
        {
            TBError::Set(__FILE__, __LINE__, "GetStream.UnknownDoc") << url;
            return 1;
        }
        return session->GetOperators()->GetIteration(session->GetLocalWorkspace(), TBCMDocument(key, 0),
                                                     iteration, nullptr);
    }
    if (GetSession(IterProtocol(), session))
        return 1;
    return iteration.FromString(url.Mid(IterProtocol().GetLength(), -1));
}

// A derived form from the archives of the named tree's and the application tree's sessions.
u32 FindInArchives(TBString const& item, TBObjectDeleteHandler<TBStream>& stream, bool& found)
{
    found = false;
    R<TBCMSession> named;
    if (TBCMSession::GetSession(DocNameProtocol(), named))
        return 1;
    R<TBCMSession> app;
    {
        // Without an application session there is one place fewer to look.
        TBError::ReentryProtection quiet;
        if (TBCMSession::GetSession(AppProtocol(), app))
            app = R<TBCMSession>();
    }
    for (R<TBCMSession> const& session : {named, app})
    {
        if (!session || !session->GetRepository())
            continue;
        R<TBStreamCursor> in;
        if (session->GetRepository()->FindInArchives(item, in) == 0 && in)
        {
            stream.SetObject(in.Get());
            found = true;
            return 0;
        }
    }
    return 0;
}

} // namespace

TBCMDerivedData& TBCMDerivedData::Get()
{
    // Never destroyed: a handler's destructor at exit would drop its reference without the
    // global lock, which no thread holds then.
    static TBCMDerivedData* const instance = new TBCMDerivedData();
    return *instance;
}

TBFilePath TBCMDerivedData::GetDerivedFolder(TBString const& builderName)
{
    return TBFilePath::GetApplicationDataDirectory(u"Tallowbrook") + u"Cache" + builderName;
}

TBString TBCMDerivedData::GetFileDerivedName(TBString const& url)
{
    TBString const file(u"file://");
    TBString const source = url.StartsWith(file) ? url.Mid(file.GetLength(), -1) : url;
    TBStreamBufferMemory bytes;
    TBStreamWriter writer(&bytes, 0);
    TBCryptoSHA256 digest;
    TBString text;
    // Memory streams do not fail short of memory; the digest of nothing would still be a name.
    if (writer.Write(TBFilePath::MakeFileName(source)) == 0 && bytes.SetPos64(0) == 0 &&
        digest.FromStream(bytes) == 0)
        digest.ToString(text);
    return TBString(u"file_") + text;
}

u32 TBCMDerivedData::GetStream(TBString const& url, TBString const& builderName,
                               TBObjectDeleteHandler<TBStream>& stream, int* cachedFlag)
{
    TBFilePath reused;
    return _GetStream(url, builderName, stream, cachedFlag, reused);
}

u32 TBCMDerivedData::GetFileStream(TBString const& url, TBString const& builderName,
                                   TBObjectDeleteHandler<TBStream>& stream)
{
    TBFilePath reused;
    return _GetFileStream(url, builderName, stream, reused);
}

u32 TBCMDerivedData::_GetStream(TBString const& original, TBString const& builderName,
                                TBObjectDeleteHandler<TBStream>& stream, int* cachedFlag, TBFilePath& reused)
{
    reused = TBFilePath();
    TBString const url = TBStreamAccess::NormalizeURL(original);
    if (!(url.StartsWith(DocNameProtocol()) || url.StartsWith(AppProtocol()) ||
          url.StartsWith(DocIdProtocol()) || url.StartsWith(IterProtocol())))
        return _GetFileStream(url, builderName, stream, reused);

    TBCMIteration iteration;
    R<TBCMSession> session;
    bool notAKey = false;
    if (FindIteration(url, iteration, session, cachedFlag, notAKey))
        return 1;
    if (notAKey)
        return _GetFileStream(url, builderName, stream, reused);
    if (iteration.IsNull())
    {
        TBError::Set(__FILE__, __LINE__, "GetStream.UnknownIteration") << url;
        return 1;
    }
    TBString const text = iteration.ToString();

    bool found = false;
    if (FindInArchives(builderName + u"/" + text, stream, found))
        return 1;
    if (found)
        return 0;

    TBFilePath const file = GetDerivedFolder(builderName) + text;
    if (IsUsable(file, nullptr))
    {
        if (cachedFlag)
            *cachedFlag = 1;
        if (OpenDerived(file, stream))
            return 1;
        reused = file;
        return 0;
    }
    if (cachedFlag)
        *cachedFlag = 0;

    TBString service;
    TBHttpClient::GetServiceURL(service, kRenderingServiceKind);
    TBStreamBufferMemory answer;
    bool built = false;
    {
        // A service that cannot be reached is no reason to fail: the content is at hand.
        TBError::ReentryProtection quiet;
        built = TBHttpClient::Get(service + u"/Build/" + builderName + u"/" + text, answer,
                                  R<TBStreamCallback>()) == 0 &&
                answer.GetSize64() != 0;
    }
    if (built)
    {
        if (file.GetParent().CreateDir() ||
            TBStreamFile::WriteFileSafe(file, answer.GetData(), u32(answer.GetSize64())))
            return 1;
        return OpenDerived(file, stream);
    }
    // No derived form from the service: build one from the content, under the iteration's name,
    // so that the next load finds it here.
    R<TBStreamCursor> content;
    if (session->GetRepository()->OpenIteration(iteration.GetDigest(), content, R<TBStreamCallback>()))
        return 1;
    TBObjectDeleteHandler<TBStream> source(content.Get());
    return Build(*source.Get(), builderName, file, stream);
}

u32 TBCMDerivedData::_GetFileStream(TBString const& url, TBString const& builderName,
                                    TBObjectDeleteHandler<TBStream>& stream, TBFilePath& reused)
{
    reused = TBFilePath();
    TBString const fileScheme(u"file://");
    TBFilePath const source =
        url.StartsWith(fileScheme) ? TBFilePath(url.Mid(fileScheme.GetLength(), -1)) : url;
    TBFilePath const file = GetDerivedFolder(builderName) + GetFileDerivedName(url);
    TBTime derived;
    if (IsUsable(file, &derived))
    {
        // A source that is no file counts as time 0: its derived form is never out of date.
        TBTime sourceTime;
        if (!source.IsFile(&sourceTime))
            sourceTime = TBTime();
        if (derived - sourceTime >= 0)
        {
            if (OpenDerived(file, stream))
                return 1;
            reused = file;
            return 0;
        }
    }
    TBObjectDeleteHandler<TBStream> in;
    if (TBStreamAccess::OpenRead(url, in, R<TBStreamCallback>()))
        return 1;
    return Build(*in.Get(), builderName, file, stream);
}

u32 TBCMDerivedData::LoadXml(TBString const& original, TBXmlDom& dom, bool version2, int* cachedFlag)
{
    TBString const url = TBStreamAccess::NormalizeURL(original);
    if (!url.StartsWith(RepositoryScheme()))
    {
        TBObjectDeleteHandler<TBStream> in;
        if (TBStreamAccess::OpenRead(url, in, R<TBStreamCallback>()))
            return 1;
        return TBXmlParser::Parse(*in.Get(), dom);
    }
    return ReadDerived([&](TBObjectDeleteHandler<TBStream>& in, TBFilePath& reused)
                       { return _GetStream(url, version2 ? u"BXML2" : u"BXML", in, cachedFlag, reused); },
                       [&](TBStream& in) { return TBXmlParser::UnstreamBin(in, dom); },
                       [&]
                       {
                           dom.Clear();
                           return true;
                       });
}

u32 TBCMDerivedData::ParseXmlSAX(TBString const& url, R<TBObject> const& user,
                                 TBXmlParser::StartElementCallback onStart,
                                 TBXmlParser::AttributeCallback onAttribute, TBXmlParser::TextCallback onText,
                                 TBXmlParser::EndElementCallback onEnd, bool version2)
{
    if (url.StartsWith(RepositoryScheme()))
    {
        // Parsed again only while the caller has been told nothing of the damaged file.
        SaxRelay relay(user, onStart, onAttribute, onText, onEnd);
        return ReadDerived([&](TBObjectDeleteHandler<TBStream>& in, TBFilePath& reused)
                           { return _GetStream(url, version2 ? u"BXML2" : u"BXML", in, nullptr, reused); },
                           [&](TBStream& in) { return relay.Parse(in); }, [&] { return !relay.delivered; });
    }
    TBObjectDeleteHandler<TBStream> in;
    if (TBStreamAccess::OpenRead(url, in, R<TBStreamCallback>()))
        return 1;
    return TBXmlParser::ParseSAX(*in.Get(), user, onStart, onAttribute, onText, onEnd, nullptr, nullptr);
}
