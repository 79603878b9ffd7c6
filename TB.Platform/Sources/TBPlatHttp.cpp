#include "TBPlatHttp.h"

#include "TBPlatNetwork.h"

#include <curl/curl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace TBPlat
{

namespace
{

std::atomic<uint32_t> g_headMs{HttpLimits().headMs};
std::atomic<uint32_t> g_stallMs{HttpLimits().stallMs};
std::atomic<uint32_t> g_totalMs{HttpLimits().totalMs};
std::atomic<uint32_t> g_minRateBytes{HttpLimits().minRateBytes};
std::atomic<uint32_t> g_rateWindowMs{HttpLimits().rateWindowMs};

// A head larger than this is no HTTP server's.
constexpr size_t kMaxHeadBytes = 1024 * 1024;
// Idle multi handles (each with its connection cache) kept for later requests.
constexpr size_t kMaxIdleMultis = 16;
// Bytes one receive may take: large reads keep system calls few on fast links.
constexpr long kReceiveBytes = 256 * 1024;
// A POST without a body still sends one.
constexpr size_t kEmptyPostBytes = 8;
// A block that libcurl hands over at once always fits the ring once half of it is free.
static_assert(HttpTransfer::kBufferLimit >= 2 * size_t(kReceiveBytes), "ring too small");
// How long the receiving thread waits in one poll; a stop wakes it at once.
constexpr int kReceivePollMs = 1000;

// DNS answers and TLS sessions are shared by every transfer. Connections are not:
// libcurl does not support one connection cache used by concurrent threads, so
// each multi handle keeps its own and goes back to the idle pool.
struct Share
{
    CURLSH* handle = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Share*>(self)->locks[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<Share*>(self)->locks[data].unlock();
    }
};

CURLSH* GetShare()
{
    static Share& share = *new Share;
    static CURLSH* const handle = []
    {
        NetworkStartup();
        CURLSH* h = curl_share_init();
        if (h != nullptr)
        {
            curl_share_setopt(h, CURLSHOPT_LOCKFUNC, &Share::Lock);
            curl_share_setopt(h, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
            curl_share_setopt(h, CURLSHOPT_USERDATA, &share);
            curl_share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        share.handle = h;
        return h;
    }();
    return handle;
}

struct IdleMultis
{
    std::mutex mutex;
    std::vector<CURLM*> handles;
};

IdleMultis& GetIdleMultis()
{
    static IdleMultis& idle = *new IdleMultis;
    return idle;
}

CURLM* TakeMulti()
{
    IdleMultis& idle = GetIdleMultis();
    {
        std::lock_guard<std::mutex> guard(idle.mutex);
        if (!idle.handles.empty())
        {
            CURLM* m = idle.handles.back();
            idle.handles.pop_back();
            return m;
        }
    }
    return curl_multi_init();
}

void GiveBackMulti(CURLM* m)
{
    IdleMultis& idle = GetIdleMultis();
    {
        std::lock_guard<std::mutex> guard(idle.mutex);
        if (idle.handles.size() < kMaxIdleMultis)
        {
            idle.handles.push_back(m);
            return;
        }
    }
    curl_multi_cleanup(m);
}

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool AllDigits(std::string const& text, size_t maxLength)
{
    if (text.empty() || text.size() > maxLength)
        return false;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string TrimmedCopy(std::string const& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// One "## " line per seam value in use, on the standard error (no framework here).
void AnnounceSeam(char const* name, char const* value)
{
    static std::mutex mutex;
    static std::vector<std::string>& announced = *new std::vector<std::string>;
    std::string line = std::string(name) + "=" + value;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (std::find(announced.begin(), announced.end(), line) != announced.end())
            return;
        announced.push_back(line);
    }
    std::string text = "## HTTP test seam in use: " + line + "\n";
    (void)!::write(2, text.data(), text.size());
}

// "host:port:localport" entries of TB_HTTP_CONNECT_TO as libcurl's connect-to
// entries, always towards the loopback address.
curl_slist* ConnectToList()
{
    char const* env = ::getenv("TB_HTTP_CONNECT_TO");
    if (env == nullptr)
        return nullptr;
    AnnounceSeam("TB_HTTP_CONNECT_TO", env);
    curl_slist* list = nullptr;
    std::string all(env);
    size_t start = 0;
    while (start <= all.size())
    {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        std::string entry = TrimmedCopy(all.substr(start, comma - start));
        start = comma + 1;
        size_t c1 = entry.find(':');
        size_t c2 = c1 == std::string::npos ? std::string::npos : entry.find(':', c1 + 1);
        if (c2 == std::string::npos || entry.find(':', c2 + 1) != std::string::npos)
            continue;
        std::string host = entry.substr(0, c1);
        std::string port = entry.substr(c1 + 1, c2 - c1 - 1);
        std::string local = entry.substr(c2 + 1);
        if (host.empty() || !AllDigits(port, 5) || !AllDigits(local, 5) || std::atoi(local.c_str()) > 65535)
            continue;
        std::string line = host + ":" + port + ":127.0.0.1:" + local;
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr)
            break;
        list = next;
    }
    return list;
}

bool HasField(HttpTransfer::Request const& request, char const* name)
{
    for (auto const& h : request.headers)
    {
        if (::strcasecmp(h.first.c_str(), name) == 0)
            return true;
    }
    return false;
}

struct Url
{
    CURLU* handle = curl_url();
    ~Url() { curl_url_cleanup(handle); }

    bool Set(std::string const& text)
    {
        return handle != nullptr && curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    }
    bool Get(CURLUPart part, std::string& out, unsigned int flags = 0)
    {
        char* value = nullptr;
        if (curl_url_get(handle, part, &value, flags) != CURLUE_OK)
            return false;
        out = value;
        curl_free(value);
        return true;
    }
};

bool IsHttpScheme(std::string const& scheme)
{
    return ::strcasecmp(scheme.c_str(), "http") == 0 || ::strcasecmp(scheme.c_str(), "https") == 0;
}

} // namespace

HttpLimits GetHttpLimits()
{
    HttpLimits limits;
    limits.headMs = g_headMs.load();
    limits.stallMs = g_stallMs.load();
    limits.totalMs = g_totalMs.load();
    limits.minRateBytes = g_minRateBytes.load();
    limits.rateWindowMs = g_rateWindowMs.load();
    return limits;
}

void SetHttpLimits(HttpLimits const& limits)
{
    g_headMs.store(limits.headMs);
    g_stallMs.store(limits.stallMs);
    g_totalMs.store(limits.totalMs);
    g_minRateBytes.store(limits.minRateBytes);
    g_rateWindowMs.store(limits.rateWindowMs);
}

uint64_t HttpClockMs()
{
    return NowMs();
}

uint32_t HttpCheckUrl(std::string const& url)
{
    Url u;
    std::string scheme, host;
    if (!u.Set(url) || !u.Get(CURLUPART_SCHEME, scheme) || !IsHttpScheme(scheme) ||
        !u.Get(CURLUPART_HOST, host) || host.empty())
        return 1;
    return 0;
}

uint32_t HttpResolveUrl(std::string const& base, std::string const& reference, std::string& out)
{
    Url u;
    if (!u.Set(base) || !u.Set(reference))
        return 1;
    return u.Get(CURLUPART_URL, out) ? 0 : 1;
}

bool HttpSameOrigin(std::string const& a, std::string const& b)
{
    Url ua, ub;
    std::string sa, sb, ha, hb, pa, pb;
    if (!ua.Set(a) || !ub.Set(b))
        return false;
    if (!ua.Get(CURLUPART_SCHEME, sa) || !ub.Get(CURLUPART_SCHEME, sb) || !ua.Get(CURLUPART_HOST, ha) ||
        !ub.Get(CURLUPART_HOST, hb) || !ua.Get(CURLUPART_PORT, pa, CURLU_DEFAULT_PORT) ||
        !ub.Get(CURLUPART_PORT, pb, CURLU_DEFAULT_PORT))
        return false;
    return ::strcasecmp(sa.c_str(), sb.c_str()) == 0 && ::strcasecmp(ha.c_str(), hb.c_str()) == 0 && pa == pb;
}

HttpTransfer* HttpTransfer::Start(Request const& request, std::string& error)
{
    NetworkStartup();
    HttpTransfer* t = new HttpTransfer;
    CURL* e = curl_easy_init();
    t->m_easy = e;
    if (e == nullptr)
    {
        error = "libcurl gave no handle";
        delete t;
        return nullptr;
    }

    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value)
    {
        if (code == CURLE_OK)
            code = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_ERRORBUFFER, t->m_errorBuffer);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // A proxy's answer to CONNECT is no response of ours.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &HttpTransfer::_OnHeader);
    set(CURLOPT_HEADERDATA, t);
    set(CURLOPT_WRITEFUNCTION, &HttpTransfer::_OnBody);
    set(CURLOPT_WRITEDATA, t);
    set(CURLOPT_BUFFERSIZE, kReceiveBytes);
    if (CURLSH* share = GetShare())
        set(CURLOPT_SHARE, share);
    if (char const* ca = ::getenv("TB_HTTP_CA_BUNDLE"))
    {
        AnnounceSeam("TB_HTTP_CA_BUNDLE", ca);
        set(CURLOPT_CAINFO, ca);
    }
    t->m_connectTo = ConnectToList();
    if (t->m_connectTo != nullptr)
        set(CURLOPT_CONNECT_TO, static_cast<curl_slist*>(t->m_connectTo));

    bool isPost = request.method == "POST";
    if (request.hasBody || isPost)
    {
        static char const zeros[kEmptyPostBytes] = {};
        char const* bytes = request.hasBody ? request.body.data() : zeros;
        size_t length = request.hasBody ? request.body.size() : sizeof(zeros);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(length));
        set(CURLOPT_COPYPOSTFIELDS, bytes);
        if (!isPost)
            set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    else if (request.method == "GET")
        set(CURLOPT_HTTPGET, 1L);
    else if (request.method == "HEAD")
        set(CURLOPT_NOBODY, 1L);
    else
        set(CURLOPT_CUSTOMREQUEST, request.method.c_str());

    curl_slist* headers = nullptr;
    auto append = [&](std::string const& line)
    {
        if (curl_slist* next = curl_slist_append(headers, line.c_str()))
            headers = next;
        else if (code == CURLE_OK)
            code = CURLE_OUT_OF_MEMORY;
    };
    for (auto const& h : request.headers)
        append(h.second.empty() ? h.first + ";" : h.first + ": " + h.second);
    // libcurl would add these on its own; the request carries only what the caller gave.
    if (!HasField(request, "Expect"))
        append("Expect:");
    if (!HasField(request, "Content-Type"))
        append("Content-Type:");
    t->m_headers = headers;
    set(CURLOPT_HTTPHEADER, headers);

    if (code != CURLE_OK)
    {
        error = curl_easy_strerror(code);
        delete t;
        return nullptr;
    }
    CURLM* m = TakeMulti();
    if (m == nullptr || curl_multi_add_handle(m, e) != CURLM_OK)
    {
        if (m != nullptr)
            curl_multi_cleanup(m);
        error = "libcurl gave no transfer queue";
        delete t;
        return nullptr;
    }
    t->m_multi = m;
    return t;
}

HttpTransfer::~HttpTransfer()
{
    _Stop();
    CURL* e = static_cast<CURL*>(m_easy);
    CURLM* m = static_cast<CURLM*>(m_multi);
    if (m != nullptr)
    {
        curl_multi_remove_handle(m, e);
        GiveBackMulti(m);
    }
    if (e != nullptr)
        curl_easy_cleanup(e);
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
    curl_slist_free_all(static_cast<curl_slist*>(m_connectTo));
}

void HttpTransfer::Pump(uint32_t maxWaitMs)
{
    if (m_done)
        return;
    // A body that did not come with its head is read ahead by a thread of its own: the caller's
    // work with one block (a write to a file, say) then overlaps the receipt of the next ones.
    if (!m_receiver.joinable() && m_head.IsComplete())
    {
        try
        {
            m_receiver = std::thread(&HttpTransfer::_Receive, this);
        }
        catch (std::system_error const&)
        {
            // No thread to be had: this one pumps, as for the head.
        }
    }
    if (m_receiver.joinable())
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_readerWaits = true;
        m_wake.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                        [this] { return GetBuffered() != 0 || m_done.load(std::memory_order_acquire); });
        m_readerWaits = false;
        return;
    }
    CURL* e = static_cast<CURL*>(m_easy);
    CURLM* m = static_cast<CURLM*>(m_multi);
    uint64_t const before = m_events;
    if (m_paused && _Free() >= _Room())
    {
        m_paused = false;
        // May hand over what libcurl held back, through _OnBody, right here.
        curl_easy_pause(e, CURLPAUSE_CONT);
    }
    uint64_t const deadline = NowMs() + maxWaitMs;
    for (;;)
    {
        _Perform();
        if (m_events != before || m_done || m_paused)
            return;
        uint64_t now = NowMs();
        if (now >= deadline)
            return;
        int wait = int(std::min<uint64_t>(deadline - now, 1000));
        curl_multi_poll(m, nullptr, 0, wait, nullptr);
    }
}

