// firmware_gen: writes the placeholder firmware the program carries when no
// real images are given: application images with the right headers, SKUs
// and versions, raw images for the older bootloaders, and the version texts.
// The virtual receiver accepts them; a real receiver must never get them.
//
// usage: firmware_gen <folder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "firmware_image.h"

namespace {

// Version of the built-in images for firmware 4.x, and for older receivers
// (read as six characters: "3.11.0").
const uint16_t kMajor = 4, kMinor = 9, kPatch = 8;
const char kVersionText[] = "4.9.8\n";
const char kLegacyVersionText[] = "3.11.00\n";
const uint16_t kLegacyMajor = 3, kLegacyMinor = 11, kLegacyPatch = 0;

const size_t kAppSize = 16 * 1024;
const size_t kStage2Size = 0x2B00; // what bootloader 3.1 requires
const size_t kRawPages = 64;

using Bytes = std::vector<uint8_t>;

struct Output {
    std::string name;
    Bytes bytes;
};

Bytes text(const char *t)
{
    return Bytes(t, t + strlen(t));
}

fwimage::AppImage placeholder(const std::string &sku)
{
    fwimage::AppImage spec;
    spec.name = sku;
    spec.major = kMajor;
    spec.minor = kMinor;
    spec.patch = kPatch;
    spec.size = kAppSize;
    spec.machine = "generated";
    spec.branch = "main";
    return spec;
}

Bytes application(const std::string &sku)
{
    return fwimage::make_app_image(placeholder(sku));
}

// The second-stage bootloader that 3.1 installs; it reports 3.2.
Bytes stage2()
{
    fwimage::AppImage spec = placeholder("Stage2 1.0 [null]");
    spec.header_version = 1;
    spec.major = 3;
    spec.minor = 2;
    spec.patch = 0;
    spec.size = kStage2Size;
    return fwimage::make_app_image(spec);
}

std::vector<Output> outputs()
{
    const Bytes raw = fwimage::make_raw_image(kRawPages, kLegacyMajor, kLegacyMinor, kLegacyPatch);
    return {
        {"version.txt", text(kVersionText)},
        {"version_v1.txt", text(kLegacyVersionText)},
        {"vyrel.bl.1.4.bin", raw},
        {"vyrel.bl.2.0.bin", raw},
        {"stage2.ossel.release.bin", stage2()},
        {"ossel.release.bin", application("Vyrel 2.0 [ossel]")},
        {"frint.release.bin", application("Vyrel 2.0 [frint]")},
        {"pemby.release.bin", application("Vyrel 2.0 [pemby]")},
        {"marl1.release.bin", application("Vyrel 2.0 [marl1]")},
    };
}

// Writes next to the target and renames when complete, so a failed run
// never leaves a half-written file under the final name.
bool write_file(const std::string &path, const Bytes &bytes)
{
    const std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "firmware_gen: cannot write %s: %s\n", tmp.c_str(), strerror(errno));
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = fclose(f) == 0;
    if (!written || !closed || rename(tmp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "firmware_gen: cannot write %s: %s\n", path.c_str(), strerror(errno));
        remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: firmware_gen <folder>\n");
        return 2;
    }
    for (const Output &o : outputs())
        if (!write_file(std::string(argv[1]) + "/" + o.name, o.bytes))
            return 1;
    return 0;
}
