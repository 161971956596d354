// The 40-column text progress bar that transfers draw on standard output.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Whole percent of position out of total, truncated; 100 for a total of
// 0 or less. The bar and the upload callbacks show this same number.
int pbar_percent(float position, float total);

// Draws "[===>   ] p%" and a carriage return for start out of end.
// A total of 0 draws 100 %.
void print_progress_bar(float start, float end);

#ifdef __cplusplus
}
#endif
