#include "TBStreamHttp.h"

#include "TBConfiguration.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBHttpClient.h"
#include "TBIOListener.h"
#include "TBSettings.h"
#include "TBPlatHttp.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamHttpDriverCFNetwork.h"
#include "TBTDictionary.h"
#include "TBXmlParser.h"

#include <algorithm>
#include <cstring>

namespace
{

struct HttpState
{
    TBTDictionary<TBString, TBStreamHttp::Authentication> credentials;
    TBTDictionary<TBString, TBStreamHttp::StatusData> statuses;
    TBTDictionary<TBString, TBString> redirections;
    u32 online = 1;
    R<TBStreamHttpDriver> driver;
    bool redirectionsLoaded = false;
    bool credentialsLoaded = false;
};

HttpState& GetState()
{
    static HttpState& state = *new HttpState;
    return state;
}

// Adds the entries of the credentials file after those made so far ("-credential"); a
// prefix that is there already takes the file's values. Read once per process.
void LoadCredentials(HttpState& state)
{
    if (state.credentialsLoaded)
        return;
    state.credentialsLoaded = true;
    TBConfigurationLock file(u"TBHttpAuthentication");
    TBTList<TBXmlDom> const& entries = file->children;
    for (i32 i = 0; i < entries.GetCount(); i++)
    {
        TBXmlDom const& entry = entries[i];
        if (entry.name != u"URL")
            continue;
        int found = 0;
        TBStreamHttp::Authentication& credentials = state.credentials.GetCreate(entry.text, found);
        // A missing attribute reads as the empty text.
        credentials.user = entry.attributes.Get(u"User");
        credentials.password = entry.attributes.Get(u"Password");
    }
}

// Callbacks and listeners take 32-bit sizes.
u32 Cap32(u64 value)
{
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(value);
}

} // namespace

TBStreamHttp::TBStreamHttp()
{
    HttpState& state = GetState();
    if (!state.redirectionsLoaded)
    {
        state.redirectionsLoaded = true;
        TBTDictionary<TBString, TBString> const& values = TBSettings::Get(u"HTTP", u"Redirection")->strings;
        for (i32 i = 0; i < values.GetCount(); i++)
            state.redirections.Set(values.GetKey(i), values.GetValue(i));
    }
    if (!state.driver)
        state.driver = new TBStreamHttpDriverCFNetwork;
}

TBStreamHttp::~TBStreamHttp()
{
    // A failing close leaves nothing to undo here.
    (void)Close();
}

u32 TBStreamHttp::Open(TBString const& url)
{
    return Open(u"GET", url, nullptr, 0, TBTList<TBString>());
}

u32 TBStreamHttp::Open(TBString const& url, void const* body, unsigned int length)
{
    return Open(body != nullptr ? u"POST" : u"GET", url, body, length, TBTList<TBString>());
}

u32 TBStreamHttp::Open(TBString const& method, TBString const& url, void const* body, unsigned int length,
                       TBTList<TBString> const& headers)
{
    u32 status = 0;
    u32 failed = 1;
    u32 result = _OpenURL(method, url, body, length, headers, status, failed);
    // A request the caller gave up says nothing about the host.
    R<TBStreamCallback> const& callback = GetCallback();
    if (result != 0 && failed != 0 && callback && callback.Get()->IsCanceled())
        return result;

    // The outcome belongs to the host the caller named. Splitting the URL must
    // not disturb the errors that the open left.
    TBError saved = TBError::GetCurrent();
    TBString protocol, host, path;
    u32 port = 0;
    if (TBHttpClient::ParseHttpURL(url, protocol, host, port, path) == 0)
    {
        int found = 0;
        StatusData& record = GetState().statuses.GetCreate(host, found);
        record.time = TBTime::Now();
        record.state = failed == 0 ? kStateReached : kStateFailed;
    }
    TBError::GetCurrent() = saved;
    return result;
}

