#include "crc.h"

namespace {

// One register of `Width` bits fed a byte at a time from its top. Each of the
// eight steps shifts by `Step` places and applies the polynomial when the bit
// `Test` was set before the shift.
template <typename Reg, unsigned Width, unsigned Step, Reg Test, Reg Poly>
Reg crc_bytes(const uint8_t *data, size_t len, Reg crc)
{
    for (size_t i = 0; i < len; ++i) {
        crc = Reg(crc ^ (Reg(data[i]) << (Width - 8)));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & Test) ? Reg((crc << Step) ^ Poly) : Reg(crc << Step);
    }
    return crc;
}

} // namespace

using Crc8 = uint8_t (*)(const uint8_t *, size_t, uint8_t);
constexpr Crc8 crc8 = crc_bytes<uint8_t, 8, 1, 0x80, 0x07>;

uint8_t crc8_slower(const uint8_t *buf, size_t len)
{
    return crc8(buf, len, 0);
}

uint8_t crc8_slow(const uint8_t *data, uint32_t len, uint8_t crc)
{
    return crc8(data, len, crc);
}

uint16_t crc16_slow(const uint8_t *data, uint32_t len, uint16_t crc)
{
    return crc_bytes<uint16_t, 16, 2, 0x4000, 0x1021>(data, len, crc);
}

uint32_t crc32_slow(const uint8_t *data, uint32_t len, uint32_t crc)
{
    return crc_bytes<uint32_t, 32, 2, 0x40000000u, 0x04C11DB7u>(data, len, crc);
}
