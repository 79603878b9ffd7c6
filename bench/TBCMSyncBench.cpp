// Sharing 10,000 small documents (0.5-4 KiB) through the repository cache and the loopback
// repository server (TBCMTestServer.py): client A stores them in asynchronous mode, drains its
// uploads and commits them to the shared workspace; client B, with an empty cache, reads every
// one. The peer replays the requests of that run (same requests, same bodies, in order) with a
// plain libcurl loop on one keep-alive connection against the same server, in the same run.
// Prints peer time / client time (goal: at least 0.5) and the requests per document B read
// (goal: at most 2). TB_BENCH_CM_DOCUMENTS sets the number of documents (default 10,000).
#include "TBBenchRatioReporter.h"

#include "TBCMRepositoryCache.h"
#include "TBCMRootKeys.h"
#include "TBConfiguration.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBHttpClient.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBSettings.h"
#include "TBStreamHttp.h"

#include "Support/TBHttpTestServer.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double goal = 0.5;
constexpr double requestGoal = 2.0;
int documentCount = 10000;
constexpr int smallest = 512;
constexpr int largest = 4096;

struct Request
{
    bool post = false;
    std::string path;
    std::string body;
};

struct Setup
{
    std::unique_ptr<TBHttpTest::TempDir> dir;
    std::unique_ptr<TBHttpTest::TBHttpTestServer> server;
    TBString serverUrl;
    std::vector<std::string> contents;
    std::vector<TBCMDocument> documents;
    std::vector<Request> replay;
    int run = 0;
    double requestsPerRead = 0;
    bool failed = false;
};

Setup& GetSetup()
{
    static Setup& setup = *new Setup;
    return setup;
}

TBString U(std::string const& text)
{
    return TBString::FromBytes(text.c_str(), TBString::EncodingUTF8);
}

// Text-like documents of words from a fixed generator, so that every run stores the same bytes.
void MakeDocuments(Setup& s)
{
    static char const* const words[] = {"model",  "wall", "door",  "level",  "beam",  "slab", "grid", "axis",
                                        "window", "roof", "stair", "column", "space", "zone", "note", "view"};
    u32 seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < documentCount; i++)
    {
        size_t const size = size_t(smallest + int(next() % u32(largest - smallest + 1)));
        std::string text = "document " + std::to_string(i) + ":";
        while (text.size() < size)
            text += std::string(" ") + words[next() % 16] + "=" + std::to_string(next() % 100000);
        text.resize(size);
        s.contents.push_back(text);
        u8 key[16] = {};
        std::memcpy(key, &i, sizeof i);
        key[15] = 0xb5;
        TBKey k;
        k.SetBytes(key);
        s.documents.push_back(TBCMDocument(k, 0));
    }
}

std::string Control(std::string const& name)
{
    Setup& s = GetSetup();
    TBStreamBufferMemory answer;
    static u8 const nothing = 0;
    TBStreamBufferConst empty(&nothing, 0);
    if (TBHttpClient::Post(U(s.server->Url("/_ctl/" + name)), empty, answer))
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        return "(failed)";
    }
    return std::string(reinterpret_cast<char const*>(answer.GetData()), size_t(answer.GetSize64()));
}

int FromHex(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The server's log ("METHOD path[ body in hex]" lines) as requests; the number of lines.
size_t TakeLog(std::vector<Request>& out)
{
    std::string const text = Control("log");
    size_t lines = 0, start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string const line = text.substr(start, end - start);
        start = end + 1;
        size_t const space = line.find(' ');
        if (space == std::string::npos)
            continue;
        Request r;
        r.post = line.compare(0, space, "POST") == 0;
        size_t const bodyAt = line.find(' ', space + 1);
        r.path = line.substr(space + 1, bodyAt == std::string::npos ? std::string::npos : bodyAt - space - 1);
        if (bodyAt != std::string::npos)
            for (size_t i = bodyAt + 1; i + 1 < line.size(); i += 2)
                r.body += char(FromHex(line[i]) * 16 + FromHex(line[i + 1]));
        out.push_back(r);
        lines++;
    }
    Control("clearlog");
    return lines;
}

// Iteration downloads try the configured content-delivery address first: its host is led to a
// loopback port that refuses at once (bound, never listening), as where it is out of reach, so
// that the run measures the repository server and never waits on a name lookup.
class RefusedContentDelivery
{
public:
    RefusedContentDelivery()
    {
        std::string const url = TBFilePath(TBConfiguration::GetCdnUrl()).ToUTF8();
        std::string const scheme = "https://";
        if (url.compare(0, scheme.size(), scheme) != 0)
            return;
        std::string host = url.substr(scheme.size(), url.find('/', scheme.size()) - scheme.size());
        if (host.find(':') == std::string::npos)
            host += ":443";
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_env = std::make_unique<TBHttpTest::ScopedEnv>("TB_HTTP_CONNECT_TO",
                                                        host + ":" + std::to_string(ntohs(address.sin_port)));
    }
    ~RefusedContentDelivery()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

private:
    int m_socket = -1;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_env;
};

bool Fail(benchmark::State& state, char const* what)
{
    std::string message = what;
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    if (errors.GetCount())
        message += std::string(": ") + errors[0].id;
    state.SkipWithError(message.c_str());
    GetSetup().failed = true;
    return false;
}

