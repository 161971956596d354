#include "interrupt.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t raised = 0;

} // namespace

void interrupt_raise(void)
{
    raised = 1;
}

int interrupt_raised(void)
{
    return raised;
}

ssize_t interrupt_read(int fd, void *buf, size_t size)
{
    // SIGINT stays blocked except inside ppoll, so it cannot slip in between
    // the check of the flag and the wait.
    sigset_t sigint, old;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    sigprocmask(SIG_BLOCK, &sigint, &old);
    pollfd p = {fd, POLLIN, 0};
    int ready = -1;
    while (!raised && (ready = ppoll(&p, 1, nullptr, &old)) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (raised)
        return 0;
    if (ready < 0)
        return -1;
    return read(fd, buf, size);
}
