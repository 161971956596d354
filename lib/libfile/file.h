// Whole-file reading and writing.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads the file at loc into a new buffer of size + 1 bytes (the spare byte is
// not written) stored through buf; the caller frees it.
// Returns the size, -14 for a missing path, buffer pointer or mode, or an
// unopenable or unreadable file, -12 when the allocation failed (buf then
// holds null).
ssize_t file_to_buf(const char *loc, unsigned char **buf, const char *ops);

// Writes len bytes of buf to loc, opened with ops.
// Returns len, or -9 when nothing complete could be written.
ssize_t buf_to_file(const char *loc, unsigned char *buf, size_t len, const char *ops);

// Replaces the file loc names with len bytes of buf as one step: written
// beside it under a short temporary name, then renamed over it, so a
// failure leaves the old file whole. A symbolic link is followed and its
// target replaced; the target keeps its permission bits (a new file gets
// 0666 less the umask). A file this user could not write in place is
// refused and kept. The folder is synced after the rename.
// Returns len, or -9 after logging.
ssize_t replace_file(const char *loc, const unsigned char *buf, size_t len);

// Syncs the folder that holds the file loc names (through symbolic links),
// so a rename that replaced it there survives a power loss.
// Returns 0, or -9 after logging.
int sync_folder_of(const char *loc);

#ifdef __cplusplus
}
#endif
