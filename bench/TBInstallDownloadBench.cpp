// Installing 1,000 downloads of 4 KiB from nginx on 127.0.0.1, in two shapes: into a fresh
// application of the bundle's Installs tree, and a bundle of downloads only, into folders that no
// target of the run holds (the list alone makes them). Each shape: TBInstallUI::Install, which ends
// with the files on disk, against one curl process that downloads the same URLs into the same
// files over one connection and then "sync -f" once. The sides take turns, a different one first
// in each round; printed is, for each shape, the ratio of their best rounds' wall times (goal: at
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

int Count(char const* variable, int otherwise)
{
    char const* text = getenv(variable);
    return text && atoi(text) > 0 ? atoi(text) : otherwise;
}

// One way of installing the downloads: its bundle, the folder below the root that receives
// them, and curl's list of the same downloads into the same files.
struct Shape
{
    char const* what;
    char const* data;  // below the install root
    char const* first; // the first folder of data, which each side starts without
    bool application;  // the bundle installs an application holding data
    std::string resources;
    std::string curlConfig;
    std::vector<double> ours;
    std::vector<double> curl;
};

struct Setup
{
    std::string dir;
    TBBench::Nginx server;
    std::string root;
    Shape shapes[2] = {
        {"into a fresh application",
         "/Applications/Foo.app/Contents/Data",
         "/Applications",
         true,
         {},
         {},
         {},
         {}},
        {"of a bundle of downloads only", "/Library/Data", "/Library", false, {}, {}, {}, {}},
    };
    Shape* current = nullptr;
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

// The served files, and for each shape its bundle (the download list; with an application, one
// file of it in the Installs tree) and curl's list of the same downloads.
bool MakeBundles(int downloads)
{
    Setup& s = GetSetup();
    char pattern[] = "/tmp/TBInstallDownloadBench.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    s.dir = pattern;
    std::string const served = s.dir + "/www";
    s.root = s.dir + "/root";
    if (!Run({"mkdir", "-p", served, s.root}) || !s.server.Start(s.dir))
        return false;
    std::string bytes(kDownloadSize, '\0');
    for (int i = 0; i < downloads; i++)
    {
        for (size_t at = 0; at < bytes.size(); at++)
            bytes[at] = char((at * 7 + size_t(i)) & 0xff);
        if (!WriteFile(served + "/f" + std::to_string(i), bytes))
            return false;
    }
    for (size_t k = 0; k < 2; k++)
    {
        Shape& shape = s.shapes[k];
        shape.resources = s.dir + "/Bundle" + std::to_string(k) + ".app/Contents/Resources";
        std::string list;
        std::string config;
        for (int i = 0; i < downloads; i++)
        {
            std::string const name = "f" + std::to_string(i);
            std::string const url = s.server.Url("/" + name);
            list += url + "\n" + shape.data + "/" + name + "\nplain\n" + std::to_string(kDownloadSize) + "\n";
            config += "url = \"" + url + "\"\noutput = \"" + s.root + shape.data + "/" + name + "\"\n";
        }
        shape.curlConfig = s.dir + "/curl" + std::to_string(k) + ".config";
        if (!Run({"mkdir", "-p", shape.resources}) ||
            !WriteFile(shape.resources + "/installroot", s.root + "\n") ||
            !WriteFile(shape.resources + "/todownload", list) || !WriteFile(shape.curlConfig, config))
            return false;
        if (shape.application &&
            (!Run({"mkdir", "-p", shape.resources + "/Installs/Applications/Foo.app/Contents"}) ||
             !WriteFile(shape.resources + "/Installs/Applications/Foo.app/Contents/Info.plist", "<plist/>")))
            return false;
    }
    return true;
}

void RunInstaller()
{
    TBInstallUI installer;
    TBBench::UseBundle(installer, GetSetup().current->resources);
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
    if (!Run({"curl", "-s", "-f", "--create-dirs", "-K", s.current->curlConfig}) ||
        !Run({"sync", "-f", s.root + s.current->data}))
    {
        fprintf(stderr, "curl or sync failed\n");
        exit(1);
    }
}

// The time a side takes, after checking that it left every download whole.
double Seconds(void (*run)(), int downloads)
{
    Setup& s = GetSetup();
    if (!Run({"rm", "-rf", s.root + s.current->first}))
        exit(1);
    TBBench::EmptyInstallRoot(s.root);
    auto const start = std::chrono::steady_clock::now();
    run();
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < downloads; i++)
    {
        struct stat st;
        std::string const path = s.root + s.current->data + "/f" + std::to_string(i);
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
    Setup& s = GetSetup();
    if (!MakeBundles(downloads))
    {
        // As the other download benchmark: without its server this one measures nothing, which
        // is no failure of the program.
        printf("the bundle or nginx could not be made (./run bench installs nginx-light): no ratio\n");
        s.server.Stop();
        (void)Run({"rm", "-rf", s.dir});
        return 0;
    }
    for (int round = 0; round < rounds; round++)
    {
        bool const oursFirst = round % 2 == 0;
        for (Shape& shape : s.shapes)
        {
            s.current = &shape;
            double const first = Seconds(oursFirst ? RunInstaller : RunCurl, downloads);
            double const second = Seconds(oursFirst ? RunCurl : RunInstaller, downloads);
            shape.ours.push_back(oursFirst ? first : second);
            shape.curl.push_back(oursFirst ? second : first);
            printf("round %d, downloads %s: TBInstallUI::Install %.3f s, curl and sync -f %.3f s\n",
                   round + 1, shape.what, shape.ours.back(), shape.curl.back());
            fflush(stdout);
        }
    }
    s.server.Stop();
    (void)Run({"rm", "-rf", s.dir});
    int result = 0;
    for (Shape const& shape : s.shapes)
    {
        std::string const what = "ratio: installing " + std::to_string(downloads) + " downloads of 4 KiB " +
                                 shape.what + " against curl and sync -f (best of " + std::to_string(rounds) +
                                 " rounds each)";
        result |= TBBenchRatioReporter::PrintRatio(
            what.c_str(), *std::min_element(shape.ours.begin(), shape.ours.end()),
            *std::min_element(shape.curl.begin(), shape.curl.end()), 0.5);
    }
    return result;
}
