// The interrupt flag: the signal handler only raises it; loops that wait
// for input check it and stop.
#pragma once

#include <sys/types.h>

void interrupt_raise(void); // async-signal-safe
int interrupt_raised(void);

// read(2) that waits for input only while no interrupt (SIGINT) has been
// raised: returns 0, as at the end of input, once one has. An interrupt that
// comes just before the wait is not missed.
ssize_t interrupt_read(int fd, void *buf, size_t size);
