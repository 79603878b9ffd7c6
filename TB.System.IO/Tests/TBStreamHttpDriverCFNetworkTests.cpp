// The libcurl driver against loopback servers started by the tests.
#include "TBStreamHttpDriverCFNetwork.h"

#include "TBStreamTestSupport.h"

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBPlatHttp.h"
#include "TBTestString.h"

#include "Support/TBHttpTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace TBHttpTest;

namespace
{

// Turns three bytes at a time into four characters of six bits each and pads a tail of one or two
// bytes with '='. The two bytes "b:" (0x62 0x3A) become g = 0x623A00, whose six-bit groups 24, 35
// and 40 give "Yjo=". Empty input gives an empty string.
std::string Base64(std::string const& in)
{
    static char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3)
    {
        // Each byte goes through u8 before it is widened: where char is signed, a byte such as
        // 0xC3 would otherwise extend its sign over the higher bits and spoil the neighbouring
        // groups, or index outside the alphabet.
        u32 g = u32(u8(in[i])) << 16 | u32(u8(in[i + 1])) << 8 | u8(in[i + 2]);
        out += {alphabet[g >> 18], alphabet[(g >> 12) & 63], alphabet[(g >> 6) & 63], alphabet[g & 63]};
    }
    if (in.size() - i == 1)
    {
        // One byte left fills two characters; the low four bits of the second are zero.
        u32 g = u32(u8(in[i])) << 16;
        out += {alphabet[g >> 18], alphabet[(g >> 12) & 63], '=', '='};
    }
    else if (in.size() - i == 2)
    {
        // Two bytes left fill three characters; the low two bits of the third are zero.
        u32 g = u32(u8(in[i])) << 16 | u32(u8(in[i + 1])) << 8;
        out += {alphabet[g >> 18], alphabet[(g >> 12) & 63], alphabet[(g >> 6) & 63], '='};
    }
    return out;
}

// Gives -1 when no error is recorded, which keeps that case apart from an error with no arguments.
// It reads the current error list, so call it before the list is cleared.
i32 FirstErrorArgCount()
{
    TBError& e = TBError::GetCurrent();
    return e.GetErrors().GetCount() ? e.GetErrors()[0].args.GetCount() : -1;
}

// Plain GET over a socket, for a peer thread that must not touch the framework's HTTP code.
void OpenGate(int port, std::string const& key)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(u16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect ends the function silently. The gate then stays shut, and the failure shows
    // in the transfer that was waiting for it.
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
    {
        // "Connection: close" asks the server to hang up after its answer, which is what ends the
        // read loop below.
        std::string request = "GET /open?key=" + key + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        (void)!::write(s, request.data(), request.size());
        // The reply is thrown away. Reading until end of stream or an error keeps the socket open
        // until the server has dealt with the request.
        char buffer[256];
        while (::read(s, buffer, sizeof(buffer)) > 0)
        {
        }
    }
    ::close(s);
}

// What one Query, Read and Close round gave. After a failed query no read takes place, so
// readResult is still 0 and body is empty: check queryResult before relying on them.
struct Fetched
{
    u32 queryResult = 1;
    u32 status = 0;
    u32 length = 0;
    // Fetch fills this with "unchanged" before the query, so a test can tell an output left alone
    // from one that was set.
    TBString lastModified;
    u32 readResult = 0;
    std::string body;
    // Id of the first recorded error, filled in only after a failing query or read. The list is
    // not cleared by Fetch, so an error left from an earlier step would be reported in place of a
    // new one.
    std::string error;
    std::string message; // of the read's failure
};

// What a test can vary in a request; the defaults make a plain GET without user, body or deadline.
struct Options
{
    std::string method = "GET";
    std::vector<std::string> headers;
    std::string user;
    std::string password;
    // Tells an empty body from none: when false, Fetch passes a null pointer and length 0 and
    // ignores body.
    bool hasBody = false;
    std::string body;
    std::string host = "127.0.0.1";
    std::string protocol = "http";
    // A point in time on the clock of TBPlat::HttpClockMs, not a duration; 0 means no deadline.
    u64 deadline = 0;
};

// Gives each test its own loopback server and driver. Tests mostly go through Fetch, which runs a
// whole request and returns its outcome for the test to check; limits changed by a test are put
// back in TearDown.
class TBStreamHttpDriverCFNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Proxy settings inherited from the surrounding environment could send the requests
        // somewhere other than the loopback server. They are removed for the rest of the process,
        // not restored.
        for (char const* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        ASSERT_TRUE(m_server.Start());
        // Fetch reports the first error in the list, so what an earlier test left there has to go.
        TBError::GetCurrent().GetErrors().RemoveAll();
    }
    // The limits are set outside the fixture and would carry over into the next test, so the
    // defaults are put back even for tests that never changed them.
    void TearDown() override { TBPlat::SetHttpLimits(TBPlat::HttpLimits()); }

    // Runs one request to its end: Query until the head is in, then Read until it yields nothing
    // or fails, then Close. Bytes that came before a failing read stay in body, which lets tests
    // check how far a broken transfer got.
    Fetched Fetch(std::string const& url, Options const& o = Options())
    {
        Fetched f;
        f.lastModified = u"unchanged";
        TBTList<TBString> headers;
        for (std::string const& h : o.headers)
            headers.Add(TBTestString(h));
        void* request = nullptr;
        f.queryResult = m_driver.Query(TBTestString(url), TBTestString(o.host), 0, TBTestString(o.user),
                                       TBTestString(o.password), TBTestString(o.method), TBString(),
                                       TBTestString(o.protocol), headers, o.hasBody ? o.body.data() : nullptr,
                                       o.hasBody ? u32(o.body.size()) : 0, f.length, f.status, request,
                                       f.lastModified, o.deadline, m_callback);
        // A failed query must hand out no request, so there is nothing to read or close on this
        // path.
        if (f.queryResult != 0)
        {
            EXPECT_EQ(request, nullptr);
            f.error = TBTestFirstErrorId();
            return f;
        }
        EXPECT_NE(request, nullptr);
        char buffer[4096];
        // Success with zero bytes marks the end of the body; a nonzero result marks a failure.
        // Either one leaves the loop.
        for (;;)
        {
            u32 got = 0;
            f.readResult = m_driver.Read(request, buffer, sizeof(buffer), got, m_callback);
            if (f.readResult != 0)
            {
                f.error = TBTestFirstErrorId();
                f.message = TBTestUTF8(TBError::GetCurrent().GetMessage());
                break;
            }
            EXPECT_LE(got, sizeof(buffer));
            if (got == 0)
                break;
            f.body.append(buffer, got);
        }
        // Reached after a failed read as well: a request handed out by Query is closed whichever
        // way its body ended.
        EXPECT_EQ(m_driver.Close(request), 0u);
        return f;
    }

    // Declared before the driver and so destroyed after it: the server is still there while the
    // driver is torn down.
    TBHttpTestServer m_server;
    TBStreamHttpDriverCFNetwork m_driver;
    // Empty unless a test sets it; Fetch passes it to both Query and Read.
    R<TBStreamCallback> m_callback;
};

} // namespace

