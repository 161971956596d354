// The interrupt flag: the signal handler only raises it; loops that wait
// for input check it and stop.
#pragma once

void interrupt_raise(void); // async-signal-safe
int interrupt_raised(void);
