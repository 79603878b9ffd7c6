// HTTP streams over a fake driver (what the stream asks of its transport) and,
// end to end, over the libcurl driver against a loopback server.
#include "TBStreamHttp.h"

#include "TBConfiguration.h"
#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBFilePath.h"
#include "TBHttpClient.h"
#include "TBIOListener.h"
#include "TBPlatHttp.h"
#include "TBSettings.h"
#include "TBStreamAccess.h"
#include "TBStreamBufferMemory.h"
#include "TBTHashtable.h"
#include "TBTestReleasePoints.h"
#include "TBTestString.h"
#include "TBThread.h"
#include "TBXmlParser.h"

#include "Support/TBHttpTestServer.h"
#include "TBStreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace TBHttpTest;

namespace
{

// Returns the arguments of the first recorded error as UTF-8 text, or an empty list when nothing
// is recorded. Tables can therefore use {} for a successful case and compare it the same way as a
// failing one.
std::vector<std::string> FirstErrorArgs()
{
    std::vector<std::string> out;
    TBError& e = TBError::GetCurrent();
    if (e.GetErrors().GetCount())
    {
        TBStringList const& args = e.GetErrors()[0].args;
        for (i32 i = 0; i < args.GetCount(); i++)
            out.push_back(TBTestUTF8(args[i]));
    }
    return out;
}

// The error list belongs to no single stream and outlasts a test case. A success adds nothing to
// it, so a test that expects no error has to empty it first or it would find the record of an
// earlier step.
void ClearErrors()
{
    TBError::GetCurrent().GetErrors().RemoveAll();
}

// The value counts repetitions, not attempts: 2 allows up to three queries. It is written to
// settings shared by the whole process, so it stays in force for later streams until it is set
// again; both fixtures put it back to 0.
void SetRetries(int retries)
{
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", retries);
}

// A transport that answers from memory and records what it was asked.
class FakeDriver : public TBStreamHttpDriver
{
public:
    // One recorded query. The texts are copied into std::string, so a record stays valid after the
    // call returns and can be compared with plain literals.
    struct Call
    {
        std::string url;
        std::string host;
        u32 port = 0;
        std::string user;
        std::string password;
        std::string method;
        std::string path;
        std::string protocol;
        std::vector<std::string> headers;
        std::string body;
        u64 deadline = 0;
        bool callback = false;
    };

    // Records the call first and decides its outcome afterwards, so failed attempts appear in
    // calls too. A success hands out a new request handle; a failure leaves the output arguments
    // untouched.
    u32 Query(TBString const& url, TBString const& host, u32 port, TBString const& user,
              TBString const& password, TBString const& method, TBString const& path,
              TBString const& protocol, TBTList<TBString> const& headers, void const* body, u32 length,
              u32& contentLength, u32& status, void*& request, TBString& lastModified, u64 deadline,
              R<TBStreamCallback> const& callback) override
    {
        Call call;
        call.deadline = deadline;
        call.callback = !!callback;
        call.url = TBTestUTF8(url);
        call.host = TBTestUTF8(host);
        call.port = port;
        call.user = TBTestUTF8(user);
        call.password = TBTestUTF8(password);
        call.method = TBTestUTF8(method);
        call.path = TBTestUTF8(path);
        call.protocol = TBTestUTF8(protocol);
        for (i32 i = 0; i < headers.GetCount(); i++)
            call.headers.push_back(TBTestUTF8(headers[i]));
        // With a null body the recorded text stays empty and the length is ignored; otherwise
        // exactly length bytes are taken, so the body may contain zero bytes.
        if (body != nullptr)
            call.body.assign(static_cast<char const*>(body), length);
        calls.push_back(call);
        // The call just recorded is already counted. With failures = 2 the first and second calls
        // fail and the third is answered. The count runs over the driver's whole life and not per
        // open, so a large value set later fails the calls that follow.
        if (int(calls.size()) <= failures)
        {
            if (failAfterMs != 0)
                TBThread::Sleep(failAfterMs);
            // As the driver does when the caller gives up while it waits.
            if (callback && callback.Get()->IsCanceled())
                return 1;
            // The argument is the number of the attempt, which lets a test tell whose error the
            // stream kept: after three failed attempts "3" shows that the last one is reported.
            TBError::Set(__FILE__, __LINE__, "Fake.Query") << TBString::FromInt(int(calls.size()));
            return 1;
        }
        contentLength = announced;
        status = answer;
        if (!modified.IsEmpty())
            lastModified = modified;
        // The handle is nothing more than a read offset on the heap, starting at 0. Close must be
        // given it exactly once; open counts the handles still outstanding.
        request = new size_t(0);
        open++;
        return 0;
    }

    // Copies the next piece of content from the handle's offset. The end of the body is a success
    // with got = 0. The handle holds no copy of the body, so after a new Serve a stream has to
    // open again before it reads.
    u32 Read(void* request, void* buffer, u32 n, u32& got, R<TBStreamCallback> const&) override
    {
        size_t& at = *static_cast<size_t*>(request);
        got = 0;
        // Bytes ahead of failReadAt are still delivered and the failure follows on the next call.
        // With failReadAt = 5000 and requests of 4096 the calls give 4096 bytes, then 904, then
        // the error.
        if (failReadAt >= 0 && at >= size_t(failReadAt))
        {
            TBError::Set(__FILE__, __LINE__, "Fake.Read");
            return 1;
        }
        // The smallest of the size asked for, the block size and the rest of the body wins. For
        // 3000 bytes with block = 1000 and n = 4096 the calls return 1000, 1000, 1000 and then 0.
        size_t count = std::min({size_t(n), size_t(block), content.size() - at});
        if (failReadAt >= 0)
            count = std::min(count, size_t(failReadAt) - at);
        std::copy(content.data() + at, content.data() + at + count, static_cast<char*>(buffer));
        at += count;
        got = u32(count);
        // Notes the size the stream asked for, not the size delivered. The final call that returns
        // 0 bytes is noted as well; a failing call is not.
        reads.push_back(n);
        return 0;
    }

    // A null handle is accepted and changes no counter. Each real handle lowers open by one, so
    // open is back at 0 when the stream has released everything it was given.
    u32 Close(void* request) override
    {
        if (request != nullptr)
        {
            delete static_cast<size_t*>(request);
            open--;
            closes++;
        }
        return 0;
    }

    // Serves a body with its length announced.
    void Serve(std::string const& body, u32 status = 200)
    {
        // Sets body, announced length and status together. A test that wants a body without a
        // length must set announced to 0 after this call, since the call would overwrite an
        // earlier value.
        content = body;
        announced = u32(body.size());
        answer = status;
    }