TEST_F(TBStreamHttpDriverCFNetworkTest, StatusesAreReturnedAsTheyCome)
{
    // 303 and 307 are not followed; 401 and 407 without a user are plain statuses.
    for (int code : {200, 201, 204, 303, 307, 400, 401, 403, 404, 407, 500, 502, 503})
    {
        // A 204 answer carries no body, so none is asked for and the expected length is 0.
        std::string body = code == 204 ? "" : "text-" + std::to_string(code);
        Fetched f = Fetch(m_server.Url("/status?code=" + std::to_string(code) + "&body=" + body));
        EXPECT_EQ(f.queryResult, 0u) << code;
        EXPECT_EQ(f.status, u32(code));
        EXPECT_EQ(f.length, body.size()) << code;
        EXPECT_EQ(f.body, body) << code;
    }
}

TEST_F(TBStreamHttpDriverCFNetworkTest, LengthAndLastModifiedComeFromTheHead)
{
    // In the lm value "%2021" is an escaped space followed by 21, and "%2015" a space followed by
    // 15; the field is expected back with the spaces decoded.
    Fetched f = Fetch(m_server.Url("/bytes?n=100000&lm=Wed,%2021%20Oct%202015%2007:28:00%20GMT"));
    ASSERT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.status, 200u);
    EXPECT_EQ(f.length, 100000u);
    EXPECT_EQ(f.lastModified, u"Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(f.body, Pattern(0, 100000));

    // Without the field the output keeps its value.
    f = Fetch(m_server.Url("/bytes?n=10"));
    EXPECT_EQ(f.lastModified, u"unchanged");
    EXPECT_EQ(f.length, 10u);

    // Chunked and connection-delimited bodies announce no length but arrive whole.
    for (char const* kind : {"chunked=1", "close=1"})
    {
        f = Fetch(m_server.Url(std::string("/bytes?n=70000&") + kind));
        ASSERT_EQ(f.queryResult, 0u) << kind;
        EXPECT_EQ(f.length, 0u) << kind;
        EXPECT_EQ(f.body, Pattern(0, 70000)) << kind;
    }

    // HEAD: the length of what a GET would send, and no body.
    Options head;
    head.method = "HEAD";
    f = Fetch(m_server.Url("/bytes?n=1234"), head);
    ASSERT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.length, 1234u);
    EXPECT_EQ(f.body, "");
}

TEST_F(TBStreamHttpDriverCFNetworkTest, ContentLengthBeyond32BitsFails)
{
    // 4294967296 is 2^32, one more than a u32 can hold. Cut to 32 bits it would read as length 0,
    // so the query has to fail instead.
    Fetched f = Fetch(m_server.Url("/bytes?cl=4294967296"));
    EXPECT_EQ(f.queryResult, 1u);
    EXPECT_EQ(f.error, "Query.ContentLength");
}

TEST_F(TBStreamHttpDriverCFNetworkTest, ContentLengthsThatAreNotOneNumberAreRefused)
{
    struct Case
    {
        char const* query;
        char const* what;
    };
    // The values are escaped for the query string: %2B is a plus sign and %2C%20 a comma with a
    // space. The last case uses cl2 to send a second Content-Length field.
    Case const cases[] = {
        {"cl=12abc", "trailing letters"},
        {"cl=-1", "a sign"},
        {"cl=%2B12", "a plus sign"},
        {"cl=1.5", "a fraction"},
        {"cl=12%2C%2013", "a list of two lengths"},
        {"cl=12&cl2=13", "two fields that differ"},
    };
    for (Case const& c : cases)
    {
        // Without this, the error id read for a case would be that of the first case in the loop.
        TBError::GetCurrent().GetErrors().RemoveAll();
        Fetched f = Fetch(m_server.Url(std::string("/bytes?") + c.query));
        EXPECT_EQ(f.queryResult, 1u) << c.what;
        // libcurl refuses some of these before the head is whole.
        EXPECT_TRUE(f.error == "Query.BadContentLength" || f.error == "Query.CFReadStreamCopyProperty")
            << c.what << ": " << f.error;
    }
    // The same length twice is one length.
    Fetched f = Fetch(m_server.Url("/bytes?cl=0&cl2=0"));
    EXPECT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_EQ(f.length, 0u);
}

TEST_F(TBStreamHttpDriverCFNetworkTest, PathsAreSentAsGiven)
{
    // Dot segments stay: a signature covers the path as written.
    Fetched f = Fetch(m_server.Url("/echo/./a/../b"));
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    // libcurl resolves dot segments in a URL unless told not to, so the echoed request line shows
    // whether the path went out untouched.
    EXPECT_EQ(f.body.substr(0, f.body.find("\r\n")), "GET /echo/./a/../b HTTP/1.1");
}

