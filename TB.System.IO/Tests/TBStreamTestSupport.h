// Helpers of the stream tests: temporary folders, error ids, fault streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TBError.h"
#include "TBStreamBufferConst.h"
#include "TBTestErrors.h"
#include "TBTestString.h"

// The id of the record that the last failing call raised.
inline std::string TBTestErrorId()
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    return errors.GetCount() ? std::string(errors[0].id) : std::string("(no error)");
}

// Argument n of the raised record, as UTF-8.
inline std::string TBTestErrorArg(int n)
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    if (errors.GetCount() == 0 || errors[0].args.GetCount() <= n)
        return std::string("(no argument)");
    return TBTestUTF8(errors[0].args[n]);
}

// A fresh folder under the system's temporary folder, removed with its files.
class TBTestTempDir
{
public:
    TBTestTempDir()
    {
        char pattern[] = "/tmp/TBStreamTest.XXXXXX";
        char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TBTestTempDir()
    {
        if (!m_path.empty())
            Run("rm -rf '" + m_path + "'");
    }
    std::string const& Path() const { return m_path; }
    std::string File(std::string const& name) const { return m_path + "/" + name; }
    static int Run(std::string const& command)
    {
        int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string m_path;
};

// Read in blocks: the tests compile without optimisation, where an iterator over each byte
// takes seconds for a file of some megabytes.
inline std::string TBTestReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        data.append(block, size_t(in.gcount()));
    return data;
}

// piece count times over, by doubling: large inputs of a repeated piece without a loop over
// each piece, which takes seconds in the unoptimised tests.
inline std::string TBTestRepeated(std::string const& piece, size_t count)
{
    size_t const total = piece.size() * count;
    std::string out;
    out.reserve(total);
    out = count > 0 ? piece : std::string();
    while (!out.empty() && out.size() * 2 <= total)
        out += out;
    out.append(out, 0, total - out.size());
    return out;
}

inline void TBTestWriteFile(std::string const& path, std::string const& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline TBString TBTestString(std::string const& utf8)
{
    return TBString::FromBytes(utf8.c_str(), TBString::kEncodingUTF8);
}

inline std::string TBTestSourceDir()
{
    char const* dir = getenv("TB_SOURCE_DIR");
    return dir ? dir : TB_SOURCE_DIR;
}

inline std::string TBTestPython()
{
    return "/usr/bin/python3";
}

// A stream that delivers its bytes in pieces of at most `piece` bytes and fails
// (with a record) on read number failAt (1-based; 0 = never).
class TBTestPieceStream : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;

    TBTestPieceStream(std::string data, u32 piece, int failAt = 0)
        : m_data(std::move(data)), m_piece(piece), m_failAt(failAt)
    {
    }
    u32 Read(void* buffer, u32 count, u32* got) override
    {
        *got = 0;
        if (++m_reads == m_failAt)
        {
            TBError::Set(__FILE__, __LINE__, "Test.ReadFailed");
            return 1;
        }
        size_t n = m_data.size() - m_at;
        if (n > count)
            n = count;
        if (n > m_piece)
            n = m_piece;
        memcpy(buffer, m_data.data() + m_at, n);
        m_at += n;
        *got = static_cast<u32>(n);
        return 0;
    }
    u32 Write(void const* buffer, u32 count) override
    {
        m_written.append(static_cast<char const*>(buffer), count);
        return 0;
    }
    std::string const& Written() const { return m_written; }
    int Reads() const { return m_reads; }

private:
    std::string m_data;
    size_t m_at = 0;
    u32 m_piece;
    int m_failAt;
    int m_reads = 0;
    std::string m_written;
};

// A stream whose writes fail from write number failAt on.
class TBTestFailingWriter : public TBStream
{
public:
    using TBStream::Read;
    using TBStream::Write;

    explicit TBTestFailingWriter(int failAt) : m_failAt(failAt) {}
    u32 Read(void*, u32, u32* got) override
    {
        *got = 0;
        return 0;
    }
    u32 Write(void const*, u32) override
    {
        if (++m_writes >= m_failAt)
        {
            TBError::Set(__FILE__, __LINE__, "Test.WriteFailed");
            return 1;
        }
        return 0;
    }

private:
    int m_failAt;
    int m_writes = 0;
};

inline std::string TBTestBytes(TBStreamBuffer& buffer)
{
    return std::string(reinterpret_cast<char const*>(buffer.GetData()),
                       static_cast<size_t>(buffer.GetSize64()));
}
