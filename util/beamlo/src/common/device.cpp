#include "common/device.h"

#include <logging.h>

int vyrel_init(appdata_priv *app)
{
    app->dev = nullptr;
    _log(3, "[I] device not found\n");
    return 0;
}

int vyrel_deinit(appdata_priv *app)
{
    app->dev = nullptr;
    return 0;
}