TEST_F(TBStreamHttpDriverCFNetworkTest, SlowRedirectionChainEndsAtTheDeadline)
{
    // Every hop answers well within the head limit; the chain as a whole does not.
    TBPlat::HttpLimits limits;
    // At 2000 ms the limit for a single head is far above the 150 ms a hop takes, so it cannot be
    // what ends the chain.
    limits.headMs = 2000;
    TBPlat::SetHttpLimits(limits);
    Options o;
    // Eight redirections at 150 ms take about 1200 ms, twice the 600 ms allowed here, so the
    // deadline passes in the middle of the chain.
    o.deadline = TBPlat::HttpClockMs() + 600;
    Fetched f = Fetch(m_server.Url("/chain/8?ms=150"), o);
    EXPECT_EQ(f.queryResult, 1u);
    EXPECT_EQ(f.error, "Query.Timeout");
    // One second of slack for a slow machine; the check is that the query ends near its deadline.
    EXPECT_LT(TBPlat::HttpClockMs(), o.deadline + 1000);

    // Without a deadline the same chain arrives.
    f = Fetch(m_server.Url("/chain/3?ms=150"));
    EXPECT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_EQ(f.body, "end");
}

TEST_F(TBStreamHttpDriverCFNetworkTest, TrickleBelowTheMinimumRateFails)
{
    TBPlat::HttpLimits limits;
    // At least 2000 bytes are due in each window of 1000 ms; the trickle of 300 bytes a second
    // brings about 300.
    limits.minRateBytes = 2000;
    limits.rateWindowMs = 1000;
    TBPlat::SetHttpLimits(limits);
    // 300 bytes a second never stalls, but never comes near the rate either.
    Fetched f = Fetch(m_server.Url("/bytes?n=100000&trickle=300"));
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_EQ(f.readResult, 1u);
    EXPECT_EQ(f.error, "Read.TooSlow");
    // The transfer has to be given up before it has delivered even one window's worth of bytes,
    // and what did arrive must still be the true start of the body.
    EXPECT_LT(f.body.size(), 2000u);
    EXPECT_EQ(f.body, Pattern(0, f.body.size()));

    // A body that keeps up with the rate arrives whole under the same limits.
    f = Fetch(m_server.Url("/bytes?n=300000&trickle=200000"));
    // 300000 bytes at 200000 a second take about 1.5 s, longer than the window, so the rate rule
    // really applies to this transfer.
    EXPECT_EQ(f.readResult, 0u) << f.error;
    EXPECT_EQ(f.body, Pattern(0, 300000));
}

TEST_F(TBStreamHttpDriverCFNetworkTest, RedirectionsAreFollowed)
{
    struct Case
    {
        std::string location;
        std::string body;
    };
    std::string const base = m_server.Url("");
    // The redirecting path is /redirect, at the root. "bytes?n=7" therefore resolves to
    // /bytes?n=7, and "../chain/0" to /chain/0, since ".." cannot climb above the root.
    std::vector<Case> cases = {
        {base + "/bytes?n=5", Pattern(0, 5)}, // absolute
        {"/bytes?n=6", Pattern(0, 6)},        // from the root of the same server
        {"bytes?n=7", Pattern(0, 7)},         // beside the redirecting path
        {"../chain/0", "end"},                // dot segments resolved
    };
    for (int code : {301, 302})
    {
        for (Case const& c : cases)
        {
            std::string escaped;
            // The target travels inside the query of /redirect, so its own '?' and '&' are
            // escaped: "/bytes?n=5" is sent as "/bytes%3Fn=5". A bare '&' would end the loc value
            // early.
            for (char ch : c.location)
                escaped += ch == '?'   ? std::string("%3F")
                           : ch == '&' ? std::string("%26")
                                       : std::string(1, ch);
            Fetched f = Fetch(m_server.Url("/redirect?code=" + std::to_string(code) + "&loc=" + escaped));
            EXPECT_EQ(f.queryResult, 0u) << c.location;
            EXPECT_EQ(f.status, 200u) << c.location;
            EXPECT_EQ(f.body, c.body) << c.location;
        }
    }
}

TEST_F(TBStreamHttpDriverCFNetworkTest, TwentyRedirectionsAreFollowedAndTheTwentyFirstFails)
{
    // The count in the path is the number of redirections before the final "end", so 20 is the
    // last length accepted and 21 the first refused.
    Fetched f = Fetch(m_server.Url("/chain/20"));
    EXPECT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.body, "end");

    f = Fetch(m_server.Url("/chain/21"));
    EXPECT_EQ(f.queryResult, 1u);
    EXPECT_EQ(f.error, "Query.TooManyRedirections");
}

TEST_F(TBStreamHttpDriverCFNetworkTest, RedirectionWithoutLocationFails)
{
    for (int code : {301, 302})
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        // With no loc in the query the server sends the status without a Location field.
        Fetched f = Fetch(m_server.Url("/redirect?code=" + std::to_string(code)));
        EXPECT_EQ(f.queryResult, 1u);
        EXPECT_EQ(f.error, "Query.RedirectWithoutLocation");
    }
}

TEST_F(TBStreamHttpDriverCFNetworkTest, DotSlashLocationNamesThePathFromTheHostRootWithoutPort)
{
    // The rule drops the port, so the continuation goes to port 80 of the named
    // host: the connect-to seam brings both ports to the one loopback server.
    std::string const port = std::to_string(m_server.GetPort());
    // Each entry names a host, a port and the loopback port to use instead. The first covers the
    // original request, the second the continuation to port 80.
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", "files.test:" + port + ":" + port + ",files.test:80:" + port);
    Options o;
    o.host = "files.test";
    Fetched f = Fetch("http://files.test:" + port + "/redirect?loc=./echo", o);
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_EQ(f.status, 200u);
    EXPECT_EQ(f.body.substr(0, f.body.find("\r\n")), "GET /echo HTTP/1.1");
    // A Host field without a port shows that the continuation was addressed to the default port,
    // although the connection went to the test server.
    EXPECT_NE(f.body.find("\r\nHost: files.test\r\n"), std::string::npos) << f.body;
}

