/*
 * Checks how a URL is split into protocol and path, which factory then serves it, and what content
 * or error comes back. The tests enter at two levels: TBStreamAccess takes a whole URL and picks
 * the factory, while TBStreamFactoryBasics is called directly with protocol and path apart. A
 * failing call returns 1, and its error id is read straight afterwards, before another call can
 * add its own. Session streams, the alias list and HOME are shared by the whole process, so the
 * tests use separate session folders, and the alias test puts back what it changed.
 */
#include "TBStreamAccess.h"

#include "TBError.h"
#include "TBFilePath.h"
#include "TBSessionStreams.h"
#include "TBStream.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFactory.h"
#include "TBStreamFactoryBasics.h"
#include "TBTime.h"

#include "TBStreamReadAll.h"
#include "TBStreamTestSupport.h"
#include "TBTestBundle.h"
#include "TBTestDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Utf8(TBString const& s)
{
    return TBFilePath(s).ToUTF8();
}

// "!" + the error id when the URL cannot be opened.
std::string ReadURL(TBString const& url)
{
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()) != 0)
    {
        // A failed open must leave the handler empty, so that no caller takes over a stream that
        // was never opened.
        EXPECT_TRUE(!stream);
        return "!" + TBTestFirstErrorId();
    }
    return TBTestReadAll(*stream);
}

// A fresh folder under /tmp, removed with its contents at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the six X in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/TBStreamAccessXXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { (void)TBFilePath(TBTestString(path)).DeleteDirectory(); }
    // Any folder within the name must exist already, since an ofstream creates none: "a/one.XML"
    // needs a mkdir of "a" first. The unnamed ofstream ends with its statement, so the bytes are
    // flushed and the file closed before the path is returned.
    std::string File(std::string const& name, std::string const& contents) const
    {
        std::string full = path + "/" + name;
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }
    std::string path;
};

struct ParseCase
{
    char const* url;
    char const* protocol;
    char const* path;
};
} // namespace

TEST(TBStreamAccess, ParseByPrefix)
{
    ParseCase const cases[] = {
        {"/tmp/a b/c.txt", "file://", "/tmp/a b/c.txt"},
        {"file:///tmp/a b/c.txt", "file://", "/tmp/a b/c.txt"},
        {"#Style/Default.xml", "#", "Style/Default.xml"},
        {"session://Docs/x", "session://", "Docs/x"},
        {"http://host/p?q", "http://", "host/p?q"},
        {"https://host/", "https://", "host/"},
        {"ftp://host/file", "file://", "ftp://host/file"},
        {"relative/name", "file://", "relative/name"},
        {"tbcm://doc/id/12", "tbcm://doc/id/", "12"},
        {"tbcm://app/Installer/x.xml", "tbcm://app/", "Installer/x.xml"},
    };
    for (ParseCase const& c : cases)
    {
        TBString protocol, path;
        R<TBStreamFactory> factory;
        ASSERT_EQ(TBStreamAccess::Parse(TBTestString(c.url), protocol, path, factory), 0u) << c.url;
        EXPECT_EQ(Utf8(protocol), c.protocol) << c.url;
        EXPECT_EQ(Utf8(path), c.path) << c.url;
        EXPECT_TRUE(!!factory) << c.url;
    }
}

TEST(TBStreamAccess, RegistryFollowsTheClassTable)
{
    TBTDictionary<TBString, R<TBStreamFactory>>& factories = TBStreamAccess::GetFactories();
    // The built-in factory serves its five prefixes in its own order.
    std::string order;
    for (i32 i = 0; i < factories.GetCount(); i++)
    {
        // Asks a fresh factory for its own prefixes and skips the registry keys that are not among
        // them, so this check of the order does not depend on what other factories register.
        TBStreamFactoryBasics probe;
        TBTList<TBString> mine;
        ASSERT_EQ(probe.GetProtocols(mine), 0u);
        if (mine.Contains(factories.GetKey(i)))
            order += Utf8(factories.GetKey(i)) + " ";
        EXPECT_TRUE(!!factories.GetValue(i));
    }
    EXPECT_EQ(order, "http:// https:// file:// # session:// ");
    // The repository's factory comes first in the class table, so its prefixes are set first.
    std::string all;
    // The whole list is compared as one string, so adding, dropping or moving a prefix in any
    // factory requires a change here.
    for (i32 i = 0; i < factories.GetCount(); i++)
        all += Utf8(factories.GetKey(i)) + " ";
    EXPECT_EQ(
        all,
        "tbcm://doc/id/ tbcm://doc/name/ tbcm://iter/ tbcm://app/ http:// https:// file:// # session:// ");
}

