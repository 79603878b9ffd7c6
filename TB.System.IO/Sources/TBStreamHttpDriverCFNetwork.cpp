#include "TBStreamHttpDriverCFNetwork.h"

#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBPlatHttp.h"
#include "TBSystemDataInternal.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Bytes of the longest allowed Content-Length: the interface carries 32 bits.
constexpr u64 kMaxContentLength = 0xFFFFFFFFull;

struct Request
{
    TBPlat::HttpTransfer* transfer;
    TBString url;
    // The body's rate is measured over windows that start here.
    u64 windowStart;
    u64 windowReceived;
    // The body's declared length; 0 when it declared none.
    u64 announced;
};

u64 NowMs()
{
    return TBPlat::HttpClockMs();
}

bool IsHttpsUrl(std::string const& url)
{
    return url.size() >= 8 && ::strncasecmp(url.c_str(), "https://", 8) == 0;
}

bool HasControlUnit(TBString const& text)
{
    char16_t const* units = text.GetChars();
    for (int i = 0; i < text.GetLength(); i++)
    {
        if (units[i] < 32 && units[i] != u'\t')
            return true;
    }
    return false;
}

struct Field
{
    TBString name;
    TBString upperName;
    TBString value;
};

// Splits "Name: value" texts, trims both sides and keeps one field per name
// (compared without case): a later value replaces an earlier one in its place.
// A text without ":" is skipped; one holding a line break fails.
u32 CollectFields(TBTList<TBString> const& headers, std::vector<Field>& fields, TBString& bad)
{
    for (i32 i = 0; i < headers.GetCount(); i++)
    {
        TBString const& text = headers[i];
        int colon = text.Find(u':');
        if (colon < 0)
            continue;
        Field field;
        field.name = text.Mid(0, colon);
        field.value = text.Mid(colon + 1, text.GetLength() - colon - 1);
        field.name.Trim();
        field.value.Trim();
        // A line break inside a field would start a header (or a request) of the caller's making.
        if (field.name.IsEmpty() || HasControlUnit(field.name) || HasControlUnit(field.value))
        {
            bad = text;
            return 1;
        }
        field.upperName = field.name;
        field.upperName.MakeUpper();
        auto same = std::find_if(fields.begin(), fields.end(),
                                 [&](Field const& f) { return f.upperName == field.upperName; });
        if (same != fields.end())
            same->value = field.value;
        else
            fields.push_back(field);
    }
    return 0;
}

} // namespace

