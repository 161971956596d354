/*
 * Feeds each duration of a frame to the analysers still in the running, drops those whose error
 * passes a limit that depends on the position, and lets the one with the smallest error name the
 * protocol. The lists are shared by all calls, so a frame needs analyze_edge for each duration in
 * order, then analyze_finish, then reset_analyzer, as analyze_protocol does. Without the reset,
 * errors carry over and dropped analysers stay out.
 */
#include "analyzer.h"

#include "analyzers/analyzers.h"

#include <logging.h>

#include <cstdio>
#include <vector>

namespace {

// Active analysers in their current order, and those dropped in this frame.
// The order changes from frame to frame and decides ties.
struct analyzer_lists {
    std::vector<IR_PROTOCOL_ANALYZER *> registered;
    std::vector<IR_PROTOCOL_ANALYZER *> unregistered;

    analyzer_lists() { restart(); }

    void restart()
    {
        registered.clear();
        unregistered.clear();
        for (IR_PROTOCOL_ANALYZER *a : analyzer_registration_order) {
            a->acc = 0;
            a->result = 0;
            // Repeat state is wiped here outright, whereas reset_analyzer leaves it to the
            // analyser's own hook, which may keep it for the next frame.
            if (a->priv)
                *a->priv = nec_data_t{};
            registered.push_back(a);
        }
    }
};

analyzer_lists &lists()
{
    static analyzer_lists instance;
    return instance;
}

// Walks the active list; on equal errors the earlier one stays best.
IR_PROTOCOL_ANALYZER *best_analyzer(void)
{
    IR_PROTOCOL_ANALYZER *best = nullptr;
    for (IR_PROTOCOL_ANALYZER *a : lists().registered) {
        LOG_V("list entry: %s\n", a->name);
        if (!best) {
            best = a;
        } else if (a->acc < best->acc) {
            LOG_V("%s better than %s\n", a->name, best->name);
            best = a;
        }
    }
    if (best)
        LOG_V("choosing: %s\n", best->name);
    return best;
}

void clear_analyzer(IR_PROTOCOL_ANALYZER *a)
{
    a->result = 0;
    a->acc = 0;
    if (a->reset)
        a->reset(a);
}

} // namespace

uint8_t analyze_edge(uint16_t ticks, ir_t *ir)
{
    analyzer_lists &l = lists();
    if (l.registered.empty())
        return 0;
    // The limit is a 16-bit value: past position 81 the product wraps.
    const uint16_t limit = ir->count <= 5 ? 2000 : static_cast<uint16_t>(ir->count * 800);
    // The error tested already includes this duration: 2000 is allowed at position 5, 4800 at
    // position 6. erase returns the next element, so the iterator advances only when nothing was
    // dropped.
    for (auto it = l.registered.begin(); it != l.registered.end();) {
        IR_PROTOCOL_ANALYZER *a = *it;
        a->analyze(ticks, ir, a);
        if (a->acc > limit) {
            LOG_V("removing decoder: %s %d > %d\n", a->name, a->acc, limit);
            l.unregistered.push_back(a);
            it = l.registered.erase(it);
        } else {
            ++it;
        }
    }
    IR_PROTOCOL_ANALYZER *best = best_analyzer();
    return best ? best->result : 0;
}

rc_proto analyze_finish(uint16_t ticks, ir_t *ir)
{
    if (lists().registered.empty())
        return RC_PROTO_UNKNOWN;
    IR_PROTOCOL_ANALYZER *best = best_analyzer();
    return best->finish ? best->finish(ticks, ir, best) : RC_PROTO_UNKNOWN;
}

void reset_analyzer(void)
{
    analyzer_lists &l = lists();
    for (IR_PROTOCOL_ANALYZER *a : l.registered)
        clear_analyzer(a);
    // Joining behind the survivors, these lose ties against them in the next frame.
    for (IR_PROTOCOL_ANALYZER *a : l.unregistered) {
        clear_analyzer(a);
        l.registered.push_back(a);
    }
    l.unregistered.clear();
}

rc_proto analyze_protocol(uint16_t *buf, uint16_t len)
{
    // Zeroed, so te is 0 and repeat checks that need a minimum time fail here.
    ir_t ir = {};
    for (uint16_t i = 0; i < len; i++) {
        ir.count = static_cast<uint8_t>(i + 1);
        analyze_edge(buf[i], &ir);
    }
    rc_proto protocol = analyze_finish(100, &ir);
    reset_analyzer();
    return protocol;
}

void print_all_analyzers(void)
{
    printf("Enabled Protocols\n");
    printf("-----------------\n");
    for (IR_PROTOCOL_ANALYZER *a : lists().registered)
        printf("%s\n", a->name);
}

void restart_analyzers(void)
{
    lists().restart();
}
