/*
 * Polls the receiver until an interrupt is raised, turning each poll result into a callback, a
 * reconnect or an early return.
 */
#include "common/frame_loop.h"

#include <interrupt.h>
#include <std_output.h>
#include <transport.h>

#include <cstdio>

int receive_ir_frames(appdata_priv *app, ir_frame_fn on_frame)
{
    ir_packet packet = {};
    while (!interrupt_raised()) {
        switch (vy_ir_packet_poll(app->dev, &packet)) {
        case 0:
            if (std_output_reader_gone())
                return -1;
            break;
        case 1:
            // A reader that has gone is found before a write fails.
            if (std_output_reader_gone())
                return -1;
            on_frame(&packet);
            // Buffered output can fail only once it is written out, so the flush comes before the
            // check for loss.
            fflush(stdout);
            if (std_output_lost())
                return -1;
            break;
        case -1:
            printf("error, disconnecting\n");
            dev_close(app->dev);
            // Cleared before the wait, so app doesn't keep the closed handle.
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
