/*
 * Gives the process one shared, write-only console stream and a UTF-8 text writer on top of it,
 * with the output itself left to the Unix implementation behind m_impl.
 */
#include "TBStreamConsole.h"

#include "TBError.h"
#include "TBStreamConsoleImpl_Unix.h"
#include "TBStreamWriter.h"

TBStreamConsole::TBStreamConsole() : m_impl(new TBStreamConsoleImpl_Unix)
{
}

TBStreamConsole::~TBStreamConsole()
{
    delete m_impl;
}

u32 TBStreamConsole::Write(void const* buffer, u32 count)
{
    return m_impl->Write(buffer, count);
}

u32 TBStreamConsole::Read(void*, u32, u32* got)
{
    *got = 0;
    TBError::Set(__FILE__, __LINE__, "Read.WriteOnlyStream");
    return 1;
}

// The language runs a static's initialiser once, even when several threads race here.
TBStreamConsole& TBStreamConsole::GetInstance()
{
    // Never destroyed: threads may still write diagnostics at exit.
    static TBStreamConsole& console = *new TBStreamConsole;
    return console;
}

TBStreamWriter& TBStreamConsole::GetWriter()
{
    static TBStreamWriter& writer = *new TBStreamWriter(&GetInstance(), TBString::kEncodingUTF8);
    return writer;
}
