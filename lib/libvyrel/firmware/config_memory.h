// Configuration memory of firmware 0.x to 3.x, read and written a byte at a
// time through the table's peek and poke: size, counts, dump, backup files
// and deleting one stored button. A saved memory is a version-1 image.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Records stored, or the size read's code (-1 for a size of 1024 or more).
int vy_ver2_keys_recorded(void);
// Free records, or the size read's code.
int vy_ver2_keys_remaining(void);
// Prints the stored keys. 0, the size read's code, -5, or -16.
int vy_ver2_display_config(void);
// Saves the memory to a file (written whole, or not at all). 0, -6 for a
// missing or too long path or a failed write, the size read's code, -1 for
// a memory that holds no valid image, -5, or -16. The 1.x variant also
// refuses an empty path with -1.
int vy_ver1_save_config(const char *loc);
int vy_ver2_save_config(const char *loc);
// Writes a version-1 image file into the memory. 0, -6 when the file
// cannot be read, -8 when it is no version-1 image (nothing written), -16
// when a write fails.
int vy_ver2_load_config(const char *user_file);
// Deletes stored button `index` (from 0). 0, -1 for a bad index or a
// failed read (nothing written), -16 when a write fails.
int vy_ver2_delete_index(int index);

#ifdef __cplusplus
}
#endif
