// Installing 1,000 downloads of 4 KiB from nginx on 127.0.0.1 into a fresh application:
// TBInstallUI::Install, which ends with the files on disk, against one curl process that
// downloads the same URLs into the same files over one connection and then "sync -f" once. The sides take
// turns, a different one first in each round; printed is the ratio of their best rounds' wall times (goal: at
// least half of curl's speed). TB_BENCH_DOWNLOADS sets the number of downloads (default 1,000),
// TB_BENCH_DOWNLOAD_ROUNDS the rounds (default 5).
#include "TBBenchInstall.h"
#include "TBBenchNginx.h"
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBSettings.h"
#include "TBStreamHttp.h"
#include "TBThread.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using TBBench::Run;

constexpr int kDefaultDownloads = 1000;
constexpr size_t kDownloadSize = 4096;
constexpr int kDefaultRounds = 5;
constexpr char kData[] = "/Applications/Foo.app/Contents/Data";

int Count(char const* variable, int otherwise)
{
    char const* text = getenv(variable);
    return text && atoi(text) > 0 ? atoi(text) : otherwise;
}

struct Setup
{
    std::string dir;
    TBBench::Nginx server;
    std::string resources;
    std::string root;
    std::string curlConfig;
};

Setup& GetSetup()
{
    static Setup& setup = *new Setup;
    return setup;
}

bool WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out.flush());
}

// The served files, the bundle (an application of one file, the download list into it) and
// curl's list of the same downloads.
bool MakeBundle(int downloads)
{
    Setup& s = GetSetup();
    char pattern[] = "/tmp/TBInstallDownloadBench.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    s.dir = pattern;
    std::string const served = s.dir + "/www";
    s.resources = s.dir + "/Bundle.app/Contents/Resources";
    s.root = s.dir + "/root";
    if (!Run({"mkdir", "-p", served, s.resources + "/Installs/Applications/Foo.app/Contents", s.root}) ||
        !s.server.Start(s.dir))
        return false;
    std::string list;
    std::string config;
    std::string bytes(kDownloadSize, '\0');
    for (int i = 0; i < downloads; i++)
    {
        for (size_t at = 0; at < bytes.size(); at++)
            bytes[at] = char((at * 7 + size_t(i)) & 0xff);
        std::string const name = "f" + std::to_string(i);
        if (!WriteFile(served + "/" + name, bytes))
            return false;
        std::string const url = s.server.Url("/" + name);
        list += url + "\n" + kData + "/" + name + "\nplain\n" + std::to_string(kDownloadSize) + "\n";
        config += "url = \"" + url + "\"\noutput = \"" + s.root + kData + "/" + name + "\"\n";
    }
    s.curlConfig = s.dir + "/curl.config";
    return WriteFile(s.resources + "/installroot", s.root + "\n") &&
           WriteFile(s.resources + "/todownload", list) &&
           WriteFile(s.resources + "/Installs/Applications/Foo.app/Contents/Info.plist", "<plist/>") &&
           WriteFile(s.curlConfig, config);
}

void RunInstaller()
{
    TBInstallUI installer;
    TBBench::UseBundle(installer, GetSetup().resources);
    TBBench::ExitIfFailed(installer.StartInstall(), "the installation did not start");
    // The install thread takes the global lock, which the wait lets go.
    while (installer.IsRunning())
        TBThread::Sleep(1);
    float progress = 0;
    TBBench::ExitIfFailed(installer.GetProgress(progress), "the installation failed");
}

void RunCurl()
{
    Setup& s = GetSetup();
    if (!Run({"curl", "-s", "-f", "--create-dirs", "-K", s.curlConfig}) ||
        !Run({"sync", "-f", s.root + kData}))
    {
        fprintf(stderr, "curl or sync failed\n");
        exit(1);
    }
}

// The time a side takes, after checking that it left every download whole.
double Seconds(void (*run)(), int downloads)
{
    TBBench::EmptyInstallRoot(GetSetup().root);
    auto const start = std::chrono::steady_clock::now();
    run();
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < downloads; i++)
    {
        struct stat st;
        std::string const path = GetSetup().root + kData + "/f" + std::to_string(i);
        if (stat(path.c_str(), &st) != 0 || size_t(st.st_size) != kDownloadSize)
        {
            fprintf(stderr, "%s is missing or not whole\n", path.c_str());
            exit(1);
        }
    }
    return seconds;
}

} // namespace

int main()
{
    TBGlobalLock lock;
    int const downloads = Count("TB_BENCH_DOWNLOADS", kDefaultDownloads);
    int const rounds = Count("TB_BENCH_DOWNLOAD_ROUNDS", kDefaultRounds);
    // A failed request is a failed run, never a retry after a pause.
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
    TBStreamHttp::SetOnline(true);
    bool const made = MakeBundle(downloads);
    if (!made)
    {
        // As the other download benchmark: without its server this one measures nothing, which
        // is no failure of the program.
        printf("the bundle or nginx could not be made (./run bench installs nginx-light): no ratio\n");
        GetSetup().server.Stop();
        (void)Run({"rm", "-rf", GetSetup().dir});
        return 0;
    }
    std::vector<double> ours;
    std::vector<double> curl;
    for (int round = 0; round < rounds; round++)
    {
        bool const oursFirst = round % 2 == 0;
        double const first = Seconds(oursFirst ? RunInstaller : RunCurl, downloads);
        double const second = Seconds(oursFirst ? RunCurl : RunInstaller, downloads);
        ours.push_back(oursFirst ? first : second);
        curl.push_back(oursFirst ? second : first);
        printf("round %d: TBInstallUI::Install %.3f s, curl and sync -f %.3f s\n", round + 1, ours.back(),
               curl.back());
        fflush(stdout);
    }
    GetSetup().server.Stop();
    (void)Run({"rm", "-rf", GetSetup().dir});
    std::string const what = "ratio: installing " + std::to_string(downloads) +
                             " downloads of 4 KiB against curl and sync -f (best of " +
                             std::to_string(rounds) + " rounds each)";
    return TBBenchRatioReporter::PrintRatio(what.c_str(), *std::min_element(ours.begin(), ours.end()),
                                            *std::min_element(curl.begin(), curl.end()), 0.5);
}