TEST_F(TBStreamHttpDriverCFNetworkTest, RequestFieldsAreBuiltOnceEach)
{
    Options o;
    // Covers a repeat in other letter case with stray blanks, a field the driver sets itself, a
    // line without a colon, and a field with an empty value.
    o.headers = {"X-One: 1", "  x-one :  2  ", "Keep-Alive: 99", "NoColonIsSkipped", "X-Empty:"};
    Fetched f = Fetch(m_server.Url("/echo"), o);
    ASSERT_EQ(f.queryResult, 0u);
    std::string const& e = f.body;
    EXPECT_EQ(e.substr(0, e.find("\r\n")), "GET /echo HTTP/1.1");
    // The later value replaces the earlier in its place, under the first spelling.
    EXPECT_NE(e.find("\r\nX-One: 2\r\n"), std::string::npos) << e;
    EXPECT_EQ(e.find("X-One: 1"), std::string::npos) << e;
    EXPECT_NE(e.find("\r\nKeep-Alive: 30\r\n"), std::string::npos) << e;
    // Only one Keep-Alive line, and never the caller's value (the Host line carries a random port).
    EXPECT_EQ(e.find("Keep-Alive: 99"), std::string::npos) << e;
    // The first and the last occurrence are at the same place, so there is exactly one.
    EXPECT_EQ(e.find("Keep-Alive"), e.rfind("Keep-Alive")) << e;
    EXPECT_EQ(e.find("NoColon"), std::string::npos) << e;
    // libcurl takes a custom header with nothing after the colon as an order to leave that header
    // out, so an empty field arrives only if the driver hands it over in another form.
    EXPECT_NE(e.find("\r\nX-Empty: \r\n"), std::string::npos) << e;
    // libcurl can add some of these on its own, for example Content-Type and Expect on a POST;
    // none may appear when the caller did not ask for them.
    for (char const* absent : {"Expect", "Content-Type", "Accept-Encoding", "Authorization"})
        EXPECT_EQ(e.find(std::string("\r\n") + absent + ":"), std::string::npos) << absent << "\n" << e;
}

TEST_F(TBStreamHttpDriverCFNetworkTest, BodiesAreSentAsGiven)
{
    Options post;
    post.method = "POST";
    post.hasBody = true;
    // The explicit length keeps the zero byte and what follows it: 3 + 1 + 5 = 9 bytes. Without it
    // the string would stop at "raw".
    post.body = std::string("raw\0bytes", 9);
    Fetched f = Fetch(m_server.Url("/echo"), post);
    ASSERT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.body.substr(0, f.body.find("\r\n")), "POST /echo HTTP/1.1");
    EXPECT_NE(f.body.find("\r\nContent-Length: 9\r\n"), std::string::npos) << f.body;
    EXPECT_EQ(f.body.find("Content-Type"), std::string::npos) << f.body;
    EXPECT_EQ(f.body.find("Expect"), std::string::npos) << f.body;
    // The echo ends with the request's body, so its last nine bytes are compared, zero byte
    // included.
    EXPECT_EQ(f.body.substr(f.body.size() - 9), post.body);

    // A caller's Content-Type stays.
    post.headers = {"Content-Type: application/octet-stream"};
    f = Fetch(m_server.Url("/echo"), post);
    EXPECT_NE(f.body.find("\r\nContent-Type: application/octet-stream\r\n"), std::string::npos) << f.body;

    // A POST without a body sends eight bytes.
    Options empty;
    empty.method = "POST";
    f = Fetch(m_server.Url("/echo"), empty);
    ASSERT_EQ(f.queryResult, 0u);
    EXPECT_NE(f.body.find("\r\nContent-Length: 8\r\n"), std::string::npos) << f.body;

    // Another method with a body keeps its name.
    Options put = post;
    put.method = "PUT";
    // The copy brought the Content-Type of the POST along; only the method and the body matter
    // here.
    put.headers.clear();
    f = Fetch(m_server.Url("/echo"), put);
    EXPECT_EQ(f.body.substr(0, f.body.find("\r\n")), "PUT /echo HTTP/1.1");
    EXPECT_EQ(f.body.substr(f.body.size() - 9), post.body);
}

TEST_F(TBStreamHttpDriverCFNetworkTest, LengthWithoutBytesSendsNoBody)
{
    u32 length = 0, status = 0;
    void* request = nullptr;
    TBString modified;
    // Calls the driver directly because Fetch pairs a null body with length 0, while this case
    // needs a null body with length 5. The length alone must not make the driver announce or send
    // a body.
    ASSERT_EQ(m_driver.Query(TBTestString(m_server.Url("/echo")), u"127.0.0.1", 0, TBString(), TBString(),
                             u"GET", TBString(), u"http", TBTList<TBString>(), nullptr, 5, length, status,
                             request, modified, 0, m_callback),
              0u);
    char buffer[4096];
    u32 got = 0;
    // A single read is enough for the echo of such a short request; the driver returns what it
    // has, up to the buffer's size.
    ASSERT_EQ(m_driver.Read(request, buffer, sizeof(buffer), got, m_callback), 0u);
    std::string echo(buffer, got);
    EXPECT_EQ(echo.substr(0, echo.find("\r\n")), "GET /echo HTTP/1.1");
    EXPECT_EQ(echo.find("Content-Length"), std::string::npos) << echo;
    EXPECT_EQ(m_driver.Close(request), 0u);
}

TEST_F(TBStreamHttpDriverCFNetworkTest, LineBreaksInFieldsAreRefused)
{
    Options o;
    // Sent as it is, the line break would end X-Bad and make X-Injected a field of its own. One
    // bad field fails the whole query, though the one before it is fine.
    o.headers = {"X-Good: 1", "X-Bad: a\r\nX-Injected: 1"};
    Fetched f = Fetch(m_server.Url("/echo"), o);
    EXPECT_EQ(f.queryResult, 1u);
    EXPECT_EQ(f.error, "Query.InvalidHeader");
}

