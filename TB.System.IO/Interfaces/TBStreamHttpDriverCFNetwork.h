// The system's HTTP transport (HTTP/1.1 over libcurl, TLS checks always on,
// proxies from the environment).
#pragma once

#include "TBStreamHttpDriver.h"

// Waits at most about 30 s for a response head (and never past the caller's
// deadline), follows 301 and 302 (a Location "./x" names x from the root of the
// original host) but never from https to http, refuses a Content-Length that is
// not one run of digits, and reads bodies with the global lock released while
// it waits. A body read fails when no byte comes for the stall limit, when the
// body comes slower than the minimum rate, or when it ends short of its
// Content-Length.
// Loopback test seams: see TBPlatHttp.h (TB_HTTP_CA_BUNDLE, TB_HTTP_CONNECT_TO,
// TBPlat::SetHttpLimits).
class TBStreamHttpDriverCFNetwork : public TBStreamHttpDriver
{
    TB_CLASS(TBStreamHttpDriverCFNetwork, TBStreamHttpDriver)
public:
    static constexpr int kMaxRedirections = 20;
    // How often a waiting query or read asks for a cancel, in milliseconds.
    static constexpr u32 kCancelPollMs = 200;

    [[nodiscard]] u32 Query(TBString const& url, TBString const& host, u32 port, TBString const& user,
                            TBString const& password, TBString const& method, TBString const& path,
                            TBString const& protocol, TBTList<TBString> const& headers, void const* body,
                            u32 length, u32& contentLength, u32& status, void*& request,
                            TBString& lastModified, u64 deadline,
                            R<TBStreamCallback> const& callback) override;
    [[nodiscard]] u32 Read(void* request, void* buffer, u32 n, u32& got,
                           R<TBStreamCallback> const& callback) override;
    [[nodiscard]] u32 Close(void* request) override;
};
