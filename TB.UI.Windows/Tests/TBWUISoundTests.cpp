// The sound hook: it finds the click the controls ask for, fails with a record for a name that is
// no resource, and logs every name asked for.
#include "TBError.h"
#include "TBTestString.h"
#include "TBWUISound.h"

#include <gtest/gtest.h>

TEST(TBWUISoundTest, PlayLooksTheResourceUpAndLogsTheName)
{
    TBWUISound::ClearLogForTesting();
    TBError::GetCurrent().GetErrors().RemoveAll();

    struct Case
    {
        char16_t const* name;
        u32 result;
    };
    Case const cases[] = {
        {u"Sounds/CLICK.wav", 0},
        {u"sounds\\click.WAV", 0}, // resource names ignore case and either slash
        {u"Sounds/NOSUCH.wav", 1},
        {u"", 1},
    };
    for (Case const& c : cases)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        EXPECT_EQ(c.result, TBWUISound::Play(c.name)) << TBTestUTF8(c.name);
        if (c.result == 0)
            EXPECT_EQ(0, TBError::GetCurrent().GetErrors().GetCount());
        else
        {
            ASSERT_EQ(1, TBError::GetCurrent().GetErrors().GetCount());
            EXPECT_STREQ("Open.NotFound", TBError::GetCurrent().GetErrors()[0].id);
        }
    }
    TBError::GetCurrent().GetErrors().RemoveAll();

    TBTList<TBString> const& log = TBWUISound::GetLogForTesting();
    ASSERT_EQ(4, log.GetCount());
    for (i32 i = 0; i < log.GetCount(); i++)
        EXPECT_TRUE(log[i] == cases[i].name) << i;
    TBWUISound::ClearLogForTesting();
    EXPECT_EQ(0, TBWUISound::GetLogForTesting().GetCount());
}