size_t HttpTransfer::_Room() const
{
    // Half the ring: the transfer then goes on in large steps, not block by block.
    return std::max(m_refused.load(), kBufferLimit / 2);
}

void HttpTransfer::_Perform()
{
    CURL* e = static_cast<CURL*>(m_easy);
    CURLM* m = static_cast<CURLM*>(m_multi);
    int running = 0;
    CURLMcode mc = curl_multi_perform(m, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &queued))
    {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e)
            _Finish(msg->data.result);
    }
    if (!m_done && mc != CURLM_OK)
    {
        std::snprintf(m_errorBuffer, sizeof(m_errorBuffer), "%s", curl_multi_strerror(mc));
        _Finish(CURLE_RECV_ERROR);
    }
}

void HttpTransfer::_Receive()
{
    pthread_setname_np(pthread_self(), "TBHttpReceive");
    CURL* e = static_cast<CURL*>(m_easy);
    CURLM* m = static_cast<CURLM*>(m_multi);
    for (;;)
    {
        if (m_paused)
        {
            size_t const room = _Room();
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_receiverWaits = true;
                m_receiverRoom = room;
                m_wake.wait(lock, [&] { return m_stop || _Free() >= room; });
                m_receiverWaits = false;
            }
            if (m_stop)
                return;
            m_paused = false;
            curl_easy_pause(e, CURLPAUSE_CONT);
        }
        if (m_stop)
            return;
        _Perform();
        if (GetBuffered() != 0 || m_done)
        {
            // Whether the reader waits is asked under the mutex that it waits with, after the bytes
            // or the end were published: a reader that tested its predicate before that is in
            // its wait by now (it held the mutex from the test to the wait), one that tests it
            // later finds them. No wake-up is lost, whatever order the processor keeps.
            bool wake;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                wake = m_readerWaits;
            }
            if (wake)
                m_wake.notify_all();
        }
        if (m_done)
            return;
        if (!m_paused)
            curl_multi_poll(m, nullptr, 0, kReceivePollMs, nullptr);
    }
}

