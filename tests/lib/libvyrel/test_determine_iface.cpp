// Choice of the command table by state and version.
#include <stdlib.h>

#include "determine_iface.h"
#include "driver_test.h"

namespace {

// State 1 is a bootloader and 2 is firmware; a major of -1 stands for a version that could not be
// read. The flag says whether a table is expected, independently of the message, since some
// versions get a table silently.
struct Choice {
    int state;
    int major;
    int minor;
    bool table;
    const char *line;   // "[X] text", null for none
};

// Found by googletest through the namespace of Choice, so it has to stay beside it. It makes a
// failing case show its version instead of raw bytes.
void PrintTo(const Choice &c, std::ostream *os)
{
    *os << (c.state == 1 ? "bootloader " : "firmware ") << c.major << "." << c.minor;
}

class DetermineIface : public DeviceTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(DetermineIface, ChoosesTableAndMessage)
{
    const Choice &c = GetParam();
    capture();
    vy_iface_t *t = determine_iface(c.state, c.major, c.minor);
    EXPECT_EQ(t != nullptr, c.table);
    // The table is heap memory owned by the caller. For refused versions the pointer is null,
    // which free accepts.
    free(t);
    const std::string &text = log();
    EXPECT_LOG(text, "[D]", std::string("fw_state: ") + (c.state == 2 ? "firmware" : "bootloader"));
    EXPECT_LOG(text, "[D]", "version: " + std::to_string(c.major) + "." + std::to_string(c.minor));
    // Two header lines, then the message or nothing.
    size_t lines = 0;
    // Counts log lines by the "): " that ends each prefix. The increment steps past the match just
    // found; without it the same one would be found for ever.
    for (size_t at = 0; (at = text.find("): ", at)) != std::string::npos; at++)
        lines++;
    // Firmware 3.5 is such a case: it gets a table, but nothing is logged after the two header
    // lines.
    if (!c.line) {
        EXPECT_EQ(lines, 2u) << text;
        return;
    }
    EXPECT_EQ(lines, 3u) << text;
    std::string line = c.line;
    // Splits "[D] initializing fw ver1\n" into the level, its first three characters, and the text
    // from index 4 on.
    EXPECT_LOG(text, line.substr(0, 3), line.substr(4));
    // The expected text has line.size() - 4 characters, so the log's last that many are compared.
    // A line break or anything else after the message would shift them and fail.
    if (line.back() != '\n') {
        EXPECT_EQ(text.substr(text.size() - line.size() + 4), line.substr(4)) << "no line end";
    }
}

// An unknown minor of bootloader 2 falls back to the 2.0 table, whereas 3.4 gets none. Discovery
// relies on that when it plugs a 3.4 bootloader as an unusable one.
INSTANTIATE_TEST_SUITE_P(
    Bootloaders, DetermineIface,
    ::testing::Values(Choice{1, 1, 7, true, "[D] initializing btldr ver1\n"},
                      Choice{1, 2, 0, true, "[D] initializing btldr ver2.0\n"},
                      Choice{1, 2, 1, true, "[D] initializing btldr ver2.1\n"},
                      Choice{1, 2, 7, true, "[D] unknown minor, initializing v2.0\n"},
                      Choice{1, 3, 0, true, "[D] initializing btldr ver3.0\n"},
                      Choice{1, 3, 1, true, "[D] initializing btldr ver3.1\n"},
                      Choice{1, 3, 2, true, "[D] found stage 2 bootloader\n"},
                      Choice{1, 3, 3, true, "[D] initializing btldr ver3.3\n"},
                      Choice{1, 3, 4, false, "[D] unknown version\n"},
                      Choice{1, -1, 0, false, "[E] can not read version, unplug/plug device\n"},
                      Choice{1, 4, 0, false, "[E] version: 4 not supported\n"}));

INSTANTIATE_TEST_SUITE_P(
    Firmware, DetermineIface,
    ::testing::Values(Choice{2, 0, 5, true, "[D] major version 0, initializing fw ver1"},
                      Choice{2, 1, 3, true, "[D] initializing fw ver1\n"},
                      Choice{2, 2, 0, true, "[D] initializing fw ver2.0\n"},
                      Choice{2, 2, 1, true, "[D] initializing fw ver2.1\n"},
                      Choice{2, 2, 6, true, "[D] initializing fw ver2.6\n"},
                      Choice{2, 2, 7, true, "[D] unknown minor version, using 2.0\n"},
                      Choice{2, 3, 0, true, "[D] initializing fw ver3.0\n"},
                      Choice{2, 3, 1, true, "[D] initializing fw ver3.1\n"},
                      Choice{2, 3, 2, true, "[D] initializing fw ver3.1\n"},
                      Choice{2, 3, 6, true, "[D] initializing fw ver3.6\n"},
                      Choice{2, 3, 7, true, "[D] initializing fw ver3.7\n"},
                      Choice{2, 3, 9, true, "[D] initializing fw ver3.9\n"},
                      Choice{2, 3, 11, true, "[D] initializing fw ver3.11\n"},
                      Choice{2, 3, 12, true, "[D] initializing fw ver3.12\n"},
                      Choice{2, 3, 5, true, nullptr},
                      Choice{2, 4, 0, true, "[D] initializing fw ver4.0\n"},
                      Choice{2, 4, 10, true, "[D] initializing fw ver4.10\n"},
                      Choice{2, 4, 11, false, "[E] unsupported fw v:4.11\n"},
                      Choice{2, 255, 3, true, "[D] beta firmware, initializing fw ver2\n"},
                      Choice{2, -1, 0, false, "[E] can not read version, unplug/plug device\n"},
                      Choice{2, 5, 0, false, "[D] firmware version: v5.0 not supported\n"}));

}  // namespace
