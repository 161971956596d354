// The firmware upload and the operations that the generation-3 bootloader
// tables share. Each bl_3.x.cpp describes its version with a bl3_params.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app_info.h"
#include "vyrel_driver.h"

// Which name an image must carry before the flash is erased.
enum bl3_name_rule {
    BL3_NAME_ANY,     // 3.0: no check
    BL3_NAME_STAGE2,  // 3.1: the second-stage bootloader; refusal -1
    BL3_NAME_DEVICE,  // 3.2, 3.3: the SKU in the receiver; refusal -12
};

// How the erase is logged.
enum bl3_erase_log {
    BL3_ERASE_LOG_DEBUG,     // 3.0: "Erase..." and "Success" at debug level
    BL3_ERASE_LOG_INFO,      // 3.1, 3.3: "erasing flash", "Erase...", each page, "Success"
    BL3_ERASE_LOG_INFO_BARE, // 3.2: as 3.1 without "Erase..."
};

enum { BL3_MAX_RESERVED = 2 };

struct bl3_params {
    uint32_t header_address;    // of the application's header in the receiver; 0: not read
    bl3_name_rule name_rule;
    uint32_t reserved[BL3_MAX_RESERVED]; // bytes kept above the application, each its own term
    bl3_erase_log erase_log;
    uint32_t fixed_page_size;   // image page size; 0: as "flash_info" says
    bool uncrypt;               // send "uncrypt" for a plain version-2 image
    bool hold_boot;             // write 0 into a version-2 image's boot_flag
};

// Kept in a namespace: the firmware tables have functions of the same names.
namespace bl3 {

// The upload (see bl_3.*.cpp for the versions). Stamps the caller's image
// header. Returns 0 when the receiver runs the new image, -1 on failure,
// -12 when the receiver holds an application of another SKU, -7 when its
// header could not be read whole, -15 when "flash_info" failed or gave a
// page size no upload can use. A refused image never reaches "erasesec",
// and the receiver's application is started again.
int bl3_upload(const bl3_params *p, unsigned char *buf, size_t len, void *priv, p_bar bar);

// Verifies the application ("checkapp") and starts it ("enterapp", log
// muted). 0, or -1 when the receiver refused it and stays in its bootloader.
int bootloader_enter_app(void);

// scm_hash of "getversion"; 1 when the command fails.
uint32_t bl_scm_hash(void);

// Copies the receiver's pending log text (at most 20 characters and the
// NUL) into log, which holds at least 21 bytes. Returns its length; an
// empty text when "get_log" fails.
int vy_ver4_log(char *log);

}  // namespace bl3
