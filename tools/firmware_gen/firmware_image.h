// Builders of firmware images without firmware: application images that
// begin with an application-information header (signature 0xBABECAFE) for
// the generation-3 bootloaders, and raw images for generations 1 and 2.
// They write every byte from their own offsets, not from the library's
// records. Used by the placeholder generator and by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwimage {

struct AppImage {
    int header_version = 2;             // 1: 110-byte header, 2: 121-byte header
    std::string name = "Vyrel 2.0 [frint]"; // app_name, the SKU; 30 characters leave no NUL
    uint16_t major = 4, minor = 9, patch = 8;
    size_t size = 4096;                 // whole image length, also app_size
    bool encrypted = false;             // version 2 only
    uint8_t boot_flag = 0x55;           // version 2 only
    uint8_t tested = 0xFF;              // version 2 only; 0 = tested
    uint32_t scm_hash = 0x1234ABCD;
    std::string app_type = "release";
    std::string machine = "builder";
    std::string arch = "cortex-m0";
    std::string branch = "master";
    uint32_t build_timestamp = 1700000000;
};

// The image: header at offset 0, then a byte pattern. app_crc is crc32_slow
// from 0xFFFFFFFF over the bytes from 256 to the end, which the simulated
// bootloader checks (the header itself is stamped during an upload).
std::vector<uint8_t> make_app_image(const AppImage &spec);

// A raw image of `pages` 128-byte pages for bootloaders 1 and 2. It begins
// with a 16-byte marker, "VYSIMFW" and a NUL, then u16 major, minor, patch
// and two zero bytes: the firmware version a simulated receiver comes back
// as. The rest is a byte pattern.
std::vector<uint8_t> make_raw_image(size_t pages, uint16_t major, uint16_t minor, uint16_t patch);

} // namespace fwimage
