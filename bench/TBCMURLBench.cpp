// Repository documents by URL against the loopback repository server (started here, with its own
// HOME and data folder): a cached 4 KiB document read by "tbcm://doc/name/" against the same bytes
// by "file://", both through TBStreamAccess::OpenRead (goal: at least 0.4x), and LoadXml of a 1 MB
// document from its derived binary form against libxml2's xmlReadMemory of the text (goal: at
// least 1.0x).
#include "TBBenchRatioReporter.h"
#include "TBCMClasses.h"
#include "TBCMDerivedData.h"
#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBSettings.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFactory.h"
#include "TBXmlDom.h"

#include "Support/TBHttpTestServer.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Compares the repository's read and XML load paths with plain file reads and libxml2, and turns
// the two CPU-time ratios into the exit code. main does the setup in a fixed order: private
// folders, server, bootstrap file, then both documents written and loaded once. Only then do the
// registered benchmarks run. Their bodies take no arguments of their own, so main hands them the
// file URL and the XML text through the globals below, which must be filled first.
TBClassModule const* const TBClassModules[] = {&TBCMClasses, &TBFoundationClasses, nullptr};

namespace
{
constexpr double readGoal = 0.4;
constexpr double xmlGoal = 1.0;

std::string gFolder;
std::string gText;
TBString const kDocument(u"tbcm://doc/name/Bench/doc.bin");
TBString const kXml(u"tbcm://doc/name/Bench/big.xml");
TBString gFile;

TBString U(std::string const& text)
{
    return TBString::FromBytes(text.c_str(), TBString::kEncodingUTF8);
}

// Returns true only if both steps return 0. The && keeps factory from being used unless Parse
// succeeded.
bool Write(TBString const& url, std::string const& content)
{
    TBString protocol, path;
    R<TBStreamFactory> factory;
    TBStreamBufferConst source(reinterpret_cast<u8 const*>(content.data()), unsigned(content.size()));
    return TBStreamAccess::Parse(url, protocol, path, factory) == 0 &&
           factory->Write(protocol, path, source) == 0;
}

// Aborts on any nonzero status or a size other than 4096, so a failed or short read can't pass as
// a fast one. The number must match the length of the document main writes.
void ReadAll(TBString const& url)
{
    TBObjectDeleteHandler<TBStream> in;
    TBStreamBufferMemory out;
    if (TBStreamAccess::OpenRead(url, in, R<TBStreamCallback>()) || TBStream::Copy(*in.Get(), out) ||
        out.GetSize64() != 4096)
        abort();
}

void TBCMRead(benchmark::State& state)
{
    for (auto _ : state)
        ReadAll(kDocument);
}
BENCHMARK(TBCMRead);

void FileRead(benchmark::State& state)
{
    for (auto _ : state)
        ReadAll(gFile);
}
BENCHMARK(FileRead);

void TBCMLoadXml(benchmark::State& state)
{
    for (auto _ : state)
    {
        TBXmlDom dom;
        int cached = 0;
        // Aborts unless the load reports a cache hit, so a run that had to parse the text is never
        // timed as a derived one.
        if (TBCMDerivedData::Get().LoadXml(kXml, dom, false, &cached) || !cached)
            abort();
    }
}
BENCHMARK(TBCMLoadXml);

void LibxmlReadMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        xmlDocPtr doc = xmlReadMemory(gText.data(), int(gText.size()), "big.xml", nullptr, 0);
        if (!doc)
            abort();
        // Freed inside the timed loop, as dom is destroyed in each pass of TBCMLoadXml: both sides
        // pay for teardown.
        xmlFreeDoc(doc);
    }
}
BENCHMARK(LibxmlReadMemory);
} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    xmlInitParser();
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/TBCMURLBench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    gFolder = folder;
    setenv("HOME", (gFolder + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (gFolder + "/data").c_str(), 1);
    TBHttpTest::TBHttpTestServer server;
    if (!server.StartScript("TB.CM/Tests/Python/TBCMTestServer.py", {"--data-dir", gFolder + "/server"}))
        return 1;
    // Takes only the last component of the application data directory and puts it below gFolder,
    // so the bootstrap file lands in the temporary tree.
    std::string const product =
        gFolder + "/data/" +
        TBFilePath(TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").GetName()).ToUTF8();
    if (system(("mkdir -p '" + product + "' '" + gFolder + "/home'").c_str()) != 0)
        return 1;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // repository is first used.
    std::ofstream(product + "/Bootstrap.xml")
        << "<bootstrap serial='50'><cmserver>" << server.Url("") << "</cmserver></bootstrap>";
    TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);

    std::string bytes(4096, 'b');
    // Repeats the alphabet: index 25 gives 'z', 26 gives 'a' again, and the last, 4095, gives 'n'.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = char('a' + i % 26);
    std::ofstream(gFolder + "/doc.bin", std::ios::binary) << bytes;
    gFile = U("file://" + gFolder + "/doc.bin");
    gText = "<?xml version='1.0' encoding='UTF-8'?>\n<models>";
    // The size is tested before each append, so the text passes 1,000,000 bytes by less than one
    // record, plus the closing tag.
    for (int i = 0; gText.size() < 1000000; i++)
        gText += "<model id='" + std::to_string(i) + "' kind='chair'><name>Model " + std::to_string(i) +
                 "</name><size w='1.5' h='2'/></model>";
    gText += "</models>";
    // Written, read once and derived once: the runs measure warm caches.
    TBXmlDom dom;
    if (!Write(kDocument, bytes) || !Write(kXml, gText) ||
        TBCMDerivedData::Get().LoadXml(kXml, dom, false, nullptr))
    {
        printf("setup failed\n");
        return 1;
    }
    ReadAll(kDocument);

    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int failed = reporter.PrintCpuRatio("tbcm:// read of a cached 4 KiB document vs file://", "TBCMRead",
                                        "FileRead", readGoal);
    // Uses |= so that the second ratio is printed even when the first one failed, and either
    // failure reaches the exit code.
    failed |= reporter.PrintCpuRatio("LoadXml of 1 MB from its derived form vs xmlReadMemory of the text",
                                     "TBCMLoadXml", "LibxmlReadMemory", xmlGoal);
    (void)system(("rm -rf '" + gFolder + "'").c_str());
    return failed;
}
