#include "TBWUIToolkitEvents.h"
#include "TBEventRegister.h"

#include <gtest/gtest.h>

TEST(TBWUIToolkitEvents, RegisteredByTheirNames)
{
    struct Case
    {
        char16_t const* name;
        TBEvent event;
    } const cases[] = {
        {u"TBWUIExternalContainer::DeferedResize", TBWUIEventDeferedResize()},
        {u"TBWUIInputDevice::StateChanged", TBWUIEventInputDeviceStateChanged()},
        {u"InactivityCallback::End", TBWUIEventInactivityEnd()},
    };
    for (Case const& c : cases)
    {
        int found = 0;
        TBEvent registered = TBEventRegister::GetRegistry().Get(TBString(c.name), found);
        EXPECT_TRUE(found);
        EXPECT_TRUE(registered == c.event);
        EXPECT_EQ(TBString(c.event.GetName()), c.name);
    }
}