void HttpTransfer::_Stop()
{
    if (!m_receiver.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    m_receiver.join();
}

size_t HttpTransfer::Take(void* buffer, size_t n)
{
    uint64_t const taken = m_taken.load(std::memory_order_relaxed);
    size_t count = std::min<uint64_t>(n, m_written.load(std::memory_order_acquire) - taken);
    if (count == 0)
        return 0;
    size_t const at = size_t(taken % kBufferLimit);
    size_t const first = std::min(count, kBufferLimit - at);
    std::memcpy(buffer, m_buffer.get() + at, first);
    std::memcpy(static_cast<char*>(buffer) + first, m_buffer.get(), count - first);
    m_taken.store(taken + count, std::memory_order_release);
    if (!m_receiver.joinable())
        return count;
    // A receiver held back for room hears of it once there is enough: asked under its mutex
    // after the room was published, as the receiver asks for the reader.
    bool wake;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        wake = m_receiverWaits && _Free() >= m_receiverRoom;
    }
    if (wake)
        m_wake.notify_all();
    return count;
}

size_t HttpTransfer::_OnHeader(char* data, size_t size, size_t count, void* self)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(self);
    size_t n = size * count;
    t->m_headBytes += n;
    if (t->m_headBytes > kMaxHeadBytes)
    {
        t->m_headerOverflow = true;
        return 0;
    }
    if (t->m_head.Feed(data, n))
        t->m_events++;
    return n;
}

