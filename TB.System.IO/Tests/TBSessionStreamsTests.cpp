#include "TBSessionStreams.h"

#include "TBStreamReadAll.h"
#include "TBStreamTestSupport.h"

#include "TBError.h"
#include "TBStream.h"
#include "TBStreamBufferMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
u32 WriteText(TBString const& path, std::string const& text)
{
    TBStreamBufferMemory source;
    EXPECT_EQ(source.Write(text.data(), u32(text.size())), 0u);
    EXPECT_EQ(source.SetPos64(0), 0u);
    return TBSessionStreams::Write(path, source);
}

// Reads a session stream through a private copy; "!" + error id when it cannot be opened.
std::string ReadText(TBString const& path)
{
    TBObjectDeleteHandler<TBStream> stream;
    if (TBSessionStreams::OpenRead(path, stream) != 0)
    {
        EXPECT_TRUE(!stream);
        return "!" + TBTestFirstErrorId();
    }
    return TBTestReadAll(*stream);
}

std::string Join(TBTList<TBFilePath> const& list)
{
    std::string out;
    for (i32 i = 0; i < list.GetCount(); i++)
    {
        if (i > 0)
            out += ",";
        out += list[i].ToUTF8();
    }
    return out;
}
} // namespace

TEST(TBSessionStreams, WriteThenReadIgnoringCase)
{
    ASSERT_EQ(WriteText(u"Docs/Note.txt", "hello"), 0u);
    EXPECT_EQ(ReadText(u"docs/NOTE.TXT"), "hello");
    EXPECT_EQ(TBSessionStreams::IsFolder(u"DOCS"), 1u);
    EXPECT_EQ(TBSessionStreams::IsFolder(u"Docs/Note.txt"), 0u);
    u32 isStream = 0;
    ASSERT_EQ(TBSessionStreams::IsStream(u"dOcS\\note.TXT", isStream), 0u);
    EXPECT_EQ(isStream, 1u);
    ASSERT_EQ(TBSessionStreams::IsStream(u"Docs/Other.txt", isStream), 0u);
    EXPECT_EQ(isStream, 0u);
    EXPECT_EQ(TBSessionStreams::IsStream(u"Nowhere/Other.txt", isStream), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "GetDirectory.NotFound");

    // The name as first given is kept.
    R<TBSessionStreams::Directory> docs;
    ASSERT_EQ(TBSessionStreams::GetDirectory(u"docs", docs, false), 0u);
    EXPECT_EQ(docs->names.Get(TBString(u"NOTE.TXT")), u"Note.txt");
}

TEST(TBSessionStreams, Listing)
{
    ASSERT_EQ(WriteText(u"List/B.txt", "b"), 0u);
    ASSERT_EQ(WriteText(u"List/a.txt", "a"), 0u);
    ASSERT_EQ(WriteText(u"List/Sub/c.txt", "c"), 0u);
    ASSERT_EQ(WriteText(u"Top.txt", "t"), 0u);
    TBTList<TBFilePath> list;
    ASSERT_EQ(TBSessionStreams::GetStreams(u"list", list), 0u);
    EXPECT_EQ(Join(list), "list/B.TXT,list/A.TXT");
    ASSERT_EQ(TBSessionStreams::GetFolders(u"list", list), 0u);
    EXPECT_EQ(Join(list), "list/SUB");
    ASSERT_EQ(TBSessionStreams::GetStreams(u"", list), 0u);
    EXPECT_NE(Join(list).find("TOP.TXT"), std::string::npos);
    EXPECT_EQ(TBSessionStreams::GetStreams(u"list/none", list), 1u);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(TBSessionStreams, FoldersAndStreamsDoNotMix)
{
    ASSERT_EQ(WriteText(u"Mix/Note.txt", "x"), 0u);
    EXPECT_EQ(ReadText(u"Mix"), "!GetStream.IsADirectory");
    EXPECT_EQ(ReadText(u"Mix/Note.txt/x"), "!GetDirectory.NotFound");
    EXPECT_EQ(ReadText(u"Mix/Missing.txt"), "!GetStream.NotFound");
    // A stream cannot be replaced by a folder of the same name, nor a folder by a stream.
    EXPECT_EQ(WriteText(u"Mix/Note.txt/inner", "y"), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "GetDirectory.NotFound");
    EXPECT_EQ(WriteText(u"Mix", "z"), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "GetStream.IsADirectory");
    EXPECT_EQ(ReadText(u"Mix/Note.txt"), "x");
}

TEST(TBSessionStreams, ReadersKeepTheirCopy)
{
    ASSERT_EQ(WriteText(u"Copy/Data.bin", "first"), 0u);
    TBObjectDeleteHandler<TBStream> early;
    ASSERT_EQ(TBSessionStreams::OpenRead(u"Copy/Data.bin", early), 0u);
    ASSERT_EQ(WriteText(u"Copy/Data.bin", "2nd"), 0u);
    EXPECT_EQ(TBTestReadAll(*early), "first");
    EXPECT_EQ(ReadText(u"Copy/Data.bin"), "2nd");
    // Two readers never share a position.
    TBObjectDeleteHandler<TBStream> a, b;
    ASSERT_EQ(TBSessionStreams::OpenRead(u"Copy/Data.bin", a), 0u);
    ASSERT_EQ(TBSessionStreams::OpenRead(u"Copy/Data.bin", b), 0u);
    EXPECT_EQ(TBTestReadAll(*a), "2nd");
    EXPECT_EQ(TBTestReadAll(*b), "2nd");
}

TEST(TBSessionStreams, Delete)
{
    ASSERT_EQ(WriteText(u"Del/Gone.txt", "x"), 0u);
    EXPECT_EQ(TBSessionStreams::Delete(u"Del"), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Delete.NotFound");
    EXPECT_EQ(TBSessionStreams::Delete(u"del/gone.TXT"), 0u);
    EXPECT_EQ(ReadText(u"Del/Gone.txt"), "!GetStream.NotFound");
    EXPECT_EQ(TBSessionStreams::Delete(u"Del/Gone.txt"), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Delete.NotFound");
    // The name is free again, for a folder too.
    ASSERT_EQ(WriteText(u"Del/Gone.txt/Inner.txt", "y"), 0u);
    EXPECT_EQ(TBSessionStreams::IsFolder(u"Del/Gone.txt"), 1u);
}

// A source that fails part-way: the session stream is left empty, not half-written.
class BrokenSource : public TBStream
{
public:
    u32 Write(void const*, u32) override { return 1; }
    u32 Read(void* buffer, u32 count, u32* got) override
    {
        if (_sent)
        {
            *got = 0;
            TBError::Set(__FILE__, __LINE__, "Read.Broken");
            return 1;
        }
        _sent = true;
        *got = count < 3 ? count : 3;
        memcpy(buffer, "abc", *got);
        return 0;
    }

private:
    bool _sent = false;
};

TEST(TBSessionStreams, FailedWriteLeavesTheStreamEmpty)
{
    ASSERT_EQ(WriteText(u"Broken/File", "old"), 0u);
    BrokenSource source;
    EXPECT_EQ(TBSessionStreams::Write(u"Broken/File", source), 1u);
    EXPECT_EQ(TBTestFirstErrorId(), "Read.Broken");
    R<TBStreamBufferMemory> stream;
    ASSERT_EQ(TBSessionStreams::GetStream(u"Broken/File", stream, false), 0u);
    EXPECT_EQ(stream->GetSize64(), 0u);
}
