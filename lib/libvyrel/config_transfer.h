// Configuration transfer of firmware 4.x: download of the version-2 image,
// backups, the three upload variants, the settings block with its built-in
// profile (ROM table) bits, the checksum update and normalisation.
#pragma once

#include <stdint.h>

// Image lengths a receiver may report: the empty image up to 64 KiB.
enum { CONFIG_LEN_MIN = 28, CONFIG_LEN_MAX = 64 * 1024, CONFIG_ROM_TABLES = 5 };

// Downloads the image with exchanges of buf_size (32 or 64) bytes, drawing
// the console bar when show_pbar is set. Returns its length and the image
// in *config (length + 1 bytes, the caller frees it); -1 (nothing in
// *config) for a bad buf_size, a refused exchange or a length outside
// CONFIG_LEN_MIN..CONFIG_LEN_MAX; -5 when memory runs out.
int get_config(uint8_t **config, uint8_t buf_size, uint8_t show_pbar);

// Backups: the receiver's image, written only when it is a valid version-2
// image, to a temporary file renamed over path. 0; -1 when the download
// failed or the image is not valid; -6 for no path, a path above 300
// characters, or a failed write (an older file then stays as it was).
// 32-byte exchanges (4.0-4.4), 64-byte exchanges (4.5 on).
int vy_ver4_save_config(const char *loc);
int vy_ver_save_config(const char *loc);

// Prints the stored buttons. 0 or -1.
int vy_ver4_display_config(void);

// Restores a backup file of either version (version 1 converted first):
// byte by byte (4.0-4.2), in 15-byte (4.3-4.4) or 47-byte (4.5 on) chunks.
// 0; -1 for an invalid file (nothing sent) or a refused write; -6 when the
// file cannot be read.
int vy_ver4_load_config(const char *user_file);
int vy_ver4p3_load_config(const char *user_file);
int vy_ver_load_config(const char *user_file);

// Built-in profile tables 0-4 of the settings block. Switch: 0; -1 when the
// settings cannot be read or written or the checksum not updated; -8 for a
// table above 4 (nothing written). A write that fails or is thrown out of
// part-way puts back the bytes it changed. Query: 0 or 1, -1 or -8.
int vy_rom_table_enable(uint32_t table, uint8_t en);
int vy_get_rom_table_v4(uint32_t table);

// Asks the receiver to recompute the image's checksum. 0 or -1.
int vy_update_crc(void);

// Gives every stored button the most common inter-key value (130 counts as
// unset; a tie goes to the value seen first), then updates the checksum.
// An image without a counted value is left untouched. 0 or -1.
int _vy_normalize_config(void);
