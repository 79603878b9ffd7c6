/*
 * Collects the head of an HTTP response one line at a time and then answers questions about its
 * fields. Feed takes the status line, then the fields, and returns true at the blank line that
 * ends the head; a 1xx head is thrown away through Reset and collection starts again. Find and
 * GetContentLength read whatever Feed has stored so far, so their answers are final only after
 * Feed has returned true.
 */
#include "TBPlatHttpHead.h"

#include <strings.h>

namespace TBPlat
{

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

void TrimBlanks(char const*& begin, char const*& end)
{
    while (begin < end && IsBlank(*begin))
        begin++;
    while (end > begin && IsBlank(end[-1]))
        end--;
}

// "HTTP/" version, blank, three digits, then a blank and a reason or nothing.
bool ParseStatusLine(char const* p, char const* end, uint32_t& status)
{
    static char const prefix[] = "HTTP/";
    size_t const prefixLength = sizeof(prefix) - 1;
    // The length is checked first because the line is a bare range with no terminating null.
    if (size_t(end - p) < prefixLength || ::strncasecmp(p, prefix, prefixLength) != 0)
        return false;
    p += prefixLength;
    while (p < end && !IsBlank(*p))
        p++;
    while (p < end && IsBlank(*p))
        p++;
    if (end - p < 3)
        return false;
    uint32_t code = 0;
    for (int i = 0; i < 3; i++)
    {
        if (p[i] < '0' || p[i] > '9')
            return false;
        code = code * 10 + uint32_t(p[i] - '0');
    }
    // A fourth digit fails here: "HTTP/1.1 200" and "HTTP/1.1 200 OK" pass, "HTTP/1.1 2000" does
    // not.
    if (end - p > 3 && !IsBlank(p[3]))
        return false;
    status = code;
    return true;
}

} // namespace

void HttpHead::Reset()
{
    m_complete = false;
    m_sawStatus = false;
    m_status = 0;
    m_fields.clear();
}

bool HttpHead::Feed(char const* line, size_t length)
{
    // Completion is reported once; later lines are ignored until Reset.
    if (m_complete)
        return false;
    char const* begin = line;
    char const* end = line + length;
    while (end > begin && (end[-1] == '\n' || end[-1] == '\r'))
        end--;

    if (begin == end)
    {
        // Blank lines ahead of the status line are skipped and do not end the head.
        if (!m_sawStatus)
            return false;
        // An interim response precedes the real one on the same request.
        if (m_status >= 100 && m_status < 200)
        {
            Reset();
            return false;
        }
        m_complete = true;
        return true;
    }

    if (!m_sawStatus)
    {
        // Set even when parsing fails, so a malformed first line leaves status 0 and the lines
        // after it are still read as fields.
        m_sawStatus = true;
        if (!ParseStatusLine(begin, end, m_status))
            m_status = 0;
        return false;
    }

    if (IsBlank(*begin))
    {
        // A folded line continues the previous field's value.
        if (m_fields.empty())
            return false;
        TrimBlanks(begin, end);
        std::string& value = m_fields.back().second;
        // The 1 is room for the joining space. A continuation that would pass the limit is dropped
        // whole, while an overlong first line is cut to the limit below.
        if (value.size() + 1 + size_t(end - begin) <= kMaxValueBytes)
        {
            if (!value.empty() && begin < end)
                value += ' ';
            value.append(begin, end);
        }
        return false;
    }

    char const* colon = begin;
    while (colon < end && *colon != ':')
        colon++;
    if (colon == end || m_fields.size() >= kMaxFields)
        return false;
    char const* nameEnd = colon;
    char const* valueBegin = colon + 1;
    TrimBlanks(begin, nameEnd);
    TrimBlanks(valueBegin, end);
    if (begin == nameEnd)
        return false;
    if (size_t(end - valueBegin) > kMaxValueBytes)
        end = valueBegin + kMaxValueBytes;
    m_fields.emplace_back(std::string(begin, nameEnd), std::string(valueBegin, end));
    return false;
}

// Names compare without case and the first of several equal fields wins; value is left alone when
// nothing matches.
bool HttpHead::Find(char const* name, std::string& value) const
{
    for (auto const& field : m_fields)
    {
        if (::strcasecmp(field.first.c_str(), name) == 0)
        {
            value = field.second;
            return true;
        }
    }
    return false;
}

// False means a malformed or contradictory length; true with present false means there was no such
// field. Repeated fields and comma lists must agree: "5, 5" gives 5, "5, 6" fails.
bool HttpHead::GetContentLength(bool& present, uint64_t& value) const
{
    present = false;
    value = 0;
    for (auto const& field : m_fields)
    {
        if (::strcasecmp(field.first.c_str(), "Content-Length") != 0)
            continue;
        std::string const& text = field.second;
        size_t start = 0;
        for (;;)
        {
            size_t comma = text.find(',', start);
            char const* begin = text.data() + start;
            char const* end = text.data() + (comma == std::string::npos ? text.size() : comma);
            TrimBlanks(begin, end);
            if (begin == end)
                return false;
            uint64_t number = 0;
            for (char const* p = begin; p < end; p++)
            {
                if (*p < '0' || *p > '9')
                    return false;
                uint64_t digit = uint64_t(*p - '0');
                // Tested before multiplying, since the product could wrap. At 1844674407370955161
                // a next digit of 5 still fits, being exactly UINT64_MAX, and 6 is refused.
                if (number > (UINT64_MAX - digit) / 10)
                    return false;
                number = number * 10 + digit;
            }
            if (present && number != value)
                return false;
            present = true;
            value = number;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return true;
}

// Reads the digits after any blanks and ignores what follows them, so "12 abc" gives 12. A sign, a
// missing digit or an overflow returns false and leaves value unchanged.
bool HttpHead::ParseLeadingInteger(std::string const& text, uint64_t& value)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        i++;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return false;
    uint64_t result = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
    {
        uint64_t digit = uint64_t(text[i] - '0');
        if (result > (UINT64_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

} // namespace TBPlat
