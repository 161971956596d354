// Logging off for a stretch of code whose failures are expected.
#pragma once

#include "logging.h"

// Mutes the log for as long as it lives; the level before is restored on
// every way out (a callback that throws included).
class muted_log {
public:
    muted_log() : level_(get_loglevel()) { set_loglevel(0); }
    ~muted_log() { set_loglevel(level_); }
    muted_log(const muted_log &) = delete;
    muted_log &operator=(const muted_log &) = delete;

private:
    int level_;
};