TEST_F(TBStreamHttpDriverCFNetworkTest, BasicCredentialsAreSentAsBuilt)
{
    Options o;
    o.user = "alice";
    // The colon is deliberate: in Basic credentials the first colon ends the user name, and later
    // ones belong to the password.
    o.password = "s3cret:x";
    Fetched f = Fetch(m_server.Url("/auth?user=alice&pass=s3cret:x"), o);
    ASSERT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.body, "welcome");

    // An empty password still sends the user and the colon; non-ASCII goes as UTF-8.
    o.user = "b\xc3\xb6"
             "b";
    o.password = "";
    f = Fetch(m_server.Url("/echo"), o);
    ASSERT_EQ(f.queryResult, 0u);
    // The bytes 62 C3 B6 62 3A encode to "YsO2Yjo=": the user in UTF-8, the colon, and nothing
    // after it.
    EXPECT_NE(f.body.find("\r\nAuthorization: Basic " +
                          Base64("b\xc3\xb6"
                                 "b:") +
                          "\r\n"),
              std::string::npos)
        << f.body;

    // The driver's credentials replace a caller's own Authorization field.
    o.headers = {"Authorization: Bearer nope"};
    f = Fetch(m_server.Url("/echo"), o);
    EXPECT_EQ(f.body.find("Bearer"), std::string::npos) << f.body;
}

TEST_F(TBStreamHttpDriverCFNetworkTest, RefusedCredentialsFailOnlyWhenAUserWasGiven)
{
    Options o;
    o.user = "alice";
    o.password = "wrong";
    Fetched f = Fetch(m_server.Url("/auth?user=alice&pass=right"), o);
    EXPECT_EQ(f.queryResult, 1u);
    EXPECT_EQ(f.error, "Query.AuthenticationFailure");
    // Has to come before the list is cleared, since it looks at the recorded error itself.
    EXPECT_EQ(FirstErrorArgCount(), 2);

    // Cleared so that the id checked next comes from the 407 and not from the 401 above.
    TBError::GetCurrent().GetErrors().RemoveAll();
    f = Fetch(m_server.Url("/status?code=407"), o);
    EXPECT_EQ(f.error, "Query.AuthenticationFailure");

    // No user this time, so the 401 comes back as an ordinary status and the query succeeds.
    f = Fetch(m_server.Url("/auth?user=alice&pass=right"));
    EXPECT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.status, 401u);
}

TEST_F(TBStreamHttpDriverCFNetworkTest, CredentialsStayWithTheirOrigin)
{
    std::string const port = std::to_string(m_server.GetPort());
    // Both names lead to the same server on the same port number, so the host name is the only
    // thing that differs between the two origins.
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", "a.test:" + port + ":" + port + ",b.test:" + port + ":" + port);
    Options o;
    o.user = "alice";
    o.password = "pw";
    o.host = "a.test";
    // Stands for a field that is not a credential and has to survive the change of host.
    o.headers = {"X-Amz-Date: 20240105T093007Z"};

    // Same scheme, host and port: the credentials go along.
    Fetched f = Fetch("http://a.test:" + port + "/redirect?loc=/echo", o);
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_NE(f.body.find("\r\nAuthorization: Basic "), std::string::npos) << f.body;

    // Another host gets the other fields but no credentials, Basic or a caller's own.
    std::string const other = "http://b.test:" + port + "/echo";
    f = Fetch("http://a.test:" + port + "/redirect?loc=" + other, o);
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    // The port is not the default for http, so it is part of the Host field here.
    EXPECT_NE(f.body.find("\r\nHost: b.test:" + port + "\r\n"), std::string::npos) << f.body;
    EXPECT_NE(f.body.find("\r\nX-Amz-Date: 20240105T093007Z\r\n"), std::string::npos) << f.body;
    EXPECT_EQ(f.body.find("Authorization"), std::string::npos) << f.body;

    // Without a user the driver builds no Authorization of its own, so the caller's field is the
    // one that must be dropped on the way to the other host.
    Options signed_ = o;
    signed_.user.clear();
    signed_.headers = {"Authorization: AWS4-HMAC-SHA256 Credential=x"};
    f = Fetch("http://a.test:" + port + "/redirect?loc=" + other, signed_);
    EXPECT_EQ(f.body.find("Authorization"), std::string::npos) << f.body;
}

TEST_F(TBStreamHttpDriverCFNetworkTest, MalformedURLsAreRefused)
{
    // In order: a scheme other than http and https, a missing host, no scheme, a blank inside the
    // host name, and a local file.
    for (char const* url :
         {"ftp://127.0.0.1/x", "http://", "no url at all", "http://exa mple.test/", "file:///etc"})
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        Fetched f = Fetch(url);
        EXPECT_EQ(f.queryResult, 1u) << url;
        EXPECT_EQ(f.error, "Query.InvalidURL") << url;
    }
}

TEST_F(TBStreamHttpDriverCFNetworkTest, UnreachableServerFailsBeforeTheHead)
{
    // A port that was just free: nothing listens there.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system pick a free one on bind; getsockname then tells
    // which. The socket never listens, so a connection to that port is refused once it is closed.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t length = sizeof(a);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
    ::close(s);
    Fetched f = Fetch("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x");
    EXPECT_EQ(f.queryResult, 1u);
    EXPECT_EQ(f.error, "Query.CFReadStreamCopyProperty");
    EXPECT_EQ(FirstErrorArgCount(), 2);

    // A server that closes without answering.
    f = Fetch(m_server.Url("/flaky?fail=1&key=k"));
    EXPECT_EQ(f.error, "Query.CFReadStreamCopyProperty");
    // The same key ties this request to the one before: with fail=1 the first is dropped and the
    // second answered, and the body reports the one failure.
    f = Fetch(m_server.Url("/flaky?fail=1&key=k"));
    EXPECT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.body, "ok after 1");
}

TEST_F(TBStreamHttpDriverCFNetworkTest, BodyShorterThanItsLengthFails)
{
    // The head announces 200000 bytes and the connection ends after 5000. The query has succeeded
    // by then, so the failure can only come from a read.
    Fetched f = Fetch(m_server.Url("/bytes?n=200000&drop=5000"));
    ASSERT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.length, 200000u);
    EXPECT_EQ(f.readResult, 1u);
    EXPECT_EQ(f.error, "Read.Cut");
    EXPECT_EQ(f.body, Pattern(0, 5000));
    // In the program's words, with what came and what was due; no transport's phrase.
    EXPECT_NE(f.message.find("after 5000 of its 200000 bytes."), std::string::npos) << f.message;
    EXPECT_EQ(f.message.find("transfer closed"), std::string::npos) << f.message;
}

