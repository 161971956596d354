// Standard output through a stream that notes what its writes did: whether
// the text written last left a line open, and the first write that failed.
// Until std_output_watch is called standard output is the C library's own
// and nothing is noted.
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Puts standard output (descriptor 1) under watch, buffered by lines at a
// terminal, else in blocks of BUFSIZ. 0, or -1 when the stream could not be
// made (standard output then stays as it was).
int std_output_watch(void);
// Called after a flush of standard output, before a message on standard
// error: when both go to the same place and the text written last left a
// line open, ends that line, so that the message starts one of its own.
void std_output_end_line(void);
// Flushes standard output and returns the errno of the first write that
// failed since the watch began, this flush included, or 0.
int std_output_error(void);
// The same without a flush, cheap enough to ask after every result: loops
// that only print results stop at the first write that failed.
int std_output_lost(void);
// std_output_lost, after looking whether the reader of standard output (a
// pipe's, a socket's) has gone, which counts as a failed write (EPIPE): for
// a loop that waits for results to print, without a write to fail.
int std_output_reader_gone(void);
// Whether the failure std_output_reader_gone noted is all there is: the
// reader was found gone before any write failed.
int std_output_reader_left(void);
// Standard output's stream past the watch, for what is no result (line
// editing): it leaves no line of results open. stdout before the watch.
FILE *std_output_unwatched(void);

#ifdef __cplusplus
}
#endif
