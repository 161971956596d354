#include "common/frame_loop.h"

#include <interrupt.h>
#include <transport.h>

#include <cstdio>

int receive_ir_frames(appdata_priv *app, ir_frame_fn on_frame)
{
    ir_packet packet = {};
    while (!interrupt_raised()) {
        switch (vy_ir_packet_poll(app->dev, &packet)) {
        case 0:
            break;
        case 1:
            on_frame(&packet);
            fflush(stdout);
            break;
        case -1:
            printf("error, disconnecting\n");
            dev_close(app->dev);
            app->dev = nullptr;
            if (wait_for_device(&app->dev) < 0)
                return -1;
            break;
        default:
            printf("UNKNOWN ERROR\n");
            break;
        }
    }
    return 0;
}
