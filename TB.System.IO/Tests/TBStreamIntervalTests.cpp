#include "TBStreamTestSupport.h"

#include "TBStreamInterval.h"

TEST(TBStreamInterval, AWindowOnTheInnerStream)
{
    char const data[] = "0123456789AB";
    TBStreamBufferConst inner(data, 12);
    TBStreamInterval window(R<TBStreamCursor>(&inner), 10, 5);
    EXPECT_EQ(window.GetSize64(), 5u);
    char buffer[8];
    u32 got = 0;
    ASSERT_EQ(window.Read(buffer, 8, &got), 0u);
    EXPECT_EQ(std::string(buffer, got), "AB");
    ASSERT_EQ(window.Read(buffer, 8, &got), 0u);
    EXPECT_EQ(got, 0u);

    TBStreamInterval middle(R<TBStreamCursor>(&inner), 2, 6);
    ASSERT_EQ(middle.Read(buffer, 4, &got), 0u);
    EXPECT_EQ(std::string(buffer, got), "2345");
    // Another user moved the inner stream: the window still reads its own place.
    ASSERT_EQ(inner.SetPos64(0), 0u);
    ASSERT_EQ(middle.Read(buffer, 8, &got), 0u);
    EXPECT_EQ(std::string(buffer, got), "67");
    u64 position = 0;
    ASSERT_EQ(middle.GetPos64(position), 0u);
    EXPECT_EQ(position, 6u);
    ASSERT_EQ(middle.SetPos64(100), 0u);
    ASSERT_EQ(middle.GetPos64(position), 0u);
    EXPECT_EQ(position, 6u);
    ASSERT_EQ(middle.SetPos64(1), 0u);
    ASSERT_EQ(middle.Read(buffer, 2, &got), 0u);
    EXPECT_EQ(std::string(buffer, got), "34");

    EXPECT_EQ(middle.Write("x", 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.ReadOnly");
    EXPECT_EQ(middle.Resize64(1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.ReadOnly");
}

TEST(TBStreamInterval, AWindowPastTheEndNeverGrowsTheInnerStream)
{
    TBStreamBufferMemory inner;
    ASSERT_EQ(inner.Write("abc", 3), 0u);
    TBStreamInterval window(R<TBStreamCursor>(&inner), 10, 5);
    char buffer[4];
    u32 got = 9;
    ASSERT_EQ(window.Read(buffer, 4, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(inner.GetSize64(), 3u);
}

TEST(TBStreamInterval, WithoutAnInnerStream)
{
    char buffer[4];
    u32 got = 9;
    TBStreamInterval window(R<TBStreamCursor>(), 0, 5);
    EXPECT_EQ(window.Read(buffer, 4, &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.NoStream");
    // The inner stream was deleted: the window reads as having none.
    TBStreamBufferMemory* gone = new TBStreamBufferMemory;
    TBStreamInterval orphan(R<TBStreamCursor>(gone), 0, 5);
    delete gone;
    EXPECT_EQ(orphan.Read(buffer, 4, &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.NoStream");
}
