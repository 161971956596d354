// VYREL_VIRTUAL_RECEIVER: "persona[,key=value...]" or "key=value,..." with
// the keys persona, version, sku, boot, app, autopress (ms) and delay (ms).
#include "bus.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vr::detail {

namespace {

bool to_ms(const std::string &text, uint32_t &ms)
{
    char *end = nullptr;
    const unsigned long v = strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || v > 3600000)
        return false;
    ms = uint32_t(v);
    return true;
}

} // namespace

bool configure(Bus &b, const std::string &text)
{
    Plug plug;
    uint32_t autopress = 0;
    uint32_t delay = b.reenumerate_delay_ms;
    std::istringstream items(text);
    std::string item;
    bool first = true;
    while (std::getline(items, item, ',')) {
        const size_t eq = item.find('=');
        const std::string key = eq == std::string::npos ? "" : item.substr(0, eq);
        const std::string value = eq == std::string::npos ? item : item.substr(eq + 1);
        bool ok = true;
        if (key == "persona" || (key.empty() && first))
            plug.persona = value;
        else if (key == "version")
            plug.version = value;
        else if (key == "sku")
            plug.sku = value;
        else if (key == "boot")
            plug.boot_version = value;
        else if (key == "app")
            plug.app_version = value;
        else if (key == "autopress")
            ok = to_ms(value, autopress);
        else if (key == "delay")
            ok = to_ms(value, delay);
        else
            ok = false;
        if (!ok) {
            fprintf(stderr, "VYREL_VIRTUAL_RECEIVER: cannot use '%s'\n", item.c_str());
            return false;
        }
        first = false;
    }
    try {
        const int id = b.plug(plug);
        b.find(id)->rx.autopress_ms = autopress;
    } catch (const std::invalid_argument &e) {
        fprintf(stderr, "VYREL_VIRTUAL_RECEIVER: %s\n", e.what());
        return false;
    }
    b.reenumerate_delay_ms = delay;
    // Outside tests the program's own clock runs: virtual time follows it.
    b.follow_real_time = true;
    return true;
}

} // namespace vr::detail
