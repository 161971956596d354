/*
 * Captures what the progress bar prints and compares it with a line built from the expected counts
 * of equals signs and blanks and the percentage.
 */
#include "pbar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bar(float position, float total)
{
    testing::internal::CaptureStdout();
    print_progress_bar(position, total);
    return testing::internal::GetCapturedStdout();
}

// The carriage return at the end, with no newline, lets the next bar overwrite this one on a
// terminal.
std::string expected(int equals, int blanks, int percent)
{
    return "[" + std::string(size_t(equals), '=') + ">" + std::string(size_t(blanks), ' ') + "] " +
           std::to_string(percent) + "%\r";
}

struct Case {
    float position, total;
    int equals, blanks, percent;
};

class ProgressBar : public ::testing::TestWithParam<Case> {};

TEST_P(ProgressBar, Draws)
{
    const Case &c = GetParam();
    EXPECT_EQ(bar(c.position, c.total), expected(c.equals, c.blanks, c.percent));
}

// The bar is 40 wide and a started cell counts as full: 3 of 100 is 1.2 cells, drawn as 2. Past
// the total it grows, so 6 of 4 gives 60 signs and 150%. A zero total draws as complete.
INSTANTIATE_TEST_SUITE_P(Renderings, ProgressBar,
                         ::testing::Values(Case{0, 4, 0, 40, 0},
                                           Case{1, 100, 1, 39, 1},
                                           Case{3, 100, 2, 38, 3},
                                           Case{1, 2, 20, 20, 50},
                                           Case{3, 4, 30, 10, 75},
                                           Case{53, 100, 22, 18, 53},
                                           Case{29, 100, 12, 28, 29},
                                           Case{99, 100, 40, 0, 99},
                                           Case{4, 4, 40, 0, 100},
                                           Case{6, 4, 60, 0, 150},
                                           Case{0, 0, 40, 0, 100},
                                           Case{5, 0, 40, 0, 100}));

} // namespace
