// Response heads as libcurl hands them over, line by line.
#include "TBPlatHttpHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TBPlat::HttpHead;

namespace
{

// Feeds the lines; returns the number of lines that completed a head.
int FeedAll(HttpHead& head, std::vector<std::string> const& lines)
{
    int completed = 0;
    // Feed returns true only for the line that completes a head, so the sum counts heads, not
    // lines.
    for (std::string const& line : lines)
        completed += head.Feed(line.data(), line.size()) ? 1 : 0;
    return completed;
}

} // namespace

TEST(TBPlatHttpHead, StatusLines)
{
    struct Case
    {
        char const* line;
        uint32_t status;
    };
    // A status is exactly three digits followed by a space or the end of the line: 20, 2000 and
    // 200OK all give 0. A missing reason, a lower-case http and a missing line break are accepted.
    Case const cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200}, {"HTTP/1.0 404 Not Found\r\n", 404},
        {"HTTP/1.1 302\r\n", 302},    {"http/1.1 503 busy", 503},
        {"HTTP/2 204 \r\n", 204},     {"HTTP/1.1 20 OK\r\n", 0},
        {"HTTP/1.1 2000 OK\r\n", 0},  {"HTTP/1.1 abc OK\r\n", 0},
        {"ICY 200 OK\r\n", 0},        {"HTTP/1.1\r\n", 0},
        {"HTTP/1.1 200OK\r\n", 0},
    };
    for (Case const& c : cases)
    {
        HttpHead head;
        // An unreadable status line still opens a head that the blank line completes, so the count
        // is 1 even where the status is 0.
        EXPECT_EQ(FeedAll(head, {c.line, "\r\n"}), 1) << c.line;
        EXPECT_TRUE(head.IsComplete());
        EXPECT_EQ(head.GetStatus(), c.status) << c.line;
    }
}

TEST(TBPlatHttpHead, InterimHeadsGiveWayToTheFinalOne)
{
    HttpHead head;
    // The blank line after the 100 head completes nothing, and the 201 line starts over without
    // X-Interim. Lines after the finished 201 head are ignored, so only the second of the three
    // blank lines counts.
    int completed =
        FeedAll(head, {"HTTP/1.1 100 Continue\r\n", "X-Interim: yes\r\n", "\r\n", "HTTP/1.1 201 Created\r\n",
                       "Location: /new\r\n", "\r\n", "X-Trailer: ignored\r\n", "\r\n"});
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(head.GetStatus(), 201u);
    std::string value;
    EXPECT_FALSE(head.Find("X-Interim", value));
    EXPECT_FALSE(head.Find("X-Trailer", value));
    ASSERT_TRUE(head.Find("location", value));
    EXPECT_EQ(value, "/new");
}

