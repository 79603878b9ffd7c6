// The process-wide hooks of user-interface automation: the running recorder, the running replay,
// the objects told about automation, and the replay-script line of a closed window. Nothing in the
// program starts a recording or a replay yet; the slots are filled by tests only.
#pragma once

#include "TBEvent.h"
#include "TBObject.h"
#include "TBObjectDeleteHandler.h"
#include "TBStream.h"
#include "TBString.h"
#include "TBTHashtable.h"

class TBWUIWidget;

// Told about automation.
class TBWUIAutomationListener : public TBObject
{
    TB_CLASS(TBWUIAutomationListener, TBObject)
};

class TBWUIAutomation : public TBObject
{
    TB_CLASS(TBWUIAutomation, TBObject)
public:
    // Owns the stream its script is written to; null for a replay, which writes nothing.
    explicit TBWUIAutomation(TBStream* output);
    ~TBWUIAutomation() override;

    static R<TBWUIAutomation> GetRecorder();
    static R<TBWUIAutomation> GetReplayer();
    static TBTHashtable<R<TBWUIAutomationListener>>& GetListeners();

    // The text's UTF-8 bytes, then "\n". 1 with the stream's error record when writing fails or
    // with "WriteLine.NoOutput" when there is no stream.
    [[nodiscard]] u32 WriteLine(TBString const& text);

    // The replay line that closes the widget; 0 without a recorder. Backslashes of the path are
    // doubled, quote marks are written as they are.
    [[nodiscard]] static u32 RecordClose(R<TBWUIWidget> const& widget);

    // "TBWUIAutomation::End", "::RecordStart", "::RecordStop", "::ReplayStart", "::ReplayStop".
    static TBEvent EventEnd();
    static TBEvent EventRecordStart();
    static TBEvent EventRecordStop();
    static TBEvent EventReplayStart();
    static TBEvent EventReplayStop();

    // The slots observe: a deleted recorder or replay reads null.
    static void SetRecorderForTesting(R<TBWUIAutomation> const& recorder);
    static void SetReplayerForTesting(R<TBWUIAutomation> const& replayer);

private:
    TBObjectDeleteHandler<TBStream> m_output;
};
