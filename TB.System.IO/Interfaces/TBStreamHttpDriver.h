// The transport behind every HTTP stream: one process-wide object sends a
// request and hands back the response's status, length and an open handle from
// which the body is read.
#pragma once

#include "TBObject.h"
#include "TBStreamCallback.h"
#include "TBString.h"
#include "TBTList.h"

// Abstract; all per-request state lives in the handle, so one driver serves
// every thread. Results are 0 (success) or 1 (failure with an error record).
class TBStreamHttpDriver : public TBObject
{
    TB_CLASS(TBStreamHttpDriver, TBObject)
public:
    // Sends method to url with the headers ("Name: value" texts) and body, and
    // waits for the final response head. host and protocol complete a relative
    // redirection; port and path are informational. A user sends Basic
    // credentials. A deadline other than 0 (TBPlat::HttpClockMs) bounds the
    // wait for the final head over every redirection. While it waits the driver
    // asks the callback (when not null) IsCanceled now and then; a cancel fails
    // the query without a record of its own. On success request holds the open
    // handle; on failure it is left alone and nothing stays open.
    [[nodiscard]] virtual u32 Query(TBString const& url, TBString const& host, u32 port, TBString const& user,
                                    TBString const& password, TBString const& method, TBString const& path,
                                    TBString const& protocol, TBTList<TBString> const& headers,
                                    void const* body, u32 length, u32& contentLength, u32& status,
                                    void*& request, TBString& lastModified, u64 deadline,
                                    R<TBStreamCallback> const& callback) = 0;
    // Up to n body bytes into got; got = 0 with 0 is the end of the body. A
    // transfer that breaks off fails. While it waits for bytes the driver asks
    // the callback (when not null) IsCanceled now and then; a cancel fails the
    // read without a record of its own.
    [[nodiscard]] virtual u32 Read(void* request, void* buffer, u32 n, u32& got,
                                   R<TBStreamCallback> const& callback) = 0;
    // Ends the request and frees the handle; a null handle does nothing.
    [[nodiscard]] virtual u32 Close(void* request) = 0;
};
