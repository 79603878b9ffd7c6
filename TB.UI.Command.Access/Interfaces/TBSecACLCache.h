// The per-connection cache file of granted command rights: an AES stream whose plain text is
// XML, root "command-authorization" (attribute "version"), one "authorized" child per granted
// key with its grant time. It is only merged and rewritten, never used to answer.
#pragma once

#include "TBFilePath.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTime.h"

class TBStream;

class TBSecACLCache
{
public:
    typedef TBTDictionary<TBString, TBTime> Entries;

    static constexpr i32 kVersion = 1;
    static constexpr float kSecondsPerDay = 86400.0f;
    static constexpr float kLifetimeDays = 10.0f;
    static constexpr float kProductionLifetimeDays = 730.0f;

    // "Cache" in the product's data folder, then the Base64 of the name's UTF-8 bytes and
    // ".tbconnection".
    static TBFilePath GetPath(TBString const& connectionName);
    // How long an entry lives in this build's workspace, in seconds.
    static float GetLifetime();

    // A missing file reads as no entries. A file of another format, one that does not decipher
    // or one whose text is not XML fails with the record of that step.
    [[nodiscard]] static u32 Read(TBString const& connectionName, Entries& entries);
    // The enciphered form from its current position; entries at least lifetime seconds old at
    // now are dropped, and a version below 1 holds bare expressions ("/execute" is added).
    [[nodiscard]] static u32 ReadStream(TBStream& file, TBString const& connectionName, TBTime now,
                                        float lifetime, Entries& entries);
    // Replaces the file (the data go to a temporary file first).
    [[nodiscard]] static u32 Write(TBString const& connectionName, Entries const& entries);
    [[nodiscard]] static u32 WriteStream(TBStream& file, TBString const& connectionName,
                                         Entries const& entries);
};
