/*
 * Puts one end of a pipe on each descriptor list and checks that closing the lists closes both
 * ends.
 */
#include "TBStreamTestSupport.h"

#include <fcntl.h>

#include "TBIOChildDescriptors.h"

TEST(TBIOChildDescriptors, ClosesEveryListedDescriptor)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    TBIODescriptorRecord none = {-1, nullptr};
    TBIODescriptorRecord write = {fds[1], &none};
    TBIODescriptorRecord read = {fds[0], nullptr};
    EXPECT_EQ(GetListedDescriptors(), nullptr);
    GetListedDescriptors() = &write;
    GetListedStreamDescriptors() = &read;
    CloseListedDescriptors();
    CloseListedStreamDescriptors();
    // The records live in this stack frame, so the lists must let go of them before the test
    // returns.
    GetListedDescriptors() = nullptr;
    GetListedStreamDescriptors() = nullptr;
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
}
