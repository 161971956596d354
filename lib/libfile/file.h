// Whole-file reading and writing.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads the file at loc into a new buffer of size + 1 bytes (the spare byte is
// not written) stored through buf; the caller frees it.
// Returns the size, -14 for a missing path, an unopenable or unreadable file,
// -12 when the allocation failed (buf then holds null).
ssize_t file_to_buf(const char *loc, unsigned char **buf, const char *ops);

// Writes len bytes of buf to loc, opened with ops.
// Returns len, or -9 when nothing complete could be written.
ssize_t buf_to_file(const char *loc, unsigned char *buf, size_t len, const char *ops);

#ifdef __cplusplus
}
#endif