u32 TBStreamHttpDriverCFNetwork::Query(TBString const& url, TBString const& host, u32 /*port*/,
                                       TBString const& user, TBString const& password, TBString const& method,
                                       TBString const& /*path*/, TBString const& protocol,
                                       TBTList<TBString> const& headers, void const* body, u32 length,
                                       u32& contentLength, u32& status, void*& request,
                                       TBString& lastModified, u64 deadline,
                                       R<TBStreamCallback> const& callback)
{
    TBTList<TBString> all(headers);
    if (!user.IsEmpty())
        all.Add(TBString(u"Authorization: Basic ") + (user + u":" + password).ToBase64());
    all.Add(TBString(u"Keep-Alive: 30"));
    std::vector<Field> fields;
    TBString bad;
    if (CollectFields(all, fields, bad))
    {
        TBError::Set(__FILE__, __LINE__, "Query.InvalidHeader") << bad << url;
        return 1;
    }

    TBPlat::HttpTransfer::Request spec;
    spec.method = TBStringToUTF8(method);
    spec.hasBody = length != 0 && body != nullptr;
    if (spec.hasBody)
        spec.body.assign(static_cast<char const*>(body), length);
    std::vector<std::pair<std::string, std::string>> withAuthorization;
    std::vector<std::pair<std::string, std::string>> withoutAuthorization;
    for (Field const& f : fields)
    {
        std::pair<std::string, std::string> field(TBStringToUTF8(f.name), TBStringToUTF8(f.value));
        withAuthorization.push_back(field);
        if (f.upperName != u"AUTHORIZATION")
            withoutAuthorization.push_back(field);
    }

    TBString current = url;
    std::string const origin = TBStringToUTF8(url);
    // Credentials (Basic or a signature) go only where the caller sent them: a
    // redirection to another scheme, host or port loses them for good.
    bool sendAuthorization = true;
    for (int redirections = 0;; redirections++)
    {
        spec.url = TBStringToUTF8(current);
        if (TBPlat::HttpCheckUrl(spec.url))
        {
            TBError::Set(__FILE__, __LINE__, "Query.InvalidURL") << current;
            return 1;
        }
        spec.headers = sendAuthorization ? withAuthorization : withoutAuthorization;
        std::string startError;
        TBPlat::HttpTransfer* transfer = TBPlat::HttpTransfer::Start(spec, startError);
        if (transfer == nullptr)
        {
            TBError::Set(__FILE__, __LINE__, "Query.CFReadStreamCreateForHTTPRequest") << current;
            return 1;
        }

        // Each hop has its own head limit, and all of them the caller's deadline.
        u64 const hopDeadline = NowMs() + TBPlat::GetHttpLimits().headMs;
        u64 const until = deadline != 0 ? std::min(hopDeadline, deadline) : hopDeadline;
        bool timedOut = false;
        while (!transfer->IsHeadComplete() && !transfer->IsDone())
        {
            // The head may take its full limit: a user who gives up must not wait that long.
            if (callback && callback.Get()->IsCanceled())
            {
                delete transfer;
                return 1;
            }
            u64 now = NowMs();
            if (now >= until)
            {
                timedOut = true;
                break;
            }
            TBGlobalUnlock unlock;
            transfer->Pump(u32(std::min<u64>(until - now, kCancelPollMs)));
        }
        if (timedOut)
        {
            delete transfer;
            TBError::Set(__FILE__, __LINE__, "Query.Timeout") << current;
            return 1;
        }
        if (!transfer->IsHeadComplete())
        {
            TBString reason = TBStringFromUTF8(transfer->GetError());
            delete transfer;
            TBError::Set(__FILE__, __LINE__, "Query.CFReadStreamCopyProperty") << reason << current;
            return 1;
        }

        TBPlat::HttpHead const& head = transfer->GetHead();
        u32 const code = head.GetStatus();
        if ((code == 401 || code == 407) && !user.IsEmpty())
        {
            delete transfer;
            TBError::Set(__FILE__, __LINE__, "Query.AuthenticationFailure") << current << user;
            return 1;
        }

        if (code == 301 || code == 302)
        {
            std::string location;
            bool hasLocation = head.Find("Location", location) && !location.empty();
            delete transfer;
            if (!hasLocation)
            {
                TBError::Set(__FILE__, __LINE__, "Query.RedirectWithoutLocation") << current;
                return 1;
            }
            if (redirections >= kMaxRedirections)
            {
                TBError::Set(__FILE__, __LINE__, "Query.TooManyRedirections") << url;
                return 1;
            }
            TBString next;
            if (location.compare(0, 2, "./") == 0)
            {
                // From the root of the host the caller named, without its port.
                next = protocol + u"://" + host + TBStringFromUTF8(location.substr(1));
            }
            else
            {
                std::string resolved;
                if (TBPlat::HttpResolveUrl(spec.url, location, resolved))
                {
                    TBError::Set(__FILE__, __LINE__, "Query.InvalidURL") << TBStringFromUTF8(location);
                    return 1;
                }
                next = TBStringFromUTF8(resolved);
            }
            std::string const nextUtf8 = TBStringToUTF8(next);
            // What came over TLS does not go on in the clear.
            if (IsHttpsUrl(spec.url) && !IsHttpsUrl(nextUtf8))
            {
                TBError::Set(__FILE__, __LINE__, "Query.InsecureRedirect") << next << current;
                return 1;
            }
            if (sendAuthorization && !TBPlat::HttpSameOrigin(origin, nextUtf8))
                sendAuthorization = false;
            current = next;
            continue;
        }

        u64 announced = 0;
        bool announces = false;
        std::string text;
        if (!head.GetContentLength(announces, announced))
        {
            // Read wrongly, the length would cut the body or join the next response to it.
            head.Find("Content-Length", text);
            delete transfer;
            TBError::Set(__FILE__, __LINE__, "Query.BadContentLength") << TBStringFromUTF8(text) << current;
            return 1;
        }
        if (announced > kMaxContentLength)
        {
            head.Find("Content-Length", text);
            delete transfer;
            TBError::Set(__FILE__, __LINE__, "Query.ContentLength") << TBStringFromUTF8(text) << current;
            return 1;
        }
        if (head.Find("Last-Modified", text))
            lastModified = TBStringFromUTF8(text);
        contentLength = u32(announced);
        status = code;
        request = new Request{transfer, current, NowMs(), transfer->GetReceived(), announces ? announced : 0};
        return 0;
    }
}

