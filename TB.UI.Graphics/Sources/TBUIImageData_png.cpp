// PNG through libpng, with callbacks on the system's streams.
//
// libpng reports errors by longjmp. Every libpng call that may jump is made from a function
// below whose frame holds only plain data and which sets its own return point, so a jump
// crosses no destructor and no lock guard: it lands in that function, which returns 1, and
// the caller (holding the guards and owners) cleans up.
#include "TBUIImageData.h"

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBStream.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace
{
// Decoded images are refused above this many pixels before anything is allocated: a header
// of a few bytes may declare gigabytes.
constexpr u64 kMaxPixels = u64(1) << 28;
constexpr size_t kMessageSize = 200;
constexpr int kBytesPerPixel = 4;

// Plain state shared with the callbacks; nothing here is counted or owned.
struct PngContext
{
    png_structp png;
    png_infop info;
    TBStream* stream;
    // The global lock is released (row decoding): a stream call takes it back around itself.
    bool unlocked;
    // The stream failed and its record stands.
    bool streamFailed;
    char message[kMessageSize];
};

void OnError(png_structp png, png_const_charp text)
{
    PngContext* context = static_cast<PngContext*>(png_get_error_ptr(png));
    snprintf(context->message, kMessageSize, "%s", text ? text : "");
    png_longjmp(png, 1);
}

// Warnings (unknown or odd ancillary chunks) change nothing that is read.
void OnWarning(png_structp, png_const_charp)
{
}

void OnRead(png_structp png, png_bytep data, png_size_t length)
{
    PngContext* context = static_cast<PngContext*>(png_get_io_ptr(png));
    u32 failed = 1;
    if (length <= 0xFFFFFFFFu)
    {
        // The stream is an object of the framework: touch it only under the lock.
        if (context->unlocked)
            TBGlobalLock::Enter();
        failed = context->stream->ReadBytes(data, u32(length));
        if (context->unlocked)
            TBGlobalLock::Leave();
    }
    if (failed)
    {
        context->streamFailed = true;
        png_error(png, "read");
    }
}

void OnWrite(png_structp png, png_bytep data, png_size_t length)
{
    PngContext* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > 0xFFFFFFFFu || context->stream->Write(data, u32(length)))
    {
        context->streamFailed = true;
        png_error(png, "write");
    }
}

void OnFlush(png_structp)
{
}

struct PngHeader
{
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int channels;
    int passes;
};

int ReadHeader(PngContext& c, PngHeader& header)
{
    if (setjmp(png_jmpbuf(c.png)))
        return 1;
    png_set_read_fn(c.png, &c, OnRead);
    png_read_info(c.png, c.info);
    header.width = png_get_image_width(c.png, c.info);
    header.height = png_get_image_height(c.png, c.info);
    header.bitDepth = png_get_bit_depth(c.png, c.info);
    header.channels = png_get_channels(c.png, c.info);
    return 0;
}

