/*
 * Checks, without starting a recorder, that none is active and that the capture-changed event
 * equals the one the event registry finds under its full name.
 */
#include "TBRuntimeAnalysis.h"
#include "TBEventRegister.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

TEST(TBRuntimeAnalysisTest, NoRecorderIsActive)
{
    EXPECT_EQ(TBRuntimeAnalysis::GetActive(), nullptr);
}

TEST(TBRuntimeAnalysisTest, CaptureChangedIsRegisteredByName)
{
    TBEvent event = TBRuntimeAnalysis::EventCaptureChanged();
    ASSERT_FALSE(event.IsNull());
    EXPECT_EQ(TBString(event.GetName()), TBString(u"TBRuntimeAnalysis::CaptureChanged"));
    EXPECT_EQ(TBEventRegister::GetRegistry().Get(u"TBRuntimeAnalysis::CaptureChanged"), event);
}