u32 TBStreamHttpDriverCFNetwork::Read(void* request, void* buffer, u32 n, u32& got,
                                      R<TBStreamCallback> const& callback)
{
    got = 0;
    if (n == 0)
        return 0;
    if (request == nullptr)
    {
        TBError::Set(__FILE__, __LINE__, "Read.NoRequest");
        return 1;
    }
    Request* r = static_cast<Request*>(request);
    TBPlat::HttpTransfer* transfer = r->transfer;
    u64 deadline = 0;
    for (;;)
    {
        // Asked first: the receiving thread may add the last bytes and end between the two.
        bool const done = transfer->IsDone();
        if (transfer->GetBuffered() != 0)
        {
            got = u32(transfer->Take(buffer, n));
            return 0;
        }
        if (done)
        {
            if (!transfer->HasFailed())
                return 0;
            // Told in the program's words, with what came and what was due; the transport's own
            // phrase stays in the record for the log.
            TBString const received = TBStringFromUTF8(std::to_string(transfer->GetReceived()));
            if (r->announced > transfer->GetReceived())
                TBError::Set(__FILE__, __LINE__, "Read.Cut")
                    << TBStringFromUTF8(transfer->GetError()) << r->url << received
                    << TBStringFromUTF8(std::to_string(r->announced));
            else
                TBError::Set(__FILE__, __LINE__, "Read.Failed")
                    << TBStringFromUTF8(transfer->GetError()) << r->url << received;
            return 1;
        }
        TBPlat::HttpLimits const limits = TBPlat::GetHttpLimits();
        u32 const stallMs = limits.stallMs;
        u64 now = NowMs();
        // A trickle that never stalls would hold the download (and the installer) for ever.
        if (limits.rateWindowMs != 0 && now - r->windowStart >= limits.rateWindowMs)
        {
            u64 const received = transfer->GetReceived() - r->windowReceived;
            if (received * 1000 < u64(limits.minRateBytes) * limits.rateWindowMs)
            {
                TBError::Set(__FILE__, __LINE__, "Read.TooSlow")
                    << TBString::FromInt(int(limits.minRateBytes))
                    << TBString::FromInt(int(limits.rateWindowMs / 1000)) << r->url;
                return 1;
            }
            r->windowStart = now;
            r->windowReceived = transfer->GetReceived();
        }
        if (deadline == 0)
            deadline = now + stallMs;
        if (now >= deadline)
        {
            TBError::Set(__FILE__, __LINE__, "Read.Stalled")
                << TBString::FromInt(int(stallMs / 1000)) << r->url;
            return 1;
        }
        {
            TBGlobalUnlock unlock;
            transfer->Pump(u32(std::min<u64>(deadline - now, kCancelPollMs)));
        }
        if (transfer->GetBuffered() == 0 && !transfer->IsDone() && callback && callback.Get()->IsCanceled())
            return 1;
    }
}

u32 TBStreamHttpDriverCFNetwork::Close(void* request)
{
    if (request == nullptr)
        return 0;
    Request* r = static_cast<Request*>(request);
    delete r->transfer;
    delete r;
    return 0;
}
