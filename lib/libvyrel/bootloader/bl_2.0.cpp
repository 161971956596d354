// Bootloader 2: command table, and the product type that firmware 3.x
// shares.
#include "bootloader.h"

#include "determine_iface.h"
#include "logging.h"

enum { PRODUCT_BYTE = 3 };

int vy_ver2_product_type(void)
{
    int byte = vy_eeprom_peek(PRODUCT_BYTE);
    if (byte < 0) {
        LOG_E("Error reading byte\n");
        return -LIBUSBERR;
    }
    switch ((byte >> 1) & 3) {
    case 2:
        LOG_D("variant: kestle\n");
        return 3;
    case 3:
        LOG_D("variant: vyrel\n");
        return 2;
    default:
        LOG_E("unknown or unsupported variant: %d\n", byte);
        return -1;
    }
}

vy_iface_t *vy_bl_ver2_init(void)
{
    return vy_iface_alloc();
}