TEST_F(TBStreamHttpDriverCFNetworkTest, StalledBodyFailsAfterTheStallLimit)
{
    TBPlat::HttpLimits limits;
    // This limit is in milliseconds, whereas stall=3000 in the URL counts bytes: the server sends
    // 3000 of them and then goes quiet.
    limits.stallMs = 300;
    TBPlat::SetHttpLimits(limits);
    Fetched f = Fetch(m_server.Url("/bytes?n=100000&stall=3000"));
    ASSERT_EQ(f.queryResult, 0u);
    EXPECT_EQ(f.readResult, 1u);
    EXPECT_EQ(f.error, "Read.Stalled");
    EXPECT_EQ(f.body, Pattern(0, 3000));
}

TEST_F(TBStreamHttpDriverCFNetworkTest, MissingHeadTimesOut)
{
    TBPlat::HttpLimits limits;
    limits.headMs = 300;
    TBPlat::SetHttpLimits(limits);
    // Nothing opens the gate named "never", so the head limit of 300 ms is what ends the query.
    Fetched f = Fetch(m_server.Url("/stallhead?gate=never"));
    EXPECT_EQ(f.queryResult, 1u);
    EXPECT_EQ(f.error, "Query.Timeout");
}

namespace
{
// Gives up at the given ask, counting from 1.
class CancelAt : public TBStreamCallback
{
public:
    explicit CancelAt(int at) : m_at(at) {}
    void OnProgress(u32, u32) override {}
    // Counts before comparing, so with m_at = 3 the first two asks get 0 and the third gets 1.
    // Later asks would get 1 as well and still be counted.
    u32 IsCanceled() override { return ++asked >= m_at ? 1 : 0; }
    int asked = 0;

private:
    int m_at;
};
} // namespace

TEST_F(TBStreamHttpDriverCFNetworkTest, ACancelEndsTheWaitForTheHead)
{
    // The head never comes: without the cancel the query would wait for its whole limit and
    // fail with Query.Timeout.
    CancelAt cancel(3);
    m_callback = &cancel;
    Fetched f = Fetch(m_server.Url("/stallhead?gate=never"));
    // The fixture's handle outlives the local callback, so it is emptied before cancel goes out of
    // scope.
    m_callback = R<TBStreamCallback>();
    EXPECT_EQ(f.queryResult, 1u);
    // A cancel fails the query but records no error, which sets it apart from a timeout.
    EXPECT_EQ(f.error, "");
    // Exactly three: the driver asked repeatedly while it waited, and did not ask again after it
    // was told to stop.
    EXPECT_EQ(cancel.asked, 3);
}

TEST_F(TBStreamHttpDriverCFNetworkTest, WaitsReleaseTheGlobalLock)
{
    // The peer can open the gates only while it holds the lock, so each wait
    // below ends only when the driver released the lock while waiting.
    int const port = m_server.GetPort();
    std::thread peer(
        [port]
        {
            for (char const* key : {"head", "body"})
            {
                // Taken anew for each key and released after each gate, so the thread of the test
                // can go on between the two.
                TBGlobalLock lock;
                OpenGate(port, key);
            }
        });
    // The requests come in the order in which the peer opens the gates, head first and then body.
    Fetched head = Fetch(m_server.Url("/stallhead?gate=head"));
    Fetched body = Fetch(m_server.Url("/bytes?n=50000&gate=body&at=20000"));
    {
        // The peer may still need the global lock to finish. Joining it while holding the lock
        // would leave the two threads waiting for each other.
        TBGlobalUnlock unlock;
        peer.join();
    }
    EXPECT_EQ(head.body, "late");
    EXPECT_EQ(body.body, Pattern(0, 50000));
}

TEST_F(TBStreamHttpDriverCFNetworkTest, ConnectionsAreReused)
{
    // The answer to /conn tells the connection it came over, so two equal, non-empty bodies mean
    // that the second request used the first one's connection.
    Fetched first = Fetch(m_server.Url("/conn"));
    Fetched second = Fetch(m_server.Url("/conn"));
    ASSERT_EQ(first.queryResult, 0u);
    EXPECT_FALSE(first.body.empty());
    EXPECT_EQ(first.body, second.body);
}

TEST_F(TBStreamHttpDriverCFNetworkTest, ThreadsDownloadAtOnce)
{
    constexpr int threads = 4;
    // Sized before the threads start: each worker writes its own element, and the vector never
    // grows under them.
    std::vector<std::string> bodies(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; i++)
    {
        workers.emplace_back(
            [&, i]
            {
                // Each worker holds the lock for its whole fetch. The downloads can overlap only
                // because the driver lets go of it while it waits.
                TBGlobalLock lock;
                // The lengths differ by thread, 300000 to 300003, so bodies swapped between
                // transfers would show.
                Fetched f = Fetch(m_server.Url("/bytes?n=" + std::to_string(300000 + i)));
                bodies[size_t(i)] = f.body;
            });
    }
    {
        // The workers cannot take the lock while this thread holds it, so it is released for the
        // joins. The bodies are read only after the last worker has ended.
        TBGlobalUnlock unlock;
        for (std::thread& t : workers)
            t.join();
    }
    for (int i = 0; i < threads; i++)
        EXPECT_EQ(bodies[size_t(i)], Pattern(0, size_t(300000 + i))) << i;
}

