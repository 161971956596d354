// The self-test of firmware 4.2 and later on the virtual receiver, which
// hears its own transmissions.
#include "fw4_test.h"
#include "virtual_receiver_ir.h"

#include <wib/le.h>

namespace {

const uint32_t kTestHashes[] = {0x880AE241, 0x1761D726, 0xE5B3988E};

class SelfTest : public Fw4Test, public ::testing::WithParamInterface<const char *> {};

TEST_P(SelfTest, PassesOnceThenFindsItsButtonsStored)
{
    open_fw(GetParam());
    ASSERT_EQ(vy_unit_test(), 0);
    const Bytes img = vr::config_image(id_);
    ASSERT_EQ(img.size(), 28u + 3 * 16);
    for (size_t i = 0; i < 3; i++) {
        const size_t at = 28 + 16 * i;
        EXPECT_EQ(wib::get_le32(&img[at]), kTestHashes[i]);
    }
    const std::vector<vr::Transmission> sent = vr::transmissions(id_);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].durations.size(), 40u);
    EXPECT_EQ(sent[1].durations.size(), 38u);
    EXPECT_EQ(sent[2].durations.size(), 42u);
    for (const vr::Transmission &t : sent)
        EXPECT_EQ(t.durations.at(0), 0);
    // The image is read with 32-byte commands.
    for (const Bytes &p : requests("cfg1_read"))
        EXPECT_EQ(p.size(), 20u);

    // A second run records the first pattern again: the receiver says it
    // exists already.
    vr::clear_trace();
    capture();
    EXPECT_EQ(vy_unit_test(), -1);
    EXPECT_LOG(log(), "[E]", "error recording test0\n");
    EXPECT_EQ(count_of("irtranset"), 1u);
    EXPECT_EQ(count_of("cfg1_read"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fw4x, SelfTest, ::testing::Values("4.2.0", "4.7.0", "4.10.0"));

TEST_F(Fw4Test, SelfTestFailsOnALaterPattern)
{
    open_fw("4.5.0");
    // The second pattern's hash is stored already.
    ASSERT_EQ(vy_set_record_api(0, 0, 0, DONT_WAIT), 0);
    vr::press(id_, kTestHashes[1]);
    vy_clear_state();
    capture();
    EXPECT_EQ(vy_unit_test(), -1);
    EXPECT_LOG(log(), "[E]", "error recording\n");
    EXPECT_EQ(count_of("irtranset"), 2u);
}

TEST_F(Fw4Test, SelfTestWithoutItsImageFails)
{
    open_fw("4.2.0");
    vr::script("cfg1_size", {}, 255);
    capture();
    EXPECT_EQ(vy_unit_test(), -1);
    EXPECT_LOG(log(), "[E]", "couldn't get config\n");
}

TEST_F(Fw4Test, SelfTestLooksForEveryHash)
{
    open_fw("4.2.0");
    // The image read back holds only the first two buttons.
    vr::script("cfg1_size", {28 + 32, 0, 0, 0});
    capture();
    EXPECT_EQ(vy_unit_test(), -1);
    EXPECT_LOG(log(), "[E]", "can't find hash: test2\n");
}

} // namespace
