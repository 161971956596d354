// The `listen' command: prints every IR frame the receiver sees, until an
// interrupt or a reconnected receiver whose firmware is too old.
#include "common/device.h"
#include "common/printers.h"

#include <cmds.h>
#include <dict.h>
#include <interrupt.h>
#include <logging.h>
#include <transport.h>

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
    if (vy_version_compare(app->dev, 4, 6) != 0) {
        LOG_E("Error: version >= 4.6.x required\n");
        return -1;
    }
    morvane_iface_en(app->dev, 1);
    if (dict_has_key(opts, "elapsed"))
        set_elapsed_flag(1);
    const ir_printer_fn print_it = choose_printer(opts);

    ir_packet packet = {};
    while (!interrupt_raised()) {
        switch (vy_ir_packet_poll(app->dev, &packet)) {
        case 0:
            break;
        case 1:
            print_it(&packet);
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

const cmd cmd_entry_listen = {
    "listen", listen, "listens to incoming morvane report id", "usage: listen <opts>", nullptr,
    listen_options,
};

} // namespace

REGISTER_CMD(listen)
