// HTTP/1.1 transfers over libcurl: one request, its response head, and its body
// read with back-pressure. Plain C++ at this edge (UTF-8 texts); nothing here
// touches framework objects, so every blocking call may run with the caller's
// global lock released. A transfer belongs to one thread at a time.
//
// Always on: HTTP/1.1, TLS certificate and host checks, proxies from the
// environment ("http_proxy", "https_proxy", "no_proxy"; nothing else sets one),
// no redirect following, no compressed encodings asked for, no "Expect" and no
// form Content-Type added to a request body, the path sent as given (no dot
// segments removed: a signature covers the path as the caller wrote it). Finished transfers leave their
// connection in a process-wide pool, where a later request to the same server
// takes it up again.
//
// Test seams (environment, read at every Start; they never turn a check off;
// each value in use is announced once on the standard error, as a "## " line, so
// that an inherited variable cannot change trust anchors or hosts unseen):
//   TB_HTTP_CA_BUNDLE   a PEM file of certificate authorities that replaces the
//                       system's, e.g. a test CA behind a loopback TLS server.
//   TB_HTTP_CONNECT_TO  "host:port:localport[,host:port:localport...]": a
//                       connection to host:port goes to 127.0.0.1:localport
//                       instead. The request keeps the host name (Host header,
//                       TLS name and certificate check), so a server on the
//                       loopback can stand in for a named one, e.g.
//                       "bucket.s3.eu-west-1.example.com:443:40123". Entries that
//                       do not have this form are ignored.
#pragma once

#include "TBPlatHttpHead.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TBPlat
{

// Limits of the framework's HTTP driver (times in milliseconds). Tests shorten them.
struct HttpLimits
{
    uint32_t headMs = 30002;  // from the start of one request to the end of its response head
    uint32_t totalMs = 90000; // from the first request to the final head, redirections and retries included
    uint32_t stallMs = 60000; // without a body byte while a reader waits for one
    // A body that brings fewer than minRateBytes per second over rateWindowMs fails.
    uint32_t minRateBytes = 1024;
    uint32_t rateWindowMs = 60000;
};
HttpLimits GetHttpLimits();
void SetHttpLimits(HttpLimits const& limits);

// The monotonic clock the limits are measured with.
uint64_t HttpClockMs();

// 0 when the text is an absolute http or https URL that libcurl accepts.
[[nodiscard]] uint32_t HttpCheckUrl(std::string const& url);
// reference resolved against base (RFC 3986); 1 when either is not a URL.
[[nodiscard]] uint32_t HttpResolveUrl(std::string const& base, std::string const& reference,
                                      std::string& out);
// Same scheme, host and port (default ports filled in); false when either does not parse.
bool HttpSameOrigin(std::string const& a, std::string const& b);

class HttpTransfer
{
public:
    struct Request
    {
        std::string url;    // absolute http or https URL
        std::string method; // "GET", "POST", "HEAD", ...
        // Sent in this order; an empty value sends the field with no value.
        std::vector<std::pair<std::string, std::string>> headers;
        bool hasBody = false;
        std::string body;
    };

    // Starts the request; nothing is sent before the first Pump. Null when
    // libcurl gives no handle or refuses an option (reason in error).
    static HttpTransfer* Start(Request const& request, std::string& error);
    // Drops the transfer; a connection in the middle of a body is closed.
    ~HttpTransfer();
    HttpTransfer(HttpTransfer const&) = delete;
    HttpTransfer& operator=(HttpTransfer const&) = delete;

    // Blocks until something changes (the head completes, body bytes arrive, the
    // transfer ends) or maxWaitMs pass. Call it only when no body byte is
    // buffered: it lets the transfer go on after back-pressure paused it. Once
    // the head is in, the first call that finds the body unfinished hands the
    // transfer to a receiving thread of its own, which reads ahead while the
    // caller takes what came; later calls only wait for it.
    void Pump(uint32_t maxWaitMs);

    // The head is read before the receiving thread starts and not changed after.
    bool IsHeadComplete() const { return m_head.IsComplete(); }
    HttpHead const& GetHead() const { return m_head; }
    // The transfer ended: the whole body is in (or buffered), or it failed. Ask
    // it before GetBuffered: bytes buffered when it ended are still to be taken.
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // After IsDone: whether it failed, and libcurl's text for why.
    bool HasFailed() const { return m_failed; }
    std::string const& GetError() const { return m_error; }

    // Either side may ask: the reader acquires the bytes written, the receiver the room taken.
    size_t GetBuffered() const
    {
        return m_written.load(std::memory_order_acquire) - m_taken.load(std::memory_order_acquire);
    }
    // Body bytes received so far, taken or not.
    uint64_t GetReceived() const { return m_written.load(std::memory_order_acquire); }
    // Moves up to n buffered body bytes out; returns their number.
    size_t Take(void* buffer, size_t n);

    // Body bytes buffered before the transfer pauses until they are taken.
    static constexpr size_t kBufferLimit = 4 * 1024 * 1024;

private:
    HttpTransfer() = default;
    static size_t _OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t _OnBody(char* data, size_t size, size_t count, void* self);
    // One round of libcurl's work; ends the transfer when libcurl says so.
    void _Perform();
    void _Finish(int code);
    // The receiving thread: pumps until the transfer ends or the owner stops it.
    void _Receive();
    void _Stop();
    size_t _Free() const { return kBufferLimit - GetBuffered(); }
    // The free room after which a paused transfer goes on.
    size_t _Room() const;

    void* m_easy = nullptr;  // CURL*
    void* m_multi = nullptr; // CURLM*, from the idle pool, back to it at the end
    void* m_headers = nullptr;
    void* m_connectTo = nullptr;
    HttpHead m_head;
    // A ring of kBufferLimit bytes: libcurl's side adds at m_written, the reader takes at
    // m_taken (both counts since the start, so their difference is what is buffered).
    std::unique_ptr<char[]> m_buffer;
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_taken{0};
    uint64_t m_events = 0; // counts head completions, body blocks and the end
    // Held by whichever thread runs libcurl: the caller's, then the receiving thread's.
    bool m_paused = false;
    // The size of the block refused for want of room: the transfer goes on when it fits.
    std::atomic<size_t> m_refused{0};
    std::atomic<bool> m_done{false};
    bool m_failed = false;
    // The reader and the receiving thread wait for each other under this mutex, each only after
    // saying so in the flags it guards. The other side first publishes what it did (bytes, room,
    // the end: the atomics above), then reads the flag under the mutex and wakes the waiter
    // only when it is set.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_readerWaits = false;   // guarded by m_mutex
    bool m_receiverWaits = false; // guarded by m_mutex
    size_t m_receiverRoom = 0;    // guarded by m_mutex: the free room the waiting receiver needs
    std::atomic<bool> m_stop{false};
    std::thread m_receiver;
    bool m_headerOverflow = false;
    size_t m_headBytes = 0;
    std::string m_error;
    char m_errorBuffer[256] = {};
};

} // namespace TBPlat
