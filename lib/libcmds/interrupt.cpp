#include "interrupt.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t raised = 0;

// Polls fd for input, at most for timeout (null: without end), until an
// interrupt is raised. SIGINT stays blocked except inside ppoll, so it
// cannot slip in between the check of the flag and the wait. The number of
// ready descriptors, 0 when none is or an interrupt came, -1 on an error.
int poll_input(int fd, const timespec *timeout)
{
    sigset_t sigint, old;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    sigprocmask(SIG_BLOCK, &sigint, &old);
    pollfd p = {fd, POLLIN, 0};
    int ready = 0;
    while (!raised && (ready = ppoll(&p, 1, timeout, &old)) < 0 && errno == EINTR) {
    }
    const int error = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return raised ? 0 : ready;
}

} // namespace

void interrupt_raise(void)
{
    raised = 1;
}

int interrupt_raised(void)
{
    return raised;
}

ssize_t interrupt_read(int fd, void *buf, size_t size, void (*before_wait)(void))
{
    static const timespec kNow = {0, 0};
    for (;;) {
        int ready = poll_input(fd, &kNow);
        if (ready == 0 && !raised) {
            if (before_wait)
                before_wait();
            ready = poll_input(fd, nullptr);
        }
        if (raised)
            return 0;
        if (ready < 0)
            return -1;
        const ssize_t n = read(fd, buf, size);
        // A signal, or input that another reader took first: look again.
        if (n >= 0 || (errno != EINTR && errno != EAGAIN))
            return n;
    }
}
