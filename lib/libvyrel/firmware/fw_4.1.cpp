// Firmware 4.1: the debug-pipe query names its pipe; normalisation.
#include "firmware.h"

#include <wib/fw4.h>

#include "config_transfer.h"
#include "fw4_commands.h"

// State of one debug pipe: the reply byte, or -12.
static int vy_get_debug_pipe_v4p1(uint32_t pipe)
{
    uint8_t buf[FW4_CMD_LEN] = {0};
    wib::write_log_pipe(buf, log_pipe{LOG_PIPE_QUERY, pipe, 0});
    if (_vy_send_msg("debug_pipe", buf, FW4_CMD_LEN) < 0)
        return -EWRONGDEV;
    return buf[0];
}

vy_iface_t *vy_fw_ver4p1_init(void)
{
    vy_iface_t *iface = vy_fw_ver4p0_init();
    if (!iface)
        return nullptr;
    iface->vy_set_debug_pipe = vy_set_debug_pipe_v4;
    iface->vy_get_debug_pipe = vy_get_debug_pipe_v4p1;
    iface->vy_normalize_config = _vy_normalize_config;
    return iface;
}
