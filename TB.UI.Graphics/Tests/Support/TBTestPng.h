// PNG files made and read by the tests with zlib alone, independently of libpng: an encoder
// for every colour type and bit depth (interlaced or not) and a chunk reader that inflates the
// image data, with the pixel each sample set must decode to.
#pragma once

#include "TBTypes.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct TBTestPngImage
{
    int width = 0;
    int height = 0;
    int colorType = 6; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // width x height x channels samples, rows from the top.
    std::vector<u16> samples;
    std::vector<u8> palette; // RGB triples
    std::vector<u8> trns;    // the transparency chunk's data as written, empty for none
};

inline int TBTestPngChannels(int colorType)
{
    switch (colorType)
    {
    case 0:
    case 3:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}

inline void TBTestPngPutU32(std::string& out, u32 v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

inline u32 TBTestPngGetU32(std::string const& in, size_t at)
{
    return u32(u8(in[at])) << 24 | u32(u8(in[at + 1])) << 16 | u32(u8(in[at + 2])) << 8 | u32(u8(in[at + 3]));
}

inline void TBTestPngChunk(std::string& out, char const* type, std::string const& data)
{
    TBTestPngPutU32(out, u32(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    TBTestPngPutU32(out, u32(crc32(0, reinterpret_cast<Bytef const*>(body.data()), uInt(body.size()))));
}

// Filter byte 0, then the samples of the pixels (x0 + i * dx, y) packed big-endian, bits of
// low depths from the most significant end.
inline std::string TBTestPngRow(TBTestPngImage const& image, int y, int x0, int dx)
{
    int const channels = TBTestPngChannels(image.colorType);
    std::string row(1, '\0');
    u32 bits = 0;
    int used = 0;
    for (int x = x0; x < image.width; x += dx)
        for (int c = 0; c < channels; c++)
        {
            u16 const s = image.samples[(size_t(y) * image.width + x) * channels + c];
            if (image.bitDepth == 16)
            {
                row += char(s >> 8);
                row += char(s);
            }
            else if (image.bitDepth == 8)
                row += char(s);
            else
            {
                bits = bits << image.bitDepth | s;
                used += image.bitDepth;
                if (used == 8)
                {
                    row += char(bits);
                    bits = 0;
                    used = 0;
                }
            }
        }
    if (used)
        row += char(bits << (8 - used));
    return row;
}

// The file of the image whose filtered rows (filter byte and samples, in pass order) are raw;
// the image's samples are not read.
inline std::string TBTestPngFile(TBTestPngImage const& image, std::string const& raw)
{
    std::vector<Bytef> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    EXPECT_EQ(
        compress(packed.data(), &packedSize, reinterpret_cast<Bytef const*>(raw.data()), uLong(raw.size())),
        Z_OK);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    TBTestPngPutU32(header, u32(image.width));
    TBTestPngPutU32(header, u32(image.height));
    header += char(image.bitDepth);
    header += char(image.colorType);
    header += '\0';
    header += '\0';
    header += char(image.interlaced ? 1 : 0);
    TBTestPngChunk(out, "IHDR", header);
    if (!image.palette.empty())
        TBTestPngChunk(out, "PLTE", std::string(image.palette.begin(), image.palette.end()));
    if (!image.trns.empty())
        TBTestPngChunk(out, "tRNS", std::string(image.trns.begin(), image.trns.end()));
    TBTestPngChunk(out, "IDAT", std::string(reinterpret_cast<char const*>(packed.data()), packedSize));
    TBTestPngChunk(out, "IEND", std::string());
    return out;
}

inline std::string TBTestPngEncode(TBTestPngImage const& image)
{
    std::string raw;
    if (!image.interlaced)
        for (int y = 0; y < image.height; y++)
            raw += TBTestPngRow(image, y, 0, 1);
    else
    {
        // Adam7: start x, start y, step x, step y of the seven passes.
        static int const passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (auto const& p : passes)
        {
            if (p[0] >= image.width || p[1] >= image.height)
                continue;
            for (int y = p[1]; y < image.height; y += p[3])
                raw += TBTestPngRow(image, y, p[0], p[2]);
        }
    }
    return TBTestPngFile(image, raw);
}

// The pixel 0xAARRGGBB that the sample set at (x, y) stands for: the high byte of 16-bit
// samples, grey in red, green and blue, the palette's colour, alpha 0 where the transparency
// chunk names the exact samples, 255 without alpha.
inline u32 TBTestPngExpected(TBTestPngImage const& image, int x, int y)
{
    int const channels = TBTestPngChannels(image.colorType);
    u16 const* s = &image.samples[(size_t(y) * image.width + x) * channels];
    auto high = [&](u16 v) { return u32(image.bitDepth == 16 ? v >> 8 : v); };
    auto trnsValue = [&](int i) { return u16(image.trns[2 * i] << 8 | image.trns[2 * i + 1]); };
    u32 a = 255, r, g, b;
    switch (image.colorType)
    {
    case 0:
        r = g = b = high(s[0]);
        if (!image.trns.empty() && s[0] == trnsValue(0))
            a = 0;
        break;
    case 2:
        r = high(s[0]);
        g = high(s[1]);
        b = high(s[2]);
        if (!image.trns.empty() && s[0] == trnsValue(0) && s[1] == trnsValue(1) && s[2] == trnsValue(2))
            a = 0;
        break;
    case 3:
        r = image.palette[3 * s[0]];
        g = image.palette[3 * s[0] + 1];
        b = image.palette[3 * s[0] + 2];
        if (s[0] < image.trns.size())
            a = image.trns[s[0]];
        break;
    case 4:
        r = g = b = high(s[0]);
        a = high(s[1]);
        break;
    default:
        r = high(s[0]);
        g = high(s[1]);
        b = high(s[2]);
        a = high(s[3]);
        break;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

// One chunk of a PNG file as read back.
struct TBTestPngChunkRead
{
    std::string type;
    std::string data;
    bool crcOk;
};

// The chunks after the signature; an empty list when the signature is wrong or a chunk runs
// past the end.
inline std::vector<TBTestPngChunkRead> TBTestPngChunks(std::string const& file)
{
    std::vector<TBTestPngChunkRead> chunks;
    if (file.size() < 8 || file.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return chunks;
    size_t at = 8;
    while (at + 12 <= file.size())
    {
        u32 const length = TBTestPngGetU32(file, at);
        if (at + 12 + length > file.size())
            return {};
        TBTestPngChunkRead chunk;
        chunk.type = file.substr(at + 4, 4);
        chunk.data = file.substr(at + 8, length);
        std::string body = file.substr(at + 4, 4 + length);
        chunk.crcOk = crc32(0, reinterpret_cast<Bytef const*>(body.data()), uInt(body.size())) ==
                      TBTestPngGetU32(file, at + 8 + length);
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

// The inflated image data of the file's IDAT chunks, or "" when it does not inflate to size.
inline std::string TBTestPngInflate(std::vector<TBTestPngChunkRead> const& chunks, size_t size)
{
    std::string packed;
    for (auto const& c : chunks)
        if (c.type == "IDAT")
            packed += c.data;
    std::string raw(size, '\0');
    uLongf rawSize = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef*>(&raw[0]), &rawSize, reinterpret_cast<Bytef const*>(packed.data()),
                   uLong(packed.size())) != Z_OK ||
        rawSize != size)
        return std::string();
    return raw;
}
