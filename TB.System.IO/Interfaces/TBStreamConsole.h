// The console stream behind every "## " diagnostic line.
#pragma once

#include "TBStream.h"

class TBStreamConsoleImpl_Unix;
class TBStreamWriter;

// Writes go through to standard output; reading fails.
class TBStreamConsole : public TBStream
{
    TB_CLASS(TBStreamConsole, TBStream)
public:
    using TBStream::Read;
    using TBStream::Write;

    TBStreamConsole();
    TBStreamConsole(TBStreamConsole const&) = delete;
    TBStreamConsole& operator=(TBStreamConsole const&) = delete;
    ~TBStreamConsole() override;

    [[nodiscard]] u32 Write(void const* buffer, u32 count) override;
    // "Read.WriteOnlyStream".
    [[nodiscard]] u32 Read(void* buffer, u32 count, u32* got) override;

    // The process-wide console and its UTF-8 text writer, built on first use.
    static TBStreamConsole& GetInstance();
    static TBStreamWriter& GetWriter();

private:
    TBStreamConsoleImpl_Unix* m_impl;
};
