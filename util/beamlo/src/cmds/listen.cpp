// The `listen' command: prints every IR frame the receiver sees, until an
// interrupt or a reconnected receiver whose firmware is too old.
#include "common/device.h"
#include "common/frame_loop.h"
#include "common/printers.h"

#include <cmds.h>
#include <dict.h>
#include <logging.h>

#include <cstdio>

namespace {

const cmd_opt listen_options[] = {
    {"elapsed", "show elapsed time", 'e', "elapsed"},
    {"pronto", "not yet supported", 'p', "pronto"},
    {"raw",
     "print out timing, compatible with IR Scrutinizer\n"
     "                           +9045 -4456 +610",
     'r', "raw"},
    {"analysir",
     "comma delimited timing in microseconds\n"
     "                           :e:45\n"
     "                           0, 9045, 4456, 610",
     'a', "analysir"},
    {"comma",
     "comma delimited list\n"
     "                           9045, 4456, 610",
     'c', "comma"},
    {"distance", "distance\n", 'd', "distance"},
    {},
};

// The first of raw, pronto, analysir and comma that was given; raw without
// any.
ir_printer_fn choose_printer(dictionary *opts)
{
    static const struct {
        const char *option;
        ir_printer_fn printer;
    } printers[] = {
        {"raw", print_raw},
        {"pronto", print_pronto},
        {"analysir", print_analysir},
        {"comma", print_comma_delim},
    };
    for (const auto &p : printers)
        if (dict_has_key(opts, p.option))
            return p.printer;
    return print_raw;
}

int listen(int, const char **, const cmd *, void *appdata, dictionary *opts)
{
    appdata_priv *app = static_cast<appdata_priv *>(appdata);
    if (vy_version_require(app->dev, 4, 6, __func__) != 0)
        return -1;
    morvane_iface_en(app->dev, 1);
    if (dict_has_key(opts, "elapsed"))
        set_elapsed_flag(1);
    const ir_printer_fn print_it = choose_printer(opts);
    return receive_ir_frames(app, print_it);
}

const cmd cmd_entry_listen = {
    "listen", listen, "listens to incoming morvane report id", "usage: listen <opts>", nullptr,
    listen_options,
};

} // namespace

REGISTER_CMD(listen)
