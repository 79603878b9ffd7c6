/*
 * Looks each toolkit event up in the event registry by its text name and checks that the entry is
 * the very event the accessor function returns and that this event gives the same name back, so
 * renaming on one side alone fails here.
 */
#include "TBWUIToolkitEvents.h"
#include "TBEventRegister.h"
#include "TBTestString.h"
#include "TBWUIAutomation.h"
#include "TBWUIMediaPlayer.h"

#include <gtest/gtest.h>

TEST(TBWUIToolkitEvents, RegisteredByTheirNames)
{
    // Filling the table calls every accessor, so each event exists before the first lookup.
    struct Case
    {
        char16_t const* name;
        TBEvent event;
    } const cases[] = {
        {u"TBWUIExternalContainer::DeferedResize", TBWUIEventDeferedResize()},
        {u"TBWUIInputDevice::StateChanged", TBWUIEventInputDeviceStateChanged()},
        {u"InactivityCallback::End", TBWUIEventInactivityEnd()},
        {u"TBWUIAnimation::Evaluate", TBWUIEventAnimationEvaluate()},
        {u"TBWUIAnimation::NeedRedraw", TBWUIEventAnimationNeedRedraw()},
        {u"TBWUIAutomation::End", TBWUIAutomation::EventEnd()},
        {u"TBWUIAutomation::RecordStart", TBWUIAutomation::EventRecordStart()},
        {u"TBWUIAutomation::RecordStop", TBWUIAutomation::EventRecordStop()},
        {u"TBWUIAutomation::ReplayStart", TBWUIAutomation::EventReplayStart()},
        {u"TBWUIAutomation::ReplayStop", TBWUIAutomation::EventReplayStop()},
        {u"TBWUIMediaPlayer::PositionChanged", TBWUIMediaPlayer::EventPositionChanged()},
        {u"TBWUIMediaPlayer::MediaChanged", TBWUIMediaPlayer::EventMediaChanged()},
        {u"TBWUIMediaPlayer::MediaLoading", TBWUIMediaPlayer::EventMediaLoading()},
        {u"TBWUIMediaPlayer::MediaLoaded", TBWUIMediaPlayer::EventMediaLoaded()},
        {u"TBWUIMediaPlayer::PlayState", TBWUIMediaPlayer::EventPlayState()},
    };
    for (Case const& c : cases)
    {
        int found = 0;
        TBEvent registered = TBEventRegister::GetRegistry().Get(TBString(c.name), found);
        // A failed check names the event and lets the loop go on, so one run shows every name that
        // is off.
        EXPECT_TRUE(found) << TBTestUTF8(TBString(c.name));
        EXPECT_TRUE(registered == c.event);
        EXPECT_EQ(TBString(c.event.GetName()), c.name);
    }
}