size_t HttpTransfer::_OnBody(char* data, size_t size, size_t count, void* self)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(self);
    size_t n = size * count;
    uint64_t const written = t->m_written.load(std::memory_order_relaxed);
    // Acquires the reader's copies out of the ring before the bytes they held are written over.
    if (n > kBufferLimit - (written - t->m_taken.load(std::memory_order_acquire)))
    {
        // libcurl keeps this block and hands it over again after the pause.
        t->m_paused = true;
        t->m_refused = n;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!t->m_buffer)
        t->m_buffer.reset(new char[kBufferLimit]);
    size_t const at = size_t(written % kBufferLimit);
    size_t const first = std::min(n, kBufferLimit - at);
    std::memcpy(t->m_buffer.get() + at, data, first);
    std::memcpy(t->m_buffer.get(), data + first, n - first);
    t->m_written.store(written + n, std::memory_order_release);
    t->m_events++;
    return n;
}

void HttpTransfer::_Finish(int code)
{
    m_events++;
    if (code != CURLE_OK)
    {
        m_failed = true;
        if (m_headerOverflow)
            m_error = "The response head is too large";
        else if (m_errorBuffer[0] != 0)
            m_error = m_errorBuffer;
        else
            m_error = curl_easy_strerror(CURLcode(code));
    }
    else if (!m_head.IsComplete())
    {
        m_failed = true;
        m_error = "The server sent no response head";
    }
    // Last: a reader on another thread reads the outcome once it sees this.
    m_done.store(true, std::memory_order_release);
}

} // namespace TBPlat
