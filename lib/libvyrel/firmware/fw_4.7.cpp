// Firmware 4.7: IR transmission with 64-byte commands and a busy check.
#include "firmware.h"

#include "fw4_transmit.h"

static int _vy_transmit_raw(uint16_t *buf, uint16_t len, uint16_t ik, uint8_t repeat)
{
    static const ir_tx_gen gen = {64, 52, true};
    return vy_ir_transmit(__func__, gen, buf, len, vy_ik_to_us(__func__, ik), repeat);
}

vy_iface_t *vy_fw_ver4p7_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p6_init();
    if (!iface)
        return nullptr;
    iface->vy_transmit_raw = _vy_transmit_raw;
    return iface;
}
