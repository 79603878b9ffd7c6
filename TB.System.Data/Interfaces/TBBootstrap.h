// The bootstrap document: start-up values (server addresses, storage credentials) that the
// configuration reads, from the program's resources or a newer local copy.
#pragma once

#include "TBFilePath.h"
#include "TBEvent.h"
#include "TBObject.h"
#include "TBTypes.h"
#include "TBXmlDom.h"

#include <pthread.h>

// A root element with an integer attribute "serial" and one child per value, named by its
// key. Of the resource "#Bootstrap.xml" and the local copy "Bootstrap.xml" in the
// application data folder, the higher serial wins. Loaded once per process; every reader
// waits until it is final. The flags change only under the global lock.
class TBBootstrap : public TBObject
{
    TB_CLASS(TBBootstrap, TBObject)
public:
    TBBootstrap();
    ~TBBootstrap() override;

    // The process-wide document, loaded before it is returned.
    static TBBootstrap& GetBootstrap();

    // Loads once; other threads wait (polling) until the document is final. A missing copy
    // is skipped; one that does not parse leaves its record and is skipped. Returns 0.
    [[nodiscard]] u32 Load();
    // Takes the candidate when its serial is higher and the document is not final yet; with
    // save, the candidate also becomes the local copy (safe write).
    [[nodiscard]] u32 Merge(TBXmlDom const& candidate, u32 save);
    // Waits until a load under way is final.
    void Stop();

    TBXmlDom const& GetDocument() const { return m_document; }
    bool IsLoaded() const { return m_loaded != 0; }

    static TBFilePath GetLocalPath();

private:
    // "TBProcess::End": Stop.
    void _OnProcessEnd(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _MarkLoaded(R<TBObject> const& argument);
    void _WaitLoaded();

    TBXmlDom m_document;
    u32 m_loaded;
    u32 m_started;
    // The thread that loads: it reads the partial document instead of waiting for itself.
    pthread_t m_loader;
};
