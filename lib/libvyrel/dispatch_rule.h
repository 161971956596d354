// Dispatch to the open receiver's table: the messages and results of the
// rule and its exceptions, and the calls that apply them.
#pragma once

#include "driver_state.h"
#include "firmware/record_mode.h"
#include "logging.h"
#include "wait_callbacks.h"

namespace vy_dispatch {

// Messages and results of one dispatch function.
struct rule {
    int table_level;          // no table open
    const char *table_text;
    int table_rc;
    int member_level;         // member empty
    const char *member_text;
    int member_rc;
};

inline const char HANDLE[] = "pointer to handle is invalid\n";
inline const char MISSING[] = "invalid operation for this device or version\n";
inline const char MISSING_FW[] = "invalid operation for this device or fw version\n";

inline const rule RULE = {4, HANDLE, -19, 4, MISSING, -12};
inline const rule RULE_FW = {4, HANDLE, -19, 4, MISSING_FW, -12};
inline const rule RULE_EEPROM = {1, HANDLE, -19, 1, MISSING, -12};
inline const rule RULE_LOG = {1, HANDLE, -1, 1, MISSING, -12};
inline const rule RULE_DELETE_INDEX = {1, HANDLE, -1, 4, MISSING, -12};
inline const rule RULE_PRODUCT = {4, HANDLE, -19, 4, MISSING, 2};
inline const rule RULE_SKU = {4, "pointer to handle is invalidn", 0, 1, MISSING, 0};
inline const rule RULE_TEXT = {4, HANDLE, 0, 4, MISSING, 0};

inline void log_text(int level, const vy_call_site &site, const char *text)
{
    static const char *const tags[] = {"", "[E]", "[W]", "[I]", "[D]", "[V]"};
    _log(level, "%s " VY_LOG_WHERE "%s", tags[level], VY_SITE_ARGS(site), text);
}

// The member of the open table, or null after logging; *rc then holds the
// function's answer. A call from inside a callback of the library gets the
// answer for no receiver.
template <typename M>
inline M member_of(const vy_call_site &site, const rule &r, M vy_iface_t::*member, int *rc)
{
    if (refused_in_callback(site)) {
        *rc = r.table_rc;
        return nullptr;
    }
    if (!vy_driver.iface) {
        log_text(r.table_level, site, r.table_text);
        *rc = r.table_rc;
        return nullptr;
    }
    M fn = vy_driver.iface->*member;
    if (!fn) {
        log_text(r.member_level, site, r.member_text);
        *rc = r.member_rc;
    }
    return fn;
}

template <typename R, typename... P, typename... A>
R call(const vy_call_site &site, const rule &r, R (*vy_iface_t::*member)(P...), A... args)
{
    int rc = 0;
    R (*fn)(P...) = member_of(site, r, member, &rc);
    return fn ? fn(static_cast<P>(args)...) : static_cast<R>(rc);
}

template <typename... P, typename... A>
const char *call(const vy_call_site &site, const rule &r,
                 const char *(*vy_iface_t::*member)(P...), A... args)
{
    int rc = 0;
    const char *(*fn)(P...) = member_of(site, r, member, &rc);
    return fn ? fn(static_cast<P>(args)...) : nullptr;
}

// A call that may put the receiver in a record or erase mode: a throw out
// of it leaves the receiver back in normal.
template <typename R, typename... P, typename... A>
R call_in_mode(const vy_call_site &site, const rule &r, R (*vy_iface_t::*member)(P...), A... args)
{
    return in_record_mode(site, [&] { return call(site, r, member, args...); });
}

}  // namespace vy_dispatch

#define DISPATCH(r, member, ...) \
    vy_dispatch::call(VY_CALL_SITE, vy_dispatch::r, &vy_iface_t::member, ##__VA_ARGS__)
#define DISPATCH_IN_MODE(r, member, ...) \
    vy_dispatch::call_in_mode(VY_CALL_SITE, vy_dispatch::r, &vy_iface_t::member, ##__VA_ARGS__)
