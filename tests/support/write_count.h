// The environment that preloads the write_count library into a program run
// by a test: when the program exits, the number of write calls it made
// (standard error included; the final flush of standard output not) is
// written to the file `path`.
#pragma once

#include "preload_env.h"

inline std::vector<std::string> write_count_env(const std::string &path)
{
    return preload_env(WRITE_COUNT_LIBRARY, {"WRITE_COUNT_FILE=" + path});
}
