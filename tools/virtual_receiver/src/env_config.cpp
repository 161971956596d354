// VYREL_VIRTUAL_RECEIVER: "persona[,key=value...]" or "key=value,..." with
// the keys of README.md.
#include "bus.h"
#include "ir_file.h"

#include <printable.h>
#include <wib/packet.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vr::detail {

namespace {

constexpr uint32_t DEFAULT_IR_GAP_MS = 500;

// Accepts milliseconds up to one hour: "3600000" passes, while "3600001", "5s" and "" do not.
// strtoul leaves end at the first character it cannot use, so anything but the terminator there
// means trailing text. On failure ms is left alone.
bool to_ms(const std::string &text, uint32_t &ms)
{
    char *end = nullptr;
    const unsigned long v = strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || v > 3600000)
        return false;
    ms = uint32_t(v);
    return true;
}

// The optional keeps "not given" apart from 0: plug=0 still schedules a replug in configure, a
// missing plug key does not.
bool to_ms(const std::string &text, std::optional<uint32_t> &ms)
{
    uint32_t v = 0;
    if (!to_ms(text, v))
        return false;
    ms = v;
    return true;
}

bool to_flag(const std::string &text, bool &flag)
{
    if (text != "0" && text != "1")
        return false;
    flag = text == "1";
    return true;
}

// A named command's name: 1 to 10 characters.
bool is_command_name(const std::string &text)
{
    return !text.empty() && text.size() < CMD_NAME_SIZE;
}

// Gathers the parsed settings first, so that configure can refuse a bad item before it has touched
// the bus.
struct Config {
    Plug plug;
    uint32_t autopress = 0;
    bool press_repeat = false;
    uint32_t delay = 0;
    std::optional<uint32_t> plug_ms, unplug_ms, replug_ms;
    std::string ir_file;
    uint32_t ir_gap_ms = DEFAULT_IR_GAP_MS;
    bool ir_loop = false;
    std::vector<std::string> silent, refused; // commands left unanswered, refused
    std::vector<std::string> pulled;          // commands the receiver leaves at
    std::optional<uint32_t> ir_leave_ms;
};

// False means an unknown key or an unusable value. Persona, version and the other plug texts are
// stored unchecked here. A repeated key overwrites the earlier value, except silent, refuse and
// pull, which collect one more command name each time.
bool apply(Config &c, const std::string &key, const std::string &value)
{
    if (key == "persona")
        c.plug.persona = value;
    else if (key == "version")
        c.plug.version = value;
    else if (key == "sku")
        c.plug.sku = value;
    else if (key == "boot")
        c.plug.boot_version = value;
    else if (key == "app")
        c.plug.app_version = value;
    else if (key == "autopress")
        return to_ms(value, c.autopress);
    else if (key == "pressrepeat")
        return to_flag(value, c.press_repeat);
    else if (key == "delay")
        return to_ms(value, c.delay);
    else if (key == "plug")
        return to_ms(value, c.plug_ms);
    else if (key == "unplug")
        return to_ms(value, c.unplug_ms);
    else if (key == "replug")
        return to_ms(value, c.replug_ms);
    else if (key == "ir")
        return !(c.ir_file = value).empty();
    else if (key == "irgap")
        return to_ms(value, c.ir_gap_ms) && c.ir_gap_ms > 0;
    else if (key == "irloop")
        return to_flag(value, c.ir_loop);
    else if (key == "irleave")
        return to_ms(value, c.ir_leave_ms);
    else if (key == "silent" || key == "refuse" || key == "pull") {
        if (!is_command_name(value))
            return false;
        (key == "silent" ? c.silent : key == "refuse" ? c.refused : c.pulled).push_back(value);
    }
    else
        return false;
    return true;
}

// A replug needs an earlier unplug.
void check_schedule(const Config &c)
{
    // Both times count from the moment of plugging in, so they compare directly. Equal times are
    // refused too: unplug=100,replug=100 throws.
    if (c.replug_ms && (!c.unplug_ms || *c.replug_ms <= *c.unplug_ms))
        throw std::invalid_argument("replug needs an earlier unplug");
}

} // namespace

bool configure(Bus &b, const std::string &text)
{
    Config c;
    // The bus's present delay is the starting value, so text without a delay key writes the same
    // value back at the end.
    c.delay = b.reenumerate_delay_ms;
    std::istringstream items(text);
    std::string item;
    bool first = true;
    while (std::getline(items, item, ',')) {
        const size_t eq = item.find('=');
        const std::string key = eq == std::string::npos ? "" : item.substr(0, eq);
        const std::string value = eq == std::string::npos ? item : item.substr(eq + 1);
        // A bare word is taken as the persona only in first place; later on it keeps an empty key,
        // which apply refuses.
        if (!apply(c, key.empty() && first ? "persona" : key, value)) {
            fprintf(stderr, "VYREL_VIRTUAL_RECEIVER: cannot use '%s'\n", printable(item.data(), item.size()).c_str());
            return false;
        }
        first = false;
    }
    try {
        check_schedule(c);
        // The file is read before the receiver is plugged, so an IR file that cannot be read
        // leaves no receiver behind.
        IrPlayer player;
        if (!c.ir_file.empty())
            player = IrPlayer(read_ir_file(c.ir_file), c.ir_gap_ms, c.ir_loop);
        const int id = b.plug(c.plug);
        Device &d = *b.find(id);
        d.rx.autopress_ms = c.autopress;
        d.rx.autopress_repeat = c.press_repeat;
        d.rx.player = std::move(player);
        d.leave_after_file_ms = c.ir_leave_ms;
        // Outside tests the program's own clock runs: the bus follows it.
        b.follow_real_time = true;
        b.log_limit = PROGRAM_TRACE_ENTRIES;
        // The base for the later events. With the clock at 0, plug=100, unplug=500 and replug=900
        // give events at 100000, 600000 and 1000000 us.
        const uint64_t plugged_at = b.now() + uint64_t(c.plug_ms.value_or(0)) * 1000u;
        // The receiver has to be plugged to get its id and settings, so a late arrival is made by
        // unplugging it at once and scheduling a replug.
        if (c.plug_ms) {
            b.on(d, Event::Unplug);
            b.schedule(plugged_at, id, Event::Replug);
        }
        if (c.unplug_ms)
            b.schedule(plugged_at + uint64_t(*c.unplug_ms) * 1000u, id, Event::Unplug);
        if (c.replug_ms)
            b.schedule(plugged_at + uint64_t(*c.replug_ms) * 1000u, id, Event::Replug);
    } catch (const std::invalid_argument &e) {
        fprintf(stderr, "VYREL_VIRTUAL_RECEIVER: %s\n", printable(e.what()).c_str());
        return false;
    }
    b.reenumerate_delay_ms = c.delay;
    // Each listed name gets one scripted entry: silent ones get no reply, refused ones a failed
    // status, and pulled ones no reply followed by an unplug in named_command.
    for (const std::string &name : c.silent)
        b.scripts[name].push_back(Scripted{{}, 0, true});
    for (const std::string &name : c.refused)
        b.scripts[name].push_back(Scripted{{}, STATUS_FAILED, false});
    for (const std::string &name : c.pulled)
        b.scripts[name].push_back(Scripted{{}, 0, false, true});
    return true;
}

} // namespace vr::detail
