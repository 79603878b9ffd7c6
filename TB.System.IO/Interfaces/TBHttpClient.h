// Talking to the system's servers over HTTP: URL parts, plain GETs into a
// stream, POSTs of a stream and the service calls with compressed XML.
#pragma once

#include "TBObject.h"
#include "TBStream.h"
#include "TBStreamCallback.h"
#include "TBString.h"
#include "TBXmlDom.h"

class TBHttpClient
{
public:
    // Protocol "http" (port 80) or "https" (443), then the host and, when the
    // URL has a "/" after the host, a ":port" before it and the path from that
    // "/" on. Without a "/" the path is left alone and the host keeps any
    // ":port". "ParseHttpURL.Protocol" for any other scheme.
    [[nodiscard]] static u32 ParseHttpURL(TBString const& url, TBString& protocol, TBString& host, u32& port,
                                          TBString& path);
    // The URL of a service: 0 messages, 1 error reports, 2 hardware information, 3 and 4
    // the server, 5 rendering jobs, 6 the rendering server; empty for any other kind.
    static void GetServiceURL(TBString& result, u32 kind);
    // GET into target; the callback (when not null) hears of every block.
    [[nodiscard]] static u32 Get(TBString const& url, TBStream& target, R<TBStreamCallback> const& callback);
    // A GET of a file from any host into target, as Get: the host speaks no error-list
    // protocol, so an error answer fails with the URL and status whatever its body says.
    [[nodiscard]] static u32 Download(TBString const& url, TBStream& target,
                                      R<TBStreamCallback> const& callback);
    // POST of what remains in request (GET when it is empty); the answer goes to reply.
    [[nodiscard]] static u32 Post(TBString const& url, TBStream& request, TBStream& reply);
    // A service call: the request as XML text (compact, with the declaration)
    // in a compressed blob, and the answer the same way back.
    [[nodiscard]] static u32 PostXml(TBString const& url, TBXmlDom const& request, TBXmlDom& reply);
};