bool ClientRound(benchmark::State& state)
{
    Setup& s = GetSetup();
    std::string const name = std::to_string(++s.run);
    TBFilePath const rootA = U(s.dir->File("a" + name)), rootB = U(s.dir->File("b" + name));

    // A: stores locally, sends them, publishes them.
    {
        TBCMRepositoryCache a(1, 0);
        // Not a document session: its thread leaves the sending to the drain.
        a.SetSessionUrl(u"tbcm://app/");
        if (a.Open(s.serverUrl, rootA, u"Local", u"AllModels", GetAppRootKey(), 0))
            return Fail(state, "A: open");
        TBCMTransaction transaction;
        int found = 0;
        TBTDictionary<TBCMDocument, TBCMIteration>& shared =
            transaction.changes.GetCreate(u"AllModels", found);
        for (int i = 0; i < documentCount; i++)
        {
            std::string const& content = s.contents[size_t(i)];
            TBStreamBufferConst in(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
            TBCMIteration iteration;
            if (a.StoreIteration(in, u"bench", TBTime(), iteration, false))
                return Fail(state, "A: store");
            shared.Set(s.documents[size_t(i)], iteration);
        }
        if (a.DrainPendingUploads())
            return Fail(state, "A: drain");
        if (a.Commit(transaction))
            return Fail(state, "A: commit");
        a.Close();
    }

    state.PauseTiming();
    TakeLog(s.replay);
    state.ResumeTiming();

    // B: an empty cache reads every document's current iteration and its bytes.
    {
        TBCMRepositoryCache b(0, 0);
        if (b.Open(s.serverUrl, rootB, u"Local", u"AllModels", GetAppRootKey(), 0))
            return Fail(state, "B: open");
        for (int i = 0; i < documentCount; i++)
        {
            TBCMIteration iteration;
            if (b.GetDocument(u"AllModels", s.documents[size_t(i)], iteration, nullptr))
                return Fail(state, "B: lookup");
            TBStreamBufferMemory content;
            if (b.ReadIteration(iteration.GetDigest(), content))
                return Fail(state, "B: read");
            std::string const& expected = s.contents[size_t(i)];
            if (content.GetSize64() != expected.size() ||
                std::memcmp(content.GetData(), expected.data(), expected.size()) != 0)
                return Fail(state, "B: wrong bytes");
        }
        b.Close();
    }

    state.PauseTiming();
    size_t const reads = TakeLog(s.replay);
    s.requestsPerRead = double(reads) / documentCount;
    state.ResumeTiming();
    return true;
}

void Client(benchmark::State& state)
{
    for (auto _ : state)
        if (!ClientRound(state))
            break;
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The same requests through one libcurl handle: one connection, kept alive.
void Peer(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.replay.empty())
    {
        state.SkipWithError("no client run to replay");
        return;
    }
    for (auto _ : state)
    {
        TBGlobalUnlock unlock;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        std::string const base = s.server->Url("");
        for (Request const& r : s.replay)
        {
            std::string const url = base + r.path;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            if (r.post)
            {
                curl_easy_setopt(curl, CURLOPT_POST, 1L);
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(r.body.size()));
            }
            else
                curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            long code = 0;
            if (curl_easy_perform(curl) != CURLE_OK ||
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200)
            {
                state.SkipWithError(("peer: " + r.path).c_str());
                break;
            }
        }
        curl_easy_cleanup(curl);
    }
}

// One round each: a round is tens of thousands of requests.
BENCHMARK(Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    Setup& s = GetSetup();
    s.dir = std::make_unique<TBHttpTest::TempDir>();
    TBHttpTest::ScopedEnv home("HOME", s.dir->File("home"));
    TBHttpTest::ScopedEnv data("XDG_DATA_HOME", s.dir->File("data"));
    s.server = std::make_unique<TBHttpTest::TBHttpTestServer>();
    if (!s.server->StartScript("TB.CM/Tests/Python/TBCMTestServer.py",
                               {"--data-dir", s.dir->File("server"), "--log-bodies"}))
    {
        printf("the repository server did not start: no ratio\n");
        return 1;
    }
    s.serverUrl = U(s.server->Url(""));
    RefusedContentDelivery refused;
    // A failed request is a failed run, never a retry after a pause.
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
    TBStreamHttp::SetOnline(true);
    char const* count = ::getenv("TB_BENCH_CM_DOCUMENTS");
    if (count != nullptr && std::atoi(count) > 0)
        documentCount = std::atoi(count);
    MakeDocuments(s);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::string const violations = Control("violations");
    s.server.reset();
    if (!violations.empty())
        printf("server violations:\n%s", violations.c_str());
    double const client = reporter.TimeOf("Client"), peer = reporter.TimeOf("Peer");
    if (s.failed || client <= 0 || peer <= 0)
    {
        printf("ratio: not measured\n");
        return 1;
    }
    printf("ratio: libcurl replay time / client time %.2fx (goal >= %.1fx: %s)\n", peer / client, goal,
           peer / client >= goal ? "met" : "NOT met");
    printf("requests per document read: %.2f (goal <= %.0f: %s)\n", s.requestsPerRead, requestGoal,
           s.requestsPerRead <= requestGoal ? "met" : "NOT met");
    return 0;
}