u32 TBStreamHttp::_OpenURL(TBString const& method, TBString const& url, void const* body, u32 length,
                           TBTList<TBString> const& headers, u32& status, u32& failed)
{
    HttpState& state = GetState();
    status = 0;
    failed = 1;
    m_size = 0;
    m_position = 0;

    TBString u = url;
    for (i32 i = 0; i < state.redirections.GetCount(); i++)
        u.Replace(state.redirections.GetKey(i), state.redirections.GetValue(i));

    if (state.online == 0 || !state.driver)
    {
        TBError::Set(__FILE__, __LINE__, "Request.Offline") << u;
        return 1;
    }
    if (Close())
        return 1;

    TBString protocol, host, path;
    u32 port = 80;
    if (TBHttpClient::ParseHttpURL(u, protocol, host, port, path))
        return 1;
    if (protocol != u"http" && protocol != u"https")
    {
        TBError::Set(__FILE__, __LINE__, "OpenURL.Protocol") << protocol;
        return 1;
    }

    // Looked up for the URL as the caller gave it, not as it was rewritten.
    TBString user, password;
    GetAuthentication(url, user, password);

    TBInteger const retries = TBSettings::Get(u"Network", u"HTTP")->integers.Get(u"retries");
    // Retries and redirections share one bound: a slow chain must not multiply the head limit.
    u64 const deadline = TBPlat::HttpClockMs() + TBPlat::GetHttpLimits().totalMs;
    R<TBStreamCallback> const& callback = GetCallback();
    u32 code = 0;
    if (retries >= 0)
    {
        // The same request again at once: a transport failure is often a dropped
        // idle connection.
        for (TBInteger attempt = 0;; attempt++)
        {
            u32 contentLength = 0;
            u32 result = state.driver.Get()->Query(u, host, port, user, password, method, path, protocol,
                                                   headers, body, length, contentLength, code, m_request,
                                                   m_lastModified, deadline, callback);
            if (result == 0)
            {
                m_size = contentLength;
                break;
            }
            m_request = nullptr;
            // Given up by the caller: asking again would only keep it waiting.
            if (callback && callback.Get()->IsCanceled())
                return 1;
            if (attempt >= retries || TBPlat::HttpClockMs() >= deadline)
                return 1;
        }
    }

    if (callback)
        callback.Get()->OnProgress(0, Cap32(m_size));

    status = code;
    switch (code)
    {
    case 500:
    case 502:
        // A download's server has no say in the installer's errors: only services that speak
        // the error-list protocol hand theirs over.
        if (!m_serverErrorLists)
        {
            TBError::Set(__FILE__, __LINE__, "OpenURL.ServerError") << u << TBString::FromInt(int(code));
            return 1;
        }
        if (_ReadServerErrors(u, code) == 0)
            failed = 0;
        return 1;
    case 200:
        failed = 0;
        if (length != 0)
            TBIOListener::TellOpenWrite(TBFilePath(u), length);
        if (m_size != 0)
            TBIOListener::TellOpenRead(TBFilePath(u), m_size);
        return 0;
    case 401:
        TBError::Set(__FILE__, __LINE__, "OpenURL.Unauthorized") << u;
        return 1;
    default:
        // The driver follows 301 and 302 only.
        TBError::Set(__FILE__, __LINE__,
                     code >= 300 && code < 400 ? "OpenURL.Redirect" : "OpenURL.HttpStatus")
            << TBString::FromInt(int(code)) << u;
        return 1;
    }
}

u32 TBStreamHttp::ReadErrorBody(TBStream& target, TBString const& url)
{
    // The announced length can refuse a large body before a byte of it is read.
    if (m_size > kErrorBodyLimit)
    {
        TBError::Set(__FILE__, __LINE__, "OpenURL.ErrorBodyTooLarge") << url;
        return 1;
    }
    u8 block[kBufferSize];
    u64 total = 0;
    for (;;)
    {
        u32 got = 0;
        if (Read(block, sizeof block, &got))
            return 1;
        if (got == 0)
            return 0;
        total += got;
        if (total > kErrorBodyLimit)
        {
            TBError::Set(__FILE__, __LINE__, "OpenURL.ErrorBodyTooLarge") << url;
            return 1;
        }
        if (target.Write(block, got))
            return 1;
    }
}

u32 TBStreamHttp::_ReadServerErrors(TBString const& url, u32 status)
{
    // A body that parses but carries no error record (a proxy's page, say) would
    // leave the caller with a failure and nothing to show for it.
    TBStreamBufferMemory body;
    TBXmlDom errors;
    if (ReadErrorBody(body, url) == 0 && body.SetPos64(0) == 0 && TBXmlParser::Parse(body, errors) == 0)
    {
        for (i32 i = 0; i < errors.children.GetCount(); i++)
        {
            if (errors.children[i].name == u"Error")
                return TBError::GetCurrent().FromXml(errors);
        }
    }
    TBError::Set(__FILE__, __LINE__, "OpenURL.ServerError") << url << TBString::FromInt(int(status));
    return 1;
}

u32 TBStreamHttp::Close()
{
    m_size = 0;
    m_position = 0;
    // Bytes of a previous body must never show up in the next one.
    m_bufferPos = 0;
    m_bufferFill = 0;
    R<TBStreamHttpDriver> const& driver = GetState().driver;
    if (m_request != nullptr && driver)
    {
        if (driver.Get()->Close(m_request))
            return 1;
    }
    m_request = nullptr;
    return 0;
}

