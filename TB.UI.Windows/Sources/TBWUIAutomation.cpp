/*
 * Holds the recorder, replayer and listeners shared by the whole process and writes recorded
 * actions as lines of script. RecordClose turns a widget's path into a replay statement and passes
 * it to the current recorder, whose WriteLine appends it to the output. Without a recorder nothing
 * is written.
 */
#include "TBWUIAutomation.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBStreamWriter.h"
#include "TBWUIWidget.h"

namespace
{
constexpr char16_t kEventEnd[] = u"TBWUIAutomation::End";
constexpr char16_t kEventRecordStart[] = u"TBWUIAutomation::RecordStart";
constexpr char16_t kEventRecordStop[] = u"TBWUIAutomation::RecordStop";
constexpr char16_t kEventReplayStart[] = u"TBWUIAutomation::ReplayStart";
constexpr char16_t kEventReplayStop[] = u"TBWUIAutomation::ReplayStop";
const TBEventRegister kRegisterEnd(u"TBWUIAutomation", u"End", TBEvent(kEventEnd));
const TBEventRegister kRegisterRecordStart(u"TBWUIAutomation", u"RecordStart", TBEvent(kEventRecordStart));
const TBEventRegister kRegisterRecordStop(u"TBWUIAutomation", u"RecordStop", TBEvent(kEventRecordStop));
const TBEventRegister kRegisterReplayStart(u"TBWUIAutomation", u"ReplayStart", TBEvent(kEventReplayStart));
const TBEventRegister kRegisterReplayStop(u"TBWUIAutomation", u"ReplayStop", TBEvent(kEventReplayStop));

struct Globals
{
    R<TBWUIAutomation> recorder;
    R<TBWUIAutomation> replayer;
    TBTHashtable<R<TBWUIAutomationListener>> listeners;
};

// Never destroyed: windows may close during exit.
Globals& GetGlobals()
{
    static Globals& globals = *new Globals;
    return globals;
}
} // namespace

TBWUIAutomation::TBWUIAutomation(TBStream* output) : m_output(output)
{
}

TBWUIAutomation::~TBWUIAutomation() = default;

R<TBWUIAutomation> TBWUIAutomation::GetRecorder()
{
    return GetGlobals().recorder;
}

R<TBWUIAutomation> TBWUIAutomation::GetReplayer()
{
    return GetGlobals().replayer;
}

TBTHashtable<R<TBWUIAutomationListener>>& TBWUIAutomation::GetListeners()
{
    // Handed out by reference, so callers change the shared table itself and not a copy.
    return GetGlobals().listeners;
}

u32 TBWUIAutomation::WriteLine(TBString const& text)
{
    // The constructor accepts a null output; the lack of one shows only here, at the first write.
    if (m_output.Get() == nullptr)
    {
        TBError::Set(__FILE__, __LINE__, "WriteLine.NoOutput");
        return 1;
    }
    // A fresh writer for each line, so only the stream carries over between calls.
    TBStreamWriter writer(m_output.Get(), TBString::kEncodingUTF8);
    if (writer.Write(text) != 0 || writer.Write("\n") != 0)
        return 1;
    return 0;
}

u32 TBWUIAutomation::RecordClose(R<TBWUIWidget> const& widget)
{
    R<TBWUIAutomation> recorder = GetRecorder();
    // No recorder is the normal case and counts as success, so callers need not ask first.
    if (!recorder || !widget)
        return 0;
    TBString path = widget->GetPath();
    // The path ends up inside a quoted script string, where a lone backslash starts an escape: A\B
    // is written as A\\B, which the script reads back as A\B.
    path.Replace(u"\\", u"\\\\");
    // Each line looks its widget up again by path, so it does not depend on variables set by
    // earlier lines.
    return recorder->WriteLine(u"{ var widget= replay.GetWidget( '" + path +
                               u"' ); replay.GetAutomator( widget ).Close( widget ); }");
}

TBEvent TBWUIAutomation::EventEnd()
{
    return TBEvent(kEventEnd);
}

TBEvent TBWUIAutomation::EventRecordStart()
{
    return TBEvent(kEventRecordStart);
}

TBEvent TBWUIAutomation::EventRecordStop()
{
    return TBEvent(kEventRecordStop);
}

TBEvent TBWUIAutomation::EventReplayStart()
{
    return TBEvent(kEventReplayStart);
}

TBEvent TBWUIAutomation::EventReplayStop()
{
    return TBEvent(kEventReplayStop);
}

void TBWUIAutomation::SetRecorderForTesting(R<TBWUIAutomation> const& recorder)
{
    // A null reference turns RecordClose back into a call that does nothing.
    GetGlobals().recorder = recorder;
}

void TBWUIAutomation::SetReplayerForTesting(R<TBWUIAutomation> const& replayer)
{
    GetGlobals().replayer = replayer;
}
