// What every stream factory does alike, written once and run against each of them: a subject
// prepares the same items under its factory's prefix and says where its factory differs by
// design (read-only, names without letter case, dates of the program, ...); the suite checks
// those differences as well. The header defines the tests: a test program includes it in one
// of its files only and instantiates the suite there with its subjects, e.g.
//   INSTANTIATE_TEST_SUITE_P(File, TBStreamFactoryConformance, ::testing::Values(&MakeSubject));
#pragma once

#include "TBFilePath.h"
#include "TBStreamAccess.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamCursor.h"
#include "TBStreamFactory.h"
#include "TBStreamTestSupport.h"
#include "TBTime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

// One prepared item: its path after the prefix and its bytes.
struct TBStreamConformanceItem
{
    std::string path;
    std::string bytes;
};

// A name of characters that URLs, shells and path splitting treat specially, and one beyond
// ASCII.
inline std::string TBStreamConformanceOddName()
{
    return "odd name #1 %20 +\xC3\xA9&;.txt";
}

// The items a writable factory's subject makes below its folder: a short text, bytes over
// several read buffers (zeros among them), an empty item, a name of odd characters, and an item
// of a sub-folder "sub".
inline std::vector<TBStreamConformanceItem> TBStreamConformanceStandardItems(std::string const& folder)
{
    std::string large;
    for (int i = 0; i < 3 * 4096 + 123; i++)
        large += char((i * 7 + i / 251) & 0xFF);
    return {{folder + "/small.txt", "a small item\n"},
            {folder + "/large.bin", large},
            {folder + "/empty.txt", ""},
            {folder + "/" + TBStreamConformanceOddName(), "odd"},
            {folder + "/sub/inner.txt", "inner"}};
}

class TBStreamConformanceSubject
{
public:
    enum class Dates
    {
        // Each item's own; a missing item has none (failure).
        OfTheItem,
        // The program's executable's, whatever the name.
        OfTheProgram,
    };

    virtual ~TBStreamConformanceSubject() = default;
    // Makes the items (a read-only factory's are there already); false when it cannot.
    virtual bool Prepare() = 0;

    // The factory's prefix as registered ("file://", "#", ...).
    std::string protocol;
    // The folder (after the prefix) that holds items directly, and a sub-folder of it that holds
    // at least one.
    std::string folder;
    std::string subFolder;
    std::vector<TBStreamConformanceItem> items;
    // The item whose name has odd characters; empty when the factory has none.
    std::string oddPath;
    // Write, Delete and Rename work; else each fails with readOnlyError and changes nothing.
    bool writable = true;
    std::string readOnlyError;
    // Deleting what is not there fails with a record; else it is no failure (deleting twice is
    // harmless).
    bool deletingNothingFails = true;
    // Names match whatever their letter case.
    bool caseBlind = false;
    // The streams are cursors: size, position and seeking.
    bool seekable = true;
    // Search gives whole URLs; else paths after the prefix, as the listings of folders do.
    bool searchGivesUrls = false;
    Dates dates = Dates::OfTheItem;
};

using TBStreamConformanceMake = std::unique_ptr<TBStreamConformanceSubject> (*)();

class TBStreamFactoryConformance : public ::testing::TestWithParam<TBStreamConformanceMake>
{
protected:
    void SetUp() override
    {
        m_subject = GetParam()();
        ASSERT_TRUE(!!m_subject);
        ASSERT_TRUE(m_subject->Prepare()) << TBTestErrorId();
        ASSERT_FALSE(m_subject->items.empty());
        TBTestClearErrors();
    }
    void TearDown() override { TBTestClearErrors(); }

    TBStreamConformanceSubject& Subject() { return *m_subject; }

    TBString Url(std::string const& path) const { return TBTestString(m_subject->protocol + path); }

    // The factory URL access chooses for a path, and the protocol and path it hands it.
    struct Target
    {
        TBString protocol;
        TBString path;
        R<TBStreamFactory> factory;
    };
    Target Find(std::string const& path) const
    {
        Target target;
        EXPECT_EQ(TBStreamAccess::Parse(Url(path), target.protocol, target.path, target.factory), 0u) << path;
        EXPECT_TRUE(!!target.factory) << path;
        return target;
    }

