// Progress of an upload: the caller's callback and the console bar.
#pragma once

#include "vyrel_driver.h"

// Reports position out of total: bar (if set) gets the integer percent
// and priv, then "\r\r" and the console bar go to standard output. A total
// of 0 reports 100.
void vy_progress(p_bar bar, void *priv, float position, float total);
