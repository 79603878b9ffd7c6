// Reading a generated 50 MB document: TBXmlParser::ParseSAX against a plain libxml2 SAX loop
// whose callbacks do the same counting (elements, attributes, text and value lengths), and
// parsing it into TBXmlDom against libxml2's own tree (xmlReadMemory). The sides take turns by
// round; prints the ratios of the best rounds (goals: 0.9x the SAX loop, the speed of the tree).
// Each parse into a tree runs in a fresh process of its own (this program run again): a tree's
// cost is mostly its allocations, and in one process each side would meet the heap that the
// sides before it left.
#include "TBBenchChild.h"
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBObject.h"
#include "TBStreamBufferConst.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
constexpr size_t documentBytes = 50u << 20;
constexpr double goal = 1.0;
constexpr double saxGoal = 0.9;
constexpr int rounds = 5;

// Settings-like records: repeated element and attribute names, short texts, some escapes.
std::string const& Document()
{
    static std::string& text = *new std::string();
    if (!text.empty())
        return text;
    text = "<?xml version='1.0' encoding='UTF-8'?>\n<Settings>\n";
    for (unsigned i = 0; text.size() < documentBytes; i++)
    {
        text += "  <Entry Name='item" + std::to_string(i) + "' Kind='String'>\n";
        text += "    <Value>text &amp; more text " + std::to_string(i * 7919u) + "</Value>\n";
        text += "    <Note lang='en'>caf\xC3\xA9 &lt;" + std::to_string(i % 97) + "&gt;</Note>\n";
        text += "  </Entry>\n";
    }
    text += "</Settings>\n";
    return text;
}

struct Counts
{
    size_t elements = 0;
    size_t attributes = 0;
    size_t bytes = 0;
};
// What each side counted in its last parse: the two must agree on the elements and attributes.
Counts tbCounts;
Counts libxmlCounts;

class SaxCounter : public TBObject
{
public:
    Counts counts;
    void OnStart(TBXmlString const&) { counts.elements++; }
    void OnAttribute(TBXmlString const&, TBXmlString const&, TBXmlString const& value)
    {
        counts.attributes++;
        counts.bytes += size_t(value.GetLength());
    }
    void OnText(TBXmlString const& text) { counts.bytes += size_t(text.GetLength()); }
    void OnEnd(TBXmlString const&) {}
};

