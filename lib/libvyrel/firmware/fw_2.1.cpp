// Firmware 2.1 to 2.6: command table.
#include "firmware.h"

#include "logging.h"
#include "vendor_requests.h"

// Extends the 2.0 table with reading and setting the builtin profile support; 3.0 builds on the
// result, so it inherits both.
vy_iface_t *vy_fw_ver2p1_init(void)
{
    vy_iface_t *t = vy_fw_ver2_init();
    if (!t) {
        LOG_E("Could not allocate memory\n");
        return nullptr;
    }
    t->vy_get_builtin_profile_support = vy_ver2p1_get_builtin_profile_support;
    t->vy_set_builtin_profile_support = vy_ver2p1_set_builtin_profile_support;
    return t;
}
