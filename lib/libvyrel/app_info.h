// Application-information header: the checks of an image's header, its
// printed summary, and the copy of the header in a generation-3
// bootloader's flash.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <wib/app_info.h>

enum {
    APP_INFO_BOOT_OK = 0x55,        // boot_flag: the application may start
    APP_INFO_DEVICE_SIZE = 256,     // bytes read from the header address
    APP_INFO_ADDR = 0x4000,         // bootloaders 3.0, 3.1, 3.3
    APP_INFO_ADDR_STAGE2 = 0x6C00,  // bootloader 3.2
};

// app_name of the second-stage bootloader image, the one bootloader 3.1 takes.
extern const char APP_INFO_STAGE2_NAME[];

typedef char app_info_name_t[sizeof app_info_v1_t::app_name + 1];

// Checks an image before anything of it reaches a receiver: long enough for
// its header, signed, of header version 1 or 2, and exactly as long as the
// header's app_size. Returns the header version, or 0 after logging why the
// image is refused.
uint32_t app_info_check_image(const unsigned char *buf, size_t len);

// Whether an image of len bytes is whole pages of page_size (not 0);
// false after logging the refusal.
bool app_info_whole_pages(size_t len, uint32_t page_size);

// app_name of a header (at least 110 bytes), as a terminated text.
void app_info_name(const uint8_t *header, app_info_name_t &name);

// Logs why an image named `image` is refused where `expected` (null: no
// name) is wanted, as a two-column table.
void app_info_log_name_refusal(const char *image, const char *expected);

// Logs that a word of the receiver's header, its signature word included,
// could not be read; returns the upgrade's result for it, -VY_EFAULT.
int app_info_unreadable_header(void);

// Logs the summary of a header at information level.
void print_info_v1(const app_info_v1_t *h);
void print_info_v2(const app_info_v2_t *h);

// A bootloader module's copy of the application header in the receiver.
typedef struct {
    uint32_t address;
    uint8_t header[APP_INFO_DEVICE_SIZE];
    app_info_name_t sku;
} app_info_device_t;

// How a header read from a receiver ended.
enum app_info_read {
    APP_INFO_READ_WHOLE,    // signed, every word read
    APP_INFO_READ_UNSIGNED, // no signature: no header
    APP_INFO_READ_PARTIAL,  // signed, a later word could not be read: unknown
    APP_INFO_READ_NONE,     // the signature could not be read: no header known
};

// What a header read tells of the receiver's application. The one rule of
// every check that decides between a name to compare, none, and refusing:
// a header whose signature word was not read is unknown, never "none".
enum app_info_kind {
    APP_INFO_SIGNED,   // signed and read whole
    APP_INFO_UNSIGNED, // the signature word read, and it is not there
    APP_INFO_UNKNOWN,  // a word of a signed header, or the signature word, not read
};
app_info_kind app_info_kind_of(app_info_read outcome);

// Reads one word of a header at `offset`; false when it could not be read.
typedef bool (*app_info_word_fn)(uint32_t offset, uint32_t *word, void *ctx);

// How a read of header words ended.
struct app_info_words {
    uint32_t held;         // bytes read from the start: [0, held)
    bool failed;           // the word at `held` failed twice; else it was not asked
    app_info_read outcome;
};

// Reads the 256-byte header into `header` (first filled with 0xFF) a word
// at a time. A word that fails is asked once more (and the replies still
// queued after a retry are dropped); one that fails twice ends the read.
// *silent is set when both tries got no reply at all; while it is set the
// receiver is asked nothing.
app_info_words app_info_read_words(app_info_word_fn read, void *ctx, uint8_t *header, bool *silent);

// As app_info_read_words, for a read of the receiver's SKU, whose outcome
// is kept for app_info_last_read. Returns whether every word was read.
bool app_info_read_sku_words(app_info_word_fn read, void *ctx, uint8_t *header);

// Outcome of the last SKU read. app_info_forget_read sets it to
// APP_INFO_READ_NONE (nothing read: unknown) before a read;
// app_info_note_read records the outcome of a read that is no header read.
app_info_read app_info_last_read(void);
void app_info_forget_read(void);
void app_info_note_read(app_info_read outcome);

// One word of a generation-3 bootloader's flash by "peek", asked as a
// header word is (app_info_read_words). False when it failed twice or the
// receiver is silent.
bool app_info_peek_word(uint32_t addr, uint32_t *word, bool *silent);

// Reads the 256 bytes from `address` with "peek" (app_info_read_words).
app_info_words app_info_read_peeks(uint32_t address, uint8_t *header, bool *silent);

// Reads d's header for its SKU (app_info_read_sku_words). Returns d->header
// when every word was read; else null, the words not read left 0xFFFFFFFF
// (app_info_last_read tells a header without signature from one read in
// part).
uint8_t *vy_get_header(app_info_device_t *d);

// The SKU (app_name) of the application in the receiver, read afresh:
// printed on standard output for a version-1 header, silent for version 2,
// null for other versions, without signature or when the header could not
// be read whole. Valid until the next read.
const char *app_info_device_sku(app_info_device_t *d);
