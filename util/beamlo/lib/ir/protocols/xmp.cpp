// XMP: sixteen nibbles, each told by the length of a 210 mark and the space
// after it, in two halves of eight parted by a long gap. Each half carries a
// checksum nibble.
#include "handlers.h"

#include <logging.h>

namespace {

constexpr int XMP_NIBBLES = 16;
constexpr uint16_t XMP_MAX_NIBBLE_SPACE = 10999; // longer: the gap between the halves
// Nibble n covers sums from 835 + 136n to 970 + 136n; a 210 mark with a 1033 space gives 408 / 136
// = 3.
constexpr int XMP_NIBBLE_BASE = 835;
constexpr int XMP_NIBBLE_STEP = 136;
constexpr int XMP_NIBBLE_MAX = 15;
constexpr uint8_t XMP_OEM = 0x44;

int ir_xmp_decode(ir_t *ir, ir_prot *p)
{
    int n[XMP_NIBBLES] = {}; // missing nibbles read as 0
    int found = 0;
    for (int pos = 1; pos < ir->count; pos += 2) {
        // The gap is skipped without advancing found, so the second half follows on directly from
        // n[8].
        if (ir->buf[pos] > XMP_MAX_NIBBLE_SPACE)
            continue;
        // Keeps found inside n; the nibbles already read are still decoded.
        if (found == XMP_NIBBLES) {
            LOG_W("more than %d nibbles, ignoring the rest\n", XMP_NIBBLES);
            break;
        }
        // Mark and space are added so that a late or early edge between them cancels out. pos
        // starts at 1, so pos - 1 is always valid.
        const int nibble = (ir->buf[pos - 1] + ir->buf[pos] - XMP_NIBBLE_BASE) / XMP_NIBBLE_STEP;
        if (nibble < 0 || nibble > XMP_NIBBLE_MAX) {
            // No nibble: the frame fails its checksum.
            LOG_E("checksum errors: nibble %d out of range: %d\n", found, nibble);
            p->scancode = 0;
            return 0;
        }
        n[found++] = nibble;
    }

    // Starting from 15, a half passes when its eight nibbles add up to a multiple of 16: 32 gives
    // 47 % 16 = 15. A mismatch is logged and decoding goes on.
    int sum1 = 15, sum2 = 15;
    for (int i = 0; i < 8; i++) {
        sum1 += n[i];
        sum2 += n[i + 8];
    }
    sum1 %= 16;
    sum2 %= 16;
    if (sum1 != 15 || sum2 != 15)
        LOG_E("checksum errors sum1=0x%X sum2=0x%X\n", sum1, sum2);

    // n[1], n[3] and n[9] count only in the sums, so the subdevice is put together around n[1]:
    // n[0] = 1 and n[2] = 6 give 0x16.
    const uint32_t subdevice = n[0] * 16 + n[2];
    const uint32_t oem = n[4] * 16 + n[5];
    const uint32_t device = n[6] * 16 + n[7];
    const uint32_t subdevice2 = n[8] * 16 + n[11];
    const uint32_t toggle = n[10];
    const uint32_t obc1 = n[12] * 16 + n[13];
    const uint32_t obc2 = n[14] * 16 + n[15];
    // The toggle and OEM nibbles are left out, so a change of toggle doesn't change the scancode.
    // Device 0x10, subdevice 0x16, obc1 0x0F and obc2 0x00 give 0x10160F00.
    const uint32_t scancode = device << 24 | subdevice << 16 | obc1 << 8 | obc2;

    if (subdevice2 != subdevice)
        LOG_W("subaddress nibbles mismatch 0x%02X != 0x%02X\n", subdevice, subdevice2);
    if (oem != XMP_OEM)
        LOG_W("Warning: OEM nibbles 0x%02X. Expected 0x44\n", oem);
    LOG_V("XMP-1     \n");
    LOG_V("Device:    0x%02X   \n", device);
    LOG_V("SubDevice: 0x%02X   \n", subdevice);
    LOG_V("OBC:       0x%04X%04X\n", obc2, obc1);
    LOG_V("OBC1:      0x%02X  \n", obc1);
    LOG_V("OBC2:      0x%02X \n", obc2);
    LOG_V("subaddr2:  0x%02X  \n", subdevice2);
    LOG_V("oem:       0x%02X \n", oem);
    LOG_V("sancode    0x%02X  \n", scancode);
    LOG_V("toggle:    0x%02X  \n", toggle);
    LOG_V("XMP-1     Device: 0x%02X   SubDevice: 0x%02X   OBC: 0xFFFFFFFFFFFFFFFFFFFFFFFF%04X%04X\n",
          device, subdevice, obc2, obc1);

    print_result_line("XMP", scancode);
    p->protocol = RC_PROTO_XMP;
    p->scancode = scancode;
    return static_cast<int>(scancode);
}

} // namespace

const IR_PROTOCOL_HANDLER xmp_handler = {proto_bit(RC_PROTO_XMP), ir_xmp_decode, nullptr, nullptr,
                                         38000, 20000};
