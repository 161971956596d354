// Vendor requests and interrupt transfers through the library.
#include "driver_test.h"

namespace {

class SendMsg : public DriverTest {};

// With no receiver open, both calls give up with -19; the log is checked after the vendor request.
TEST_F(SendMsg, NothingOpenGivesMinusNineteenSilently)
{
    uint8_t data[8] = {0};
    int transferred = 0;
    capture();
    EXPECT_EQ(vy_send_msg(0xC2, 1, 0, 0, data, 8, 5000), -19);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(vy_set_interrupt_ep(0x83, data, 8, &transferred, 100), -19);
}

TEST_F(SendMsg, SendsUpTo256BytesAndCopiesBack)
{
    plug("usb-fw", "3.11");
    ASSERT_EQ(open(), 2);
    // One byte more than the largest length accepted, so both calls below stay inside the buffer.
    Bytes data(257, 0x5A);
    vr::clear_trace();

    // The result counts the bytes answered, not the 256 asked for: version 3.11 comes back as the
    // two bytes 3 and 11.
    EXPECT_EQ(vy_send_msg(0xC2, 1, 0, 0, data.data(), 256, 5000), 2);
    auto controls = exchanges(vr::Exchange::Control);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(data[0], 3);
    EXPECT_EQ(data[1], 11);
    EXPECT_EQ(data[2], 0x5A) << "the rest of the buffer comes back as it went";

    vr::clear_trace();
    capture();
    // One byte over the limit is refused before anything goes out, hence the empty trace.
    EXPECT_EQ(vy_send_msg(0xC2, 1, 0, 0, data.data(), 257, 5000), -1);
    EXPECT_LOG(log(), "[E]", "length specified too large for packed message");
    EXPECT_TRUE(vr::trace().empty());
}

TEST_F(SendMsg, FailedRequestReportsTheLibusbCode)
{
    plug("usb-fw");
    ASSERT_EQ(open(), 2);
    uint8_t data[8] = {0};
    capture();
    // -9 is libusb's pipe error, the code for a control request the device does not support.
    EXPECT_EQ(vy_send_msg(0xC0, 99, 0, 0, data, 8, 5000), -9);
    EXPECT_LOG(log(), "[D]", "Pipe error");
}

TEST_F(SendMsg, InterruptTimeOutAndResult)
{
    const int id = plug("usb-fw");
    ASSERT_EQ(open(), 2);
    uint8_t data[8] = {0};
    int transferred = -1;
    capture();
    // Nothing is queued yet, so the 100 ms run out and libusb's time-out code, -7, comes back.
    EXPECT_EQ(vy_set_interrupt_ep(0x83, data, 8, &transferred, 100), -7);
    EXPECT_LOG(log(), "[D]", "Operation timed out");

    vr::push_interrupt(id, {4, 0});
    EXPECT_EQ(vy_set_interrupt_ep(0x83, data, 8, &transferred, 100), 0);
    EXPECT_EQ(transferred, 2);
    EXPECT_EQ(data[0], 4);
}

TEST_F(SendMsg, HidReceiverRefusesVendorRequests)
{
    plug("hid-fw");
    ASSERT_EQ(open(), 2);
    uint8_t data[8] = {0};
    EXPECT_LT(vy_send_msg(0xC2, 1, 0, 0, data, 8, 5000), 0);
}

}  // namespace