    std::vector<Call> calls;
    std::vector<u32> reads;
    // Number of calls, counted from the driver's first, that fail before one is answered.
    int failures = 0;
    u32 answer = 200;
    u32 announced = 0;
    std::string content;
    TBString modified;
    // Upper bound for one Read. The default of 1 MiB is larger than the requests made in these
    // tests, so the stream's own request size decides unless a test lowers it.
    u32 block = 1u << 20;
    // Body offset at which reading starts to fail; a negative value means that reading does not
    // fail.
    int failReadAt = -1;
    // Time a failing query takes before it returns, so that a test can let attempts use up a
    // deadline. Answered queries are not delayed.
    u32 failAfterMs = 0;
    int open = 0;
    int closes = 0;
};

// Records progress and cancels after a given number of blocks.
class Progress : public TBStreamCallback
{
public:
    void OnProgress(u32 done, u32 total) override { calls.emplace_back(done, total); }
    u32 IsCanceled() override
    {
        // Either canceled is set, which holds from the first question on, or more than cancelAfter
        // progress reports have come in. The report made at the open counts: cancelAfter = 2 turns
        // true at the third report, which is the open plus two blocks. A negative cancelAfter
        // switches this part off.
        asked++;
        return canceled || (cancelAfter >= 0 && int(calls.size()) > cancelAfter) ? 1 : 0;
    }

    std::vector<std::pair<u32, u32>> calls;
    bool canceled = false;
    int cancelAfter = -1;
    int asked = 0;
};

// Records what the IO listener registry is told while it is registered.
class Listener : public TBIOListener
{
public:
    // Registration lasts as long as the object. A test keeps the listener as a local variable, so
    // the registry is told to drop it however the test ends, including an early return from a
    // failed ASSERT.
    Listener() { TBIOListener::GetListeners().Insert(R<TBIOListener>(this)); }
    ~Listener() override { TBIOListener::GetListeners().Remove(R<TBIOListener>(this)); }

    u32 OnOpenRead(TBFilePath const& path, u32 size) override
    {
        reads.emplace_back(TBTestUTF8(path), size);
        return 0;
    }
    u32 OnOpenWrite(TBFilePath const& path, u32 size) override
    {
        writes.emplace_back(TBTestUTF8(path), size);
        return 0;
    }

    std::vector<std::pair<std::string, u32>> reads;
    std::vector<std::pair<std::string, u32>> writes;
};

// An error list as a server sends it: two records, the second with arguments.
std::string const serverErrors =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<TBError><Error Source=\"TB.CM/Sources/TBCMServer.cpp\" Line=\"12\" ID=\"Load.Missing\">"
    "<Arg>doc-1</Arg></Error><Error Source=\"TB.CM/Sources/TBCMSession.cpp\" Line=\"7\" "
    "ID=\"Session.Expired\"/></TBError>";

// Checks that both records of serverErrors arrived in the order sent. The ASSERT on the count
// guards the indexing below it, but it ends only this helper; the calling test carries on.
void ExpectServerErrors()
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    ASSERT_EQ(errors.GetCount(), 2);
    EXPECT_STREQ(errors[0].id, "Load.Missing");
    EXPECT_STREQ(errors[0].source, "TB.CM/Sources/TBCMServer.cpp");
    EXPECT_EQ(errors[0].line, 12);
    ASSERT_EQ(errors[0].args.GetCount(), 1);
    EXPECT_EQ(errors[0].args[0], u"doc-1");
    EXPECT_STREQ(errors[1].id, "Session.Expired");
}

// Runs the stream over m_driver, which is new for each test. The driver slot is static, so
// TearDown empties it before the member is destroyed. Streams are local to the test bodies and are
// therefore gone, with their requests closed, before that happens.
class TBStreamHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBStreamHttp::SetDriver(&m_driver);
        TBStreamHttp::SetOnline(true);
        // Without retries a failing query is asked once, which keeps the call counts exact; tests
        // about retrying raise the value themselves.
        SetRetries(0);
        ClearErrors();
    }
    void TearDown() override { TBStreamHttp::SetDriver(R<TBStreamHttpDriver>()); }

    // Everything Read delivers, in the given read sizes; false when a read failed.
    static bool ReadAll(TBStream& stream, std::string& out, u32 size = 4096)
    {
        std::vector<char> buffer(size);
        for (;;)
        {
            u32 got = 0;
            // On a failure out keeps what the earlier reads delivered, which lets a test check how
            // far the stream came. Bytes that arrive together with the failing read are not added.
            if (stream.Read(buffer.data(), size, &got))
                return false;
            if (got == 0)
                return true;
            out.append(buffer.data(), got);
        }
    }

    FakeDriver m_driver;
};

} // namespace

// The number of queries is the smaller of retries + 1 and failures + 1: with 3 retries and 1
// failure, two calls are made. With -1 the loop allows no attempt at all, so the open fails with
// status 0 in its error instead of a driver error.
TEST_F(TBStreamHttpTest, RetriesRepeatTheQueryOnly)
{
    struct Case
    {
        int retries;
        int failures;
        size_t calls;
        u32 result;
        std::string error;
        std::vector<std::string> args;
    };
    std::string const url = "http://files.test/a";
    Case const cases[] = {
        {0, 100, 1, 1, "Fake.Query", {"1"}},
        {2, 100, 3, 1, "Fake.Query", {"3"}}, // the last attempt's error
        {2, 2, 3, 0, "", {}},                // success on the last attempt
        {3, 1, 2, 0, "", {}},
        {-1, 0, 0, 1, "OpenURL.HttpStatus", {"0", url}}, // nothing sent
    };
    for (Case const& c : cases)
    {
        // A new driver per case is needed because failures is compared with the number of all
        // calls the driver has seen. The stream lives in an inner block so that it is destroyed
        // before the driver's counters are checked.
        FakeDriver driver;
        driver.failures = c.failures;
        driver.Serve("x");
        TBStreamHttp::SetDriver(&driver);
        SetRetries(c.retries);
        ClearErrors();
        {
            TBStreamHttp http;
            EXPECT_EQ(http.Open(TBTestString(url)), c.result) << c.retries;
            EXPECT_EQ(driver.calls.size(), c.calls) << c.retries;
            if (c.result != 0)
            {
                EXPECT_EQ(TBTestFirstErrorId(), c.error) << c.retries;
                EXPECT_EQ(FirstErrorArgs(), c.args) << c.retries;
            }
        }
        // A successful open is closed by the stream's destructor, and a failed one must not leave
        // a handle behind, so both kinds of case end at 0.
        EXPECT_EQ(driver.open, 0);
    }
    // Removing the entry differs from setting 0: it tests what the stream assumes when the setting
    // does not exist.
    TBSettings::Get(u"Network", u"HTTP")->integers.Remove(u"retries");
    FakeDriver driver;
    driver.failures = 100;
    TBStreamHttp::SetDriver(&driver);
    TBStreamHttp http;
    EXPECT_EQ(http.Open(TBTestString(url)), 1u);
    EXPECT_EQ(driver.calls.size(), 1u) << "a missing value means no retry";
}

