// The receiver's own protocol: seven pulse-distance bits, a flag bit told by
// the length of the space at position 17, then eleven bi-phase bits with
// 840 half-cells. The target platform is a 4-bit index.
#include "bits.h"
#include "handlers.h"

#include <cstdio>

namespace {

constexpr int VYREL_T = 1680;
constexpr int VYREL_T2 = 840;
constexpr int VYREL_FLAG_SPACE = 17;
constexpr uint16_t VYREL_FLAG_MIN = 4900;
constexpr uint32_t VYREL_TAIL_BITS = 11;

// Target platforms by index; indexes 8 to 15 have no name.
const char devs[8][10] = {"Kodi", "Plex", "FireTV", "NVIDIA", "PS3/PS4", "WMCE", "XBOX", "MadVR"};
const char *const UNNAMED_DEV = "Unknown";

bool vyrel_is_one(uint16_t space)
{
    return space <= 1259;
}

int vyrel_decode(ir_t *ir, ir_prot *p)
{
    uint32_t value = read_every_other(ir, 3, 15, vyrel_is_one) << 2;
    int start = VYREL_FLAG_SPACE + 2;
    if (duration_at(ir, VYREL_FLAG_SPACE) > VYREL_FLAG_MIN) {
        value |= 1;
        start = VYREL_FLAG_SPACE + 1;
    }
    uint32_t bits = 0;
    manchester_from(ir, start, VYREL_TAIL_BITS, &value, &bits, VYREL_T, VYREL_T2);

    const uint32_t id = (value >> 12) & 0xFF;
    const uint32_t device = (value >> 8) & 0xF;
    const uint32_t command = value & 0xFF;
    p->protocol = RC_PROTO_VYREL;
    p->scancode = value;
    p->bits = bits;
    printf(":: %-8s :: VYREL-%-7s - scancode: 0x%08X :: ", "VYREL",
           device < 8 ? devs[device] : UNNAMED_DEV, value);
    printf("{ID: 0x%02X  Device: 0x%02X  Command: 0x%02X}\n", id, device, command);
    return static_cast<int>(value);
}

} // namespace

const IR_PROTOCOL_HANDLER vyrel_handler = {proto_bit(RC_PROTO_VYREL), vyrel_decode, nullptr,
                                           nullptr, 36000, 25000};