namespace
{
// A transfer of /bytes straight on the platform layer, pumped until its head is in.
std::unique_ptr<TBPlat::HttpTransfer> StartBytes(TBHttpTestServer const& server, std::string const& query)
{
    TBPlat::HttpTransfer::Request request;
    request.url = server.Url("/bytes?" + query);
    request.method = "GET";
    // The text is dropped; a failed start shows as a null result, which callers have to check.
    std::string error;
    std::unique_ptr<TBPlat::HttpTransfer> transfer(TBPlat::HttpTransfer::Start(request, error));
    // Stops on a finished transfer too, so one that fails before its head does not loop forever.
    // The caller still has to ask whether the head is complete.
    while (transfer && !transfer->IsHeadComplete() && !transfer->IsDone())
        transfer->Pump(200);
    return transfer;
}

// Waits, taking nothing, until at least count body bytes came (false after 20 s).
bool WaitForReceived(TBPlat::HttpTransfer const& transfer, uint64_t count)
{
    // At most 2000 waits of 10 ms. Nothing pumps the transfer here, so a rising count shows that
    // it receives on its own.
    for (int i = 0; i < 2000 && transfer.GetReceived() < count; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return transfer.GetReceived() >= count;
}
} // namespace

// Once the caller has waited for its body, a transfer goes on receiving while the caller does
// other work (writes a file, say), up to its buffer's limit; what the caller then takes lets it
// go on, to the end of the body.
TEST_F(TBStreamHttpDriverCFNetworkTest, TheBodyIsReceivedAheadUpToTheBufferLimit)
{
    size_t const limit = TBPlat::HttpTransfer::kBufferLimit;
    // One body fits into the buffer whole; the other is larger than the limit, so its receipt has
    // to pause until something is taken.
    for (size_t n : {limit / 2, limit + limit / 2 + 12345})
    {
        SCOPED_TRACE(n);
        std::unique_ptr<TBPlat::HttpTransfer> t = StartBytes(m_server, "n=" + std::to_string(n));
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->IsHeadComplete());
        std::string body;
        char block[4096];
        // Empties the buffer into body; Take returns 0 when nothing is waiting.
        auto takeAll = [&]
        {
            while (size_t got = t->Take(block, sizeof block))
                body.append(block, got);
        };
        takeAll();
        // This wait for the body is what starts the receipt ahead. What it brings in stays in the
        // buffer and is not part of taken, which is counted next.
        t->Pump(200);
        size_t const taken = body.size();
        // A block that does not fit stops the receipt short of the limit by less than itself.
        ASSERT_TRUE(WaitForReceived(*t, std::min(n, taken + limit / 2)));
        // Gives a transfer that ignores the limit time to run past it before the counts are
        // checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (n < limit)
        {
            EXPECT_EQ(t->GetReceived(), n);
        }
        EXPECT_LE(t->GetReceived(), taken + limit);
        // Whatever was received and not yet taken must be in the buffer, neither lost nor counted
        // twice.
        EXPECT_EQ(t->GetBuffered(), t->GetReceived() - taken);
        for (;;)
        {
            // Asked before the buffer is emptied: bytes that arrive between a last take and the
            // end would be missed if the order were the other way round.
            bool const done = t->IsDone();
            takeAll();
            if (done)
                break;
            t->Pump(200);
        }
        EXPECT_FALSE(t->HasFailed()) << t->GetError();
        EXPECT_EQ(body.size(), n);
        // Compared inside EXPECT_TRUE, so a mismatch does not print both bodies.
        EXPECT_TRUE(body == Pattern(0, n));
    }
}

// Dropped in the middle of its body, a transfer ends at once, whether it waits for the caller
// to take what came or for the server to send more.
TEST_F(TBStreamHttpDriverCFNetworkTest, ATransferDroppedWhileItReceivesEnds)
{
    size_t const limit = TBPlat::HttpTransfer::kBufferLimit;
    // For the full buffer, arrives is only half the limit, because a block that does not fit can
    // stop the receipt somewhat below the limit. The body is twice the limit and cannot have come
    // whole.
    struct Case
    {
        char const* what;
        std::string query;
        size_t arrives; // bytes that come before the transfer waits
    } const cases[] = {
        {"buffer full", "n=" + std::to_string(2 * limit), limit / 2},
        {"server stalls", "n=100000&stall=3000", 3000},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TBPlat::HttpTransfer> t = StartBytes(m_server, c.query);
        ASSERT_TRUE(t);
        char block[4096];
        while (t->Take(block, sizeof block) != 0)
        {
        }
        t->Pump(200);
        ASSERT_TRUE(WaitForReceived(*t, c.arrives));
        // Makes sure that the transfer really is in the middle of its body when it is dropped.
        EXPECT_FALSE(t->IsDone());
        // The destructor runs here, on a transfer that is still open; it has to return without the
        // rest of the body.
        t.reset();
    }
    // The connections dropped midway take nothing with them into the next request.
    Fetched f = Fetch(m_server.Url("/bytes?n=70000"));
    EXPECT_EQ(f.readResult, 0u);
    EXPECT_TRUE(f.body == Pattern(0, 70000));
}

TEST_F(TBStreamHttpDriverCFNetworkTest, ProxiesComeFromTheEnvironment)
{
    // The test server answers a proxy request like any other: the absolute URL
    // in its request line shows that the request went through it.
    std::string const proxy = m_server.Url("");
    {
        ScopedEnv http("http_proxy", proxy);
        // The name far.test lies in a domain reserved for testing and has no server of its own, so
        // an answer can only have come through the proxy.
        Fetched f = Fetch("http://far.test/echo");
        ASSERT_EQ(f.queryResult, 0u) << f.error;
        EXPECT_EQ(f.body.substr(0, f.body.find("\r\n")), "GET http://far.test/echo HTTP/1.1");
    }
    {
        // This proxy address is not the test server's. The short request line below, with a path
        // instead of a full URL, shows that no_proxy made the request go direct.
        ScopedEnv http("http_proxy", "http://127.0.0.1:1");
        ScopedEnv bypass("no_proxy", "127.0.0.1");
        Fetched f = Fetch(m_server.Url("/echo"));
        ASSERT_EQ(f.queryResult, 0u) << f.error;
        EXPECT_EQ(f.body.substr(0, f.body.find("\r\n")), "GET /echo HTTP/1.1");
    }
}

