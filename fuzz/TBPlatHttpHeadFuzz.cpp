// Response heads from a hostile server: arbitrary bytes cut into lines.
#include "TBPlatHttpHead.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    TBPlat::HttpHead head;
    char const* text = reinterpret_cast<char const*>(data);
    size_t start = 0;
    int completed = 0;
    while (start < size)
    {
        char const* end = static_cast<char const*>(memchr(text + start, '\n', size - start));
        // The newline stays with its line and a last line without one is fed as it is, so "A\nB"
        // goes in as 2 bytes, then 1. The length is at least 1, which ends the loop.
        size_t length = end ? size_t(end - (text + start)) + 1 : size - start;
        // Feeding goes on after the head completes, so that later lines are shown not to complete
        // it again.
        completed += head.Feed(text + start, length) ? 1 : 0;
        start += length;
    }
    Check(completed <= 1);
    Check(head.IsComplete() == (completed == 1));
    Check(head.GetStatus() <= 999);
    // Statuses 100 to 199 are interim answers in HTTP, with the final head still to follow.
    if (head.IsComplete())
        Check(head.GetStatus() < 100 || head.GetStatus() >= 200);
    Check(head.GetFields().size() <= TBPlat::HttpHead::kMaxFields);
    for (auto const& field : head.GetFields())
    {
        Check(!field.first.empty());
        Check(field.second.size() <= TBPlat::HttpHead::kMaxValueBytes);
        std::string value;
        // The name goes in as a C string, cut at a 0 byte, so such a name may miss.
        Check(head.Find(field.first.c_str(), value) || field.first.find('\0') != std::string::npos);
        uint64_t number = 0;
        // Nine digits at most keep strtoull far from its limit.
        if (TBPlat::HttpHead::ParseLeadingInteger(field.second, number) && field.second.size() < 10 &&
            field.second.find_first_not_of("0123456789") == std::string::npos)
            Check(number == std::strtoull(field.second.c_str(), nullptr, 10));
    }
    // An accepted length is digits only in every Content-Length field.
    bool present = false;
    uint64_t length = 0;
    if (head.GetContentLength(present, length) && present)
    {
        std::string value;
        Check(head.Find("Content-Length", value));
        // Separators pass too: "5, 5" holds, "+5" aborts.
        Check(!value.empty() && value.find_first_not_of("0123456789, \t") == std::string::npos);
    }
    return 0;
}
