// The read-only stream through which every HTTP and HTTPS transfer goes.
#pragma once

#include "TBStreamCursor.h"
#include "TBStreamHttpDriver.h"
#include "TBTime.h"
#include "TBTList.h"

// One Open sends one request through the process-wide driver, with the URL
// rewritten by the redirection table (settings "HTTP"/"Redirection"),
// credentials looked up by URL prefix and the retries of settings
// "Network"/"HTTP" "retries", all of them within one deadline for the final
// response head (TBPlat::HttpLimits::totalMs). The body is then read in driver blocks of 4096
// bytes; the progress callback hears of every block and may cancel, as it may
// while the head is awaited (then without a retry, and without a record).
class TBStreamHttp : public TBStreamCursor
{
    TB_CLASS(TBStreamHttp, TBStreamCursor)
public:
    using TBStream::Read;
    using TBStream::Write;

    struct Authentication
    {
        TBString user;
        TBString password;
    };
    struct StatusData
    {
        TBTime time;
        u32 state = 0;
    };
    // States of the status table.
    static constexpr u32 kStateReached = 1;
    static constexpr u32 kStateFailed = 2;
    // A status record older than this many seconds says nothing.
    static constexpr float kStatusLifetime = 300.0f;
    static constexpr u32 kBufferSize = 4096;

    TBStreamHttp();
    TBStreamHttp(TBStreamHttp const&) = delete;
    TBStreamHttp& operator=(TBStreamHttp const&) = delete;
    ~TBStreamHttp() override;

    // GET.
    [[nodiscard]] u32 Open(TBString const& url);
    // POST with the body when there is one, else GET.
    [[nodiscard]] u32 Open(TBString const& url, void const* body, unsigned int length);
    // headers: "Name: value" texts. Succeeds for status 200 only; a 500 or 502
    // whose body is an error list hands the server's errors to the caller, unless
    // SetServerErrorLists turned that off. Other answers fail with "OpenURL.HttpStatus",
    // or "OpenURL.Redirect" for a redirection that the driver did not follow (code, URL).
    [[nodiscard]] u32 Open(TBString const& method, TBString const& url, void const* body, unsigned int length,
                           TBTList<TBString> const& headers);
    // Whether a 500 or 502 whose body is an error list hands that list over (the default, for
    // the services that speak it). Off (downloads from any host), such an answer fails with
    // "OpenURL.ServerError" (URL, status) whatever its body says.
    void SetServerErrorLists(bool accept) { m_serverErrorLists = accept; }
    // Ends the open request, if any.
    [[nodiscard]] u32 Close();

    // "Write.NotAvailable": the stream is read-only.
    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    // A cancel from the progress callback fails without a record of its own.
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;
    // The bytes still to come when the response announced its length, else 0.
    u64 GetSize64() override;
    [[nodiscard]] u32 Resize64(u64 size) override;
    [[nodiscard]] u32 SetPos64(u64 position) override;
    [[nodiscard]] u32 GetPos64(u64& position) override;

    // After an Open refused with a status (the answer stays open): its body into
    // target, which must be able to take kErrorBodyLimit bytes. A longer body
    // raises "OpenURL.ErrorBodyTooLarge" (the URL) and fails without reading it all.
    [[nodiscard]] u32 ReadErrorBody(TBStream& target, TBString const& url);
    // What an error answer may hold: a server error list, a storage service's refusal.
    static constexpr u32 kErrorBodyLimit = 64 * 1024;

    // The last response's "Last-Modified" text, empty when it had none.
    TBString const& GetLastModified() const { return m_lastModified; }

    static u32 SetOnline(bool online);
    static u32 IsOnline();
    // 1 when the URL's host was reached within the last 300 s, 2 when its last
    // request failed (or while offline), 0 when nothing is known.
    static u32 GetStatus(TBString const& url);

    // Credentials for every URL that begins with prefix ("-credential").
    static u32 SetAuthentication(TBString const& prefix, TBString const& user, TBString const& password);
    // Those of the first prefix the URL begins with, in the order of entry; empty when none.
    // The first lookup adds the entries of the configuration file "TBHttpAuthentication"
    // (elements "URL": the prefix as text, attributes "User" and "Password").
    static u32 GetAuthentication(TBString const& url, TBString& user, TBString& password);
    static u32 GetAuthenticationUser(TBString const& url, TBString& user);
    // The prefixes, separated by blanks.
    static u32 GetAuthenticationHosts(TBString& text);

    // Replaces the process-wide transport (tests hand in a fake one; the caller
    // keeps it alive). A null driver is replaced by the system's at the next
    // construction.
    static void SetDriver(R<TBStreamHttpDriver> const& driver);

private:
    u32 _OpenURL(TBString const& method, TBString const& url, void const* body, u32 length,
                 TBTList<TBString> const& headers, u32& status, u32& failed);
    u32 _ReadServerErrors(TBString const& url, u32 status);

    u64 m_size = 0;
    u64 m_position = 0;
    TBString m_lastModified;
    u8 m_buffer[kBufferSize];
    i32 m_bufferPos = 0;
    i32 m_bufferFill = 0;
    void* m_request = nullptr;
    bool m_serverErrorLists = true;
};

TB_RELOCATABLE(TBStreamHttp::Authentication);