// Adds an https server beside the plain one of the base fixture. Both authorities issue for the
// same name, but the server uses the certificate of m_ca, so trusting m_other alone has to fail
// for the issuer and not for the name.
class TBStreamHttpDriverTlsTest : public TBStreamHttpDriverCFNetworkTest
{
protected:
    void SetUp() override
    {
        // Comes first because it starts the plain server, removes the proxy settings and clears
        // the errors.
        TBStreamHttpDriverCFNetworkTest::SetUp();
        ASSERT_TRUE(m_ca.Make("secure.test"));
        ASSERT_TRUE(m_other.Make("secure.test"));
        ASSERT_TRUE(m_tls.Start(m_ca.GetCertFile(), m_ca.GetKeyFile()));
        m_port = std::to_string(m_tls.GetPort());
    }

    TBHttpTestCA m_ca;
    TBHttpTestCA m_other;
    TBHttpTestServer m_tls;
    std::string m_port;
};

TEST_F(TBStreamHttpDriverTlsTest, TrustedCertificateServesHttps)
{
    ScopedEnv ca("TB_HTTP_CA_BUNDLE", m_ca.GetCaFile());
    // The URL names no port, so the request is for 443; the entry leads it to the port the test
    // server really got.
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", "secure.test:443:" + m_port);
    Fetched f = Fetch("https://secure.test/bytes?n=70000");
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_EQ(f.body, Pattern(0, 70000));

    // By address too: the certificate names 127.0.0.1.
    f = Fetch(m_tls.Url("/bytes?n=10", true));
    EXPECT_EQ(f.body, Pattern(0, 10));
}

TEST_F(TBStreamHttpDriverTlsTest, DotSlashLocationKeepsHttps)
{
    ScopedEnv ca("TB_HTTP_CA_BUNDLE", m_ca.GetCaFile());
    // Port 80 of the name leads to port 1, away from the test servers, so a continuation that fell
    // back to http would not get the expected body.
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", "secure.test:443:" + m_port + ",secure.test:80:1");
    Options o;
    o.host = "secure.test";
    o.protocol = "https";
    Fetched f = Fetch("https://secure.test/redirect?loc=./bytes%3Fn=9", o);
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_EQ(f.body, Pattern(0, 9));
}

TEST_F(TBStreamHttpDriverTlsTest, RedirectionFromHttpsToHttpIsRefused)
{
    ScopedEnv ca("TB_HTTP_CA_BUNDLE", m_ca.GetCaFile());
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", "secure.test:443:" + m_port);
    // The '?' is escaped so that "n=5" stays part of the redirection's target.
    std::string const plain = m_server.Url("/bytes%3Fn=5");
    for (int code : {301, 302})
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        Fetched f = Fetch("https://secure.test/redirect?code=" + std::to_string(code) + "&loc=" + plain);
        EXPECT_EQ(f.queryResult, 1u) << code;
        EXPECT_EQ(f.error, "Query.InsecureRedirect") << code;
    }
    // Upwards, and from https to https, is fine.
    Fetched f = Fetch(m_server.Url("/redirect?loc=https://secure.test/bytes%3Fn=7"));
    ASSERT_EQ(f.queryResult, 0u) << f.error;
    EXPECT_EQ(f.body, Pattern(0, 7));
}

TEST_F(TBStreamHttpDriverTlsTest, SeamsInUseAreAnnounced)
{
    // Each seam value shows once on the standard error, however often it is used.
    TempDir dir;
    std::string const log = dir.File("stderr");
    ScopedEnv ca("TB_HTTP_CA_BUNDLE", m_ca.GetCaFile());
    std::string const map = "secure.test:443:" + m_port;
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", map);
    // Text still buffered for the old standard error is written out before the descriptor is
    // swapped, or it could end up in the log.
    fflush(stderr);
    // Keeps a second descriptor for the real standard error, from which it is put back after the
    // two requests.
    int const saved = ::dup(2);
    int const file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    // Two requests under the same settings, so a notice printed per request would be counted twice
    // below.
    Fetched a = Fetch("https://secure.test/bytes?n=3");
    Fetched b = Fetch("https://secure.test/bytes?n=4");
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    EXPECT_EQ(a.body, Pattern(0, 3));
    EXPECT_EQ(b.body, Pattern(0, 4));
    std::ifstream in(log);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts how often the line occurs in the log; the newline at its end keeps a longer value
    // from matching.
    auto count = [&](std::string const& line)
    {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("## HTTP test seam in use: TB_HTTP_CA_BUNDLE=" + m_ca.GetCaFile() + "\n"), 1) << text;
    EXPECT_EQ(count("## HTTP test seam in use: TB_HTTP_CONNECT_TO=" + map + "\n"), 1) << text;
}

TEST_F(TBStreamHttpDriverTlsTest, UntrustedCertificatesFail)
{
    // Both names reach the same server, so the third case fails over the name in the certificate
    // and not for want of a connection.
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", "secure.test:443:" + m_port + ",wrong.test:443:" + m_port);
    struct Case
    {
        char const* what;
        std::string bundle;
        std::string url;
    };
    // An empty bundle stands for leaving TB_HTTP_CA_BUNDLE unset, which leaves the system's own
    // store to judge the certificate.
    std::vector<Case> cases = {
        {"system store only", "", "https://secure.test/bytes?n=1"},
        {"another authority", m_other.GetCaFile(), "https://secure.test/bytes?n=1"},
        {"another host name", m_ca.GetCaFile(), "https://wrong.test/bytes?n=1"},
    };
    for (Case const& c : cases)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        ::unsetenv("TB_HTTP_CA_BUNDLE");
        // The variable was just removed, so a case without a bundle does not inherit the one set
        // for another case.
        if (!c.bundle.empty())
            ::setenv("TB_HTTP_CA_BUNDLE", c.bundle.c_str(), 1);
        Fetched f = Fetch(c.url);
        EXPECT_EQ(f.queryResult, 1u) << c.what;
        EXPECT_EQ(f.error, "Query.CFReadStreamCopyProperty") << c.what;
    }
    ::unsetenv("TB_HTTP_CA_BUNDLE");
}