    static int ErrorCount() { return TBError::GetCurrent().GetErrors().GetCount(); }

    // Opens through the factory itself; the stream, or null with the error list as it was left.
    static u32 OpenThrough(Target const& target, TBObjectDeleteHandler<TBStream>& out)
    {
        return target.factory->OpenRead(target.protocol, target.path, out, R<TBStreamCallback>(), nullptr);
    }

    // Everything the stream still has, read in pieces smaller than a buffer; "(failed)" when a
    // read fails and "(endless)" when the stream never ends.
    static std::string ReadRest(TBStream& stream)
    {
        std::string bytes;
        char piece[1000];
        for (int reads = 0; reads < 100000; reads++)
        {
            u32 got = 0;
            if (stream.Read(piece, u32(sizeof piece), &got))
                return "(failed)";
            if (got == 0)
                return bytes;
            bytes.append(piece, got);
        }
        return "(endless)";
    }

    // The bytes read through URL access, or "!" and the error id.
    std::string ReadUrl(std::string const& url) const
    {
        TBObjectDeleteHandler<TBStream> in;
        if (TBStreamAccess::OpenRead(TBTestString(url), in, R<TBStreamCallback>()))
            return "!" + TBTestErrorId();
        if (!in)
            return "(no stream)";
        return ReadRest(*in);
    }
    std::string Read(std::string const& path) const { return ReadUrl(m_subject->protocol + path); }

    u32 Write(std::string const& path, std::string const& bytes) const
    {
        Target const target = Find(path);
        TBStreamBufferConst source(reinterpret_cast<u8 const*>(bytes.data()), u32(bytes.size()));
        return target.factory->Write(target.protocol, target.path, source);
    }

    // Whether a path names a stream (a folder): "1" or "0", or "!" and the error id.
    std::string Exists(std::string const& path, bool folder) const
    {
        Target const target = Find(path);
        u32 out = 7;
        u32 const failed = folder ? target.factory->IsFolder(target.protocol, target.path, out)
                                  : target.factory->IsStream(target.protocol, target.path, out);
        return failed ? "!" + TBTestErrorId() : std::to_string(out);
    }
    std::string IsStream(std::string const& path) const { return Exists(path, false); }
    std::string IsFolder(std::string const& path) const { return Exists(path, true); }

    // A name as the subject's factory compares it.
    std::string Compared(std::string name) const
    {
        if (m_subject->caseBlind)
            for (char& c : name)
                c = char(toupper(static_cast<unsigned char>(c)));
        return name;
    }
    static std::string NameOf(std::string const& path) { return path.substr(path.rfind('/') + 1); }
    static std::string ParentOf(std::string const& path) { return path.substr(0, path.rfind('/')); }

    // The prepared items directly in a folder.
    std::vector<TBStreamConformanceItem> ItemsIn(std::string const& folder) const
    {
        std::vector<TBStreamConformanceItem> found;
        for (TBStreamConformanceItem const& item : m_subject->items)
            if (ParentOf(item.path) == folder)
                found.push_back(item);
        return found;
    }
    TBStreamConformanceItem const& Largest() const
    {
        TBStreamConformanceItem const* largest = &m_subject->items[0];
        for (TBStreamConformanceItem const& item : m_subject->items)
            if (item.bytes.size() > largest->bytes.size())
                largest = &item;
        return *largest;
    }
    // A path of the folder that names nothing, and one below a folder that does not exist.
    std::vector<std::string> MissingPaths() const
    {
        return {m_subject->folder + "/missing.txt", m_subject->folder + "/no such folder/missing.txt"};
    }

private:
    std::unique_ptr<TBStreamConformanceSubject> m_subject;
};

