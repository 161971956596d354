// The interrupt flag: the signal handler only raises it; every wait that an
// interrupt must end checks it and stops.
#pragma once

#include <sys/types.h>

void interrupt_raise(void); // async-signal-safe
int interrupt_raised(void);

// read(2) for input that may have to be waited for (a pipe, a FIFO, a
// terminal, a socket): returns 0, as at the end of input, once an interrupt
// (SIGINT) has been raised, also one that comes just before the wait or
// while input is being looked for. before_wait, when not null, runs only
// when no input is there yet, just before the wait.
ssize_t interrupt_read(int fd, void *buf, size_t size, void (*before_wait)(void));