TEST(TBPlatHttpHead, Fields)
{
    HttpHead head;
    // The blank line ahead of the status line must not keep the later lines from being read.
    FeedAll(head, {"\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length:   42  \r\n", "X-Folded: first\r\n",
                   "\t  second\r\n", "no colon here\r\n", ": no name\r\n", "X-Dup: one\r\n", "x-dup: two\r\n",
                   "X-Empty:\r\n", "\r\n"});
    ASSERT_TRUE(head.IsComplete());
    std::string value;
    ASSERT_TRUE(head.Find("CONTENT-LENGTH", value));
    EXPECT_EQ(value, "42");
    ASSERT_TRUE(head.Find("X-Folded", value));
    // The line break and the white space around the fold become a single space.
    EXPECT_EQ(value, "first second");
    ASSERT_TRUE(head.Find("X-Dup", value));
    // Of repeated names, compared without regard to case, Find gives the first.
    EXPECT_EQ(value, "one");
    ASSERT_TRUE(head.Find("X-Empty", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(head.Find("no colon here", value));
    // Content-Length, X-Folded, X-Dup twice and X-Empty make five. The folded line joins its
    // field, and lines without a colon or a name are dropped.
    EXPECT_EQ(head.GetFields().size(), 5u);
}

TEST(TBPlatHttpHead, FieldCountAndValueSizeAreBounded)
{
    HttpHead head;
    // 17 counts the line with its CR and LF but not the literal's terminating null.
    head.Feed("HTTP/1.1 200 OK\r\n", 17);
    std::string field = "X-Many: v\r\n";
    for (size_t i = 0; i < HttpHead::kMaxFields + 10; i++)
        head.Feed(field.data(), field.size());
    std::string big = "X-Big: " + std::string(HttpHead::kMaxValueBytes + 100, 'b');
    head.Feed(big.data(), big.size());
    head.Feed("\r\n", 2);
    // The ten surplus X-Many fields and X-Big are dropped.
    EXPECT_EQ(head.GetFields().size(), HttpHead::kMaxFields);

    // A second head is needed because the first has no room left for X-Big.
    HttpHead other;
    other.Feed("HTTP/1.1 200 OK\r\n", 17);
    other.Feed(big.data(), big.size());
    std::string fold = " more";
    other.Feed(fold.data(), fold.size());
    std::string value;
    // No blank line was fed: fields can be found before the head is complete.
    ASSERT_TRUE(other.Find("X-Big", value));
    // The value arrives 100 bytes over the limit and is cut to it; the folded line must not make
    // it grow again.
    EXPECT_EQ(value.size(), HttpHead::kMaxValueBytes);
}

TEST(TBPlatHttpHead, LeadingIntegers)
{
    struct Case
    {
        char const* text;
        bool ok;
        uint64_t value;
    };
    // Leading spaces are skipped and reading stops at the first non-digit, but a sign is refused.
    // 18446744073709551615 is the largest uint64_t; one more must fail, not wrap to 0.
    Case const cases[] = {
        {"0", true, 0},
        {"1000", true, 1000},
        {"  77", true, 77},
        {"12abc", true, 12},
        {"4294967296", true, 4294967296ull},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {"abc", false, 0},
    };
    for (Case const& c : cases)
    {
        // No case yields 99, so a failed parse that writes to its output shows.
        uint64_t value = 99;
        EXPECT_EQ(HttpHead::ParseLeadingInteger(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99u) << c.text;
    }
}

TEST(TBPlatHttpHead, ContentLengthIsDigitsOnlyAndOneValue)
{
    struct Case
    {
        std::vector<std::string> fields;
        bool valid;
        bool present;
        uint64_t value;
    };
    // Repeated lengths pass when they agree, in one comma list or in separate fields. Unlike
    // ParseLeadingInteger, text after the digits refuses the whole value. No field at all is
    // valid, with present false.
    Case const cases[] = {
        {{}, true, false, 0},
        {{"Content-Length: 12"}, true, true, 12},
        {{"content-length:  0 "}, true, true, 0},
        {{"Content-Length: 18446744073709551615"}, true, true, UINT64_MAX},
        {{"Content-Length: 12, 12"}, true, true, 12},
        {{"Content-Length: 12", "Content-Length: 12"}, true, true, 12},
        {{"Content-Length: 12abc"}, false, false, 0},
        {{"Content-Length: 12 34"}, false, false, 0},
        {{"Content-Length: -1"}, false, false, 0},
        {{"Content-Length: +5"}, false, false, 0},
        {{"Content-Length: 0x10"}, false, false, 0},
        {{"Content-Length:"}, false, false, 0},
        {{"Content-Length: 12,"}, false, false, 0},
        {{"Content-Length: 12, 13"}, false, false, 0},
        {{"Content-Length: 12", "Content-Length: 13"}, false, false, 0},
        {{"Content-Length: 18446744073709551616"}, false, false, 0},
    };
    for (Case const& c : cases)
    {
        std::string const what = c.fields.empty() ? "(none)" : c.fields.back();
        HttpHead head;
        std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
        lines.insert(lines.end(), c.fields.begin(), c.fields.end());
        lines.push_back("\r\n");
        ASSERT_EQ(FeedAll(head, lines), 1) << what;
        // Both start at values the case without a field must overwrite: true becomes false and 99
        // becomes 0.
        bool present = true;
        uint64_t value = 99;
        EXPECT_EQ(head.GetContentLength(present, value), c.valid) << what;
        if (c.valid)
        {
            EXPECT_EQ(present, c.present) << what;
            EXPECT_EQ(value, c.value) << what;
        }
    }
}