TEST_P(TBStreamFactoryConformance, EachItemOpensAndReadsWhole)
{
    for (TBStreamConformanceItem const& item : Subject().items)
    {
        SCOPED_TRACE(item.path);
        TBTestClearErrors();
        TBObjectDeleteHandler<TBStream> in;
        ASSERT_EQ(OpenThrough(Find(item.path), in), 0u) << TBTestErrorId();
        ASSERT_TRUE(!!in);
        EXPECT_EQ(ReadRest(*in), item.bytes);
        EXPECT_EQ(Read(item.path), item.bytes);
        EXPECT_EQ(ErrorCount(), 0) << "a success leaves no record: " << TBTestErrorId();
    }
}

TEST_P(TBStreamFactoryConformance, AMissingItemFailsWithARecordAndNoStream)
{
    for (std::string const& path : MissingPaths())
    {
        SCOPED_TRACE(path);
        TBTestClearErrors();
        // A handle that held a stream before: a failed open leaves it empty.
        TBObjectDeleteHandler<TBStream> in(new TBStreamBufferMemory());
        EXPECT_EQ(OpenThrough(Find(path), in), 1u);
        EXPECT_GT(ErrorCount(), 0);
        EXPECT_FALSE(!!in);
        TBTestClearErrors();
        TBObjectDeleteHandler<TBStream> via(new TBStreamBufferMemory());
        EXPECT_EQ(TBStreamAccess::OpenRead(Url(path), via, R<TBStreamCallback>()), 1u);
        EXPECT_GT(ErrorCount(), 0);
        EXPECT_FALSE(!!via);
    }
}

TEST_P(TBStreamFactoryConformance, ReadingPastTheEndGivesNothingMore)
{
    for (TBStreamConformanceItem const& item : Subject().items)
    {
        SCOPED_TRACE(item.path);
        TBObjectDeleteHandler<TBStream> in;
        ASSERT_EQ(OpenThrough(Find(item.path), in), 0u) << TBTestErrorId();
        ASSERT_EQ(ReadRest(*in), item.bytes);
        char buffer[16];
        for (int again = 0; again < 2; again++)
        {
            u32 got = 99;
            EXPECT_EQ(in->Read(buffer, u32(sizeof buffer), &got), 0u);
            EXPECT_EQ(got, 0u);
        }
        TBTestClearErrors();
        EXPECT_EQ(in->ReadSafe(buffer, 1), 1u);
        EXPECT_EQ(TBTestErrorId(), "Read.OutOfBound");
    }
}

TEST_P(TBStreamFactoryConformance, SeeksWhereItsStreamsCan)
{
    TBStreamConformanceItem const& item = Largest();
    std::string const& bytes = item.bytes;
    ASSERT_GT(bytes.size(), 200u) << "a subject needs an item to seek in";
    TBObjectDeleteHandler<TBStream> in;
    ASSERT_EQ(OpenThrough(Find(item.path), in), 0u) << TBTestErrorId();
    TBStreamCursor* const cursor = dynamic_cast<TBStreamCursor*>(in.Get());
    ASSERT_EQ(cursor != nullptr, Subject().seekable);
    if (!cursor)
        return;
    EXPECT_EQ(cursor->GetSize64(), u64(bytes.size()));
    u64 position = 99;
    ASSERT_EQ(cursor->GetPos64(position), 0u);
    EXPECT_EQ(position, 0u);
    char head[100];
    ASSERT_EQ(cursor->ReadSafe(head, u32(sizeof head)), 0u);
    EXPECT_EQ(std::string(head, sizeof head), bytes.substr(0, sizeof head));
    ASSERT_EQ(cursor->GetPos64(position), 0u);
    EXPECT_EQ(position, u64(sizeof head));
    // Forwards past what a buffer holds, back, and to the end.
    for (size_t at : {bytes.size() - 77, size_t(150), size_t(0), bytes.size()})
    {
        SCOPED_TRACE(at);
        ASSERT_EQ(cursor->SetPos64(at), 0u) << TBTestErrorId();
        ASSERT_EQ(cursor->GetPos64(position), 0u);
        EXPECT_EQ(position, u64(at));
        EXPECT_EQ(ReadRest(*cursor), bytes.substr(at));
    }
}

