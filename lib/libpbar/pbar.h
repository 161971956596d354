// The 40-column text progress bar that transfers draw on standard output.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Draws "[===>   ] p%" and a carriage return for start out of end.
// A total of 0 draws 100 %.
void print_progress_bar(float start, float end);

#ifdef __cplusplus
}
#endif
