// The environment that preloads the read_fault library into a program run
// by a test: reads of `word` (a path, or "-" for standard input) fail with
// EIO after `after` bytes; with `once` only the first read there fails.
#pragma once

#include "preload_env.h"

inline std::vector<std::string> read_fault_env(const std::string &word, size_t after,
                                               bool once = false)
{
    return preload_env(READ_FAULT_LIBRARY,
                       {"READ_FAULT_PATH=" + word, "READ_FAULT_AFTER=" + std::to_string(after),
                        std::string("READ_FAULT_ONCE=") + (once ? "1" : "0")});
}