TEST(TBStreamAccess, OpenReadByProtocol)
{
    TempFolder temp;
    std::string file = temp.File("plain.txt", "from disk");
    EXPECT_EQ(ReadURL(TBTestString(file)), "from disk");
    EXPECT_EQ(ReadURL(TBTestString("file://" + file)), "from disk");
    // Nothing is left after the prefix. The empty path has an error id of its own, distinct from
    // that of a file that fails to open.
    EXPECT_EQ(ReadURL(TBTestString("file://")), "!OpenRead.EmptyURL");
    EXPECT_EQ(ReadURL(TBTestString(temp.path + "/missing.txt")), "!OpenRead.open");
    // An unregistered scheme is a plain path, which no file has.
    EXPECT_EQ(ReadURL(u"ftp://example.org/file"), "!OpenRead.open");
    // Repository URLs go to the repository's factory (here one without a connection).
    EXPECT_EQ(ReadURL(u"tbcm://doc/name/Projects/a.xml"), "!OpenRead.NoRepository");

    TBStreamBufferMemory source;
    // Writing leaves the cursor at 9, behind the last byte. It goes back to 0 so that the session
    // stream receives all nine bytes.
    ASSERT_EQ(source.Write("in memory", 9), 0u);
    ASSERT_EQ(source.SetPos64(0), 0u);
    ASSERT_EQ(TBSessionStreams::Write(u"Access/Open.txt", source), 0u);
    // Session names are found whatever their case: the stream was written as "Access/Open.txt".
    EXPECT_EQ(ReadURL(u"session://access/OPEN.txt"), "in memory");
    EXPECT_EQ(ReadURL(u"session://access/none.txt"), "!GetStream.NotFound");

    // The resource is found with a backslash and lower-case letters in its name. Its text is not
    // fixed here, so the test asks only for some content that does not start with the error mark.
    std::string resource = ReadURL(u"#nls\\TBStream.txt");
    EXPECT_FALSE(resource.empty());
    EXPECT_NE(resource[0], '!') << resource;
    EXPECT_EQ(ReadURL(u"#no/such/resource"), "!Open.NotFound");
}

TEST(TBStreamAccess, CanonicalURL)
{
    // For a resource, the "./" step and the closing slash are dropped and the name is put in upper
    // case.
    TBString url = u"#nls/./tbstream.txt/";
    ASSERT_EQ(TBStreamAccess::GetCanonicalURL(url), 0u);
    EXPECT_EQ(url, u"#NLS/TBSTREAM.TXT");

    url = u"\\tmp\\./x//";
    ASSERT_EQ(TBStreamAccess::GetCanonicalURL(url), 0u);
    EXPECT_EQ(url, u"file:///tmp/x");

    url = TBString();
    ASSERT_EQ(TBStreamAccess::GetCanonicalURL(url), 0u);
    EXPECT_TRUE(url.IsEmpty());

    // A resource URL is looked up on the way, so a name that matches no resource fails instead of
    // just being tidied.
    url = u"#no/such";
    EXPECT_EQ(TBStreamAccess::GetCanonicalURL(url), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "GetStats.NotFound");
}

