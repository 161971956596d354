// Raw and serial recognisers.
#include "ir_signal.h"

// Holds its place in the table; serial frames are read by tryAirAsync.
void Signal::tryAsync() {}
