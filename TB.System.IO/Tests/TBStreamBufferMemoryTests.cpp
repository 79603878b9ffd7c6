/*
 * Checks the streams that work on a block of memory: how the block grows, when gaps are filled
 * with zeros, and how sizes and positions beyond 32 bits are refused. Read, Write and SetPos64
 * share one cursor, which may lie behind the end of the data, and many cases set it there before
 * the next call. A failing call returns 1 and leaves an error id, while the stored bytes must stay
 * as they were.
 */
#include "TBStreamTestSupport.h"

#include "TBStreamBufferConst.h"

TEST(TBStreamBufferMemory, CapacityStartsAt512AndDoubles)
{
    struct Case
    {
        u32 size;
        u32 capacity;
    };
    // The capacity is 0 until the first byte, then 512, doubled until the size fits: 5000 bytes
    // pass 1024, 2048 and 4096 and end at 8192.
    Case const cases[] = {{0, 0}, {1, 512}, {512, 512}, {513, 1024}, {1025, 2048}, {5000, 8192}};
    for (Case const& c : cases)
    {
        TBStreamBufferMemory memory;
        std::string bytes(c.size, 'x');
        ASSERT_EQ(memory.Write(bytes.data(), c.size), 0u);
        EXPECT_EQ(memory.GetCapacity(), c.capacity) << c.size;
        EXPECT_EQ(memory.GetSize64(), c.size);
    }
    // Growing step by step gives the same capacities as growing at once.
    TBStreamBufferMemory memory;
    for (int i = 0; i < 513; i++)
        ASSERT_EQ(memory.Write(static_cast<unsigned char>(i)), 0u);
    EXPECT_EQ(memory.GetCapacity(), 1024u);
    // Clear sets size and cursor to 0 but keeps the block, so the capacity is still 1024.
    memory.Clear();
    EXPECT_EQ(memory.GetCapacity(), 1024u);
    EXPECT_EQ(memory.GetSize64(), 0u);
    u64 position = 99;
    ASSERT_EQ(memory.GetPos64(position), 0u);
    EXPECT_EQ(position, 0u);
}

TEST(TBStreamBufferMemory, SeekingPastTheEndGrowsWithZeros)
{
    TBStreamBufferMemory memory;
    // Moving the cursor past the end resizes the stream up to that position.
    ASSERT_EQ(memory.SetPos64(10), 0u);
    EXPECT_EQ(memory.GetSize64(), 10u);
    // Shrinking keeps the old bytes in the block; growing again must not show them.
    ASSERT_EQ(memory.SetPos64(0), 0u);
    ASSERT_EQ(memory.Write("abcdefghij", 10), 0u);
    // Bytes 2 to 5 still hold "cdef" in the block after the cut to 2, so growing to 6 has to
    // overwrite them with zeros.
    ASSERT_EQ(memory.Resize64(2), 0u);
    ASSERT_EQ(memory.Resize64(6), 0u);
    EXPECT_EQ(TBTestBytes(memory), std::string("ab\0\0\0\0", 6));

    // Writing at a position beyond the size fills the gap with zeros.
    ASSERT_EQ(memory.SetPos64(3), 0u);
    // Shrinking leaves the cursor at 3, behind the new end. The write then puts Z at byte 3 and
    // clears bytes 1 and 2.
    ASSERT_EQ(memory.Resize64(1), 0u);
    ASSERT_EQ(memory.Write("Z", 1), 0u);
    EXPECT_EQ(TBTestBytes(memory), std::string("a\0\0Z", 4));
    char buffer[4];
    u32 got = 7;
    // The cursor is at 4, the end of the data: reading there succeeds and delivers 0 bytes.
    ASSERT_EQ(memory.Read(buffer, 4, &got), 0u);
    EXPECT_EQ(got, 0u);
}

TEST(TBStreamBufferMemory, SizesBeyond32BitsFailAndChangeNothing)
{
    TBStreamBufferMemory memory;
    ASSERT_EQ(memory.Write("abc", 3), 0u);
    // Cut to 32 bits, these sizes would be 0 and 3. The second equals the current size and would
    // look like a success.
    EXPECT_EQ(memory.Resize64(0x100000000ull), 1u);
    EXPECT_EQ(TBTestErrorId(), "Resize.MemoryAllocation");
    EXPECT_EQ(memory.Resize64(0x100000003ull), 1u);
    EXPECT_EQ(memory.SetPos64(0x1FFFFFFFFull), 1u);
    EXPECT_EQ(memory.GetSize64(), 3u);
    EXPECT_EQ(memory.GetCapacity(), 512u);
    // Cut to 32 bits, the position 2^32 + 1 would have landed on byte 1.
    ASSERT_EQ(memory.SetPos64(0x100000001ull), 1u);
    char c = 0;
    // The failed SetPos64 still moved the cursor, so reading and writing fail as well until a
    // valid position is set.
    EXPECT_EQ(memory.Read(c), 1u);
    EXPECT_EQ(memory.Write("x", 1), 1u);
    EXPECT_EQ(TBTestBytes(memory), "abc");
    // At the very end of the 64-bit range, position + count would wrap to a
    // small number inside the block.
    EXPECT_EQ(memory.SetPos64(~0ull), 1u);
    // The cursor is at 2^64 - 1, and adding 2 wraps to 1, which a plain check against the capacity
    // of 512 would accept.
    EXPECT_EQ(memory.Write("xy", 2), 1u);
    EXPECT_EQ(TBTestErrorId(), "Resize.MemoryAllocation");
    EXPECT_EQ(TBTestBytes(memory), "abc");
}

