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

    // The decimal digits a value begins with (after blanks); false when it has
    // none or they do not fit 64 bits.
    static bool ParseLeadingInteger(std::string const& text, uint64_t& value);

    // Bounds against a server that never ends its head.
    static constexpr size_t MaxFields = 1000;
    static constexpr size_t MaxValueBytes = 64 * 1024;

private:
    bool m_complete = false;
    bool m_sawStatus = false;
    uint32_t m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

} // namespace TBPlat