TEST(TBStreamAccess, IsStreamAndFolders)
{
    TempFolder temp;
    std::string file = temp.File("a.txt", "a");
    mkdir((temp.path + "/sub").c_str(), 0755);
    // Two answers come back: the return value tells whether the question could be answered, and
    // this variable holds the answer. A missing resource gives 0 with is = 0, whereas an http URL
    // gives 1 with an error id.
    u32 is = 0;
    ASSERT_EQ(TBStreamAccess::IsStream(TBTestString(file), is), 0u);
    EXPECT_EQ(is, 1u);
    ASSERT_EQ(TBStreamAccess::IsStream(TBTestString(temp.path + "/sub"), is), 0u);
    EXPECT_EQ(is, 0u);
    ASSERT_EQ(TBStreamAccess::IsStream(u"#NLS/TBStream.txt", is), 0u);
    EXPECT_EQ(is, 1u);
    ASSERT_EQ(TBStreamAccess::IsStream(u"#NLS/none.txt", is), 0u);
    EXPECT_EQ(is, 0u);
    EXPECT_EQ(TBStreamAccess::IsStream(u"http://example.org/x", is), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "IsStream.Unsupported");

    TBTList<TBString> folders;
    // Only the folder is listed, not a.txt beside it, and it comes back as a full path.
    ASSERT_EQ(TBStreamAccess::GetFolders(TBTestString(temp.path), folders), 0u);
    ASSERT_EQ(folders.GetCount(), 1);
    EXPECT_EQ(Utf8(folders[0]), temp.path + "/sub");
    // Resource folders are listed as names, without the prefix; the empty folder lists nothing.
    folders.RemoveAll();
    ASSERT_EQ(TBStreamAccess::GetFolders(u"#", folders), 0u);
    EXPECT_EQ(folders.GetCount(), 0);
    // Streams, unlike resource folders, are listed with the prefix and in upper case: asking for
    // "nls" yields "#NLS/TBSTREAM.TXT".
    TBStreamFactoryBasics basics;
    TBTList<TBString> streams;
    ASSERT_EQ(basics.GetStreams(TBString(u"#"), TBString(u"nls"), streams), 0u);
    EXPECT_TRUE(streams.Contains(TBString(u"#NLS/TBSTREAM.TXT")));
}

// Each operation of the built-in factory per kind of protocol: what it refuses, and how.
TEST(TBStreamFactoryBasics, RefusalsByProtocol)
{
    TBStreamFactoryBasics f;
    TBStreamBufferMemory empty;
    TBTList<TBString> list;
    TBTime time;
    u32 out = 0;
    TBObjectDeleteHandler<TBStream> stream;
    // The calls are stored as lambdas and run one at a time in the loop, so each error id is read
    // right after the call that raised it. They capture the locals above by reference and must not
    // outlive this test.
    struct Case
    {
        char const* what;
        std::function<u32()> call;
        char const* id;
    };
    TBString const rsc = u"#", http = u"http://", session = u"session://", ftp = u"ftp://";
    TBString const p = u"a/b";
    // The part of an id before the dot is not always the method called: Delete and Rename on "#"
    // report "Write.ResourcesAreReadOnly", and GetFolders reports "GetStreams.Unsupported". Code
    // that compares ids has to use them exactly as listed here.
    Case const cases[] = {
        {"write #", [&] { return f.Write(rsc, p, empty); }, "Write.ResourcesAreReadOnly"},
        {"write http", [&] { return f.Write(http, p, empty); }, "Write.HttpWriteNotImplemented"},
        {"write ftp", [&] { return f.Write(ftp, p, empty); }, "Write.UnknownProtocol"},
        {"delete #", [&] { return f.Delete(rsc, p); }, "Write.ResourcesAreReadOnly"},
        {"delete http", [&] { return f.Delete(http, p); }, "Write.HttpDeleteNotImplemented"},
        {"delete ftp", [&] { return f.Delete(ftp, p); }, "Delete.UnknownProtocol"},
        {"rename #", [&] { return f.Rename(rsc, p, p); }, "Write.ResourcesAreReadOnly"},
        {"rename http", [&] { return f.Rename(http, p, p); }, "Write.HttpRenameNotImplemented"},
        {"rename session", [&] { return f.Rename(session, p, p); }, "Rename.UnknownProtocol"},
        {"streams http", [&] { return f.GetStreams(http, p, list); }, "GetStreams.Unsupported"},
        {"folders ftp", [&] { return f.GetFolders(ftp, p, list); }, "GetStreams.Unsupported"},
        {"date http", [&] { return f.GetLastModificationDate(http, p, time); },
         "GetLastModificationDate.Unsupported"},
        {"date session", [&] { return f.GetLastModificationDate(session, p, time); },
         "GetLastModificationDate.UnknownProtocol"},
        {"is stream ftp", [&] { return f.IsStream(ftp, p, out); }, "IsStream.UnknownProtocol"},
        {"in cache", [&] { return f.IsStreamInCache(TBString(u"file://"), p, out); },
         "IsStreamInCache.NotImplemented"},
        {"is folder http", [&] { return f.IsFolder(http, p, out); }, "IsStream.Unsupported"},
        {"open ftp", [&] { return f.OpenRead(ftp, p, stream, R<TBStreamCallback>(), nullptr); },
         "OpenRead.UnknownProtocol"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.call(), 1u) << c.what;
        EXPECT_EQ(TBTestFirstErrorId(), c.id) << c.what;
    }
    // Not a refusal, unlike the cases above: the call returns 0 for http. Whether a stream was set
    // is not checked.
    EXPECT_EQ(f.OpenReadEx(http, p, stream), 0u);
    // No digest is known for these protocols: the answer is left as it was.
    TBString hash = u"unchanged";
    EXPECT_EQ(f.GetHash(TBString(u"file://"), p, hash), 0u);
    EXPECT_EQ(hash, u"unchanged");
}

