// The environment that preloads the read_fault library into a program run
// by a test: reads of `word` (a path, or "-" for standard input) fail with
// EIO after `after` bytes.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string> read_fault_env(const std::string &word, size_t after)
{
    // An instrumented preload library cannot come before the sanitizer
    // runtime in the library list; the check is off for this program.
    const char *asan = getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" READ_FAULT_LIBRARY, "READ_FAULT_PATH=" + word,
            "READ_FAULT_AFTER=" + std::to_string(after),
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
}