void TBSax(benchmark::State& state)
{
    std::string const& doc = Document();
    for (auto _ : state)
    {
        TBStreamBufferConst stream(doc.data(), u32(doc.size()));
        SaxCounter counter;
        R<TBObject> user(&counter);
        if (TBXmlParser::ParseSAX(
                stream, user, static_cast<TBXmlParser::StartElementCallback>(&SaxCounter::OnStart),
                static_cast<TBXmlParser::AttributeCallback>(&SaxCounter::OnAttribute),
                static_cast<TBXmlParser::TextCallback>(&SaxCounter::OnText),
                static_cast<TBXmlParser::EndElementCallback>(&SaxCounter::OnEnd), nullptr, nullptr) != 0)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(counter.counts.elements);
        tbCounts = counter.counts;
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

void OnStart(void* ctx, xmlChar const*, xmlChar const** atts)
{
    Counts& counts = *static_cast<Counts*>(ctx);
    counts.elements++;
    for (int i = 0; atts != nullptr && atts[i] != nullptr; i += 2)
    {
        counts.attributes++;
        if (atts[i + 1] != nullptr)
            counts.bytes += strlen(reinterpret_cast<char const*>(atts[i + 1]));
    }
}
void OnEnd(void*, xmlChar const*)
{
}
void OnCharacters(void* ctx, xmlChar const*, int len)
{
    static_cast<Counts*>(ctx)->bytes += size_t(len);
}

void LibxmlSax(benchmark::State& state)
{
    std::string const& doc = Document();
    xmlSAXHandler handler;
    memset(&handler, 0, sizeof(handler));
    handler.startElement = OnStart;
    handler.endElement = OnEnd;
    handler.characters = OnCharacters;
    for (auto _ : state)
    {
        Counts counts;
        if (xmlSAXUserParseMemory(&handler, &counts, doc.data(), int(doc.size())) != 0)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(counts.elements);
        libxmlCounts = counts;
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

// The processor time of the parsing thread: the machine may be busy with other work.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The seconds of one parse of the document by the named side, the tree's release included;
// negative when it fails.
double ParseSeconds(char const* side)
{
    std::string const& doc = Document();
    double const start = ThreadSeconds();
    bool ok = false;
    if (strcmp(side, "TBParse") == 0)
    {
        TBStreamBufferConst stream(doc.data(), u32(doc.size()));
        TBXmlDom root;
        ok = TBXmlParser::Parse(stream, root) == 0;
        benchmark::DoNotOptimize(root.children.GetCount());
    }
    else if (strcmp(side, "LibxmlTree") == 0)
    {
        xmlDoc* tree = xmlReadMemory(doc.data(), int(doc.size()), nullptr, nullptr, XML_PARSE_HUGE);
        ok = tree != nullptr;
        benchmark::DoNotOptimize(tree);
        xmlFreeDoc(tree);
    }
    else if (strcmp(side, "LibxmlSax") == 0)
    {
        xmlSAXHandler handler;
        memset(&handler, 0, sizeof(handler));
        handler.startElement = OnStart;
        handler.endElement = OnEnd;
        handler.characters = OnCharacters;
        Counts counts;
        ok = xmlSAXUserParseMemory(&handler, &counts, doc.data(), int(doc.size())) == 0;
        benchmark::DoNotOptimize(counts.elements);
    }
    double const seconds = ThreadSeconds() - start;
    return ok ? seconds : -1;
}

char const* const childPrefix = "--fresh-parse=";

// One parse by the side in a fresh process per run.
void Fresh(benchmark::State& state, char const* side)
{
    std::string const argument = std::string(childPrefix) + side;
    for (auto _ : state)
    {
        double seconds = 0;
        if (!TBBenchChild::Run(argument.c_str(), nullptr, seconds))
        {
            state.SkipWithError("the parsing child failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(Document().size()));
}

void TBParse(benchmark::State& state)
{
    Fresh(state, "TBParse");
}

void LibxmlTree(benchmark::State& state)
{
    Fresh(state, "LibxmlTree");
}

// The SAX loop measured as the trees are, for the row that sets the tree beside it.
void FreshLibxmlSax(benchmark::State& state)
{
    Fresh(state, "LibxmlSax");
}

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    xmlInitParser();
    size_t const prefixLength = strlen(childPrefix);
    if (argc == 2 && strncmp(argv[1], childPrefix, prefixLength) == 0)
    {
        Document();
        return TBBenchChild::Report(ParseSeconds(argv[1] + prefixLength));
    }
    benchmark::Initialize(&argc, argv);
    // The same number of parses on each side of a pair: the first parse of a run costs more
    // (fresh memory), and a run of one against a run of three would not be like with like.
    TBBenchRatioReporter::RegisterAlternated(rounds, {{"TBSax", TBSax}, {"LibxmlSax", LibxmlSax}},
                                             [](benchmark::internal::Benchmark* run)
                                             { run->Unit(benchmark::kMillisecond)->Iterations(3); });
    TBBenchRatioReporter::RegisterAlternated(
        rounds, {{"TBParse", TBParse}, {"LibxmlTree", LibxmlTree}, {"FreshLibxmlSax", FreshLibxmlSax}},
        [](benchmark::internal::Benchmark* run)
        { run->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime(); });
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (tbCounts.elements != libxmlCounts.elements || tbCounts.attributes != libxmlCounts.attributes)
    {
        printf("ratio: the two readers disagree (%zu/%zu elements, %zu/%zu attributes)\n", tbCounts.elements,
               libxmlCounts.elements, tbCounts.attributes, libxmlCounts.attributes);
        return 1;
    }
    std::string const sax = "TBXmlParser::ParseSAX speed vs libxml2 SAX, same callbacks, best of " +
                            std::to_string(rounds) + " rounds";
    int failed = TBBenchRatioReporter::PrintRatio(sax.c_str(), reporter.MinCpuTimeOf("TBSax/"),
                                                  reporter.MinCpuTimeOf("LibxmlSax/"), saxGoal);
    // The trees' runs carry the processor time their children measured.
    std::string const fresh = ", a fresh process per parse, best of " + std::to_string(rounds) + " rounds";
    failed |= TBBenchRatioReporter::PrintRatio(
        ("TBXmlDom parse speed vs plain libxml2 SAX loop" + fresh).c_str(), reporter.MinTimeOf("TBParse/"),
        reporter.MinTimeOf("FreshLibxmlSax/"), 0);
    failed |= TBBenchRatioReporter::PrintRatio(
        ("TBXmlDom parse speed vs libxml2 own tree (xmlReadMemory)" + fresh).c_str(),
        reporter.MinTimeOf("TBParse/"), reporter.MinTimeOf("LibxmlTree/"), goal);
    return failed;
}