TEST(TBStreamFactoryBasics, WriteDeleteAndDates)
{
    TempFolder temp;
    TBStreamFactoryBasics f;
    TBString file = TBString(u"file://");
    // Neither "new" nor "deeper" exists yet, so Write has to create the missing folders itself.
    TBString target = TBTestString(temp.path + "/new/deeper/file.txt");
    TBStreamBufferMemory source;
    ASSERT_EQ(source.Write("written", 7), 0u);
    ASSERT_EQ(source.SetPos64(0), 0u);
    ASSERT_EQ(f.Write(file, target, source), 0u);
    EXPECT_EQ(ReadURL(target), "written");
    TBTime time;
    ASSERT_EQ(f.GetLastModificationDate(file, target, time), 0u);
    EXPECT_FALSE(time.IsNull());
    ASSERT_EQ(f.GetLastModificationDate(TBString(u"#"), TBString(u"NLS/TBSTREAM.TXT"), time), 0u);
    EXPECT_FALSE(time.IsNull());
    // The new name lies two folders further up, so Rename has to move the file and not just change
    // the last part of its path.
    TBString renamed = TBTestString(temp.path + "/renamed.txt");
    ASSERT_EQ(f.Rename(file, target, renamed), 0u);
    EXPECT_EQ(ReadURL(renamed), "written");
    ASSERT_EQ(f.Delete(file, renamed), 0u);
    EXPECT_EQ(ReadURL(renamed), "!OpenRead.open");
    EXPECT_EQ(f.GetLastModificationDate(file, renamed, time), 1u);

    // The first Write read the source to its end. Without going back to 0, the session stream
    // would get no bytes.
    ASSERT_EQ(source.SetPos64(0), 0u);
    ASSERT_EQ(f.Write(TBString(u"session://"), TBString(u"Basics/W.txt"), source), 0u);
    EXPECT_EQ(ReadURL(u"session://basics/w.txt"), "written");
    TBTList<TBString> list;
    ASSERT_EQ(f.GetStreams(TBString(u"session://"), TBString(u"basics"), list), 0u);
    ASSERT_EQ(list.GetCount(), 1);
    // The listing keeps the folder as the caller spelled it, "basics", and gives the stored name
    // in upper case.
    EXPECT_EQ(list[0], u"session://basics/W.TXT");
    // Session streams outlive the test that wrote them, so this one is removed by hand.
    ASSERT_EQ(f.Delete(TBString(u"session://"), TBString(u"Basics/W.txt")), 0u);
}