TEST(TBStreamBufferMemory, ReadAndWriteEdgeCases)
{
    TBStreamBufferMemory memory;
    u32 got = 5;
    // A null buffer is accepted as long as the count is 0, for Read and for Write. None of these
    // calls allocates a block, so GetData is still null.
    EXPECT_EQ(memory.Read(nullptr, 0, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(memory.Read(nullptr, 1, &got), 1u);
    EXPECT_EQ(TBTestErrorId(), "Read.NoTargetBuffer");
    EXPECT_EQ(memory.Write(nullptr, 0), 0u);
    EXPECT_EQ(memory.Write(nullptr, 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.NoData");
    EXPECT_EQ(memory.GetData(), nullptr);

    ASSERT_EQ(memory.Write("hello world", 11), 0u);
    ASSERT_EQ(memory.SetPos64(6), 0u);
    char buffer[16] = {};
    // Asking for 16 bytes with 5 left is no error; only the count tells how many arrived.
    ASSERT_EQ(memory.Read(buffer, 16, &got), 0u);
    EXPECT_EQ(std::string(buffer, got), "world");
    unsigned int position = 0;
    ASSERT_EQ(memory.GetPos(position), 0u);
    EXPECT_EQ(position, 11u);
}

TEST(TBStreamBufferConst, ReadsTheCallersBytesAndRefusesWrites)
{
    char const data[] = "0123456789";
    TBStreamBufferConst stream(data, 10);
    EXPECT_EQ(stream.GetSize64(), 10u);
    // The stream points at the caller's array and makes no copy, so the array has to outlive it.
    EXPECT_EQ(stream.GetData(), reinterpret_cast<u8 const*>(data));
    EXPECT_EQ(stream.Write("x", 1), 1u);
    EXPECT_EQ(TBTestErrorId(), "Write.ReadOnlyStream");
    EXPECT_EQ(stream.Resize64(3), 1u);
    EXPECT_EQ(TBTestErrorId(), "Resize.ReadOnlyStream");

    char buffer[4];
    ASSERT_EQ(stream.ReadSafe(buffer, 4), 0u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Position 10 equals the size and needs no resize, so it is allowed; 11 is the first to fail.
    ASSERT_EQ(stream.SetPos64(10), 0u);
    u32 got = 9;
    ASSERT_EQ(stream.Read(buffer, 4, &got), 0u);
    EXPECT_EQ(got, 0u);

    // Seeking past the end would resize: it fails, and reads then deliver nothing.
    EXPECT_EQ(stream.SetPos64(11), 1u);
    EXPECT_EQ(TBTestErrorId(), "Resize.ReadOnlyStream");
    ASSERT_EQ(stream.Read(buffer, 4, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.GetSize64(), 10u);

    TBStreamBufferConst empty(nullptr, 0);
    EXPECT_EQ(empty.SetPos64(10), 1u);
    EXPECT_EQ(TBTestErrorId(), "Resize.ReadOnlyStream");
    ASSERT_EQ(empty.Read(buffer, 4, &got), 0u);
    EXPECT_EQ(got, 0u);
}

TEST(TBStreamCursor, GetPosRefusesPositionsBeyond32Bits)
{
    char const data[] = "abc";
    TBStreamBufferConst stream(data, 3);
    unsigned int position = 7;
    ASSERT_EQ(stream.SetPos64(2), 0u);
    ASSERT_EQ(stream.GetPos(position), 0u);
    EXPECT_EQ(position, 2u);
    // Cut to 32 bits this position would be 2, the value already in the variable. The unchanged 2
    // therefore says nothing, and only the return value shows the failure.
    EXPECT_EQ(stream.SetPos64(0x100000002ull), 1u);
    EXPECT_EQ(stream.GetPos(position), 1u);
    EXPECT_EQ(TBTestErrorId(), "GetPos.TooLarge");
    EXPECT_EQ(position, 2u);
}
