// Timing printers: one captured frame to standard output as raw timing
// ("+9045 -4456 +610 "), a comma-separated list, the "analysir" list or
// Pronto hex. With the elapsed flag set (set_elapsed_flag) the first three
// start with the frame's elapsed value.
#pragma once

#include "common/device.h"

#include <ir_types.h>

typedef void (*ir_printer_fn)(ir_packet *p);

void print_raw(ir_packet *p);
void print_comma_delim(ir_packet *p);
void print_analysir(ir_packet *p);
// Runs the recogniser on the frame (it prints its result line first), then
// prints the Pronto words with the fixed carrier word 0x006D.
void print_pronto(ir_packet *p);

// Copies a frame into the analysis frame ir (te = the frame's elapsed
// value). False, with ir unchanged, for a frame that cannot be analysed: an
// empty one, one longer than the analysis frame, or one with a duration
// above 14000 us.
bool to_analysis_frame(const ir_packet *p, ir_t *ir);