TEST(TBStreamFactoryBasics, SearchDepthFirst)
{
    TempFolder temp;
    mkdir((temp.path + "/a").c_str(), 0755);
    mkdir((temp.path + "/a/deep").c_str(), 0755);
    // This is a folder although its name matches "*.xml". It must be missing from the search for
    // streams and be the only result of the search for folders.
    mkdir((temp.path + "/b.xml").c_str(), 0755);
    temp.File("top.xml", "");
    temp.File("top.txt", "");
    temp.File("a/one.XML", "");
    temp.File("a/deep/two.xml", "");
    TBStreamFactoryBasics f;
    TBString file = TBString(u"file://");
    TBTList<TBString> found;
    ASSERT_EQ(
        f.Search(file, TBTestString(temp.path), TBString(u"*.xml"), found, TBStreamFactory::kSearchStreams),
        0u);
    // Each path is cut to the part below the temporary folder and closed with a space, so that a
    // search for "/top.xml " cannot match the beginning of a longer name.
    std::string all;
    for (i32 i = 0; i < found.GetCount(); i++)
        all += Utf8(found[i]).substr(temp.path.size()) + " ";
    EXPECT_NE(all.find("/top.xml "), std::string::npos) << all;
    EXPECT_NE(all.find("/a/one.XML "), std::string::npos) << all;
    EXPECT_NE(all.find("/a/deep/two.xml "), std::string::npos) << all;
    EXPECT_EQ(all.find("top.txt"), std::string::npos) << all;
    // Depth first: everything of a/ comes before what follows a/ among the top folders.
    EXPECT_LT(all.find("/a/one.XML"), all.find("/a/deep/two.xml"));
    // The three are top.xml, a/one.XML and a/deep/two.xml. The pattern ignores case, and the
    // folder b.xml is not counted.
    EXPECT_EQ(found.GetCount(), 3);

    found.RemoveAll();
    ASSERT_EQ(
        f.Search(file, TBTestString(temp.path), TBString(u"*.XML"), found, TBStreamFactory::kSearchFolders),
        0u);
    ASSERT_EQ(found.GetCount(), 1);
    EXPECT_EQ(Utf8(found[0]), temp.path + "/b.xml");

    // A start folder that does not exist is an error, not a search with no results.
    EXPECT_EQ(f.Search(file, TBTestString(temp.path + "/none"), TBString(u"*"), found, 3), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Search.NotFound");
}

TEST(TBStreamFactoryBasics, SearchSessionFolders)
{
    // Nothing is written to the source, so the four streams are empty. The search compares names
    // only, and the folders Sub and Sub.xml come into being through the paths of the streams in
    // them.
    TBStreamBufferMemory source;
    for (char16_t const* path : {u"Find/x.xml", u"Find/Sub/y.xml", u"Find/Sub/z.txt", u"Find/Sub.xml/w.XML"})
    {
        ASSERT_EQ(source.SetPos64(0), 0u);
        ASSERT_EQ(TBSessionStreams::Write(path, source), 0u);
    }
    TBStreamFactoryBasics f;
    TBString const session = u"session://";
    // Streams carry the prefix when listed; the search joins the folder it walks with the name,
    // and walks the listed folder entries as they come.
    TBTList<TBString> found;
    ASSERT_EQ(f.Search(session, u"find", u"*.xml", found,
                       TBStreamFactory::kSearchStreams | TBStreamFactory::kSearchFolders),
              0u);
    // The start folder appears as it was passed, "find", while the names below it are in upper
    // case. SUB/Z.TXT is missing because it does not match.
    std::string all;
    for (i32 i = 0; i < found.GetCount(); i++)
        all += Utf8(found[i]) + " ";
    // Depth first in listing order: Sub (no match) is walked before Sub.xml is listed.
    EXPECT_EQ(all, "find/X.XML find/SUB/Y.XML find/SUB.XML find/SUB.XML/W.XML ") << all;

    EXPECT_EQ(f.Search(session, u"find/none", u"*", found, 3), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Search.NotFound");
}

TEST(TBStreamFactoryBasics, SearchEndsInALinkLoop)
{
    TempFolder temp;
    mkdir((temp.path + "/loop").c_str(), 0755);
    temp.File("loop/x.txt", "");
    // The link leads from loop/back to the folder that holds loop, so a search that followed it
    // would come to loop again and again without end.
    ASSERT_EQ(symlink(temp.path.c_str(), (temp.path + "/loop/back").c_str()), 0);
    TBStreamFactoryBasics f;
    TBTList<TBString> found;
    ASSERT_EQ(f.Search(TBString(u"file://"), TBTestString(temp.path), TBString(u"*"), found, 3), 0u);
    // loop, loop/x.txt and the link itself (listed, not walked again).
    EXPECT_EQ(found.GetCount(), 3);
}

TEST(TBStreamAccess, ConnectionAliases)
{
    TempFolder home;
    // The value is copied, since the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.path.c_str(), 1);
    std::string mirror = home.path + "/Documents/CM-Connexions/srv-Projects";
    ASSERT_EQ(TBFilePath(TBTestString(mirror)).CreateDir(), 0u);
    home.File("Documents/CM-Connexions/srv-Projects/a.xml", "mirrored");

    // Three kinds of entry: one with a mirror folder, one whose mirror folder does not exist, and
    // one without the colon between alias and URL, which must not disturb the others.
    TBTList<TBString> connexions;
    connexions.Add(TBString(u"srv:tbcm://doc/name/Projects"));
    connexions.Add(TBString(u"gone:tbcm://doc/name/Missing"));
    connexions.Add(TBString(u"no colon"));
    TBStreamAccess::SetAliases(connexions);

    // The connection's URL is replaced by its mirror folder and the rest is appended, so "/a.xml"
    // is kept. The URL of the connection alone gives the folder without a closing slash.
    EXPECT_EQ(Utf8(TBStreamAccess::NormalizeURL(u"tbcm://doc/name/Projects/a.xml")), mirror + "/a.xml");
    EXPECT_EQ(Utf8(TBStreamAccess::NormalizeURL(u"tbcm://doc/name/Projects")), mirror);
    // With no mirror folder the URL stays a repository URL, yet its backslashes are still turned
    // into slashes.
    EXPECT_EQ(Utf8(TBStreamAccess::NormalizeURL(u"tbcm:\\\\doc\\name\\Missing\\b.xml")),
              "tbcm://doc/name/Missing/b.xml");
    EXPECT_EQ(Utf8(TBStreamAccess::DenormalizeURL(TBTestString(mirror + "/a.xml"))),
              "tbcm://doc/name/Projects/a.xml");
    EXPECT_EQ(Utf8(TBStreamAccess::DenormalizeURL(TBTestString("file://" + mirror + "/a.xml"))),
              "tbcm://doc/name/Projects/a.xml");
    EXPECT_EQ(ReadURL(u"tbcm://doc/name/Projects/a.xml"), "mirrored");
    // The canonical form is the repository URL, not the path of the mirror file that serves it.
    TBString canonical = u"tbcm://doc/name/Projects/./a.xml";
    ASSERT_EQ(TBStreamAccess::GetCanonicalURL(canonical), 0u);
    EXPECT_EQ(canonical, u"tbcm://doc/name/Projects/a.xml");

    // The alias list is shared by the process. An empty list removes the mapping, so later tests
    // get repository URLs unchanged again.
    TBStreamAccess::SetAliases(TBTList<TBString>());
    EXPECT_EQ(TBStreamAccess::NormalizeURL(u"tbcm://doc/name/Projects/a.xml"),
              u"tbcm://doc/name/Projects/a.xml");
    setenv("HOME", oldHome.c_str(), 1);
}

// Run by AliasesComeFromTheSettings in a fresh process, whose settings and documents folders
// hold one mirrored connection.
TEST(TBStreamAccessChild, DISABLED_AliasesFromSettings)
{
    // No SetAliases call comes before this, so the mapping can only stem from the settings file.
    // The DISABLED_ prefix keeps an ordinary test run, which has no such file, from starting this
    // test.
    EXPECT_EQ(ReadURL(u"tbcm://doc/name/Projects/a.xml"), "mirrored");
    // A connection whose mirror folder is missing is left to the repository.
    EXPECT_EQ(ReadURL(u"tbcm://doc/name/Missing/b.xml"), "!OpenRead.NoRepository");
}

TEST(TBStreamAccess, AliasesComeFromTheSettings)
{
    TBTestTempDir temp;
    TBTestBundle bundle(temp.File("Aliases.app"));
    std::string message;
    ASSERT_TRUE(bundle.Make(message)) << message;
    std::string home = temp.File("home");
    std::string mirror = home + "/Documents/CM-Connexions/srv-Projects";
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + mirror + "'"), 0);
    TBTestWriteFile(mirror + "/a.xml", "mirrored");
    // The child finds this folder through XDG_DATA_HOME, which is set to "data" below, so the part
    // after "data/" must match the product's own data folder.
    std::string settings = temp.File("data/" + TBTestProductDataFolder() + "/Settings");
    ASSERT_EQ(TBTestTempDir::Run("mkdir -p '" + settings + "'"), 0);
    TBTestWriteFile(
        settings + "/TBCtrlStreamFilter_Connexions.xml",
        "<?xml version='1.0' encoding='UTF-8'?>\n<Setting><StringList Name='Connexions'>"
        "<String>srv:tbcm://doc/name/Projects</String><String>gone:tbcm://doc/name/Missing</String>"
        "</StringList></Setting>");
    std::string output;
    // Both variables are given to the child only; the environment of this process stays as it is.
    EXPECT_EQ(bundle.RunTest("TBStreamAccessChild.DISABLED_AliasesFromSettings",
                             {"HOME=" + home, "XDG_DATA_HOME=" + temp.File("data")}, output),
              0)
        << output;
    // Exit code 0 is not enough, because gtest also returns 0 when the filter matches no test. The
    // summary line proves that the child test really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}