// libpng itself turns every row into the buffer's pixels: palettes and transparency chunks
// expanded, 16-bit samples cut to their high byte, grey copied into red, green and blue,
// alpha 255 where the image has none, bytes in the order of a native 0xAARRGGBB word.
int SetTransforms(PngContext& c, PngHeader& header)
{
    if (setjmp(png_jmpbuf(c.png)))
        return 1;
    png_set_expand(c.png);
    png_set_strip_16(c.png);
    png_set_gray_to_rgb(c.png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    png_set_bgr(c.png);
    png_set_filler(c.png, 0xFF, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(c.png);
    png_set_filler(c.png, 0xFF, PNG_FILLER_BEFORE);
#endif
    header.passes = png_set_interlace_handling(c.png);
    png_read_update_info(c.png, c.info);
    // Rows are decoded straight into the buffer: they must be exactly one buffer row.
    if (png_get_bit_depth(c.png, c.info) != 8 || png_get_channels(c.png, c.info) != kBytesPerPixel ||
        png_get_rowbytes(c.png, c.info) != png_size_t(header.width) * kBytesPerPixel)
        png_error(c.png, "unexpected row format");
    return 0;
}

// Runs with the global lock released. Interlaced images pass over every row once per pass;
// each pass adds its own pixels to the row.
int DecodeRows(PngContext& c, PngHeader const& header, TBUIColor* pixels)
{
    if (setjmp(png_jmpbuf(c.png)))
        return 1;
    for (int pass = 0; pass < header.passes; pass++)
        for (png_uint_32 y = 0; y < header.height; y++)
            png_read_row(c.png, reinterpret_cast<png_bytep>(pixels + size_t(y) * header.width), nullptr);
    return 0;
}

int ReadEnd(PngContext& c)
{
    if (setjmp(png_jmpbuf(c.png)))
        return 1;
    png_read_end(c.png, nullptr);
    return 0;
}

int WriteImage(PngContext& c, TBUIColor const* pixels, png_uint_32 width, png_uint_32 height, png_bytep row)
{
    if (setjmp(png_jmpbuf(c.png)))
        return 1;
    png_set_write_fn(c.png, &c, OnWrite, OnFlush);
    png_set_filter(c.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(c.png, -1);
    png_set_IHDR(c.png, c.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(c.png, c.info);
    for (png_uint_32 y = 0; y < height; y++)
    {
        TBUIColor const* in = pixels + size_t(y) * width;
        for (png_uint_32 x = 0; x < width; x++)
        {
            u32 const v = in[x].GetValue();
            row[4 * x] = png_byte(v >> 16);
            row[4 * x + 1] = png_byte(v >> 8);
            row[4 * x + 2] = png_byte(v);
            row[4 * x + 3] = png_byte(v >> 24);
        }
        png_write_row(c.png, row);
    }
    png_write_end(c.png, c.info);
    return 0;
}

// Frees the libpng structures on every way out of the reader.
class ReadStructs
{
public:
    explicit ReadStructs(PngContext& c) : m_c(c) {}
    ~ReadStructs()
    {
        if (m_c.png)
            png_destroy_read_struct(&m_c.png, m_c.info ? &m_c.info : nullptr, nullptr);
    }
    ReadStructs(ReadStructs const&) = delete;
    ReadStructs& operator=(ReadStructs const&) = delete;

private:
    PngContext& m_c;
};

class WriteStructs
{
public:
    explicit WriteStructs(PngContext& c) : m_c(c) {}
    ~WriteStructs()
    {
        if (m_c.png)
            png_destroy_write_struct(&m_c.png, m_c.info ? &m_c.info : nullptr);
    }
    WriteStructs(WriteStructs const&) = delete;
    WriteStructs& operator=(WriteStructs const&) = delete;

private:
    PngContext& m_c;
};

PngContext MakeContext(TBStream& stream)
{
    PngContext c;
    c.png = nullptr;
    c.info = nullptr;
    c.stream = &stream;
    c.unlocked = false;
    c.streamFailed = false;
    c.message[0] = 0;
    return c;
}
} // namespace

u32 TBUIImageData::LoadPNG(TBStream& stream)
{
    Free();
    PngContext c = MakeContext(stream);
    ReadStructs structs(c);
    c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, OnError, OnWarning);
    if (!c.png)
    {
        TBError::Set(__FILE__, __LINE__, "LoadPNG.png_create_read_struct");
        return 1;
    }
    c.info = png_create_info_struct(c.png);
    if (!c.info)
    {
        TBError::Set(__FILE__, __LINE__, "LoadPNG.png_create_info_struct");
        return 1;
    }

    PngHeader header = {};
    if (ReadHeader(c, header))
    {
        if (!c.streamFailed)
            TBError::Set(__FILE__, __LINE__, "LoadPNG.png_error")
                << TBString::FromBytes(c.message, TBString::kEncodingUTF8);
        return 1;
    }
    // The header's own values, before any expansion: 1, 2 and 4 bits are refused.
    if (header.bitDepth != 8 && header.bitDepth != 16)
    {
        TBError::Set(__FILE__, __LINE__, "LoadPNG.UnsupportedBitDepth") << header.bitDepth;
        return 1;
    }
    if (header.channels < 1 || header.channels > 4)
    {
        TBError::Set(__FILE__, __LINE__, "LoadPNG.UnsupportedChannelCount") << header.channels;
        return 1;
    }
    if (u64(header.width) * u64(header.height) > kMaxPixels || header.width > 0x7FFFFFFFu ||
        header.height > 0x7FFFFFFFu)
    {
        TBError::Set(__FILE__, __LINE__, "LoadPNG.ImageTooLarge")
            << unsigned(header.width) << unsigned(header.height);
        return 1;
    }
    if (SetTransforms(c, header))
    {
        TBError::Set(__FILE__, __LINE__, "LoadPNG.png_error")
            << TBString::FromBytes(c.message, TBString::kEncodingUTF8);
        return 1;
    }
    if (Create(int(header.width), int(header.height)))
        return 1;

    int failed;
    {
        TBGlobalUnlock unlock;
        c.unlocked = true;
        failed = DecodeRows(c, header, m_pixels);
        c.unlocked = false;
    }
    if (!failed)
        failed = ReadEnd(c);
    if (failed)
    {
        Free();
        if (!c.streamFailed)
            TBError::Set(__FILE__, __LINE__, "LoadPNG.png_error")
                << TBString::FromBytes(c.message, TBString::kEncodingUTF8);
        return 1;
    }
    return 0;
}

u32 TBUIImageData::SavePNG(TBStream& stream) const
{
    PngContext c = MakeContext(stream);
    WriteStructs structs(c);
    c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, OnError, OnWarning);
    if (!c.png)
    {
        TBError::Set(__FILE__, __LINE__, "SavePNG.png_create_write_struct");
        return 1;
    }
    c.info = png_create_info_struct(c.png);
    if (!c.info)
    {
        TBError::Set(__FILE__, __LINE__, "SavePNG.png_create_info_struct");
        return 1;
    }
    // One row of R, G, B, A bytes, as wide as the image.
    size_t const rowSize = size_t(m_width > 0 ? m_width : 0) * kBytesPerPixel;
    png_bytep row = static_cast<png_bytep>(malloc(rowSize ? rowSize : 1));
    if (!row)
    {
        TBError::Set(__FILE__, __LINE__, "SavePNG.MemoryAllocation");
        return 1;
    }
    int const failed = WriteImage(c, m_pixels, png_uint_32(m_width > 0 ? m_width : 0),
                                  png_uint_32(m_height > 0 ? m_height : 0), row);
    free(row);
    if (failed)
    {
        if (!c.streamFailed)
            TBError::Set(__FILE__, __LINE__, "SavePNG.png_error")
                << TBString::FromBytes(c.message, TBString::kEncodingUTF8);
        return 1;
    }
    return 0;
}