TEST_P(TBStreamFactoryConformance, AnOddNameReadsAndIsListedAsItIs)
{
    std::string const& odd = Subject().oddPath;
    if (odd.empty())
    {
        // No such item here by design: asking for one is a plain miss, and making one is
        // refused.
        std::string const path = Subject().folder + "/" + TBStreamConformanceOddName();
        EXPECT_EQ(IsStream(path), "0");
        EXPECT_EQ(Read(path).substr(0, 1), "!");
        ASSERT_FALSE(Subject().writable) << "a writable factory's subject makes the odd name";
        EXPECT_EQ(Write(path, "odd"), 1u);
        EXPECT_EQ(TBTestErrorId(), Subject().readOnlyError);
        return;
    }
    std::string bytes;
    for (TBStreamConformanceItem const& item : Subject().items)
        if (item.path == odd)
            bytes = item.bytes;
    EXPECT_EQ(Read(odd), bytes);
    EXPECT_EQ(IsStream(odd), "1");
    Target const folder = Find(ParentOf(odd));
    TBTList<TBString> list;
    ASSERT_EQ(folder.factory->GetStreams(folder.protocol, folder.path, list), 0u) << TBTestErrorId();
    int listed = 0;
    for (i32 i = 0; i < list.GetCount(); i++)
        listed += NameOf(TBTestUTF8(list[i])) == NameOf(odd) ? 1 : 0;
    EXPECT_EQ(listed, 1) << "the name comes back with its characters unchanged";
}

TEST_P(TBStreamFactoryConformance, ExistenceAnswersWithoutFailing)
{
    struct Case
    {
        std::string path;
        char const* stream;
        char const* folder;
    };
    std::vector<Case> cases = {{Subject().folder, "0", "1"}, {Subject().subFolder, "0", "1"}};
    for (TBStreamConformanceItem const& item : Subject().items)
        cases.push_back({item.path, "1", "0"});
    for (std::string const& path : MissingPaths())
        cases.push_back({path, "0", "0"});
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsStream(c.path), c.stream);
        EXPECT_EQ(IsFolder(c.path), c.folder);
        u32 out = 7;
        EXPECT_EQ(TBStreamAccess::IsStream(Url(c.path), out), 0u) << TBTestErrorId();
        EXPECT_EQ(std::to_string(out), c.stream);
    }
}

