// Sharing small documents (0.5-4 KiB) through the repository cache and the loopback repository
// server (TBCMTestServer.py): client A stores them in asynchronous mode, drains its uploads and
// commits them to the shared workspace; client B, with an empty cache, reads every one. The
// peer replays the requests of that run (same requests, same bodies, in order) with a plain
// libcurl loop on one keep-alive connection against the same server, and keeps each document
// as a program that cares for its files would: every upload body and every downloaded answer is
// written to a file, synced and renamed into place, with as many fsync calls as the client made
// in its last round (PeerFiles). The two sides alternate over several rounds; printed are peer time / client
// time of the fastest round of each (goal: at least 0.8), the fsync calls per document of each side (the
// client's goal: at most 3, counted by the fsync below) and the requests per document B read (goal: at most
// 2). TB_BENCH_CM_DOCUMENTS sets the number of documents (default 500), TB_BENCH_CM_ROUNDS the rounds
// (default 5).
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
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double goal = 0.8;
constexpr double fsyncGoal = 3.0;
constexpr double requestGoal = 2.0;
int documentCount = 500;
int roundCount = 5;
constexpr int smallest = 512;
constexpr int largest = 4096;

std::atomic<long> fsyncCalls{0};
} // namespace

// Every fsync and fdatasync of the process, the libraries' included, is counted on its way to
// the system.
extern "C" int fsync(int fd)
{
    fsyncCalls++;
    return int(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd)
{
    fsyncCalls++;
    return int(syscall(SYS_fdatasync, fd));
}

namespace
{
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
    // The fsync calls of the last client round and of the last peer round.
    long fsyncs = 0;
    long peerFsyncs = 0;
};

Setup& GetSetup()
{
    static Setup& setup = *new Setup;
    return setup;
}

TBString U(std::string const& text)
{
    return TBString::FromBytes(text.c_str(), TBString::kEncodingUTF8);
}

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Text-like documents of words from a fixed generator, so that every run stores the same bytes.
// Each round has documents of its own: a document the server holds already would be fetched,
// not stored.
void MakeDocuments(Setup& s, int round)
{
    s.contents.clear();
    s.documents.clear();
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
        std::string text = "document " + std::to_string(i) + " of round " + std::to_string(round) + ":";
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
size_t TakeLog(std::vector<Request>* out)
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
        lines++;
        if (!out)
            continue;
        Request r;
        r.post = line.compare(0, space, "POST") == 0;
        size_t const bodyAt = line.find(' ', space + 1);
        r.path = line.substr(space + 1, bodyAt == std::string::npos ? std::string::npos : bodyAt - space - 1);
        if (bodyAt != std::string::npos)
            for (size_t i = bodyAt + 1; i + 1 < line.size(); i += 2)
                r.body += char(FromHex(line[i]) * 16 + FromHex(line[i + 1]));
        out->push_back(r);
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

bool Fail(char const* what)
{
    std::string message = what;
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    if (errors.GetCount())
        message += std::string(": ") + errors[0].id;
    printf("client failed: %s\n", message.c_str());
    return false;
}

// One client round; its time in seconds through seconds. The first round's requests are the
// replay of the peer.
bool ClientRound(double& seconds)
{
    Setup& s = GetSetup();
    std::string const name = std::to_string(++s.run);
    TBFilePath const rootA = U(s.dir->File("a" + name)), rootB = U(s.dir->File("b" + name));
    std::vector<Request>* record = s.replay.empty() ? &s.replay : nullptr;
    long const fsyncsBefore = fsyncCalls;
    double paused = 0;
    double const start = Now();

    // A: stores locally, sends them, publishes them.
    {
        TBCMRepositoryCache a(1, 0);
        // Not a document session: its thread leaves the sending to the drain.
        a.SetSessionUrl(u"tbcm://app/");
        if (a.Open(s.serverUrl, rootA, u"Local", u"AllModels", GetAppRootKey(), 0))
            return Fail("A: open");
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
                return Fail("A: store");
            shared.Set(s.documents[size_t(i)], iteration);
        }
        if (a.DrainPendingUploads())
            return Fail("A: drain");
        if (a.Commit(transaction))
            return Fail("A: commit");
        a.Close();
    }

    double const pauseA = Now();
    TakeLog(record);
    paused += Now() - pauseA;

    // B: an empty cache reads every document's current iteration and its bytes.
    {
        TBCMRepositoryCache b(0, 0);
        if (b.Open(s.serverUrl, rootB, u"Local", u"AllModels", GetAppRootKey(), 0))
            return Fail("B: open");
        for (int i = 0; i < documentCount; i++)
        {
            TBCMIteration iteration;
            if (b.GetDocument(u"AllModels", s.documents[size_t(i)], iteration, nullptr))
                return Fail("B: lookup");
            TBStreamBufferMemory content;
            if (b.ReadIteration(iteration.GetDigest(), content))
                return Fail("B: read");
            std::string const& expected = s.contents[size_t(i)];
            if (content.GetSize64() != expected.size() ||
                std::memcmp(content.GetData(), expected.data(), expected.size()) != 0)
                return Fail("B: wrong bytes");
        }
        b.Close();
    }
    seconds = Now() - start - paused;
    s.fsyncs = fsyncCalls - fsyncsBefore;

    size_t const reads = TakeLog(record);
    s.requestsPerRead = double(reads) / documentCount;
    return true;
}

size_t Collect(char* data, size_t size, size_t count, void* context)
{
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

// Where the peer keeps what it sends and fetches: each body or answer is written to the current
// file, which is synced and renamed into place whenever the peer's fsync calls fall behind the
// client's, spread evenly over what is kept; past one fsync per kept item, the folder is synced
// after the rename. At the end of a round everything is in place and durable with as many fsync
// calls as the client made.
class PeerFiles
{
public:
    PeerFiles(std::string const& folder, long budget, long toKeep)
        : m_folder(folder), m_budget(budget), m_toKeep(std::max(1L, toKeep)),
          m_folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~PeerFiles()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_folderFd >= 0)
            ::close(m_folderFd);
    }

    bool Keep(std::string const& bytes)
    {
        if (m_folderFd < 0)
            return false;
        if (m_fd < 0)
        {
            m_fd = ::open(Temporary().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (m_fd < 0)
                return false;
        }
        if (::write(m_fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            return false;
        long const due = m_budget * ++m_kept / m_toKeep;
        if (fsyncs >= due)
            return true;
        bool ok = syscall(SYS_fsync, m_fd) == 0;
        fsyncs++;
        ok = ::close(m_fd) == 0 && ok;
        m_fd = -1;
        std::string const temporary = Temporary();
        ok = ::rename(temporary.c_str(), (m_folder + "/" + std::to_string(m_files++)).c_str()) == 0 && ok;
        for (; fsyncs < due; fsyncs++)
            ok = syscall(SYS_fsync, m_folderFd) == 0 && ok;
        return ok;
    }

    long fsyncs = 0;

private:
    std::string Temporary() const { return m_folder + "/" + std::to_string(m_files) + ".tmp"; }

    std::string m_folder;
    long m_budget;
    long m_toKeep;
    int m_folderFd;
    int m_fd = -1;
    long m_kept = 0;
    long m_files = 0;
};

// What the peer keeps of a request: a document sent is one kept before, a document fetched one
// kept now; nothing of the others.
bool Kept(Request const& r)
{
    return r.post ? r.path.compare(0, 8, "/Upload/") == 0 : r.path.compare(0, 10, "/Download/") == 0;
}

// The same requests through one libcurl handle (one connection, kept alive), each document
// kept durably; the round's time in seconds.
bool PeerRound(double& seconds)
{
    Setup& s = GetSetup();
    std::string const folder = s.dir->File("peer" + std::to_string(++s.run));
    if (::mkdir(folder.c_str(), 0755) != 0)
        return false;
    std::string const base = s.server->Url("");
    bool ok = true;
    // As many fsync calls as the client's last round made.
    PeerFiles files(folder, s.fsyncs, long(std::count_if(s.replay.begin(), s.replay.end(), Kept)));
    double const start = Now();
    {
        TBGlobalUnlock unlock;
        CURL* curl = curl_easy_init();
        std::string answer;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        for (Request const& r : s.replay)
        {
            std::string const url = base + r.path;
            answer.clear();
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
                ok = false;
                break;
            }
            if (Kept(r) && !files.Keep(r.post ? r.body : answer))
            {
                ok = false;
                break;
            }
        }
        curl_easy_cleanup(curl);
    }
    seconds = Now() - start;
    s.peerFsyncs = files.fsyncs;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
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
    char const* rounds = ::getenv("TB_BENCH_CM_ROUNDS");
    if (rounds != nullptr && std::atoi(rounds) > 0)
        roundCount = std::atoi(rounds);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // The client goes first in the first round: its requests are what the peer replays.
    double client = 0, peer = 0;
    bool failed = false;
    for (int round = 0; round < roundCount && !failed; round++)
    {
        double c = 0, p = 0;
        bool const clientFirst = round % 2 == 0;
        MakeDocuments(s, round);
        if (clientFirst && !ClientRound(c))
            failed = true;
        else if (!PeerRound(p))
        {
            printf("peer failed\n");
            failed = true;
        }
        else if (!clientFirst && !ClientRound(c))
            failed = true;
        if (failed)
            break;
        printf("round %d: client %.1f ms, peer %.1f ms, fsyncs: client %ld, peer %ld\n", round + 1, c * 1e3,
               p * 1e3, s.fsyncs, s.peerFsyncs);
        client = round == 0 ? c : std::min(client, c);
        peer = round == 0 ? p : std::min(peer, p);
    }

    std::string const violations = Control("violations");
    s.server.reset();
    if (!violations.empty())
        printf("server violations:\n%s", violations.c_str());
    char const* const row = "ratio: durable libcurl replay time / client time (fastest rounds)";
    if (failed)
    {
        printf("%s: not measured\n", row);
        return 1;
    }
    printf("%d documents, %d rounds\n", documentCount, roundCount);
    if (TBBenchRatioReporter::PrintRatio(row, client, peer, goal))
        return 1;
    double const fsyncsPerDocument = double(s.fsyncs) / documentCount;
    printf("fsyncs per document: %.2f, the peer's %.2f (goal <= %.0f: %s)\n", fsyncsPerDocument,
           double(s.peerFsyncs) / documentCount, fsyncGoal,
           fsyncsPerDocument <= fsyncGoal ? "met" : "NOT met");
    printf("requests per document read: %.2f (goal <= %.0f: %s)\n", s.requestsPerRead, requestGoal,
           s.requestsPerRead <= requestGoal ? "met" : "NOT met");
    return 0;
}
