// The environment that preloads the io_calls library into a program run by
// a test, and the counts it leaves: the read and write system calls of the
// whole process (the destructors of its libraries come before the last
// flush of standard output, which is not counted).
#pragma once

#include "preload_env.h"

#include <fstream>

inline std::vector<std::string> io_calls_env(const std::string &path)
{
    return preload_env(IO_CALLS_LIBRARY, {"IO_CALLS_FILE=" + path});
}

struct IoCalls {
    unsigned long reads = 0;
    unsigned long writes = 0;
};

// What the program left in path; zeros when it left nothing.
inline IoCalls io_calls_of(const std::string &path)
{
    IoCalls calls;
    std::ifstream(path) >> calls.reads >> calls.writes;
    return calls;
}
