// The environment that preloads a test library into a program run by a
// test, with the variables that configure it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string> preload_env(const char *library, std::vector<std::string> vars)
{
    // An instrumented preload library cannot come before the sanitizer
    // runtime in the library list; the check is off for this program.
    const char *asan = getenv("ASAN_OPTIONS");
    vars.push_back(std::string("LD_PRELOAD=") + library);
    vars.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    return vars;
}
