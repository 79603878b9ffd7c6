// Bytes as the tests write and read them: hexadecimal text and seeded random data.
#pragma once

#include <cstddef>
#include <random>
#include <string>

// Lower-case hexadecimal, two digits a byte.
inline std::string TBTestHex(std::string const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

inline std::string TBTestHex(void const* bytes, size_t count)
{
    return TBTestHex(std::string(static_cast<char const*>(bytes), count));
}

// The bytes that pairs of hexadecimal digits name.
inline std::string TBTestUnhex(std::string const& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The same n bytes for the same seed.
inline std::string TBTestRandomBytes(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(generator() & 0xFF);
    return bytes;
}
