// The line reader against a direct model of its rules, fed through a source
// that hands out bytes in pieces of varying size.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TBGlobalLock.h"
#include "TBStreamReader.h"

namespace
{
class PieceStream : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;

    PieceStream(u8 const* data, size_t size, u32 piece) : m_data(data), m_size(size), m_piece(piece) {}
    u32 Read(void* buffer, u32 count, u32* got) override
    {
        size_t n = m_size - m_at;
        if (n > count)
            n = count;
        if (n > m_piece)
            n = m_piece;
        memcpy(buffer, m_data + m_at, n);
        m_at += n;
        *got = static_cast<u32>(n);
        return 0;
    }
    u32 Write(void const*, u32) override { return 1; }

private:
    u8 const* m_data;
    size_t m_size;
    size_t m_at = 0;
    u32 m_piece;
};

bool IsLineEnd(u8 c)
{
    return c == 10 || c == 13;
}

// The rules: CR or LF ends a line and takes one more CR or LF with it; a 0
// byte or the end ends the text; a line stops after 4095 bytes, keeping a
// line end that follows right after it.
void SkipLineEnd(u8 const* data, size_t size, size_t& i)
{
    i++;
    if (i < size && IsLineEnd(data[i]))
        i++;
}

std::vector<std::string> ModelLines(u8 const* data, size_t size)
{
    std::vector<std::string> lines;
    size_t i = 0;
    for (;;)
    {
        std::string line;
        bool ended = false;
        for (;;)
        {
            if (i >= size)
            {
                ended = true;
                break;
            }
            if (line.size() == TBStreamReader::kMaxLineBytes)
            {
                if (IsLineEnd(data[i]))
                    SkipLineEnd(data, size, i);
                break;
            }
            if (data[i] == 0)
            {
                i++;
                ended = true;
                break;
            }
            if (IsLineEnd(data[i]))
            {
                SkipLineEnd(data, size, i);
                break;
            }
            line += static_cast<char>(data[i++]);
        }
        if (ended && line.empty())
            return lines;
        lines.push_back(line);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Framework code runs under the global lock, as in the program.
    TBGlobalLock lock;
    if (size == 0)
        return 0;
    u32 piece = 1 + data[0] % 64 * 97;
    data++;
    size--;
    std::vector<std::string> model = ModelLines(data, size);
    PieceStream source(data, size, piece);
    // Windows-1252 maps every byte to one unit, so lines compare unit for byte.
    TBStreamReader reader(TBString::kEncodingWindows1252);
    reader.SetStream(R<TBStream>(&source));
    TBString line;
    size_t count = 0;
    while (reader.ReadLine(line) == 0)
    {
        if (count >= model.size())
            abort();
        std::string const& expected = model[count++];
        if (line.GetLength() != static_cast<int>(expected.size()))
            abort();
        if (!(line == TBString::FromBytes(expected.c_str(), TBString::kEncodingWindows1252)))
            abort();
    }
    if (count != model.size() || reader.HasFailed())
        abort();
    return 0;
}
