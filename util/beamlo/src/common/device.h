// The tool's device layer: the receiver is opened before the commands run
// and closed after them.
#pragma once

#include "appdata.h"

// Pre-command function: a missing receiver is no error.
int vyrel_init(appdata_priv *app);
// Post-command function.
int vyrel_deinit(appdata_priv *app);
