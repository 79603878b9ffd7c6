/*
 * Tests the cache format in memory buffers, and the file's name and permissions on disk. Round
 * trips go through WriteStream and ReadStream, with a rewind between them because reading starts
 * at the current position. Encipher supplies documents that WriteStream does not produce, such as
 * old versions and broken XML. Ages are counted back from one moment taken at start-up, so they
 * stay whole days however long the run takes.
 */
#include "TBSecACLCache.h"
#include "TBConfiguration.h"
#include "TBCryptoAES.h"
#include "TBError.h"
#include "TBStreamBufferMemory.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

namespace
{
constexpr float kDay = 86400.0f;
constexpr char16_t kConnection[] = u"cache-tests";

// The enciphered form of a document written by hand.
void Encipher(TBStreamBufferMemory& file, char const* xml, TBString const& connection = kConnection)
{
    // The key must be derived just as the cache does it, name plus "Commands", or ReadStream could
    // not decipher the document.
    u8 key[TBCryptoAES::kKeyBytes];
    ASSERT_EQ(TBCryptoAES::MakeKey(key, connection + u"Commands"), 0u);
    TBCryptoAES aes;
    ASSERT_EQ(aes.OpenEncrypt(key, R<TBStream>(&file), 0), 0u);
    ASSERT_EQ(aes.Write(xml, u32(strlen(xml))), 0u);
    ASSERT_EQ(aes.Close(), 0u);
    ASSERT_EQ(file.SetPos64(0), 0u);
}

long const kNowSeconds = long(time(nullptr));

// Counts back from kNowSeconds, so tests that compare ages pass that same moment as now. 3 days
// give 259200 s earlier.
TBTime DaysBefore(TBTime, int days)
{
    return TBTime::FromTimeT(kNowSeconds - long(days) * 86400L);
}
} // namespace

TEST(TBSecACLCache, WrittenEntriesReadBack)
{
    TBTime now = TBTime::FromTimeT(kNowSeconds);
    TBSecACLCache::Entries written;
    written.Set(TBString(u"a/execute"), now);
    written.Set(TBString(u"b/execute"), DaysBefore(now, 3));
    TBStreamBufferMemory file;
    ASSERT_EQ(TBSecACLCache::WriteStream(file, kConnection, written), 0u);
    ASSERT_EQ(file.SetPos64(0), 0u);
    TBSecACLCache::Entries read;
    ASSERT_EQ(TBSecACLCache::ReadStream(file, kConnection, now, 10 * kDay, read), 0u);
    ASSERT_EQ(read.GetCount(), 2);
    int found = 0;
    EXPECT_TRUE(read.Get(TBString(u"b/execute"), found) == DaysBefore(now, 3));
    // Another connection's key does not decipher it.
    ASSERT_EQ(file.SetPos64(0), 0u);
    EXPECT_EQ(TBSecACLCache::ReadStream(file, u"other", now, 10 * kDay, read), 1u);
}

// An entry 11 days old outlives the rewrite only with the production workspace's lifetime.
TEST(TBSecACLCache, OldEntriesAreDroppedByTheLifetime)
{
    TBTime now = TBTime::FromTimeT(kNowSeconds);
    TBSecACLCache::Entries written;
    written.Set(TBString(u"old/execute"), DaysBefore(now, 11));
    written.Set(TBString(u"new/execute"), DaysBefore(now, 1));
    // The entries are 950400 s and 86400 s old. A limit of 864000 s keeps the second one, a limit
    // of 63072000 s keeps both.
    struct Case
    {
        float lifetime;
        i32 count;
    } const cases[] = {{TBSecACLCache::kLifetimeDays * kDay, 1},
                       {TBSecACLCache::kProductionLifetimeDays * kDay, 2}};
    for (Case const& c : cases)
    {
        TBStreamBufferMemory file;
        ASSERT_EQ(TBSecACLCache::WriteStream(file, kConnection, written), 0u);
        ASSERT_EQ(file.SetPos64(0), 0u);
        TBSecACLCache::Entries read;
        ASSERT_EQ(TBSecACLCache::ReadStream(file, kConnection, now, c.lifetime, read), 0u);
        EXPECT_EQ(read.GetCount(), c.count);
        // The count alone would not tell which entry survived; the newer one must be there in both
        // cases.
        int found = 0;
        read.Get(TBString(u"new/execute"), found);
        EXPECT_TRUE(found);
    }
    // Literal day counts, not the class constants, so that a changed constant shows up here. The
    // branch taken depends on the workspace the tests run in.
    float expected = (TBConfiguration::GetWorkspace() == u"Production_MORVA" ? 730.0f : 10.0f) * kDay;
    EXPECT_EQ(TBSecACLCache::GetLifetime(), expected);
}