u32 TBStreamHttp::Write(void const*, u32)
{
    TBError::Set(__FILE__, __LINE__, "Write.NotAvailable");
    return 1;
}

u32 TBStreamHttp::Read(void* buffer, u32 count, u32* got)
{
    *got = 0;
    R<TBStreamHttpDriver> const& driver = GetState().driver;
    if (!driver)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NoDriver");
        return 1;
    }
    R<TBStreamCallback> const& callback = GetCallback();
    u32 n = 0;
    if (m_bufferPos >= m_bufferFill && count >= kBufferSize)
    {
        // The driver's block goes straight into a caller's buffer that can hold it: no copy
        // through the stream's own.
        m_bufferPos = 0;
        m_bufferFill = 0;
        u32 fill = 0;
        if (driver.Get()->Read(m_request, buffer, kBufferSize, fill, callback))
            return 1;
        n = std::min<u32>(fill, kBufferSize);
    }
    else
    {
        if (m_bufferPos >= m_bufferFill)
        {
            m_bufferPos = 0;
            m_bufferFill = 0;
            u32 fill = 0;
            if (driver.Get()->Read(m_request, m_buffer, kBufferSize, fill, callback))
                return 1;
            m_bufferFill = i32(std::min<u32>(fill, kBufferSize));
        }
        n = std::min(u32(m_bufferFill - m_bufferPos), count);
        std::memcpy(buffer, m_buffer + m_bufferPos, n);
        m_bufferPos += i32(n);
    }
    if (n == 0)
        return 0;
    m_position += n;
    *got = n;
    if (callback)
    {
        callback.Get()->OnProgress(Cap32(m_position), Cap32(m_size));
        if (callback && callback.Get()->IsCanceled())
            return 1;
    }
    return 0;
}

u64 TBStreamHttp::GetSize64()
{
    return m_size > m_position ? m_size - m_position : 0;
}

u32 TBStreamHttp::Resize64(u64)
{
    TBError::Set(__FILE__, __LINE__, "Resize.NotAvailable");
    return 1;
}

u32 TBStreamHttp::SetPos64(u64)
{
    TBError::Set(__FILE__, __LINE__, "SetPos.NotAvailable");
    return 1;
}

u32 TBStreamHttp::GetPos64(u64&)
{
    TBError::Set(__FILE__, __LINE__, "GetPos.NotAvailable");
    return 1;
}

u32 TBStreamHttp::SetOnline(bool online)
{
    GetState().online = online ? 1 : 0;
    return 0;
}

u32 TBStreamHttp::IsOnline()
{
    return GetState().online;
}

u32 TBStreamHttp::GetStatus(TBString const& url)
{
    HttpState& state = GetState();
    if (state.online == 0)
        return kStateFailed;
    TBString protocol, host, path;
    u32 port = 0;
    if (TBHttpClient::ParseHttpURL(url, protocol, host, port, path))
        return 0;
    int found = 0;
    StatusData const& record = state.statuses.Get(host, found);
    if (!found)
        return 0;
    if (TBTime::Now() - record.time > kStatusLifetime)
        return 0;
    return record.state;
}

u32 TBStreamHttp::SetAuthentication(TBString const& prefix, TBString const& user, TBString const& password)
{
    int found = 0;
    Authentication& entry = GetState().credentials.GetCreate(prefix, found);
    entry.user = user;
    entry.password = password;
    return 0;
}

u32 TBStreamHttp::GetAuthentication(TBString const& url, TBString& user, TBString& password)
{
    HttpState& state = GetState();
    LoadCredentials(state);
    TBTDictionary<TBString, Authentication> const& credentials = state.credentials;
    for (i32 i = 0; i < credentials.GetCount(); i++)
    {
        if (url.StartsWith(credentials.GetKey(i)))
        {
            user = credentials.GetValue(i).user;
            password = credentials.GetValue(i).password;
            return 0;
        }
    }
    user = TBString();
    password = TBString();
    return 0;
}

u32 TBStreamHttp::GetAuthenticationUser(TBString const& url, TBString& user)
{
    TBString password;
    return GetAuthentication(url, user, password);
}

u32 TBStreamHttp::GetAuthenticationHosts(TBString& text)
{
    TBTDictionary<TBString, Authentication> const& credentials = GetState().credentials;
    for (i32 i = 0; i < credentials.GetCount(); i++)
    {
        if (!text.IsEmpty())
            text += u" ";
        text += credentials.GetKey(i);
    }
    return 0;
}

void TBStreamHttp::SetDriver(R<TBStreamHttpDriver> const& driver)
{
    GetState().driver = driver;
}
