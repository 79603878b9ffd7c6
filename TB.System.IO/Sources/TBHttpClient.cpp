/*
 * Sends HTTP requests and copies their replies into streams or XML trees, and works out the URLs
 * they go to. Get, Download and Post each open a TBStreamHttp and copy it into the caller's stream
 * once Open has succeeded. PostXml sits on top of Post and adds the XML and compression steps on
 * both sides.
 */
#include "TBHttpClient.h"

#include "TBConfiguration.h"
#include "TBError.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamHttp.h"
#include "TBXmlParser.h"

// After the scheme, "host:8080/a" gives host "host", port 8080 and path "/a"; the path keeps its
// leading slash. An unknown scheme fails with an error record that carries the URL.
u32 TBHttpClient::ParseHttpURL(TBString const& url, TBString& protocol, TBString& host, u32& port,
                               TBString& path)
{
    static constexpr int httpPrefix = 7;  // "http://"
    static constexpr int httpsPrefix = 8; // "https://"
    port = 80;
    TBString rest;
    if (url.StartsWith(u"http://"))
    {
        protocol = u"http";
        rest = url.Mid(httpPrefix, url.GetLength() - httpPrefix);
    }
    else if (url.StartsWith(u"https://"))
    {
        protocol = u"https";
        port = 443;
        rest = url.Mid(httpsPrefix, url.GetLength() - httpsPrefix);
    }
    else
    {
        TBError::Set(__FILE__, __LINE__, "ParseHttpURL.Protocol") << url;
        return 1;
    }
    int slash = rest.Find(u'/');
    if (slash < 0)
    {
        host = rest;
        return 0;
    }
    path = rest.Mid(slash, rest.GetLength() - slash);
    // The colon is looked for only before the first slash, so one inside the path is not taken for
    // a port.
    TBString hostPort = rest.Mid(0, slash);
    int colon = hostPort.Find(u':');
    if (colon >= 0)
    {
        port = u32(hostPort.Mid(colon + 1, hostPort.GetLength() - colon - 1).ToInt());
        hostPort = hostPort.Mid(0, colon);
    }
    host = hostPort;
    return 0;
}

namespace
{
// A service path under the server's address, with one "/" between them whether or not
// the address ends with one.
TBString ServerPath(char16_t const* path)
{
    TBString server = TBConfiguration::GetServerUrl();
    if (server.EndsWith(TBString(u"/")))
        server = server.Mid(0, server.GetLength() - 1);
    return server + path;
}
} // namespace

// Kinds 0, 2 and 5 are paths under the server's address, 3 and 4 are that address itself, and 1
// and 6 have addresses of their own in the configuration. An unknown kind empties the result, so a
// caller's earlier value does not stay in it.
void TBHttpClient::GetServiceURL(TBString& result, u32 kind)
{
    switch (kind)
    {
    case 0:
        result = ServerPath(u"/Message");
        break;
    case 1:
        result = TBConfiguration::GetErrorServerUrl();
        break;
    case 2:
        result = ServerPath(u"/HardwareInfo");
        break;
    case 3:
    case 4:
        result = TBConfiguration::GetServerUrl();
        break;
    case 5:
        result = ServerPath(u"/Rendering");
        break;
    case 6:
        result = TBConfiguration::GetRenderingServerUrl();
        break;
    default:
        result = TBString();
        break;
    }
}

u32 TBHttpClient::Get(TBString const& url, TBStream& target, R<TBStreamCallback> const& callback)
{
    TBStreamHttp http;
    if (callback)
        http.SetCallback(callback);
    if (http.Open(url))
        return 1;
    return TBStream::Copy(http, target);
}

// Differs from Get in switching server error lists off, which must happen before Open.
u32 TBHttpClient::Download(TBString const& url, TBStream& target, R<TBStreamCallback> const& callback)
{
    TBStreamHttp http;
    http.SetServerErrorLists(false);
    if (callback)
        http.SetCallback(callback);
    if (http.Open(url))
        return 1;
    return TBStream::Copy(http, target);
}

u32 TBHttpClient::Post(TBString const& url, TBStream& request, TBStream& reply)
{
    // Open takes the request as one block of memory, so the stream is gathered here first. The
    // body is declared before the HTTP stream and so outlives it.
    TBStreamBufferMemory body;
    if (TBStream::Copy(request, body) || body.SetPos64(0))
        return 1;
    TBStreamHttp http;
    if (http.Open(url, body.GetData(), u32(body.GetSize64())))
        return 1;
    return TBStream::Copy(http, reply);
}

// The request goes through three buffers: XML text, its compressed form, and the compressed
// answer. Each is rewound before the next step, which reads from the current position and would
// otherwise find nothing. The reply tree is touched only by the last step.
u32 TBHttpClient::PostXml(TBString const& url, TBXmlDom const& request, TBXmlDom& reply)
{
    TBStreamBufferMemory text;
    if (TBXmlParser::Write(request, text, TBXmlParser::kLayoutCompact, true) || text.SetPos64(0))
        return 1;
    TBStreamBufferMemory sent;
    if (TBStreamCursor::Compress(text, sent, TBStreamCursor::kCompressDefault) || sent.SetPos64(0))
        return 1;
    TBStreamBufferMemory answer;
    if (Post(url, sent, answer) || answer.SetPos64(0))
        return 1;
    // The buffer still holds the request's text, which must go before the answer is unpacked into
    // it.
    text.Clear();
    if (TBStreamCursor::Uncompress(answer, text) || text.SetPos64(0))
        return 1;
    return TBXmlParser::Parse(text, reply);
}