// Both passes start with the same failing driver and 3 retries. Canceled, the open stops after one
// query, records no error and leaves the host unmarked at 0. Not canceled, it makes 1 + 3 = 4
// queries, keeps one error and marks the host as failed.
TEST_F(TBStreamHttpTest, ACancelWhileTheHeadIsAwaitedEndsTheOpen)
{
    // Failing queries that would be retried, and a host that would be marked as failing (the
    // cancel first: the host's mark stays).
    std::string const url = "http://cancel.test/a";
    for (bool canceled : {true, false})
    {
        SCOPED_TRACE(canceled ? "canceled" : "not canceled");
        FakeDriver driver;
        driver.failures = 100;
        TBStreamHttp::SetDriver(&driver);
        SetRetries(3);
        ClearErrors();
        Progress progress;
        progress.canceled = canceled;
        TBStreamHttp http;
        http.SetCallback(&progress);
        EXPECT_EQ(http.Open(TBTestString(url)), 1u);
        ASSERT_FALSE(driver.calls.empty());
        EXPECT_TRUE(driver.calls[0].callback) << "the driver must be able to ask";
        EXPECT_EQ(driver.calls.size(), canceled ? 1u : 4u);
        EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), canceled ? 0 : 1);
        EXPECT_EQ(TBStreamHttp::GetStatus(TBTestString(url)), canceled ? 0u : TBStreamHttp::kStateFailed);
        // Progress is first reported when an answer has arrived, so an open that gets none makes
        // no report in either pass.
        EXPECT_TRUE(progress.calls.empty());
    }
}

// Goes through the forms of Open on one stream. Without an explicit method the body decides: three
// bytes make a POST, a null body of length 0 makes a GET.
TEST_F(TBStreamHttpTest, RequestsCarryTheirParts)
{
    m_driver.Serve("ok");
    TBStreamHttp http;
    ASSERT_EQ(http.Open(u"https://files.test:8443/dir/a?x=1"), 0u);
    TBTList<TBString> headers;
    headers.Add(TBString(u"X-One: 1"));
    char const body[] = "abc";
    ASSERT_EQ(http.Open(u"PUT", u"http://files.test/b", body, 3, headers), 0u);
    ASSERT_EQ(http.Open(u"http://files.test/c", body, 3), 0u);
    ASSERT_EQ(http.Open(u"http://files.test/d", nullptr, 0), 0u);
    ASSERT_EQ(m_driver.calls.size(), 4u);
    // The references are taken after the last open. Each query appends to calls, which may move
    // its elements and would leave an earlier reference dangling.
    FakeDriver::Call const& get = m_driver.calls[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.url, "https://files.test:8443/dir/a?x=1");
    EXPECT_EQ(get.protocol, "https");
    EXPECT_EQ(get.host, "files.test");
    EXPECT_EQ(get.port, 8443u);
    EXPECT_EQ(get.path, "/dir/a?x=1");
    EXPECT_EQ(m_driver.calls[1].method, "PUT");
    EXPECT_EQ(m_driver.calls[1].headers, std::vector<std::string>{"X-One: 1"});
    EXPECT_EQ(m_driver.calls[1].body, "abc");
    EXPECT_EQ(m_driver.calls[2].method, "POST");
    EXPECT_EQ(m_driver.calls[3].method, "GET");
    // Each open ended the request before it.
    EXPECT_EQ(m_driver.open, 1);
    // Closing by hand releases the one request still open, without waiting for the destructor.
    EXPECT_EQ(http.Close(), 0u);
    EXPECT_EQ(m_driver.open, 0);
}

// Of the statuses listed only 200 opens the stream; 204 fails although it is a success in HTTP
// terms. The order of the arguments depends on the error: HttpStatus and Redirect give the status
// first, ServerError gives the URL first.
TEST_F(TBStreamHttpTest, StatusesBecomeResults)
{
    struct Case
    {
        u32 status;
        u32 result;
        std::string error;
        std::vector<std::string> args;
    };
    std::string const url = "http://files.test/s";
    Case const cases[] = {
        {200, 0, "", {}},
        {401, 1, "OpenURL.Unauthorized", {url}},
        {404, 1, "OpenURL.HttpStatus", {"404", url}},
        // Redirections the driver does not follow say so.
        {303, 1, "OpenURL.Redirect", {"303", url}},
        {307, 1, "OpenURL.Redirect", {"307", url}},
        {308, 1, "OpenURL.Redirect", {"308", url}},
        {204, 1, "OpenURL.HttpStatus", {"204", url}},
        {500, 1, "OpenURL.ServerError", {url, "500"}}, // a body that is no error list
        {502, 1, "OpenURL.ServerError", {url, "502"}},
    };
    for (Case const& c : cases)
    {
        ClearErrors();
        m_driver.Serve("not xml", c.status);
        TBStreamHttp http;
        EXPECT_EQ(http.Open(TBTestString(url)), c.result) << c.status;
        EXPECT_EQ(TBTestFirstErrorId(), c.error) << c.status;
        EXPECT_EQ(FirstErrorArgs(), c.args) << c.status;
        // The mark of the host follows the latest open, so one host can serve all cases. Here an
        // answer such as 404 marks it as failed too, even though a server did reply.
        EXPECT_EQ(TBStreamHttp::GetStatus(TBTestString(url)),
                  c.result == 0 ? TBStreamHttp::kStateReached : TBStreamHttp::kStateFailed)
            << c.status;
    }
}

// A 500 or 502 whose body is a list of error records hands those records to the caller in place of
// OpenURL.ServerError, and the host is marked as reached. The second half shows the opposite
// outcome for a foreign document, an empty list and broken XML.
TEST_F(TBStreamHttpTest, ServerErrorListsReachTheCaller)
{
    for (u32 status : {500u, 502u})
    {
        ClearErrors();
        m_driver.Serve(serverErrors, status);
        TBStreamHttp http;
        EXPECT_EQ(http.Open(u"http://errors.test/call"), 1u);
        ExpectServerErrors();
        // The server answered: the host counts as reached.
        EXPECT_EQ(TBStreamHttp::GetStatus(u"http://errors.test/"), TBStreamHttp::kStateReached);
    }
    // XML that holds no error record is no answer of the server's.
    for (char const* body : {"<html><body>Bad gateway</body></html>", "<TBError/>", "<broken"})
    {
        ClearErrors();
        m_driver.Serve(body, 502);
        TBStreamHttp http;
        EXPECT_EQ(http.Open(u"http://proxied.test/call"), 1u) << body;
        EXPECT_EQ(TBTestFirstErrorId(), "OpenURL.ServerError") << body;
        EXPECT_EQ(TBStreamHttp::GetStatus(u"http://proxied.test/"), TBStreamHttp::kStateFailed) << body;
    }
}

