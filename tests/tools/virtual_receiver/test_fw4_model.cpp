// The firmware 4.x model answered over raw HID reports: command set per
// version, configuration memory limits, the stored records, restarts.
#include "vr_fixture.h"

namespace {

// Byte 0 of a reply is the report id and bytes 1 to 11 echo the command name, which puts the
// status at 12.
constexpr size_t STATUS = 12, PAYLOAD = 13;

Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Fw4ModelTest : public VrTest {
protected:
    int id_ = 0;
    hid_device *h_ = nullptr;

    void plug_fw(const char *version)
    {
        id_ = plug_as("hid-fw", version);
        h_ = open_hid(0x0006);
        ASSERT_NE(h_, nullptr);
    }
    void TearDown() override
    {
        if (h_)
            hid_close(h_);
        VrTest::TearDown();
    }
    // -1 stands for a reply too short to hold a status, or none at all, as the reset test expects.
    int status(const char *name, const Bytes &payload = {}, size_t len = 32)
    {
        const Bytes reply = exchange(h_, name, payload, len);
        return reply.size() > STATUS ? reply[STATUS] : -1;
    }
    // Records a triple with `command`, then presses `hash`.
    void record(const char *command, Bytes triple, uint32_t hash)
    {
        // The command arms the recording, the press completes it and ir_state then reads 3.
        // clearstate follows so that the next record does not start from that state.
        ASSERT_EQ(status(command, triple), 0);
        vr::press(id_, hash);
        ASSERT_EQ(exchange(h_, "ir_state")[PAYLOAD], 3);
        ASSERT_EQ(status("clearstate"), 0);
    }
    Bytes record_tail(size_t i) // lp, report, modifier, key of record i
    {
        // The image is a 28-byte header and then 16-byte records; the tail is a record's last four
        // bytes, for i = 1 bytes 56 to 59.
        const Bytes img = vr::config_image(id_);
        return Bytes(img.begin() + long(28 + 16 * i + 12), img.begin() + long(28 + 16 * i + 16));
    }
};

struct Availability {
    const char *command;
    const char *version;
    int status;
};

class CommandSet : public Fw4ModelTest, public ::testing::WithParamInterface<Availability> {};

TEST_P(CommandSet, ByVersion)
{
    const Availability &a = GetParam();
    plug_fw(a.version);
    // One payload serves all the rows. cfg1_write reads it as offset 0, length 1 and one data
    // byte.
    EXPECT_EQ(status(a.command, cat(le32(0), Bytes{1, 1})), a.status);
}

INSTANTIATE_TEST_SUITE_P(Fw4, CommandSet,
    ::testing::Values(Availability{"cfg1_write", "4.2.2", 254}, Availability{"cfg1_write", "4.3.0", 0},
                      Availability{"record_lp", "4.3.0", 254}, Availability{"record_lp", "4.4.0", 0},
                      Availability{"record_m", "4.4.0", 0}, Availability{"record_t", "4.5.0", 254},
                      Availability{"record_t", "4.6.1", 0}, Availability{"updatecrc", "4.0.3", 0},
                      Availability{"record_t", "5.0.0", 0}, Availability{"irhist", "5.0.0", 0},
                      Availability{"no_such", "4.9.8", 254}, Availability{"peek", "4.9.8", 254}));

TEST_F(Fw4ModelTest, ChunkWritesAndReadsFitThePayload)
{
    plug_fw("4.5.0");
    // A 32-byte report has 20 payload bytes, and offset and length take 5, which leaves 15 for
    // data; a 64-byte report has 52 and leaves 47. One byte more is refused, and so is 8190 + 3,
    // which passes the end at 8192.
    EXPECT_EQ(status("cfg1_write", cat(cat(le32(100), {15}), Bytes(15, 7))), 0);
    EXPECT_EQ(status("cfg1_write", cat(cat(le32(100), {16}), Bytes(15, 7))), 255);
    EXPECT_EQ(status("cfg1_write", cat(cat(le32(100), {47}), Bytes(47, 7)), 64), 0);
    EXPECT_EQ(status("cfg1_write", cat(cat(le32(100), {48}), Bytes(47, 7)), 64), 255);
    EXPECT_EQ(status("cfg1_write", cat(cat(le32(8190), {3}), Bytes(3, 7))), 255);
    EXPECT_EQ(status("cfg1_read", cat(le32(0), le32(21))), 255);
    // Unlike a write, a read may run past 8192; the bytes come back as 0xFF.
    const Bytes reply = exchange(h_, "cfg1_read", cat(le32(8190), le32(4)));
    EXPECT_EQ(Bytes(reply.begin() + PAYLOAD, reply.begin() + PAYLOAD + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(status("h_peek", le32(2)), 255);
    EXPECT_EQ(status("h_peek", le32(256)), 255);
}

TEST_F(Fw4ModelTest, RecordsKeepTheirKindAndKeys)
{
    plug_fw("4.4.0");
    record("record", {2, 0xE9, 0x66}, 1);
    record("record_lp", {1, 0x02, 0x04}, 2);
    // For report 2 this version stores key 0, although 0x66 was sent; the report 1 record keeps
    // its key.
    EXPECT_EQ(record_tail(0), (Bytes{0, 2, 0xE9, 0}));
    EXPECT_EQ(record_tail(1), (Bytes{1, 1, 0x02, 0x04}));
    EXPECT_TRUE(vr::config_crc_ok(id_));
}

TEST_F(Fw4ModelTest, From49TheKeyByteIsStoredAsSent)
{
    plug_fw("4.9.8");
    record("record", {2, 0x23, 0x02}, 1);
    EXPECT_EQ(record_tail(0), (Bytes{0, 2, 0x23, 0x02}));
}

TEST_F(Fw4ModelTest, EraseCompactsTheRecords)
{
    plug_fw("4.0.24");
    for (uint32_t hash : {10u, 20u, 30u})
        record("record", {1, 0, uint8_t(hash)}, hash);
    // delete waits for a press to name the record. Removing the middle one moves the third from
    // offset 60 to 44 and shrinks the image from 76 bytes to 60.
    ASSERT_EQ(status("delete"), 0);
    vr::press(id_, 20);
    const Bytes img = vr::config_image(id_);
    ASSERT_EQ(img.size(), 28u + 32);
    EXPECT_EQ(img[28], 10);
    EXPECT_EQ(img[44], 30);
    EXPECT_TRUE(vr::config_crc_ok(id_));
}

TEST_F(Fw4ModelTest, SizeFollowsTheHeaderCount)
{
    plug_fw("4.0.24");
    ASSERT_EQ(status("cfg1_poke", cat(le32(8), le32(0xE8))), 0); // count 1000 (0x3E8)
    ASSERT_EQ(status("cfg1_poke", cat(le32(9), le32(0x03))), 0);
    const Bytes reply = exchange(h_, "cfg1_size");
    // The size follows from the count alone: 16028 bytes, more than the memory holds. The pokes do
    // not renew the CRC, so the check fails until format.
    EXPECT_EQ(Bytes(reply.begin() + PAYLOAD, reply.begin() + PAYLOAD + 4), le32(28 + 16 * 1000));
    EXPECT_FALSE(vr::config_crc_ok(id_));
    ASSERT_EQ(status("format"), 0);
    EXPECT_TRUE(vr::config_crc_ok(id_));
    EXPECT_EQ(vr::config_image(id_).size(), 28u);
}

TEST_F(Fw4ModelTest, RestartClearsTheStateAndKeepsTheButtons)
{
    plug_fw("4.0.24");
    vr::set_reenumerate_delay_ms(10);
    record("record", {1, 0, 4}, 5);
    ASSERT_EQ(status("debug_pipe", Bytes{1, 3}), 0);
    // Leaves a delete pending, so that state 0 after the restart means it was dropped.
    ASSERT_EQ(status("delete"), 0);
    ASSERT_EQ(status("reset"), -1); // no reply: it restarts
    hid_close(h_);
    // 20 ms is past the 10 ms delay set above. The old handle does not survive the restart, so a
    // new one is opened.
    vr::advance_us(20000);
    h_ = open_hid(0x0006);
    ASSERT_NE(h_, nullptr);
    EXPECT_EQ(exchange(h_, "ir_state")[PAYLOAD], 0);
    EXPECT_FALSE(vr::debug_pipe(id_, 3));
    EXPECT_EQ(vr::config_image(id_).size(), 44u);
}

} // namespace
