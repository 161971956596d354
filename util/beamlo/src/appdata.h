// The tool's application data, handed to every command and to the pre- and
// post-command functions.
#pragma once

namespace wib {
struct dev_t; // the open receiver's transport object
}

struct appdata_priv {
    wib::dev_t *dev; // null when no receiver is open
};
