// Parsing a generated 50 MB document into TBXmlDom, against a plain libxml2 SAX loop with the
// same three callbacks and against libxml2's own tree (xmlReadMemory). Prints both ratios
// (goal: at least the speed of libxml2's own tree).
#include "TBBenchRatioReporter.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr size_t documentBytes = 50u << 20;
constexpr double goal = 1.0;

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

void TBParse(benchmark::State& state)
{
    std::string const& doc = Document();
    for (auto _ : state)
    {
        TBStreamBufferConst stream(doc.data(), u32(doc.size()));
        TBXmlDom root;
        if (TBXmlParser::Parse(stream, root) != 0)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root.children.GetCount());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

struct Counts
{
    size_t elements = 0;
    size_t bytes = 0;
};
void OnStart(void* ctx, xmlChar const*, xmlChar const**)
{
    static_cast<Counts*>(ctx)->elements++;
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
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

void LibxmlTree(benchmark::State& state)
{
    std::string const& doc = Document();
    for (auto _ : state)
    {
        xmlDoc* tree = xmlReadMemory(doc.data(), int(doc.size()), nullptr, nullptr, XML_PARSE_HUGE);
        if (tree == nullptr)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(tree);
        xmlFreeDoc(tree);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

BENCHMARK(TBParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(LibxmlSax)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(LibxmlTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    TBGlobalLock lock;
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    TBBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int failed =
        reporter.PrintTimeRatio("TBXmlDom parse speed vs plain libxml2 SAX loop", "TBParse", "LibxmlSax", 0);
    failed |= reporter.PrintTimeRatio("TBXmlDom parse speed vs libxml2 own tree (xmlReadMemory)", "TBParse",
                                      "LibxmlTree", goal);
    return failed;
}
