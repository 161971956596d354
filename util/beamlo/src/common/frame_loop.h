// The receiving loop of listen and decode --listen.
#pragma once

#include "common/device.h"

typedef void (*ir_frame_fn)(ir_packet *p);

// Reads frames from the receiver in app without end and hands each complete
// one to on_frame, flushing standard output after it. A receiver that goes
// away ("error, disconnecting") is closed and waited for. Returns 0 after an
// interrupt; -1 when the receiver came back with too old a firmware, or at
// once when results can no longer be written (a write failed, the reader of
// standard output has gone: looked at before each frame is written and
// while none comes), which the program tells as it ends.
int receive_ir_frames(appdata_priv *app, ir_frame_fn on_frame);