TEST_F(TBStreamHttpTest, ADownloadNeverTakesTheServersErrorList)
{
    // Any host can answer a download with an error list: its records and texts would become
    // the program's error. A download fails with the URL and the status instead.
    std::string const url = "http://files.test/a.bin";
    for (u32 status : {500u, 502u})
    {
        ClearErrors();
        m_driver.Serve(serverErrors, status);
        TBStreamBufferMemory sink;
        // The same body and statuses give the server's own records when a stream is opened
        // directly, so the difference checked here comes from Download.
        EXPECT_EQ(TBHttpClient::Download(TBTestString(url), sink, R<TBStreamCallback>()), 1u) << status;
        EXPECT_EQ(TBTestFirstErrorId(), "OpenURL.ServerError") << status;
        EXPECT_EQ(FirstErrorArgs(), (std::vector<std::string>{url, std::to_string(status)})) << status;
        // One record means that neither of the server's two entries was added behind the
        // download's own error.
        EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1) << status;
    }
}

// Each attempt takes 100 ms and the whole open may take 300 ms, so attempts begin at about 0, 100
// and 200 ms and perhaps once more just before the end. That is where the limit of 4 calls comes
// from; 1000 retries with no common deadline would run for more than 100 seconds.
TEST_F(TBStreamHttpTest, RetriesShareOneDeadline)
{
    TBPlat::HttpLimits limits;
    limits.totalMs = 300;
    TBPlat::SetHttpLimits(limits);
    m_driver.failures = 1000;
    m_driver.failAfterMs = 100;
    SetRetries(1000);
    u64 const start = TBPlat::HttpClockMs();
    TBStreamHttp http;
    EXPECT_EQ(http.Open(u"http://slow.test/a"), 1u);
    // The limits hold for the whole process and this fixture's TearDown does not reset them. They
    // are restored before the first ASSERT, which could leave the test early.
    TBPlat::SetHttpLimits(TBPlat::HttpLimits());
    EXPECT_EQ(TBTestFirstErrorId(), "Fake.Query");
    // Every attempt got the same deadline, and none began after it.
    ASSERT_GE(m_driver.calls.size(), 2u);
    ASSERT_LE(m_driver.calls.size(), 4u);
    for (FakeDriver::Call const& call : m_driver.calls)
        EXPECT_EQ(call.deadline, m_driver.calls[0].deadline);
    // start is read before the open, so the deadline cannot lie before start + 300. The upper
    // bound leaves 100 ms for the time that passes between reading the clock and the stream
    // setting its deadline.
    EXPECT_GE(m_driver.calls[0].deadline, start + 300);
    EXPECT_LE(m_driver.calls[0].deadline, start + 400);
}

TEST_F(TBStreamHttpTest, ErrorAnswersAreBoundedBeforeParsing)
{
    // An error list padded past the bound: its length refuses it unread, and without a length
    // the reading stops one block past the bound.
    std::string large = serverErrors;
    // Spaces ahead of the closing tag keep the document well formed and its records intact. Size
    // is then the only reason left to refuse it.
    large.insert(large.find("</TBError>"), std::string(TBStreamHttp::kErrorBodyLimit, ' '));
    for (bool announced : {true, false})
    {
        ClearErrors();
        m_driver.Serve(large, 500);
        if (!announced)
            m_driver.announced = 0;
        // The list would otherwise still hold the requests of the pass before, and the sum below
        // would mix the two.
        m_driver.reads.clear();
        TBStreamHttp http;
        EXPECT_EQ(http.Open(u"http://errors.test/big"), 1u);
        EXPECT_EQ(TBTestFirstErrorId(), "OpenURL.ServerError") << announced;
        // Adds up the sizes requested, which can be more than what was delivered. That is why the
        // bound allows one whole buffer beyond the limit. With a length announced not a single
        // read may be made.
        size_t read = 0;
        for (u32 n : m_driver.reads)
            read += n;
        EXPECT_LE(read, size_t(TBStreamHttp::kErrorBodyLimit) + TBStreamHttp::kBufferSize) << announced;
        if (announced)
        {
            EXPECT_EQ(read, 0u);
        }
    }
    // At the bound it is still read and handed over.
    ClearErrors();
    // The padding is the limit minus the length of the list, so the total is exactly
    // kErrorBodyLimit. This pins down the limit as inclusive: a body of that size is parsed, a
    // larger one is refused.
    std::string fits = serverErrors;
    fits.insert(fits.find("</TBError>"),
                std::string(TBStreamHttp::kErrorBodyLimit - serverErrors.size(), ' '));
    ASSERT_EQ(fits.size(), size_t(TBStreamHttp::kErrorBodyLimit));
    m_driver.Serve(fits, 502);
    TBStreamHttp http;
    EXPECT_EQ(http.Open(u"http://errors.test/fits"), 1u);
    ExpectServerErrors();
}

// A listener hears of a write with the length of the body sent and of a read with the length
// announced, both under the URL. The array holds a closing zero as a fourth byte, so the length 3
// is passed explicitly.
TEST_F(TBStreamHttpTest, ListenersHearOfSizes)
{
    Listener listener;
    char const body[] = "abc";
    m_driver.Serve("0123456789");
    TBStreamHttp http;
    ASSERT_EQ(http.Open(u"http://files.test/post", body, 3), 0u);
    EXPECT_EQ(listener.writes, (std::vector<std::pair<std::string, u32>>{{"http://files.test/post", 3}}));
    EXPECT_EQ(listener.reads, (std::vector<std::pair<std::string, u32>>{{"http://files.test/post", 10}}));

    // No body sent and no length announced: nothing to tell.
    m_driver.announced = 0;
    ASSERT_EQ(http.Open(u"http://files.test/get"), 0u);
    // The counts are still those of the first open, which shows that a zero length causes no call
    // at all, not a call with size 0.
    EXPECT_EQ(listener.writes.size(), 1u);
    EXPECT_EQ(listener.reads.size(), 1u);

    // Only a 200 counts.
    m_driver.Serve("missing", 404);
    EXPECT_EQ(http.Open(u"http://files.test/post", body, 3), 1u);
    EXPECT_EQ(listener.writes.size(), 1u);
}

// The stream fetches 4096 bytes at a time and serves reads from that block. For 10000 bytes the
// reads give 400, then the remaining 3696, then 4096, and ReadAll collects the last 1808.
// GetSize64 reports what is still unread, hence 9600 after the first 400.
TEST_F(TBStreamHttpTest, ReadsComeInBlocksOfTheDriver)
{
    std::string const body = Pattern(0, 10000);
    m_driver.Serve(body);
    m_driver.modified = u"Wed, 21 Oct 2015 07:28:00 GMT";
    TBStreamHttp http;
    ASSERT_EQ(http.Open(u"http://files.test/r"), 0u);
    EXPECT_EQ(http.GetSize64(), 10000u);
    EXPECT_EQ(http.GetLastModified(), u"Wed, 21 Oct 2015 07:28:00 GMT");

    std::vector<char> buffer(10000);
    u32 got = 0;
    ASSERT_EQ(http.Read(buffer.data(), 400, &got), 0u);
    EXPECT_EQ(got, 400u);
    EXPECT_EQ(http.GetSize64(), 9600u);
    // What is left of the driver's block, never more.
    ASSERT_EQ(http.Read(buffer.data() + 400, 10000, &got), 0u);
    EXPECT_EQ(got, 4096u - 400u);
    ASSERT_EQ(http.Read(buffer.data() + 4096, 10000, &got), 0u);
    EXPECT_EQ(got, 4096u);
    std::string rest;
    ASSERT_TRUE(ReadAll(http, rest, 10000));
    EXPECT_EQ(std::string(buffer.data(), 8192) + rest, body);
    EXPECT_EQ(http.GetSize64(), 0u);
    // The driver is asked for full buffers whether the caller wanted 400 bytes or 10000; the
    // caller's size does not reach the transport.
    for (u32 n : m_driver.reads)
        EXPECT_EQ(n, TBStreamHttp::kBufferSize);
}

