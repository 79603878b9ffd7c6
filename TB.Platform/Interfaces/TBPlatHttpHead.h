// The head of an HTTP/1.x response as it arrives line by line: the status line
// and the header fields. Interim (1xx) heads are dropped, so what is left once
// the head is complete is the final response's.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>
#include <utility>
#include <vector>

namespace TBPlat
{

class HttpHead
{
public:
    // One line as the server sent it, with or without its line break. Returns true
    // when it completed a final (non-1xx) head. Lines after that are ignored.
    bool Feed(char const* line, size_t length);
    void Reset();

    bool IsComplete() const { return m_complete; }
    // 0 while no valid status line came (a malformed one also gives 0).
    uint32_t GetStatus() const { return m_status; }
    // The first field of that name (case-insensitive), its value trimmed of
    // blanks; false when there is none.
    bool Find(char const* name, std::string& value) const;
    std::vector<std::pair<std::string, std::string>> const& GetFields() const { return m_fields; }

    // The body length the head announces (RFC 9110 8.6): every "Content-Length"
    // field, each a comma-separated list, must hold one and the same run of
    // decimal digits that fits 64 bits. present is false when there is none;
    // returns false for anything else ("12abc", "-1", two different lengths).
    bool GetContentLength(bool& present, uint64_t& value) const;

    // The decimal digits a value begins with (after blanks); false when it has
    // none or they do not fit 64 bits.
    static bool ParseLeadingInteger(std::string const& text, uint64_t& value);

    // Bounds against a server that never ends its head.
    static constexpr size_t kMaxFields = 1000;
    static constexpr size_t kMaxValueBytes = 64 * 1024;

private:
    bool m_complete = false;
    bool m_sawStatus = false;
    uint32_t m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

} // namespace TBPlat
