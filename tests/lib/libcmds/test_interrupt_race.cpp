// An interrupt (SIGINT) that comes between the check of the flag and the
// wait for input still ends that wait: ppoll is wrapped (--wrap=ppoll) to
// raise SIGINT just before the real wait. The flag is never lowered, so
// this test has a program of its own.
#include <interrupt.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

extern "C" int __real_ppoll(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask);

namespace {

// How the last wait without end ended: its result and errno.
int wait_result = 0;
int wait_errno = 0;

// As the programs do: the handler only raises the flag.
void on_interrupt(int)
{
    interrupt_raise();
}

} // namespace

// A wait without end gets SIGINT just before it starts; it is bounded here,
// so that a wait that missed the signal ends all the same, as a time-out.
extern "C" int __wrap_ppoll(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask)
{
    if (timeout)
        return __real_ppoll(fds, n, timeout, mask);
    raise(SIGINT);
    const timespec bound = {2, 0};
    wait_result = __real_ppoll(fds, n, &bound, mask);
    wait_errno = errno;
    return wait_result;
}

TEST(InterruptRace, SigintJustBeforeTheWaitEndsIt)
{
    struct sigaction sa = {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &sa, nullptr), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0); // no input, and a writer: the wait has no end
    char buf[16];
    EXPECT_EQ(interrupt_read(fds[0], buf, sizeof buf, nullptr), 0);
    EXPECT_TRUE(interrupt_raised());
    EXPECT_EQ(wait_result, -1) << "the wait ran until its bound: the interrupt came before it";
    EXPECT_EQ(wait_errno, EINTR);
    close(fds[0]);
    close(fds[1]);
}