// Without a length the total stays 0 in the size and in each progress report, while the bytes done
// still count up. A reader has to rely on a read of 0 bytes to find the end, since a size of 0
// does not mean an empty body.
TEST_F(TBStreamHttpTest, UnannouncedLengthGivesSizeZero)
{
    m_driver.Serve("abcdef");
    m_driver.announced = 0;
    Progress progress;
    TBStreamHttp http;
    http.SetCallback(&progress);
    ASSERT_EQ(http.Open(u"http://files.test/u"), 0u);
    EXPECT_EQ(http.GetSize64(), 0u);
    std::string out;
    ASSERT_TRUE(ReadAll(http, out));
    EXPECT_EQ(out, "abcdef");
    EXPECT_EQ(progress.calls, (std::vector<std::pair<u32, u32>>{{0, 0}, {6, 0}}));
}

TEST_F(TBStreamHttpTest, ProgressAfterEveryBlockAndCancel)
{
    m_driver.Serve(Pattern(0, 3000));
    // Smaller than the stream's request, so the 3000 bytes arrive in three blocks and each one
    // brings a report of its own.
    m_driver.block = 1000;
    Progress progress;
    TBStreamHttp http;
    http.SetCallback(&progress);
    ASSERT_EQ(http.Open(u"http://files.test/p"), 0u);
    std::string out;
    ASSERT_TRUE(ReadAll(http, out));
    EXPECT_EQ(out, Pattern(0, 3000));
    EXPECT_EQ(progress.calls,
              (std::vector<std::pair<u32, u32>>{{0, 3000}, {1000, 3000}, {2000, 3000}, {3000, 3000}}));
    // The question follows each of the three blocks. Neither the report at the open nor the final
    // empty read asks again.
    EXPECT_EQ(progress.asked, 3);

    // A cancel fails the read at once, with no record of its own.
    Progress canceling;
    // The open reports once and the first read a second time, which is not more than 2, so that
    // read succeeds. The second read makes the third report and is canceled.
    canceling.cancelAfter = 2;
    http.SetCallback(&canceling);
    ASSERT_EQ(http.Open(u"http://files.test/p"), 0u);
    // Cleared after the open so that the count at the end speaks for the reads alone.
    ClearErrors();
    u32 got = 0;
    char buffer[4096];
    EXPECT_EQ(http.Read(buffer, sizeof(buffer), &got), 0u);
    EXPECT_EQ(http.Read(buffer, sizeof(buffer), &got), 1u);
    // The canceled read still says how many bytes it had fetched, so a caller must look at the
    // result and not at got to notice the cancel.
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

// The transport fails in the middle of the second buffer. The 904 bytes ahead of the fault must
// still reach the caller, giving 5000 in all, before the driver's error comes through.
TEST_F(TBStreamHttpTest, DriverReadFailureFailsTheRead)
{
    m_driver.Serve(Pattern(0, 9000));
    m_driver.failReadAt = 5000;
    TBStreamHttp http;
    ASSERT_EQ(http.Open(u"http://files.test/f"), 0u);
    std::string out;
    EXPECT_FALSE(ReadAll(http, out));
    EXPECT_EQ(out, Pattern(0, 5000));
    EXPECT_EQ(TBTestFirstErrorId(), "Fake.Read");
}

// The first read takes 100 bytes of a 5000 byte body, so an unread remainder is left in the
// stream's block and in the driver. The second open must drop both, or the result would begin with
// the letter A.
TEST_F(TBStreamHttpTest, ReopeningForgetsTheEarlierBody)
{
    TBStreamHttp http;
    m_driver.Serve(std::string(5000, 'A'));
    ASSERT_EQ(http.Open(u"http://files.test/a"), 0u);
    char buffer[100];
    u32 got = 0;
    ASSERT_EQ(http.Read(buffer, sizeof(buffer), &got), 0u);
    m_driver.Serve("BBBB");
    ASSERT_EQ(http.Open(u"http://files.test/b"), 0u);
    std::string out;
    ASSERT_TRUE(ReadAll(http, out));
    EXPECT_EQ(out, "BBBB");
}

// The error list is not cleared between the calls, so each check passes only if the failing call
// puts its own record in first place.
TEST_F(TBStreamHttpTest, TheStreamIsReadOnlyAndUnseekable)
{
    TBStreamHttp http;
    u64 position = 0;
    EXPECT_EQ(http.Write("x", 1), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Write.NotAvailable");
    EXPECT_EQ(http.Resize64(1), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Resize.NotAvailable");
    EXPECT_EQ(http.SetPos64(0), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "SetPos.NotAvailable");
    EXPECT_EQ(http.GetPos64(position), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "GetPos.NotAvailable");
}

TEST_F(TBStreamHttpTest, CredentialsByPrefixInOrderOfEntry)
{
    ASSERT_EQ(TBStreamHttp::SetAuthentication(u"http://cred.test/p", u"first", u"one"), 0u);
    ASSERT_EQ(TBStreamHttp::SetAuthentication(u"http://cred.test/pp/", u"second", u"two"), 0u);
    TBString user, password;
    TBStreamHttp::GetAuthentication(u"http://cred.test/pp/file", user, password);
    EXPECT_EQ(user, u"first");
    EXPECT_EQ(password, u"one");
    TBStreamHttp::GetAuthenticationUser(u"http://cred.test/other", user);
    EXPECT_EQ(user, u"");

    // Replacing keeps the entry's place.
    ASSERT_EQ(TBStreamHttp::SetAuthentication(u"http://cred.test/p", u"third", u"three"), 0u);
    TBString hosts;
    TBStreamHttp::GetAuthenticationHosts(hosts);
    // Entries are shared by the process and others may exist, so the test looks for the two
    // prefixes next to each other and does not compare the whole list.
    EXPECT_NE(TBTestUTF8(hosts).find("http://cred.test/p http://cred.test/pp/"), std::string::npos)
        << TBTestUTF8(hosts);

    m_driver.Serve("x");
    TBStreamHttp http;
    ASSERT_EQ(http.Open(u"http://cred.test/pp/file"), 0u);
    EXPECT_EQ(m_driver.calls.back().user, "third");
    EXPECT_EQ(m_driver.calls.back().password, "three");
    ASSERT_EQ(http.Open(u"http://nocred.test/x"), 0u);
    EXPECT_EQ(m_driver.calls.back().user, "");
}

namespace
{

// The credentials file is read at the first lookup of the process, after the entries made
// so far: 0 when every check holds, else the number of the first that failed.
int CredentialsFromTheFile(std::string const& folder)
{
    TBTestWriteFile(folder + "/TBHttpAuthentication.xml",
                    "<?xml version='1.0'?>\n<TBHttpAuthentication>\n"
                    "  <URL User='file' Password='fp'>http://cred.test/a/</URL>\n"
                    "  <URL User='only'>http://only.test/</URL>\n"
                    "  <Other User='no' Password='no'>http://other.test/</Other>\n"
                    "</TBHttpAuthentication>\n");
    (void)TBConfiguration::SetDirectory(TBTestString(folder));
    // Both entries must be made before the first lookup, because the test is about how the file
    // merges with entries that already exist. One has the same prefix as an entry of the file, the
    // other is missing from it.
    TBStreamHttp::SetAuthentication(u"http://cred.test/a/", u"line", u"lp");
    TBStreamHttp::SetAuthentication(u"http://cred.test/", u"wide", u"wp");
    TBString user, password;
    TBStreamHttp::GetAuthentication(u"http://cred.test/a/x", user, password);
    if (user != u"file" || password != u"fp")
        return 1; // the file's entry replaces the command line's values in their place
    TBStreamHttp::GetAuthentication(u"http://only.test/x", user, password);
    if (user != u"only" || password != u"")
        return 2; // a missing attribute is the empty text
    TBStreamHttp::GetAuthentication(u"http://other.test/x", user, password);
    if (user != u"" || password != u"")
        return 3; // only "URL" elements are entries
    TBString hosts;
    TBStreamHttp::GetAuthenticationHosts(hosts);
    // The shared prefix keeps its first place, the entry missing from the file stays second and
    // the file's new one is appended. The comparison is exact, so it needs a process where no
    // other credentials have been entered.
    if (hosts != u"http://cred.test/a/ http://cred.test/ http://only.test/")
        return 4;
    // Read once: a later change of the file is not seen.
    TBTestWriteFile(folder + "/TBHttpAuthentication.xml",
                    "<TBHttpAuthentication><URL User='late'>http://late.test/</URL></TBHttpAuthentication>");
    TBStreamHttp::GetAuthentication(u"http://late.test/x", user, password);
    if (user != u"")
        return 5;
    return 0;
}

} // namespace

TEST_F(TBStreamHttpTest, CredentialsFromTheConfigurationFile)
{
    TBTestTempDir folder;
    // Runs in the child process of the death test. The exit code is the number of the failed
    // check, so a failure reported by EXPECT_EXIT shows which one it was.
    auto check = [&folder]()
    {
        int result = CredentialsFromTheFile(folder.Path());
        // exit skips the folder's destructor in the child.
        TBTestTempDir::Run("rm -rf '" + folder.Path() + "'");
        std::exit(result);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// The table is kept per host: an open over http answers for an https URL with another path. A host
// not yet asked, or a scheme other than HTTP, gives 0, which is neither reached nor failed.
TEST_F(TBStreamHttpTest, StatusTableAndOfflineSwitch)
{
    m_driver.Serve("x");
    EXPECT_EQ(TBStreamHttp::GetStatus(u"http://never.test/"), 0u);
    EXPECT_EQ(TBStreamHttp::GetStatus(u"ftp://never.test/"), 0u);
    {
        TBStreamHttp http;
        ASSERT_EQ(http.Open(u"http://up.test/a"), 0u);
        // One call has been answered already; the next is number 2 and falls under the new limit
        // of 100, so it fails.
        m_driver.failures = 100;
        EXPECT_EQ(http.Open(u"http://down.test/a"), 1u);
    }
    EXPECT_EQ(TBStreamHttp::GetStatus(u"https://up.test/other"), TBStreamHttp::kStateReached);
    EXPECT_EQ(TBStreamHttp::GetStatus(u"http://down.test/"), TBStreamHttp::kStateFailed);

    size_t const calls = m_driver.calls.size();
    EXPECT_EQ(TBStreamHttp::SetOnline(false), 0u);
    EXPECT_EQ(TBStreamHttp::IsOnline(), 0u);
    // While offline even a host without an entry is reported as failed; online the same URL gave
    // 0.
    EXPECT_EQ(TBStreamHttp::GetStatus(u"http://never.test/"), TBStreamHttp::kStateFailed);
    TBStreamHttp http;
    ClearErrors();
    EXPECT_EQ(http.Open(u"http://up.test/a"), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Request.Offline");
    // The open is refused before the driver is asked, so the number of calls must not have
    // changed.
    EXPECT_EQ(m_driver.calls.size(), calls);
    EXPECT_EQ(TBStreamHttp::GetStatus(u"http://up.test/"), TBStreamHttp::kStateFailed);
    TBStreamHttp::SetOnline(true);
    // Going online again does not bring back the earlier mark: after the refused open the host
    // stays failed until another open succeeds.
    EXPECT_EQ(TBStreamHttp::GetStatus(u"http://up.test/"), TBStreamHttp::kStateFailed);
}

// The stream notes the host's state after a failed open. That step must neither replace nor add to
// the error the caller will see, which matters most for a URL that cannot be parsed.
TEST_F(TBStreamHttpTest, RecordingTheOutcomeKeepsTheOpenErrors)
{
    m_driver.Serve("x", 404);
    TBStreamHttp http;
    EXPECT_EQ(http.Open(u"http://files.test/missing"), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "OpenURL.HttpStatus");
    ClearErrors();
    EXPECT_EQ(http.Open(u"gopher://files.test/x"), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "ParseHttpURL.Protocol");
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 1);
}

// The redirection table is read once per process, at the first construction:
// this runs in a fresh process of its own.
TEST_F(TBStreamHttpTest, RedirectionTableRewritesTheRequestOnly)
{
    EXPECT_EXIT(
        {
            TBSettings::Get(u"HTTP", u"Redirection")->strings.Set(u"://one.test", u"://two.test:81");
            TBStreamHttp::SetAuthentication(u"http://one.test/", u"alice", u"pw");
            m_driver.Serve("x");
            TBStreamHttp http;
            bool ok = http.Open(u"http://one.test/file") == 0 && m_driver.calls.size() == 1 &&
                      m_driver.calls[0].url == "http://two.test:81/file" &&
                      m_driver.calls[0].host == "two.test" && m_driver.calls[0].port == 81 &&
                      m_driver.calls[0].user == "alice" &&
                      TBStreamHttp::GetStatus(u"http://one.test/") == TBStreamHttp::kStateReached &&
                      TBStreamHttp::GetStatus(u"http://two.test:81/") == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs the same stream over the real transport against a server on this machine. An empty driver
// reference selects the built-in driver again, and the limits are reset in TearDown because tests
// here shorten them and may return early.
class TBStreamHttpServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A proxy taken from the environment would receive the requests in place of the test
        // server. libcurl reads http_proxy in lower case only, which is why that name appears
        // once.
        for (char const* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        TBStreamHttp::SetDriver(R<TBStreamHttpDriver>());
        TBStreamHttp::SetOnline(true);
        SetRetries(0);
        ClearErrors();
        // A fatal failure in SetUp keeps the test body from running, so the tests can take a
        // listening server for granted.
        ASSERT_TRUE(m_server.Start());
    }
    void TearDown() override { TBPlat::SetHttpLimits(TBPlat::HttpLimits()); }

    TBHttpTestServer m_server;
};

TEST_F(TBStreamHttpServerTest, GetCopiesTheBodyWithProgress)
{
    Progress progress;
    TBStreamBufferMemory target;
    ASSERT_EQ(TBHttpClient::Get(TBTestString(m_server.Url("/bytes?n=300000")), target, &progress), 0u);
    ASSERT_EQ(target.GetSize64(), 300000u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.GetData()), 300000), Pattern(0, 300000));
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.front(), std::make_pair(0u, 300000u));
    EXPECT_EQ(progress.calls.back(), std::make_pair(300000u, 300000u));
    // One report at the open and one per block of 4096 bytes, rounded up: 300000 bytes make 74
    // blocks and 75 reports. The count holds only if blocks are filled completely, however the
    // network splits the data.
    EXPECT_EQ(progress.calls.size(), 1 + (300000 + 4095) / 4096);
}

// The download waits for the network with the lock released; its progress callback may be
// deleted meanwhile (a window closed): at every release point, the download goes on whole and
// never calls the deleted callback.
TEST_F(TBStreamHttpServerTest, AProgressCallbackDeletedDuringTheDownloadIsNotCalled)
{
    // Shared by the two functions below: the first creates the callback and runs the download, the
    // second deletes it at a release point. Setting the pointer to null after the delete makes the
    // later delete in the first function harmless.
    Progress* progress = nullptr;
    TBTestReleasePoints points;
    int count = points.AtEvery(
        [&]
        {
            progress = new Progress;
            TBStreamBufferMemory target;
            ASSERT_EQ(TBHttpClient::Get(TBTestString(m_server.Url("/bytes?n=20000")), target,
                                        R<TBStreamCallback>(progress)),
                      0u);
            ASSERT_EQ(target.GetSize64(), 20000u);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(target.GetData()), 20000), Pattern(0, 20000));
            // The callback may be looked at only when it was not deleted in this run. It has then
            // seen 6 reports: the open and the 5 blocks of 20000 bytes.
            if (!points.Changed())
            {
                EXPECT_EQ(progress->calls.size(), 1 + (20000 + 4095) / 4096);
            }
            delete progress;
            progress = nullptr;
        },
        [&]
        {
            delete progress;
            progress = nullptr;
        });
    // How often the body waits follows timing; the request itself waits at least once.
    EXPECT_GT(count, 0);
}

// "http://" and "https://" URLs open as HTTP streams through URL access, with the caller's
// callback; their failures come back unchanged.
TEST_F(TBStreamHttpServerTest, UrlAccessOpensHttpAndHttps)
{
    TBHttpTestCA ca;
    ASSERT_TRUE(ca.Make("secure.test"));
    TBHttpTestServer tls;
    ASSERT_TRUE(tls.Start(ca.GetCertFile(), ca.GetKeyFile()));
    ScopedEnv trust("TB_HTTP_CA_BUNDLE", ca.GetCaFile());
    // The URL names secure.test on the default port 443, while the server listens on a port of its
    // own. This entry leads the connection there, so the certificate can still be checked against
    // the name in the URL.
    ScopedEnv connectTo("TB_HTTP_CONNECT_TO", "secure.test:443:" + std::to_string(tls.GetPort()));
    struct Case
    {
        std::string url;
        size_t size;
    } const cases[] = {
        {m_server.Url("/bytes?n=9000"), 9000},
        {"https://secure.test/bytes?n=5000", 5000},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.url);
        Progress progress;
        TBObjectDeleteHandler<TBStream> stream;
        ASSERT_EQ(TBStreamAccess::OpenRead(TBTestString(c.url), stream, &progress), 0u)
            << TBTestFirstErrorId();
        ASSERT_NE(dynamic_cast<TBStreamHttp*>(stream.Get()), nullptr);
        std::string body;
        char buffer[4096];
        u32 got = 0;
        // The loop ends on a failed read as well as at the end of the body. A failure is noticed
        // by the comparison that follows, because the text would be too short.
        while (stream->Read(buffer, sizeof(buffer), &got) == 0 && got > 0)
            body.append(buffer, got);
        EXPECT_EQ(body, Pattern(0, c.size));
        ASSERT_FALSE(progress.calls.empty());
        EXPECT_EQ(progress.calls.back(), std::make_pair(u32(c.size), u32(c.size)));
    }

    TBObjectDeleteHandler<TBStream> stream;
    EXPECT_EQ(TBStreamAccess::OpenRead(TBTestString(m_server.Url("/status?code=404")), stream,
                                       R<TBStreamCallback>()),
              1u);
    // A failed open must leave the caller's handler empty, so that nobody reads from a stream that
    // was not opened.
    EXPECT_EQ(stream.Get(), nullptr);
    EXPECT_EQ(TBTestFirstErrorId(), "OpenURL.HttpStatus");
}

// Both bodies announce 100000 bytes and stop after 7000, once with the connection closed and once
// with it left open. The target must hold all 7000, which is one full block and 2904 bytes of the
// next, so data ahead of the fault is not lost.
TEST_F(TBStreamHttpServerTest, BrokenBodiesFailTheGet)
{
    TBPlat::HttpLimits limits;
    limits.stallMs = 300;
    TBPlat::SetHttpLimits(limits);
    struct Case
    {
        char const* path;
        char const* error;
    };
    Case const cases[] = {
        {"/bytes?n=100000&drop=7000", "Read.Cut"},
        {"/bytes?n=100000&stall=7000", "Read.Stalled"},
    };
    for (Case const& c : cases)
    {
        ClearErrors();
        TBStreamBufferMemory target;
        EXPECT_EQ(TBHttpClient::Get(TBTestString(m_server.Url(c.path)), target, R<TBStreamCallback>()), 1u)
            << c.path;
        EXPECT_EQ(TBTestFirstErrorId(), c.error) << c.path;
        EXPECT_EQ(target.GetSize64(), 7000u) << c.path;
    }
}

TEST_F(TBStreamHttpServerTest, ServerFaultsEndTheDownloadInBoundedTime)
{
    // Short limits stand in for the real ones (90 s to the final head, 1 kB/s over 60 s); each
    // case shortens only its own, so that a loaded machine does not trip the others.
    SetRetries(3);
    struct Case
    {
        char const* path;
        char const* error;
        u32 totalMs;
        u32 minRateBytes;
    };
    // In the first case eight hops of 150 ms add up to 1200 ms, well over the 700 ms allowed,
    // although no single hop comes near the limit. Elsewhere 60000 ms and a minimum rate of 1 keep
    // the limits not being tested out of the way.
    Case const cases[] = {
        // Each hop is quick; the chain, retried, is not.
        {"/chain/8?ms=150", "Query.Timeout", 700, 1},
        {"/bytes?n=100000&trickle=300", "Read.TooSlow", 60000, 2000},
        {"/bytes?cl=12abc", "Query.BadContentLength", 60000, 1},
        // An error answer of 10 MB is refused, announced or not; a small one is the server's word.
        {"/large?code=500&n=10000000", "OpenURL.ServerError", 60000, 1},
        {"/large?code=502&n=10000000&chunked=1", "OpenURL.ServerError", 60000, 1},
        {"/large?code=500&n=2000", "Large", 60000, 1},
    };
    for (Case const& c : cases)
    {
        TBPlat::HttpLimits limits;
        limits.headMs = 5000;
        limits.totalMs = c.totalMs;
        limits.minRateBytes = c.minRateBytes;
        limits.rateWindowMs = 1000;
        TBPlat::SetHttpLimits(limits);
        ClearErrors();
        TBStreamBufferMemory target;
        // Get accepts a server's error list, unlike Download, so the last case ends with the id
        // "Large" from the server's own record.
        EXPECT_EQ(TBHttpClient::Get(TBTestString(m_server.Url(c.path)), target, R<TBStreamCallback>()), 1u)
            << c.path;
        EXPECT_EQ(TBTestFirstErrorId(), c.error) << c.path;
    }
}

TEST_F(TBStreamHttpServerTest, CancelIsSeenWhileWaitingForData)
{
    // No stall limit comes into it: the body would wait for a minute.
    Progress progress;
    // High enough not to cancel during the first 5000 bytes, while the callback is already in use
    // and being asked.
    progress.cancelAfter = 1000000;
    TBStreamHttp http;
    http.SetCallback(&progress);
    ASSERT_EQ(http.Open(TBTestString(m_server.Url("/bytes?n=100000&stall=5000"))), 0u);
    std::string out;
    char buffer[4096];
    u32 got = 0;
    // The loop stops at exactly the number of bytes the server sends before it stalls. One more
    // read would wait for data that is not coming.
    while (out.size() < 5000)
    {
        ASSERT_EQ(http.Read(buffer, sizeof(buffer), &got), 0u);
        out.append(buffer, got);
    }
    // The open has already made a report, so the number of reports is above 0 and the next
    // question is answered with a cancel. The read below must therefore ask while it waits, as no
    // further block arrives to prompt it.
    progress.cancelAfter = 0;
    ClearErrors();
    EXPECT_EQ(http.Read(buffer, sizeof(buffer), &got), 1u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

// The server fails the first two requests for a key. One retry makes two queries, and both fail;
// two retries reach the third, which is answered. The second URL uses another key so that its
// count starts afresh.
TEST_F(TBStreamHttpServerTest, TransportFailuresAreRetried)
{
    SetRetries(1);
    TBStreamHttp http;
    EXPECT_EQ(http.Open(TBTestString(m_server.Url("/flaky?fail=2&key=a"))), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Query.CFReadStreamCopyProperty");
    SetRetries(2);
    ASSERT_EQ(http.Open(TBTestString(m_server.Url("/flaky?fail=2&key=b"))), 0u);
    std::string out;
    char buffer[64];
    u32 got = 0;
    ASSERT_EQ(http.Read(buffer, sizeof(buffer), &got), 0u);
    EXPECT_EQ(std::string(buffer, got), "ok after 2");
}

TEST_F(TBStreamHttpServerTest, PostSendsTheRequestStream)
{
    TBStreamBufferMemory request;
    ASSERT_EQ(request.Write("payload", 7), 0u);
    // Writing leaves the position behind the payload. Going back to the start puts the 7 bytes
    // ahead of it again, for Post to read and send.
    ASSERT_EQ(request.SetPos64(0), 0u);
    TBStreamBufferMemory reply;
    ASSERT_EQ(TBHttpClient::Post(TBTestString(m_server.Url("/echo")), request, reply), 0u);
    std::string echo(reinterpret_cast<char*>(reply.GetData()), size_t(reply.GetSize64()));
    // The server returns the request as it received it: the first line shows the method and path
    // used, and the last 7 bytes are the body.
    EXPECT_EQ(echo.substr(0, echo.find("\r\n")), "POST /echo HTTP/1.1");
    EXPECT_EQ(echo.substr(echo.size() - 7), "payload");

    // Nothing to send: a GET.
    TBStreamBufferMemory empty, reply2;
    ASSERT_EQ(TBHttpClient::Post(TBTestString(m_server.Url("/echo")), empty, reply2), 0u);
    std::string echo2(reinterpret_cast<char*>(reply2.GetData()), size_t(reply2.GetSize64()));
    EXPECT_EQ(echo2.substr(0, echo2.find("\r\n")), "GET /echo HTTP/1.1");
}

TEST_F(TBStreamHttpServerTest, ServiceCallsTravelCompressed)
{
    TBXmlDom request;
    request.name = u"Query";
    request.attributes.Set(u"Name", u"stock");
    TBXmlDom& item = request.children.Add();
    item.name = u"Item";
    // One character outside ASCII and one that XML must escape, so the round trip covers both the
    // encoding and the escaping of text.
    item.text = u"caf\u00e9 & 1";
    TBXmlDom reply;
    ASSERT_EQ(TBHttpClient::PostXml(TBTestString(m_server.Url("/service")), request, reply), 0u)
        << TBTestFirstErrorId();
    EXPECT_EQ(reply.name, u"Reply");
    ASSERT_EQ(reply.children.GetCount(), 1);
    TBXmlDom const& back = reply.children[0];
    EXPECT_EQ(back.name, u"Query");
    EXPECT_EQ(back.attributes.Get(u"Name"), u"stock");
    ASSERT_EQ(back.children.GetCount(), 1);
    EXPECT_EQ(back.children[0].text, u"caf\u00e9 & 1");

    // A failing service hands over its own errors.
    TBXmlDom none;
    // The error list travels inside the query of the URL and is percent-encoded, as its quotes,
    // spaces and angle brackets may not stand there as they are.
    EXPECT_EQ(TBHttpClient::PostXml(
                  TBTestString(m_server.Url("/status?code=500&body=" + PercentEncode(serverErrors))), request,
                  none),
              1u);
    ExpectServerErrors();
}
