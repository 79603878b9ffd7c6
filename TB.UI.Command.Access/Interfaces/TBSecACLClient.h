// The process-wide client that asks the server whether the user holds a privilege on an
// access-control expression, and remembers every answer for the rest of the process.
#pragma once

#include "TBEventSource.h"
#include "TBString.h"
#include "TBTHashtable.h"

class TBSecACLClient : public TBEventSource
{
    TB_CLASS(TBSecACLClient, TBEventSource)
public:
    // Created on first use, never deleted.
    static TBSecACLClient& GetInstance();
    static TBEvent EventAuthorizationChange();

    // 0 when answered (refused holds the answer); 1 when the server exchange failed. While
    // offline, a key not yet answered in this process is refused without asking.
    [[nodiscard]] u32 Check(TBString const& expression, TBString const& privilege, bool& refused);

    // Takes the client online for the named server connection, or offline; either may change
    // what the user is allowed to do, so both fire "TBSecACLClient::AuthorizationChange".
    // Another connection name forgets the answers of the previous connection; a check whose
    // connection changed while it waited for the server answers refused and keeps nothing.
    void GoOnline(TBString const& connectionName);
    void GoOffline();
    TBString const& GetConnectionName() const { return m_connectionName; }

    // The key of an expression and a privilege: "expression/privilege".
    static TBString MakeKey(TBString const& expression, TBString const& privilege);

private:
    TBSecACLClient();
    // Merges this process's grants into the connection's cache file, stamped now.
    void _UpdateCache();

    bool m_offline;
    TBString m_connectionName;
    TBTHashtable<TBString> m_granted;
    TBTHashtable<TBString> m_refused;
    // Counts connection changes, so that a check can tell that its connection is gone.
    u32 m_connectionChanges;
};
