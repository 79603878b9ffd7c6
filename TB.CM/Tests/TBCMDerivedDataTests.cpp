// Derived binary XML: file sources in process (the derived folder under the test's own data home),
// repository versions in child programs on the loopback server with its "/Rendering/Build/" answers.
#include "TBCMURLTestSupport.h"

#include "TBCMBuilder.h"
#include "TBCMDerivedData.h"
#include "TBCMIteration.h"
#include "TBThread.h"
#include "TBXmlDom.h"
#include "TBXmlProvider.h"
#include "TBXmlProviderCM.h"

#include <sys/time.h>

namespace
{

std::string const kDocument = "<root a='1'><child>text</child><child>more</child></root>";

// The derived stream read back as a tree: "root:2" (the name and the count of children), or "!"
// and the error id.
std::string Shape(TBObjectDeleteHandler<TBStream>& stream)
{
    TBXmlDom dom;
    if (TBXmlParser::UnstreamBin(*stream.Get(), dom))
        return "!" + TBTestErrorId();
    return TBTestUTF8(dom.name) + ":" + std::to_string(dom.children.GetCount());
}

std::string Load(std::string const& url, int* cached = nullptr, bool version2 = false)
{
    TBXmlDom dom;
    if (TBCMDerivedData::Get().LoadXml(TBTestU(url), dom, version2, cached))
        return "!" + TBTestErrorId();
    return TBTestUTF8(dom.name) + ":" + std::to_string(dom.children.GetCount());
}

// Sets a file's modification time seconds away from now.
void SetTime(std::string const& path, long seconds)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct timeval times[2] = {{now.tv_sec + seconds, 0}, {now.tv_sec + seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

std::string DerivedFile(std::string const& builder, TBString const& name)
{
    return TBTestUTF8(TBCMDerivedData::GetDerivedFolder(TBTestU(builder)) + name);
}

// The files of the folder whose names start with prefix.
int CountFiles(std::string const& folder, std::string const& prefix)
{
    TBTList<TBFilePath> files;
    if (TBFilePath(TBTestU(folder)).GetFiles(files, TBTestU(prefix + "*")))
        return -1;
    return files.GetCount();
}

} // namespace

// A file source is named by the digest of its safe name, without a length limit.
TEST(TBCMDerivedData, FileDerivedNames)
{
    std::string const path = "/data/models/chair_1.xml";
    std::string const safe = TBTestUTF8(TBFilePath::MakeFileName(TBTestU(path)));
    EXPECT_EQ(safe, "_data_models_chair__1.xml");
    EXPECT_EQ(TBTestUTF8(TBCMDerivedData::GetFileDerivedName(TBTestU(path))),
              "file_" + TBTestDigestText(safe));
    EXPECT_EQ(TBCMDerivedData::GetFileDerivedName(TBTestU("file://" + path)),
              TBCMDerivedData::GetFileDerivedName(TBTestU(path)));
    std::string const long1 = "tbcm://doc/name/" + std::string(3000, 'x') + "a";
    std::string const long2 = "tbcm://doc/name/" + std::string(3000, 'x') + "b";
    EXPECT_NE(TBCMDerivedData::GetFileDerivedName(TBTestU(long1)),
              TBCMDerivedData::GetFileDerivedName(TBTestU(long2)));
}

// File URLs: built once, reused while newer than the file, built again when the file changes; an
// unknown builder fails only when something has to be built.
TEST_F(TBCMCacheTest, DerivedFromFiles)
{
    std::string const source = m_dir.File("doc.xml");
    TBTestWriteFile(source, kDocument);
    SetTime(source, -100);
    std::string const url = "file://" + source;
    std::string const derived = DerivedFile("BXML", TBCMDerivedData::GetFileDerivedName(TBTestU(url)));

    TBObjectDeleteHandler<TBStream> stream;
    ASSERT_EQ(TBCMDerivedData::Get().GetFileStream(TBTestU(url), u"BXML", stream), 0u) << TBTestErrorId();
    EXPECT_EQ(Shape(stream), "root:2");
    stream.SetObject(nullptr);
    ASSERT_TRUE(TBFilePath(TBTestU(derived)).IsFile());
    // Reused: the derived file is newer than the source, whose new text is not looked at. A plain
    // path names the same source.
    TBTestWriteFile(source, "<other><x/></other>");
    SetTime(source, -100);
    SetTime(derived, -10);
    ASSERT_EQ(TBCMDerivedData::Get().GetFileStream(TBTestU(source), u"BXML", stream), 0u);
    EXPECT_EQ(Shape(stream), "root:2");
    stream.SetObject(nullptr);
    // The source touched after its derived form: built again from the new text.
    TBTestWriteFile(source, "<other><x/></other>");
    SetTime(source, 0);
    ASSERT_EQ(TBCMDerivedData::Get().GetFileStream(TBTestU(url), u"BXML", stream), 0u) << TBTestErrorId();
    EXPECT_EQ(Shape(stream), "other:1");
    stream.SetObject(nullptr);

    // A derived file of no bytes is no derived form.
    TBTestWriteFile(derived, "");
    SetTime(derived, 100);
    ASSERT_EQ(TBCMDerivedData::Get().GetFileStream(TBTestU(url), u"BXML", stream), 0u) << TBTestErrorId();
    EXPECT_EQ(Shape(stream), "other:1");
    stream.SetObject(nullptr);

    // No builder "TBCMBuilderNope": only a build fails.
    EXPECT_EQ(TBCMDerivedData::Get().GetFileStream(TBTestU(url), u"Nope", stream), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetStream.UnknownBuilder");
    EXPECT_EQ(TBTestErrorArg(0), "Nope");
    std::string const nope = DerivedFile("Nope", TBCMDerivedData::GetFileDerivedName(TBTestU(url)));
    ASSERT_EQ(TBFilePath(TBTestU(nope)).GetParent().CreateDir(), 0u);
    TBTestWriteFile(nope, "made elsewhere");
    SetTime(nope, 100);
    ASSERT_EQ(TBCMDerivedData::Get().GetFileStream(TBTestU(url), u"Nope", stream), 0u) << TBTestErrorId();
    TBStreamBufferMemory bytes;
    ASSERT_EQ(TBStream::Copy(*stream.Get(), bytes), 0u);
    EXPECT_EQ(TBTestBytes(bytes), "made elsewhere");
    stream.SetObject(nullptr);

    // Text URLs are parsed as they are, without a derived form.
    std::string const plain = m_dir.File("plain.xml");
    TBTestWriteFile(plain, kDocument);
    EXPECT_EQ(Load("file://" + plain), "root:2");
    EXPECT_FALSE(TBFilePath(TBTestU(DerivedFile("BXML", TBCMDerivedData::GetFileDerivedName(TBTestU(plain)))))
                     .IsFile());
}

namespace
{
// Loads one document on a thread of its own.
class TBTestLoader : public TBObject
{
    TB_CLASS(TBTestLoader, TBObject)
public:
    void Run(R<TBObject> const&)
    {
        TBXmlDom dom;
        failed = TBCMDerivedData::Get().LoadXml(url, dom, false, nullptr);
        shape = TBTestUTF8(dom.name) + ":" + std::to_string(dom.children.GetCount());
    }
    TBString url;
    u32 failed = 1;
    std::string shape;
};

// Counts what the SAX path reports.
class TBTestSaxCounter : public TBObject
{
    TB_CLASS(TBTestSaxCounter, TBObject)
public:
    void OnStart(TBXmlString const& name) { starts += TBTestUTF8(name.ToString()) + " "; }
    void OnText(TBXmlString const& text) { texts += TBTestUTF8(text.ToString()) + " "; }
    std::string starts, texts;
};

// What the SAX path of the provider tells about url: the elements and texts, or "!" and the error.
std::string Sax(std::string const& url)
{
    TBTestSaxCounter* counter = new TBTestSaxCounter();
    R<TBObject> user(counter);
    TBXmlProviderCM provider;
    u32 const failed = provider.LoadSAX(
        TBTestU(url), user, static_cast<TBXmlParser::StartElementCallback>(&TBTestSaxCounter::OnStart),
        nullptr, static_cast<TBXmlParser::TextCallback>(&TBTestSaxCounter::OnText), nullptr, false);
    std::string const told = failed ? "!" + TBTestErrorId() : counter->starts + "| " + counter->texts;
    delete counter;
    return told;
}

std::string IterationText(char16_t const* path)
{
    R<TBCMSession> session = TBCMURLTest::Session();
    TBCMDocument document;
    TBCMIteration iteration;
    EXPECT_EQ(session->GetOperators()->ResolveFile(session->GetLocalWorkspace(), TBString(path), document,
                                                   TBCMDocument(), TBCMOperators::kModeFind, nullptr),
              0u);
    EXPECT_EQ(
        session->GetOperators()->GetIteration(session->GetLocalWorkspace(), document, iteration, nullptr),
        0u);
    return TBTestUTF8(iteration.ToString());
}

int Requests(std::string const& prefix)
{
    std::string const log = TBCMURLTest::Control("log");
    int n = 0;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        n++;
    return n;
}
} // namespace

// A version without a derived form at the service is built here, kept under its iteration, and
// found there afterwards without a request; a damaged one is built again; a service that does not
// answer is no reason to fail.
TEST(TBCMDerivedDataChild, DISABLED_Versions)
{
    TBCMURLTest::ChildSetUp();
    ASSERT_EQ(TBCMURLTest::WriteURL("tbcm://doc/name/X/doc.xml", kDocument), 0u) << TBTestErrorId();
    std::string const text = IterationText(u"X/doc.xml");
    ASSERT_EQ(text.size(), size_t(TBCMIteration::kKeyedTextLength));
    std::string const derived = DerivedFile("BXML", TBTestU(text));
    std::string const build = "GET /Rendering/Build/BXML/" + text;

    int cached = 7;
    EXPECT_EQ(Load("tbcm://doc/name/X/doc.xml", &cached), "root:2");
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(Requests(build), 1);
    EXPECT_TRUE(TBFilePath(TBTestU(derived)).IsFile());
    // Again, and with a query behind the path: from the local file, no request.
    EXPECT_EQ(Load("tbcm://doc/name/X/doc.xml?v=2", &cached), "root:2");
    EXPECT_EQ(cached, 1);
    EXPECT_EQ(Requests(build), 1);
    // The iteration form, the provider of URL access and the SAX path find the same version.
    EXPECT_EQ(Load("tbcm://iter/" + text), "root:2");
    TBXmlDom dom;
    ASSERT_EQ(TBXmlProvider::LoadURL(TBTestU("tbcm://doc/name/x/DOC.xml"), dom, false), 0u)
        << TBTestErrorId();
    EXPECT_EQ(TBTestUTF8(dom.name), "root");
    EXPECT_EQ(Sax("tbcm://doc/name/X/doc.xml"), "root child child | text more ");
    EXPECT_EQ(Requests(build), 1);

    // A damaged derived file is replaced once.
    TBTestWriteFile(derived, "not binary xml");
    EXPECT_EQ(Load("tbcm://doc/name/X/doc.xml", &cached), "root:2");
    EXPECT_EQ(Requests(build), 2);
    EXPECT_EQ(Load("tbcm://doc/name/X/doc.xml", &cached), "root:2");
    EXPECT_EQ(cached, 1);
    // By the SAX path too: damage found before anything was told is derived again at once; damage
    // found later fails that load (the caller has part of it), and the next one derives anew.
    std::string const whole = TBTestReadFile(derived);
    TBTestWriteFile(derived, "not binary xml");
    EXPECT_EQ(Sax("tbcm://doc/name/X/doc.xml"), "root child child | text more ");
    EXPECT_EQ(Requests(build), 3);
    EXPECT_EQ(TBTestReadFile(derived), whole);
    TBTestWriteFile(derived, whole.substr(0, whole.size() - 1));
    EXPECT_EQ(Sax("tbcm://doc/name/X/doc.xml").substr(0, 1), "!");
    EXPECT_FALSE(TBFilePath(TBTestU(derived)).IsFile());
    EXPECT_EQ(Sax("tbcm://doc/name/X/doc.xml"), "root child child | text more ");
    EXPECT_EQ(Requests(build), 4);
    EXPECT_EQ(TBTestReadFile(derived), whole);

    // The service's own derived form is taken as it comes.
    ASSERT_EQ(TBCMURLTest::WriteURL("tbcm://doc/name/X/served.xml", "<served/>"), 0u) << TBTestErrorId();
    std::string const served = IterationText(u"X/served.xml");
    {
        TBStreamBufferConst in(reinterpret_cast<u8 const*>(kDocument.data()), unsigned(kDocument.size()));
        TBStreamBufferMemory bytes;
        TBObjectDeleteHandler<TBCMBuilder> builder(TBCMBuilder::Create(u"TBCMBuilderBXML2"));
        ASSERT_EQ(builder->Build(in, bytes), 0u);
        EXPECT_EQ(TBCMURLTest::Control("seed", "Build/BXML2_" + served + "\n" + TBTestBytes(bytes)), "");
    }
    EXPECT_EQ(Load("tbcm://doc/name/X/served.xml", &cached, true), "root:2");
    EXPECT_EQ(cached, 0);

    // The rendering service down: built here.
    ASSERT_EQ(TBCMURLTest::WriteURL("tbcm://doc/name/X/down.xml", "<down><a/><b/><c/></down>"), 0u)
        << TBTestErrorId();
    EXPECT_EQ(TBCMURLTest::Control("fault", "GET\n/Rendering/Build/.*\n0\nstatus=500"), "");
    EXPECT_EQ(Load("tbcm://doc/name/X/down.xml", &cached), "down:3");
    EXPECT_EQ(TBCMURLTest::Control("faults"), "");

    // A doc/id path is no key: derived as a file-based source of the whole URL.
    R<TBCMSession> session = TBCMURLTest::Session();
    std::string const byId =
        "tbcm://doc/id/" + TBTestUTF8(TBCMURLTest::Folder(*session, u"X").ToString()) + "/doc.xml";
    EXPECT_EQ(Load(byId), "root:2");
    EXPECT_TRUE(TBFilePath(TBTestU(DerivedFile("BXML", TBCMDerivedData::GetFileDerivedName(TBTestU(byId)))))
                    .IsFile());
    // Nothing to derive: a document without content, and the null key.
    TBCMDocument empty;
    ASSERT_EQ(session->GetOperators()->ResolveFile(session->GetLocalWorkspace(), TBString(u"X/empty.xml"),
                                                   empty, TBCMDocument(), TBCMOperators::kModeCreate,
                                                   nullptr),
              0u);
    ASSERT_EQ(session->Commit(), 0u);
    EXPECT_EQ(Load("tbcm://doc/name/X/empty.xml"), "!GetStream.UnknownIteration");
    EXPECT_EQ(Load("tbcm://doc/id/00000000-0000-0000-0000-000000000000"), "!GetStream.UnknownDoc");
}

// Two threads deriving one version at once: both get the whole document, one file stays.
TEST(TBCMDerivedDataChild, DISABLED_TwoThreads)
{
    TBCMURLTest::ChildSetUp();
    ASSERT_EQ(TBCMURLTest::WriteURL("tbcm://doc/name/T/both.xml", kDocument), 0u) << TBTestErrorId();
    std::string const folder = TBTestUTF8(TBCMDerivedData::GetDerivedFolder(u"BXML"));
    TBTestLoader* loaders[2] = {new TBTestLoader(), new TBTestLoader()};
    R<TBThread> threads[2];
    for (int i = 0; i < 2; i++)
    {
        loaders[i]->url = u"tbcm://doc/name/T/both.xml";
        ASSERT_EQ(TBThread::Create(threads[i], TBString(u"Loader"), R<TBObject>(loaders[i]),
                                   &TBTestLoader::Run, R<TBObject>(), true, false, false),
                  0u);
    }
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(threads[i]->Wait(), 0u);
        delete threads[i].Get();
        EXPECT_EQ(loaders[i]->failed, 0u);
        EXPECT_EQ(loaders[i]->shape, "root:2");
        delete loaders[i];
    }
    EXPECT_EQ(CountFiles(folder, IterationText(u"T/both.xml")), 1);
    EXPECT_EQ(CountFiles(folder, ".tb-"), 0);
}

class TBCMDerivedDataTest : public TBCMURLTestBase
{
};

TEST_F(TBCMDerivedDataTest, Versions)
{
    RunScenario("TBCMDerivedDataChild", "Versions", true);
}

TEST_F(TBCMDerivedDataTest, TwoThreadsDeriveOneVersion)
{
    RunScenario("TBCMDerivedDataChild", "TwoThreads", true);
}
