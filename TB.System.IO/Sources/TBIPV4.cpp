/*
 * Resolves a host name to an IPv4 address and reads the machine's own host name. A lookup works on
 * local copies and changes the object only when it succeeds, so a failed one leaves the earlier
 * address in place.
 */
#include "TBIPV4.h"

#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBPlatNetwork.h"

namespace
{
constexpr int kNameBufferSize = 1024;
}

TBIPV4::TBIPV4()
{
    memset(m_bytes, 0, sizeof(m_bytes));
}

u32 TBIPV4::Lookup(TBString const& name)
{
    char host[kNameBufferSize];
    int length = name.GetLength();
    // A name cut to fit the buffer would resolve another host.
    bool fits = length > 0 && length < kNameBufferSize;
    if (fits)
    {
        // One UTF-16 unit takes at most three bytes in UTF-8, so the whole name fits here. It is
        // measured only afterwards: 600 units of three bytes each pass the first check but make
        // 1800 bytes, too many for the host buffer.
        char* wide = new char[length * 3 + 1];
        name.ToBytes(wide, length * 3 + 1, TBString::kEncodingUTF8);
        fits = strlen(wide) < sizeof(host);
        if (fits)
            strcpy(host, wide);
        delete[] wide;
    }
    if (!fits)
    {
        TBError::Set(__FILE__, __LINE__, "Lookup.Failed") << TBString(u"name too long") << name;
        return 1;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    int status;
    u8 bytes[4];
    {
        // The block ends the unlock right after the lookup, which may wait long. The error record
        // and m_bytes are touched only after that.
        TBGlobalUnlock unlock;
        status = getaddrinfo(host, nullptr, &hints, &found);
        if (status == 0)
        {
            sockaddr_in const* address = reinterpret_cast<sockaddr_in const*>(found->ai_addr);
            memcpy(bytes, &address->sin_addr.s_addr, 4);
            freeaddrinfo(found);
        }
    }
    if (status != 0)
    {
        TBError::Set(__FILE__, __LINE__, "Lookup.Failed")
            << TBString::FromBytes(gai_strerror(status), TBString::kEncodingUTF8) << name;
        return 1;
    }
    memcpy(m_bytes, bytes, 4);
    return 0;
}

void TBIPV4::GetHostName(TBString& name)
{
    char host[kNameBufferSize];
    if (gethostname(host, sizeof(host)) != 0)
    {
        name = u"unknown";
        return;
    }
    // A name that was cut to the buffer may come without its terminating 0.
    host[sizeof(host) - 1] = 0;
    name = TBString::FromBytes(host, TBString::kEncodingUTF8);
}

void TBIPV4::Startup()
{
    TBPlat::NetworkStartup();
}
