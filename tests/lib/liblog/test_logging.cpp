/*
 * Checks which messages the logger lets through to standard error, how it bounds the threshold and
 * that logging leaves errno alone. The threshold outlives a single test, so the fixture saves it
 * beforehand and puts it back afterwards. Most tests set a threshold, log a short text through the
 * capturing helper and compare the exact output, where an empty string means that the message was
 * dropped.
 */
#include "logging.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

class Logging : public ::testing::Test {
protected:
    void SetUp() override { saved_ = get_loglevel(); }
    void TearDown() override { set_loglevel(saved_); }

    static std::string logged(int level, const char *text)
    {
        testing::internal::CaptureStderr();
        // The text goes in as an argument, not as the format, so a percent sign in it would be
        // printed as it stands.
        _log(level, "%s", text);
        return testing::internal::GetCapturedStderr();
    }

private:
    int saved_ = 0;
};

TEST_F(Logging, DefaultThresholdIsWarnings)
{
    EXPECT_EQ(get_loglevel(), 2);
    EXPECT_EQ(logged(2, "[W] warn\n"), "[W] warn\n");
    EXPECT_EQ(logged(1, "[E] err\n"), "[E] err\n");
    EXPECT_EQ(logged(4, "[D] debug\n"), "");
}

TEST_F(Logging, LevelIsCappedAtFive)
{
    set_loglevel(9);
    EXPECT_EQ(get_loglevel(), 5);
    EXPECT_EQ(logged(5, "v"), "v");
}

TEST_F(Logging, NegativeThresholdSilencesEverything)
{
    // Only the upper end is capped: -3 is kept as given, and even level 1 lies above it.
    set_loglevel(-3);
    EXPECT_EQ(get_loglevel(), -3);
    EXPECT_EQ(logged(1, "e"), "");
}

TEST_F(Logging, LevelZeroNeverPrints)
{
    for (int threshold : {0, 2, 5}) {
        set_loglevel(threshold);
        EXPECT_EQ(logged(0, "x"), "") << "threshold " << threshold;
    }
}

TEST_F(Logging, LevelsOutsideTheTableAreIgnored)
{
    set_loglevel(5);
    EXPECT_EQ(logged(-1, "x"), "");
    EXPECT_EQ(logged(-100, "x"), "");
    EXPECT_EQ(logged(6, "x"), "");
}

TEST_F(Logging, MacroCarriesRepositoryPathFunctionAndLine)
{
    set_loglevel(1);
    testing::internal::CaptureStderr();
    // LOG_E has to stay on the very next line, or the expected number no longer matches.
    const int line = __LINE__ + 1;
    LOG_E("could not open file\n");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[E] tests/lib/liblog/test_logging.cpp TestBody(" + std::to_string(line) +
                       "): could not open file\n");
}


// Standard output, while a test runs, as a buffered stream whose writes
// fail as on a full device; restored after.
class FullStdout {
public:
    FullStdout()
    {
        stdout = fopencookie(nullptr, "w", {nullptr, fail, nullptr, nullptr});
        // Full buffering keeps the printed text in memory, so the write fails at the flush inside
        // the logging call and not in printf.
        setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    }
    ~FullStdout()
    {
        fclose(stdout);
        stdout = saved_;
    }

private:
    static ssize_t fail(void *, const char *, size_t)
    {
        errno = ENOSPC;
        return -1;
    }

    // Initialised before the constructor body replaces stdout, so it holds the real stream.
    FILE *saved_ = stdout;
};

// A message names the caller's error, not that of the flush of standard
// output before it, and errno is the caller's again afterwards.
TEST_F(Logging, MessagesKeepErrnoAcrossAFailedFlush)
{
    set_loglevel(1);
    std::string perror_text, log_text;
    int after_perror = 0, after_log = 0;
    {
        const FullStdout full;
        // Capturing flushes every stream: the results come after it.
        testing::internal::CaptureStderr();
        printf("pending results");
        // Set after printf, which may itself change errno.
        errno = ENOENT;
        log_perror("could not open file");
        after_perror = errno;
        perror_text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        printf("pending results");
        errno = ENOENT;
        _log(1, "[E] x\n");
        after_log = errno;
        log_text = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(perror_text, "could not open file: No such file or directory\n");
    EXPECT_EQ(after_perror, ENOENT);
    EXPECT_EQ(log_text, "[E] x\n");
    EXPECT_EQ(after_log, ENOENT);
}

} // namespace