TEST_P(TBStreamFactoryConformance, AFolderListsItsItemsAndFolders)
{
    std::vector<std::string> const folders = {Subject().folder, Subject().subFolder};
    for (std::string const& folder : folders)
    {
        SCOPED_TRACE(folder);
        Target const target = Find(folder);
        TBTList<TBString> list;
        ASSERT_EQ(target.factory->GetStreams(target.protocol, target.path, list), 0u) << TBTestErrorId();
        std::vector<TBStreamConformanceItem> const items = ItemsIn(folder);
        ASSERT_FALSE(items.empty());
        for (TBStreamConformanceItem const& item : items)
        {
            int listed = 0;
            for (i32 i = 0; i < list.GetCount(); i++)
            {
                std::string const entry = TBTestUTF8(list[i]);
                if (Compared(NameOf(entry)) != Compared(NameOf(item.path)))
                    continue;
                listed++;
                // The entry is a URL that opens the item.
                EXPECT_EQ(ReadUrl(entry), item.bytes) << entry;
            }
            EXPECT_EQ(listed, 1) << item.path;
        }
        // A writable factory's folder holds what the subject made, nothing else.
        if (Subject().writable)
        {
            EXPECT_EQ(list.GetCount(), i32(items.size()));
        }
    }
    Target const target = Find(Subject().folder);
    TBTList<TBString> list;
    ASSERT_EQ(target.factory->GetFolders(target.protocol, target.path, list), 0u) << TBTestErrorId();
    int listed = 0;
    for (i32 i = 0; i < list.GetCount(); i++)
        listed += Compared(NameOf(TBTestUTF8(list[i]))) == Compared(NameOf(Subject().subFolder)) ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

TEST_P(TBStreamFactoryConformance, SearchFindsTheItemsBelowAFolder)
{
    Target const target = Find(Subject().folder);
    TBTList<TBString> list;
    ASSERT_EQ(target.factory->Search(target.protocol, target.path, TBString(u"*"), list,
                                     TBStreamFactory::kSearchStreams),
              0u)
        << TBTestErrorId();
    for (TBStreamConformanceItem const& item : Subject().items)
    {
        if (item.path.compare(0, Subject().folder.size() + 1, Subject().folder + "/") != 0)
            continue;
        SCOPED_TRACE(item.path);
        int found = 0;
        for (i32 i = 0; i < list.GetCount(); i++)
        {
            std::string const entry = TBTestUTF8(list[i]);
            std::string const url = Subject().searchGivesUrls ? entry : Subject().protocol + entry;
            if (Compared(NameOf(entry)) != Compared(NameOf(item.path)) || ReadUrl(url) != item.bytes)
                continue;
            found++;
        }
        EXPECT_EQ(found, 1);
    }
    // Only the streams were asked for.
    for (i32 i = 0; i < list.GetCount(); i++)
        EXPECT_NE(Compared(NameOf(TBTestUTF8(list[i]))), Compared(NameOf(Subject().subFolder)));
}

TEST_P(TBStreamFactoryConformance, WritesReplaceAndDeletesRemove)
{
    TBStreamConformanceItem const& item = Subject().items[0];
    if (!Subject().writable)
    {
        // Read-only by design: every change is refused with a record and changes nothing.
        Target const target = Find(item.path);
        TBStreamBufferConst source(reinterpret_cast<u8 const*>("x"), 1);
        TBTestClearErrors();
        EXPECT_EQ(target.factory->Write(target.protocol, target.path, source), 1u);
        EXPECT_EQ(TBTestErrorId(), Subject().readOnlyError);
        TBTestClearErrors();
        EXPECT_EQ(target.factory->Delete(target.protocol, target.path), 1u);
        EXPECT_EQ(TBTestErrorId(), Subject().readOnlyError);
        TBTestClearErrors();
        EXPECT_EQ(target.factory->Rename(target.protocol, target.path, target.path + u".renamed"), 1u);
        EXPECT_EQ(TBTestErrorId(), Subject().readOnlyError);
        EXPECT_EQ(Read(item.path), item.bytes);
        return;
    }
    // A new item, in a folder that is made for it too.
    for (std::string const& path :
         {Subject().folder + "/written.txt", Subject().folder + "/new folder/written.txt"})
    {
        SCOPED_TRACE(path);
        ASSERT_EQ(Write(path, "the first, longer version"), 0u) << TBTestErrorId();
        EXPECT_EQ(Read(path), "the first, longer version");
        ASSERT_EQ(Write(path, "second"), 0u) << TBTestErrorId();
        EXPECT_EQ(Read(path), "second") << "a shorter write leaves nothing of the longer one";
        EXPECT_EQ(IsStream(path), "1");
        Target const target = Find(path);
        ASSERT_EQ(target.factory->Delete(target.protocol, target.path), 0u) << TBTestErrorId();
        EXPECT_EQ(IsStream(path), "0");
        EXPECT_EQ(Read(path).substr(0, 1), "!");
    }
    // The other items are as they were.
    for (TBStreamConformanceItem const& other : Subject().items)
        EXPECT_EQ(Read(other.path), other.bytes) << other.path;
    // Nothing to delete: a failure with a record, or, where deleting twice is harmless, quietly
    // nothing.
    Target const missing = Find(MissingPaths()[0]);
    TBTestClearErrors();
    EXPECT_EQ(missing.factory->Delete(missing.protocol, missing.path),
              Subject().deletingNothingFails ? 1u : 0u);
    EXPECT_EQ(ErrorCount() > 0, Subject().deletingNothingFails);
    EXPECT_EQ(IsStream(MissingPaths()[0]), "0");
}

TEST_P(TBStreamFactoryConformance, RenameMovesAnItem)
{
    if (!Subject().writable)
        return; // refused with the other changes (WritesReplaceAndDeletesRemove)
    TBStreamConformanceItem const& item = Subject().items[0];
    std::string const renamed = Subject().folder + "/renamed.txt";
    std::string const moved = Subject().subFolder + "/moved.txt";
    Target const target = Find(item.path);
    ASSERT_EQ(target.factory->Rename(target.protocol, target.path, Find(renamed).path), 0u)
        << TBTestErrorId();
    EXPECT_EQ(IsStream(item.path), "0");
    EXPECT_EQ(Read(renamed), item.bytes);
    // Into another folder.
    Target const second = Find(renamed);
    ASSERT_EQ(second.factory->Rename(second.protocol, second.path, Find(moved).path), 0u) << TBTestErrorId();
    EXPECT_EQ(IsStream(renamed), "0");
    EXPECT_EQ(Read(moved), item.bytes);
    // Nothing to rename is a failure with a record.
    Target const missing = Find(MissingPaths()[0]);
    TBTestClearErrors();
    EXPECT_EQ(missing.factory->Rename(missing.protocol, missing.path, Find(renamed).path), 1u);
    EXPECT_GT(ErrorCount(), 0);
    EXPECT_EQ(IsStream(renamed), "0");
}

TEST_P(TBStreamFactoryConformance, CanonicalNamesOpenTheSameItem)
{
    for (TBStreamConformanceItem const& item : Subject().items)
    {
        SCOPED_TRACE(item.path);
        TBString url = Url(item.path);
        ASSERT_EQ(TBStreamAccess::GetCanonicalURL(url), 0u) << TBTestErrorId();
        EXPECT_EQ(ReadUrl(TBTestUTF8(url)), item.bytes) << TBTestUTF8(url);
        TBString again = url;
        ASSERT_EQ(TBStreamAccess::GetCanonicalURL(again), 0u) << TBTestErrorId();
        EXPECT_EQ(TBTestUTF8(again), TBTestUTF8(url)) << "a canonical name is its own";
    }
    // Another letter case names the same item only where names are compared without it.
    TBStreamConformanceItem const& item = Subject().items[0];
    std::string other = item.path;
    size_t const name = other.rfind('/') + 1;
    for (size_t i = name; i < other.size(); i++)
        other[i] =
            char(isupper(static_cast<unsigned char>(other[i])) ? tolower(other[i]) : toupper(other[i]));
    ASSERT_NE(other, item.path);
    if (Subject().caseBlind)
    {
        EXPECT_EQ(Read(other), item.bytes);
    }
    else
    {
        EXPECT_EQ(Read(other).substr(0, 1), "!");
    }
}

TEST_P(TBStreamFactoryConformance, ModificationDates)
{
    TBTime const program = TBFilePath::GetExecutablePath().GetLastModificationTime();
    for (TBStreamConformanceItem const& item : Subject().items)
    {
        SCOPED_TRACE(item.path);
        Target const target = Find(item.path);
        TBTime time;
        ASSERT_EQ(target.factory->GetLastModificationDate(target.protocol, target.path, time), 0u)
            << TBTestErrorId();
        EXPECT_FALSE(time.IsNull());
        if (Subject().dates == TBStreamConformanceSubject::Dates::OfTheProgram)
        {
            EXPECT_TRUE(time == program);
        }
    }
    Target const missing = Find(MissingPaths()[0]);
    TBTime time;
    TBTestClearErrors();
    u32 const failed = missing.factory->GetLastModificationDate(missing.protocol, missing.path, time);
    if (Subject().dates == TBStreamConformanceSubject::Dates::OfTheProgram)
    {
        EXPECT_EQ(failed, 0u);
        EXPECT_TRUE(time == program);
    }
    else
    {
        EXPECT_EQ(failed, 1u);
        EXPECT_GT(ErrorCount(), 0);
        EXPECT_TRUE(time.IsNull());
    }
}
