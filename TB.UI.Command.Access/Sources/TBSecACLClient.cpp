#include "TBSecACLClient.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBHttpClient.h"
#include "TBSecACLCache.h"
#include "TBXmlDom.h"

namespace
{
constexpr char16_t kEventAuthorizationChange[] = u"TBSecACLClient::AuthorizationChange";
const TBEventRegister kRegisterAuthorizationChange(u"TBSecACLClient", u"AuthorizationChange",
                                                   TBEvent(kEventAuthorizationChange));
// The configured server URL, request kind 4.
constexpr u32 kServiceKindServer = 4;
} // namespace

TBSecACLClient::TBSecACLClient() : m_offline(true), m_connectionChanges(0)
{
}

TBSecACLClient& TBSecACLClient::GetInstance()
{
    static TBSecACLClient& client = *new TBSecACLClient;
    return client;
}

TBEvent TBSecACLClient::EventAuthorizationChange()
{
    return TBEvent(kEventAuthorizationChange);
}

TBString TBSecACLClient::MakeKey(TBString const& expression, TBString const& privilege)
{
    return expression + u"/" + privilege;
}

void TBSecACLClient::GoOnline(TBString const& connectionName)
{
    m_offline = false;
    if (connectionName != m_connectionName)
    {
        // Another server or another user: what the previous one answered does not hold here.
        m_granted.RemoveAll();
        m_refused.RemoveAll();
        m_connectionName = connectionName;
        m_connectionChanges++;
    }
    Fire(EventAuthorizationChange(), R<TBObject>());
}

void TBSecACLClient::GoOffline()
{
    m_offline = true;
    Fire(EventAuthorizationChange(), R<TBObject>());
}

u32 TBSecACLClient::Check(TBString const& expression, TBString const& privilege, bool& refused)
{
    refused = true;
    TBString key = MakeKey(expression, privilege);
    if (m_refused.GetBucketIndex(key) >= 0)
        return 0;
    if (m_granted.GetBucketIndex(key) >= 0)
    {
        refused = false;
        return 0;
    }
    if (m_offline)
        return 0;

    TBString url;
    TBHttpClient::GetServiceURL(url, kServiceKindServer);
    url += u"/Security";
    TBXmlDom request;
    request.name = u"check-ACL";
    request.attributes.Set(TBString(u"name"), expression);
    request.attributes.Set(TBString(u"privilege"), privilege);
    TBXmlDom answer;
    // The post releases the global lock; the answer belongs to the connection it was asked on.
    u32 const changes = m_connectionChanges;
    if (TBHttpClient::PostXml(url, request, answer))
        return 1;
    if (changes != m_connectionChanges)
        return 0; // refused: the connection changed meanwhile, and nothing is kept
    if (answer.text != u"true")
    {
        m_refused.Insert(key);
        return 0;
    }
    m_granted.Insert(key);
    _UpdateCache();
    // The cache is read and written with the lock released too: an answer of a connection that
    // is no longer current grants nothing.
    refused = changes != m_connectionChanges;
    return 0;
}

void TBSecACLClient::_UpdateCache()
{
    // The cache is a convenience: its failures neither fail the check nor replace its errors.
    TBError::ReentryProtection protect;
    // Reading releases the lock: the grants merged must be those of the file's connection.
    TBString const connection = m_connectionName;
    u32 const changes = m_connectionChanges;
    TBSecACLCache::Entries entries;
    (void)TBSecACLCache::Read(connection, entries); // unreadable: rewritten from this process
    if (changes != m_connectionChanges)
        return;
    TBTime now = TBTime::Now();
    for (i32 i = 0; i < m_granted.GetCount(); i++)
        entries.Set(m_granted.GetKey(i), now);
    (void)TBSecACLCache::Write(connection, entries); // unwritable: nothing is kept
}