TEST(TBSecACLCache, VersionZeroHoldsBareExpressions)
{
    TBTime now = TBTime::FromTimeT(kNowSeconds);
    std::string xml = "<?xml version=\"1.0\"?><command-authorization version=\"0\"><authorized time=\"" +
                      TBTestUTF8(now.ToString()) + "\">bare</authorized></command-authorization>";
    // Of these four children only the first may survive: the second has another element name, the
    // third a time that does not parse, and the fourth no time at all.
    std::string unversioned = "<command-authorization><authorized time=\"" + TBTestUTF8(now.ToString()) +
                              "\">plain</authorized><other time=\"" + TBTestUTF8(now.ToString()) +
                              "\">skipped</other><authorized time=\"zz\">badtime</authorized>"
                              "<authorized>notime</authorized></command-authorization>";
    struct Case
    {
        std::string const* xml;
        char16_t const* key;
    } const cases[] = {{&xml, u"bare/execute"}, {&unversioned, u"plain/execute"}};
    for (Case const& c : cases)
    {
        TBStreamBufferMemory file;
        Encipher(file, c.xml->c_str());
        TBSecACLCache::Entries read;
        ASSERT_EQ(TBSecACLCache::ReadStream(file, kConnection, now, 10 * kDay, read), 0u);
        ASSERT_EQ(read.GetCount(), 1);
        // Both documents are below version 1, one by its attribute and one by lacking it, so
        // "bare" comes back as "bare/execute".
        EXPECT_EQ(read.GetKey(0), c.key);
    }
}

TEST(TBSecACLCache, DamagedFilesFailWithTheirRecord)
{
    // A null id means that some error record is required but its id is left open.
    struct Case
    {
        char const* what;
        char const* plain;
        bool enciphered;
        char const* id;
    } const cases[] = {
        {"not enciphered", "<command-authorization/>", false, "OpenDecrypt.InvalidFormat"},
        {"not XML", "<command-authorization><authorized>", true, nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The check below looks at record 0, so records of the previous case must be gone.
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBStreamBufferMemory file;
        if (c.enciphered)
        {
            Encipher(file, c.plain);
        }
        else
        {
            ASSERT_EQ(file.Write(c.plain, u32(strlen(c.plain))), 0u);
            ASSERT_EQ(file.SetPos64(0), 0u);
        }
        TBSecACLCache::Entries read;
        // Put in beforehand to show that a failed read empties the caller's entries.
        read.Set(TBString(u"stale"), TBTime::Now());
        EXPECT_EQ(TBSecACLCache::ReadStream(file, kConnection, TBTime::Now(), 10 * kDay, read), 1u);
        EXPECT_EQ(read.GetCount(), 0);
        ASSERT_GT(TBError::GetCurrent().GetErrors().GetCount(), 0);
        if (c.id)
        {
            EXPECT_STREQ(TBError::GetCurrent().GetErrors()[0].id, c.id);
        }
    }
}

TEST(TBSecACLCache, TheFileIsPrivateToItsUser)
{
    TBTime now = TBTime::FromTimeT(kNowSeconds);
    TBSecACLCache::Entries written;
    written.Set(TBString(u"a/execute"), now);
    TBString connection = u"private-file";
    TBFilePath path = TBSecACLCache::GetPath(connection);
    // With an empty mask the process takes no permission bits away, so 0600 can come only from the
    // mode the cache asks for. The old mask is restored before the first assertion, because a
    // failing ASSERT leaves the test at once.
    mode_t mask = umask(0);
    u32 wrote = TBSecACLCache::Write(connection, written);
    umask(mask);
    ASSERT_EQ(wrote, 0u);
    struct stat st;
    ASSERT_EQ(stat(path.ToUTF8().c_str(), &st), 0);
    // 07777 cuts off the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    TBSecACLCache::Entries read;
    ASSERT_EQ(TBSecACLCache::Read(connection, read), 0u);
    EXPECT_EQ(read.GetCount(), 1);
    EXPECT_EQ(path.Delete(), 0u);
}

TEST(TBSecACLCache, FileNameIsTheBase64OfTheConnection)
{
    // Three bytes fill four Base64 characters exactly, so the expected name has no padding.
    TBFilePath path = TBSecACLCache::GetPath(u"abc");
    EXPECT_EQ(path.GetName(), u"YWJj.tbconnection");
    EXPECT_EQ(path.GetParent().GetName(), u"Cache");
}
