// Golden files of decode's tests: the expected standard output of a run,
// kept in decode_golden/. With VYREL_UPDATE_GOLDEN=1 in the environment a
// test writes what it got instead (check the difference before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string golden_text(const std::string &name)
{
    std::ifstream in(std::string(DECODE_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void expect_golden(const std::string &name, const std::string &actual)
{
    if (const char *update = getenv("VYREL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(std::string(DECODE_GOLDEN_DIR) + "/" + name, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, golden_text(name)) << "golden file " << name;
}
