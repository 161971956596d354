/*
 * Tests the stopwatch on a fake clock that moves only when a test or a sleep moves it, which makes
 * elapsed times exact, then the real clock, the date formatting and the timestamp.
 */
#include "timelib.h"
#include "logging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

uint64_t fake_now = 0;
uint64_t fake_now_us() { return fake_now; }
void fake_sleep_us(uint64_t us) { fake_now += us; }

class VirtualClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 5000000;
        time_set_clock(fake_now_us, fake_sleep_us);
    }
    // Without this, later tests would go on running on the fake clock.
    void TearDown() override { time_set_clock(nullptr, nullptr); }
};

TEST_F(VirtualClock, StopwatchFollowsTheClock)
{
    struct timeval start;
    time_start(&start);
    EXPECT_EQ(time_elapsed_us(start), 0u);
    time_sleep_ms(250);
    EXPECT_EQ(time_elapsed_us(start), 250000u);
    // The limit is inclusive: exactly 250000 us counts as elapsed.
    EXPECT_EQ(time_has_elapsed_us(start, 250000), 1);
    EXPECT_EQ(time_has_elapsed_us(start, 250001), 0);
}

TEST_F(VirtualClock, ClockGoingBackGivesZeroNotAHugeCount)
{
    struct timeval start;
    time_start(&start);
    // An unsigned difference would wrap round to a huge number here.
    fake_now -= 1000;
    EXPECT_EQ(time_elapsed_us(start), 0u);
    EXPECT_EQ(time_has_elapsed_us(start, 1), 0);
}

TEST(SystemClock, SleepsForReal)
{
    struct timeval start;
    time_start(&start);
    time_sleep_us(2000);
    EXPECT_GE(time_elapsed_us(start), 2000u);
}

TEST(EpochToDate, FormatsLocalTime)
{
    char date[30];
    // The expected texts are the UTC times of these epochs, so the test needs a local time zone
    // that matches UTC on both dates.
    epoch_to_date(0, date, sizeof date);
    EXPECT_STREQ(date, "Jan 01 00:00 1970");
    epoch_to_date(1614877500, date, sizeof date);
    EXPECT_STREQ(date, "Mar 04 17:05 2021");
}

TEST(EpochToDate, RefusesSmallOrMissingBuffers)
{
    const int saved = get_loglevel();
    // One byte less than the 30 used above, just too small.
    char date[29];
    memset(date, 'x', sizeof date);
    testing::internal::CaptureStderr();
    epoch_to_date(0, date, sizeof date);
    epoch_to_date(0, nullptr, 30);
    const std::string err = testing::internal::GetCapturedStderr();
    set_loglevel(saved);
    EXPECT_NE(err.find("): date string not large enough\n"), std::string::npos);
    EXPECT_NE(err.find("): pointer to string invalid\n"), std::string::npos);
    // The refused call wrote nothing to the buffer.
    EXPECT_EQ(date[0], 'x');
}

TEST(Tstamp, IsMinutesAndSeconds)
{
    // The value follows the real time, so only its range can be checked.
    const float t = get_tstamp();
    EXPECT_GE(t, 0.0f);
    EXPECT_LT(t, 6000.0f);
}

} // namespace
