#include "TBBootstrap.h"
#include "TBEventSource.h"
#include "TBProcess.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamBufferRsc.h"
#include "TBStreamFile.h"
#include "TBThread.h"
#include "TBXmlParser.h"

namespace
{
constexpr char16_t kProduct[] = u"Tallowbrook";
constexpr char16_t kFileName[] = u"Bootstrap.xml";
constexpr char16_t kSerial[] = u"serial";
constexpr u32 kPollMilliseconds = 100;

int Serial(TBXmlDom const& document)
{
    return document.attributes.Get(kSerial).ToInt();
}
} // namespace

TBBootstrap::TBBootstrap() : m_loaded(0), m_started(0), m_loader()
{
}

TBBootstrap::~TBBootstrap() = default;

TBBootstrap& TBBootstrap::GetBootstrap()
{
    // Readers on other threads may still ask while the process exits: never destroyed.
    static TBBootstrap& bootstrap = *new TBBootstrap();
    (void)bootstrap.Load(); // always 0
    return bootstrap;
}

TBFilePath TBBootstrap::GetLocalPath()
{
    return TBFilePath::GetApplicationDataDirectory(kProduct) + kFileName;
}

u32 TBBootstrap::Load()
{
    if (m_loaded)
        return 0;
    if (m_started)
    {
        // A reader called from inside the load would wait for itself forever.
        if (!pthread_equal(m_loader, pthread_self()))
            _WaitLoaded();
        return 0;
    }
    m_started = 1;
    m_loader = pthread_self();

    TBStreamBufferRsc resource;
    TBXmlDom candidate;
    if (resource.Open(kFileName) == 0 && TBXmlParser::Parse(resource, candidate) == 0)
        (void)Merge(candidate, 0); // without save it cannot fail
    TBFilePath local = GetLocalPath();
    // No local copy is the usual case, not a failure.
    if (local.IsFile())
    {
        TBStreamFile file;
        if (file.OpenRead(local) == 0 && TBXmlParser::Parse(file, candidate) == 0)
            (void)Merge(candidate, 0);
    }

    R<TBThread> worker;
    if (TBThread::Create(worker, u"Bootstrap", R<TBObject>(this), &TBBootstrap::_MarkLoaded, R<TBObject>(),
                         true, true, false))
    {
        // Without the worker the document is final now.
        _MarkLoaded(R<TBObject>());
    }
    // The process does not end while the load is under way.
    TBProcess::GetEventSource().Connect(R<TBObject>(this), TBProcess::EventEnd(), &TBBootstrap::_OnProcessEnd,
                                        R<TBObject>());
    _WaitLoaded();
    return 0;
}

u32 TBBootstrap::Merge(TBXmlDom const& candidate, u32 save)
{
    if (Serial(candidate) <= Serial(m_document))
        return 0;
    if (!m_loaded)
        m_document = candidate;
    if (!save)
        return 0;
    TBFilePath path = GetLocalPath();
    if (path.GetParent().CreateDir())
        return 1;
    TBStreamBufferMemory text;
    if (TBXmlParser::Write(candidate, text, TBXmlParser::kLayoutIndented, true))
        return 1;
    // It names the servers and what reaches them: private to this user.
    return TBStreamFile::WriteFileSafe(path, text.GetData(), u32(text.GetSize64()),
                                       TBStreamFile::kPrivatePermissions);
}

void TBBootstrap::Stop()
{
    if (!m_started)
        return;
    m_started = 0;
    _WaitLoaded();
}

void TBBootstrap::_OnProcessEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    Stop();
}

void TBBootstrap::_MarkLoaded(R<TBObject> const&)
{
    m_started = 0;
    m_loaded = 1;
}

void TBBootstrap::_WaitLoaded()
{
    // The sleep releases the global lock, under which the flags change.
    while (!m_loaded)
        TBThread::Sleep(kPollMilliseconds);
}
