// Bootloaders 1 and 2: device information, checks, page uploads with
// resends, leaving, and the whole upgrade from a libusb firmware.
#include <string.h>

#include "bootloader/bootloader.h"
#include "crc.h"
#include "firmware_images.h"
#include "usb_test.h"

namespace {

// Data bytes of one page. The packets are longer: generation 2 adds three bytes behind the data,
// generation 1 puts four in front.
constexpr size_t PAGE = 128;
constexpr size_t FLASH = 16 * 1024; // the virtual receiver's

// A raw image of whole pages whose marker names the firmware it boots as.
Bytes raw_image(size_t pages, uint16_t major = 3, uint16_t minor = 11)
{
    // The page number is added to the pattern so that pages differ. With i * 7 alone, pages 0 and
    // 2 would be equal, because 256 * 7 is a multiple of 256, and a page written to the wrong
    // place could go unnoticed.
    Bytes img(pages * PAGE);
    for (size_t i = 0; i < img.size(); i++)
        img[i] = uint8_t(i * 7 + i / PAGE);
    // The marker covers the first 14 bytes, with the version as little-endian 16-bit numbers. The
    // check keeps an image of no pages from being written past its end.
    if (img.size() >= 16) {
        const uint8_t marker[] = {'V', 'Y', 'S', 'I', 'M', 'F', 'W', 0,
                                  uint8_t(major), uint8_t(major >> 8), uint8_t(minor),
                                  uint8_t(minor >> 8), 0, 0};
        memcpy(img.data(), marker, sizeof marker);
    }
    return img;
}

// Shared by all the tests here because the progress callback is a plain function. Its address is
// passed as the private pointer, and SetUp empties it.
std::vector<int> percents;

void record_percent(int percent, void *priv)
{
    // The library must hand back the private pointer unchanged.
    EXPECT_EQ(priv, &percents);
    percents.push_back(percent);
}

class BlUsb : public UsbDriverTest {
protected:
    // Without the clear, percentages from an earlier test in the same process would break the
    // exact comparisons.
    void SetUp() override
    {
        UsbDriverTest::SetUp();
        percents.clear();
    }

    // Takes the image by value: the library gets a writable buffer, while the caller's copy stays
    // untouched for comparing with the flash afterwards.
    static int upload1(Bytes image)
    {
        return vy_ver1_upload_fw(image.data(), image.size(), &percents, record_percent);
    }

    static int upload2(Bytes image)
    {
        return vy_ver2_upload_fw(image.data(), image.size(), &percents, record_percent);
    }

    // The data stages of the page requests, in order.
    static std::vector<Bytes> packets()
    {
        // The first 8 bytes of an outgoing control exchange are the USB setup packet, so they are
        // skipped. Resent pages are listed again, which lets the tests count sends.
        std::vector<Bytes> out;
        for (const vr::Exchange &e : exchanges(vr::Exchange::Control))
            if (e.name == "42/09")
                out.emplace_back(e.out.begin() + 8, e.out.end());
        return out;
    }

    static Bytes flash_start(int id, size_t len)
    {
        // The len must not exceed the flash size; nothing here checks it.
        const Bytes f = vr::usb_flash(id);
        return Bytes(f.begin(), f.begin() + long(len));
    }

    // Counts occurrences that do not overlap. The part must not be empty, since the search would
    // then never advance.
    static size_t count_text(const std::string &text, const std::string &part)
    {
        size_t n = 0;
        for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
            n++;
        return n;
    }
};

// ---- Bootloader 2 -----------------------------------------------------------

TEST_F(BlUsb, Gen2UploadWritesChecksummedPagesAndStartsTheApplication)
{
    const int id = open_usb("usb-bl2", "2.0");
    const Bytes image = raw_image(3, 3, 12);
    capture();
    EXPECT_EQ(upload2(image), 0);
    // Whole percents of the pages done, 0/3, 1/3, 2/3 and 3/3, so n pages give n + 1 reports.
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
    const std::vector<Bytes> sent = packets();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); i++) {
        // 131 bytes: 128 of data, the page number as two little-endian bytes, and a checksum over
        // those 130 bytes.
        ASSERT_EQ(sent[i].size(), PAGE + 3);
        EXPECT_EQ(Bytes(sent[i].begin(), sent[i].begin() + PAGE),
                  Bytes(image.begin() + long(i * PAGE), image.begin() + long((i + 1) * PAGE)));
        EXPECT_EQ(sent[i][PAGE], i);
        EXPECT_EQ(sent[i][PAGE + 1], 0);
        EXPECT_EQ(sent[i][PAGE + 2], crc8_slower(sent[i].data(), PAGE + 2));
    }
    EXPECT_EQ(flash_start(id, image.size()), image);
    const std::vector<Request> r = requests();
    // The order matters: ask for the device information, read the settings byte at address 2,
    // write it back with its top bit set (0x36 becomes 0xB6), then send pages. Entry 3 is the
    // first page and entry 4 its status request. The request to leave comes last.
    EXPECT_EQ(r.front(), (Request{"C2/01", 0, 0, 10}));
    EXPECT_EQ(r[1], (Request{"C2/02", 2, 0, 1}));
    EXPECT_EQ(r[2], (Request{"C2/03", 2, 0xB6, 1})) << "upgrade mark set";
    EXPECT_EQ(r[4], (Request{"C2/0A", 0, 0, 5}));
    EXPECT_EQ(r.back(), (Request{"C2/0B", 0, 0, 1}));
    const Bytes memory = vr::eeprom(id);
    // The top bit of byte 2 marks an upgrade in progress. It is cleared after the last page, and
    // byte 4 gets the launch value, the same one that vy_leave_bootloader writes.
    EXPECT_EQ(memory[2], 0x36) << "mark cleared";
    EXPECT_EQ(memory[4], 0x50);
    EXPECT_LOG(log(), "[I]", "settings: 36\n");
    vy_close_device();
    // The restart takes place in virtual time, so the clock has to be moved before the receiver
    // shows its new identity.
    vr::advance_us(2000000);
    EXPECT_EQ(vr::persona(id), "usb-fw");
    EXPECT_EQ(vr::version(id).minor, 12) << "the version in the image";
}

// A page of zeros numbered 0 has checksum 0, but numbered 1 it has 0x15: the page number is
// covered too, so equal data at different places gives different checksums.
TEST_F(BlUsb, PageChecksumOfAZeroPage)
{
    Bytes packet(PAGE + 2, 0);
    EXPECT_EQ(crc8_slower(packet.data(), packet.size()), 0x00);
    packet[PAGE] = 1;
    EXPECT_EQ(crc8_slower(packet.data(), packet.size()), 0x15);
}

TEST_F(BlUsb, Gen2ResendsADamagedPage)
{
    const int id = open_usb("usb-bl2", "2.1");
    const Bytes image = raw_image(2);
    // Damages the first page packet once.
    vr::fault(vr::Fault::Corrupt, 0, 1);
    capture();
    EXPECT_EQ(upload2(image), 0);
    const std::string &text = log();
    EXPECT_EQ(packets().size(), 3u) << "page 0 twice";
    // The resend is byte for byte the same packet, page number and checksum included.
    EXPECT_EQ(packets()[0], packets()[1]);
    EXPECT_LOG(text, "[D]", "Output Dump:\n");
    EXPECT_LOG(text, "[I]", "CRC mismatch\n");
    EXPECT_LOG(text, "[I]", "retried this many times: 1\n");
    EXPECT_EQ(count_text(text, "retried this many times: 0\n"), 2u) << "the resend, then page 1";
    EXPECT_EQ(flash_start(id, image.size()), image);
}

TEST_F(BlUsb, Gen2ShortMoveIsResent)
{
    open_usb("usb-bl2", "2.0");
    // Just 64 of the 131 bytes are moved, once. The length mismatch alone must cause a resend.
    vr::fault(vr::Fault::ShortMove, 64, 1);
    capture();
    EXPECT_EQ(upload2(raw_image(1)), 0);
    EXPECT_LOG(log(), "[I]", "131 != 64\n");
    EXPECT_EQ(packets().size(), 2u);
}

TEST_F(BlUsb, Gen2PageFailsAfterOneHundredAndOneSends)
{
    const int id = open_usb("usb-bl2", "2.0");
    // A count of -1 keeps the fault active for every send. The page is sent once and resent 100
    // times, then the upload gives up without touching page 1.
    vr::fault(vr::Fault::Corrupt, 0, -1);
    capture();
    EXPECT_EQ(upload2(raw_image(2)), -13);
    const std::string &text = log();
    EXPECT_EQ(packets().size(), 101u);
    EXPECT_LOG(text, "[E]", "Page 0 Error: \n");
    EXPECT_LOG(text, "[E]", "sending packet failed\n");
    EXPECT_EQ(count_text(text, "Page failed\n"), 100u);
    EXPECT_EQ(count_text(text, "retried this many times: 100\n"), 100u);
    EXPECT_EQ(count_of("C2/0B"), 0u) << "stays in the bootloader";
    // The mark set before the first page is still there, and vy_last_upgrade_attempt reports it as
    // 1.
    EXPECT_EQ(vr::eeprom(id)[2] & 0x80, 0x80);
    EXPECT_EQ(vy_last_upgrade_attempt(), 1);
}

TEST_F(BlUsb, Gen2HundredthResendStillFailsThePage)
{
    open_usb("usb-bl2", "2.0");
    // The first 100 sends are damaged and the 101st arrives intact. The page is failed all the
    // same: using up the resends decides the result, whatever the last status says.
    vr::fault(vr::Fault::Corrupt, 0, 100);
    capture();
    EXPECT_EQ(upload2(raw_image(1)), -13);
    EXPECT_EQ(packets().size(), 101u);
    EXPECT_EQ(count_text(log(), "Page failed\n"), 101u) << "the accepted 101st send too";
}

TEST_F(BlUsb, Gen2LastUpgradeAttemptAndProductType)
{
    const int id = open_usb("usb-bl2", "2.0");
    EXPECT_EQ(vy_last_upgrade_attempt(), 0);
    // 0xB6 is 0x36 with the upgrade mark, the top bit, set.
    vr::set_eeprom(id, 2, {0xB6});
    EXPECT_EQ(vy_last_upgrade_attempt(), 1);
    const struct {
        uint8_t byte;
        int type;
    } rows[] = {{0x04, 3}, {0x06, 2}, {0x00, -1}, {0x02, -1}};
    // Two values of byte 3 name a type; the others give -1, which differs from the -16 of a failed
    // request below.
    for (const auto &r : rows) {
        vr::set_eeprom(id, 3, {r.byte});
        EXPECT_EQ(vy_product_type(), r.type) << int(r.byte);
    }
    vr::fault(vr::Fault::ControlFail);
    EXPECT_EQ(vy_product_type(), -16);
    // The fault is armed again because the call before used it up. Here a failed request gives -1,
    // not the -16 that vy_product_type passes on.
    vr::fault(vr::Fault::ControlFail);
    EXPECT_EQ(vy_last_upgrade_attempt(), -1);
}

TEST_F(BlUsb, Gen2LeaveWritesTheLaunchByte)
{
    const int id = open_usb("usb-bl2", "2.0");
    EXPECT_EQ(vy_leave_bootloader(), 0);
    // The whole trace is these two requests: the launch byte must be stored before the request
    // that leaves, as the receiver may be gone afterwards.
    EXPECT_EQ(requests(), (std::vector<Request>{{"C2/03", 4, 0x50, 1}, {"C2/0B", 0, 0, 1}}));
    EXPECT_EQ(vr::eeprom(id)[4], 0x50);
}

TEST_F(BlUsb, DisconnectDuringUploadFailsAndLeavesTheBootloader)
{
    const int id = open_usb("usb-bl2", "2.0");
    vr::fault(vr::Fault::Disconnect, 8);
    // The upload fails partway and sends no successful leave, so the receiver remains a bootloader
    // ready for another try.
    EXPECT_EQ(upload2(raw_image(4)), -13);
    EXPECT_EQ(vr::persona(id), "usb-bl2");
    EXPECT_EQ(vr::eeprom(id)[2] & 0x80, 0x80) << "the upgrade mark stays";
}

// ---- Checks before the first page (both generations) ---------------------------

struct PrepRow {
    const char *name;
    // 1 or 2; selects the virtual bootloader, the upload function and the expected log.
    int generation;
    Bytes info;   // scripted device information; empty: the receiver's own
    // Used when image is empty. With both at zero the upload gets an empty image, which is itself
    // a case.
    size_t len;
    const char *error;
    // 1 normally, 2 when the answer has the wrong length, since the information is then asked for
    // once more.
    int info_requests;
    Bytes image{}; // empty: len bytes of 0x5A
};

// Makes the test framework print a row by its name instead of dumping its bytes.
void PrintTo(const PrepRow &r, std::ostream *os)
{
    *os << r.name;
}

// The 7-byte answer of generation 1: a leading 1, the page size in two bytes and the flash size in
// four, both little-endian. For 128 and 16384 it is 01 80 00 00 40 00 00.
Bytes info1(uint16_t page, uint32_t flash)
{
    return {1, uint8_t(page), uint8_t(page >> 8), uint8_t(flash), uint8_t(flash >> 8),
            uint8_t(flash >> 16), uint8_t(flash >> 24)};
}

// The 6-byte answer of generation 2 is the same without the leading byte. Giving one generation
// the other's answer therefore yields a wrong length with plausible contents.
Bytes info2(uint16_t page, uint32_t flash)
{
    Bytes b = info1(page, flash);
    b.erase(b.begin());
    return b;
}

class Preparation : public BlUsb, public ::testing::WithParamInterface<PrepRow> {};

// Each row breaks one condition. A refusal must come before the mark is written and before a page
// is sent, so that the installed application is still intact and bootable.
TEST_P(Preparation, RefusesBeforeAnyPage)
{
    const PrepRow &r = GetParam();
    const int id = open_usb(r.generation == 1 ? "usb-bl1" : "usb-bl2",
                            r.generation == 1 ? "1.4" : "2.0");
    if (!r.info.empty())
        vr::script_control(1, r.info);
    capture();
    // The fill byte gives an image without an application header, so the rows about sizes are not
    // refused for that reason.
    Bytes image = r.image.empty() ? Bytes(r.len, 0x5A) : r.image;
    EXPECT_EQ(r.generation == 1 ? upload1(image) : upload2(image), -13);
    const std::string &text = log();
    EXPECT_LOG(text, "[E]", r.error);
    EXPECT_LOG(text, "[E]", "could not prep device\n");
    EXPECT_EQ(has_log(text, "[E]", "invalid command, please upload a new image\n"),
              r.generation == 1)
        << "only generation 1 asks to leave";
    EXPECT_EQ(count_of("C2/01"), size_t(r.info_requests));
    EXPECT_TRUE(packets().empty());
    // Nothing was written to the settings, so the byte at address 2 still has its initial value
    // and no upgrade is recorded.
    EXPECT_EQ(count_of("C2/03"), 0u) << "no upgrade mark";
    EXPECT_EQ(vr::eeprom(id)[2], 0x36);
}

const char *const NO_ROOM = "Not enough size on device\n";
const char *const BAD_SIZE = "image provided is incorrect size\n";
const char *const APP_IMAGE = "image has an application header: not a raw image\n";

// An image for the generation-3 bootloaders: 20 whole pages.
Bytes app_image()
{
    // 20 * 128 = 2560 bytes is a valid size that fits the flash, so the application header is the
    // one thing left to refuse.
    fixtures::AppImage spec;
    spec.size = 20 * PAGE;
    return fixtures::make_app_image(spec);
}

// The top 2048 bytes of flash are not available, which leaves 16384 - 2048 = 14336 bytes or 112
// pages; the rows with one page too many send 113. With a flash of 1024 bytes the same subtraction
// would wrap to a huge room if done unsigned, so that size must be caught too. Row names become
// test names and have to be unique, of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Checks, Preparation,
    ::testing::Values(
        PrepRow{"gen1_short_info", 1, info2(128, FLASH), 256,
                "did not receive expected number of bytes\n", 2},
        PrepRow{"gen2_long_info", 2, info1(128, FLASH), 256,
                "did not receive expected number of bytes\n", 2},
        PrepRow{"gen1_page_64", 1, info1(64, FLASH), 256, "page size not correct\n", 1},
        PrepRow{"gen2_page_64", 2, info2(64, FLASH), 256, "page size not correct\n", 1},
        PrepRow{"gen1_129_bytes", 1, {}, 129, BAD_SIZE, 1},
        PrepRow{"gen2_129_bytes", 2, {}, 129, BAD_SIZE, 1},
        PrepRow{"gen2_empty", 2, {}, 0, BAD_SIZE, 1},
        PrepRow{"gen1_one_page_too_many", 1, {}, FLASH - 2048 + PAGE, NO_ROOM, 1},
        PrepRow{"gen2_one_page_too_many", 2, {}, FLASH - 2048 + PAGE, NO_ROOM, 1},
        PrepRow{"gen1_flash_below_bootloader", 1, info1(128, 1024), 256, NO_ROOM, 1},
        PrepRow{"gen2_flash_below_bootloader", 2, info2(128, 1024), 256, NO_ROOM, 1},
        PrepRow{"gen1_application_image", 1, {}, 0, APP_IMAGE, 1, app_image()},
        PrepRow{"gen2_application_image", 2, {}, 0, APP_IMAGE, 1, app_image()}),
    [](const ::testing::TestParamInfo<PrepRow> &i) { return std::string(i.param.name); });

TEST_F(BlUsb, ShortInfoLogsTheSecondAnswer)
{
    open_usb("usb-bl1", "1.4");
    // The scripted answer serves both requests, hence the two log lines with 6 bytes where
    // generation 1 expects 7.
    vr::script_control(1, info2(128, FLASH));
    capture();
    EXPECT_EQ(upload1(raw_image(1)), -13);
    EXPECT_LOG(log(), "[D]", "received: 6 expected: 7\n");
    EXPECT_EQ(count_text(log(), "size of data returned: 6\n"), 2u);
}

TEST_F(BlUsb, ImageFillingTheFlashIsAccepted)
{
    const int id = open_usb("usb-bl2", "2.0");
    // 112 pages, the largest size accepted; the table above has the rows with one page more.
    const Bytes image = raw_image((FLASH - 2048) / PAGE);
    EXPECT_EQ(upload2(image), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(flash_start(id, image.size()), image);
}

// ---- Bootloader 1 -------------------------------------------------------------

TEST_F(BlUsb, Gen1UploadSendsTheInfoHeadWithEveryPage)
{
    const int id = open_usb("usb-bl1", "1.4");
    const Bytes image = raw_image(3, 1, 9);
    EXPECT_EQ(upload1(image), 0);
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
    const std::vector<Bytes> sent = packets();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); i++) {
        // 132 bytes: a four-byte head and the data, without page number or checksum. The head
        // equals the first four bytes of the device information: 1, the page size 0x0080
        // little-endian, and the low byte of the flash size, 0 for 16384.
        ASSERT_EQ(sent[i].size(), PAGE + 4);
        EXPECT_EQ(Bytes(sent[i].begin(), sent[i].begin() + 4), (Bytes{1, 0x80, 0, 0}));
    }
    EXPECT_EQ(requests()[3], (Request{"42/09", 2, 0, 132}));
    // Generation 1 leaves through request 09, where generation 2 uses 0B.
    EXPECT_EQ(requests().back(), (Request{"C2/09", 11, 0, 1}));
    EXPECT_EQ(flash_start(id, image.size()), image);
    EXPECT_EQ(vr::eeprom(id)[2], 0xB6) << "generation 1 leaves the mark set";
    vy_close_device();
    vr::advance_us(2000000);
    EXPECT_EQ(vr::persona(id), "usb-fw");
    EXPECT_EQ(vr::version(id).major, 1);
    EXPECT_EQ(vr::version(id).minor, 9);
}

// Generation 1 takes an answered leave request as a failure. The script answers request 9 for the
// pages and for the leave alike, so all pages pass and the last step fails.
TEST_F(BlUsb, Gen1LeaveThatCompletesFailsTheUpload)
{
    open_usb("usb-bl1", "1.4");
    capture();
    vr::script_control(9, {0}); // pages and leave all answered
    vr::script_control(1, info1(128, FLASH));
    EXPECT_EQ(upload1(raw_image(2)), -13);
    // Progress reaches 100 before the leave, so a caller must go by the return value and not by
    // the last percentage.
    EXPECT_EQ(percents.back(), 100);
    EXPECT_LOG(log(), "[E]", "could not leave bootloader\n");
    EXPECT_LOG(log(), "[E]", "could not finish post boot ops\n");
}

TEST_F(BlUsb, Gen1SmallOperations)
{
    const int id = open_usb("usb-bl1", "1.4");
    capture();
    // Refused inside the library: the trace stays empty.
    EXPECT_EQ(vy_leave_bootloader(), -12);
    EXPECT_LOG(log(), "[E]", "invalid command, please upload a new image\n");
    EXPECT_TRUE(requests().empty());
    // A fixed answer for generation 1: this receiver has had no upload, yet 1 is reported.
    EXPECT_EQ(vy_last_upgrade_attempt(), 1);
    EXPECT_EQ(vy_eeprom_poke(10, 0x5A), 0);
    EXPECT_EQ(vy_eeprom_peek(10), 0x5A);
    EXPECT_EQ(vr::eeprom(id)[10], 0x5A);
    EXPECT_EQ(vy_eeprom_peek(1024), -16) << "beyond the memory";
    EXPECT_EQ(vy_product_type(), 2) << "not in this table";
    EXPECT_EQ(vy_reboot(), 0);
}

TEST_F(BlUsb, Gen1FailedPageStops)
{
    open_usb("usb-bl1", "1.4");
    // The receiver vanishes during the pages. Generation 1 stops at the first failed page and has
    // no resends like generation 2.
    vr::fault(vr::Fault::Disconnect, 5);
    capture();
    EXPECT_EQ(upload1(raw_image(4)), -13);
    EXPECT_LOG(log(), "[I]", "error, stopping\n");
    EXPECT_LOG(log(), "[E]", "sending packet failed\n");
}

// ---- Short exchanges during the upload ------------------------------------------

constexpr size_t UPLOAD_PAGES = 5;
// Control IN requests of generation 2 before the first page status: the
// device information, the settings peek and its poke.
constexpr int INS_BEFORE_PAGES = 3;

struct ShortRow {
    const char *name;
    int generation;
    // Counted from 0, so 4 is the last of the five pages.
    size_t page;     // the page the fault strikes
    bool persistent; // every later exchange of that kind is short too
    // Expected result: 0 when a resend repairs the page, -13 when the upload has to give up.
    int rc;
};

void PrintTo(const ShortRow &r, std::ostream *os)
{
    *os << r.name;
}

class ShortExchange : public BlUsb, public ::testing::WithParamInterface<ShortRow> {};

// A page counts only when its whole packet moved (generation 1) and its
// whole status says it arrived intact (generation 2). A receiver that
// lost a page is never left with a broken flash and told that it worked.
TEST_P(ShortExchange, NeverCountsAsDelivered)
{
    const ShortRow &r = GetParam();
    const bool gen1 = r.generation == 1;
    const int id = open_usb(gen1 ? "usb-bl1" : "usb-bl2", gen1 ? "1.4" : "2.0");
    const Bytes image = raw_image(UPLOAD_PAGES, 3, 12);
    // Taken before the upload, to prove later that pages behind the failed one were left alone.
    const Bytes before = flash_start(id, image.size());
    const int count = r.persistent ? -1 : 1;
    if (gen1) {
        // Generation 1 sends one packet per page, so skipping as many packets as the page number
        // strikes that page.
        vr::fault(vr::Fault::ShortMove, 64, count, int(r.page));
    } else {
        vr::fault(vr::Fault::Corrupt, 0, count, int(r.page));
        // The page is damaged and its status comes back empty, so code that took an empty status
        // for success would miss the loss. For page 2 the fault skips 3 + 2 = 5 IN requests: the
        // three before the pages and the statuses of pages 0 and 1.
        vr::fault(vr::Fault::ReplyLength, 0, count, INS_BEFORE_PAGES + int(r.page));
    }
    capture();
    EXPECT_EQ(gen1 ? upload1(image) : upload2(image), r.rc);
    if (r.rc == 0) {
        EXPECT_EQ(flash_start(id, image.size()), image);
        EXPECT_EQ(packets().size(), UPLOAD_PAGES + 1) << "the damaged page again";
        return;
    }
    EXPECT_LOG(log(), "[E]", "sending packet failed\n");
    // The failed page itself is not compared, as part of it may have been written. For page 2 the
    // comparison starts at byte 384; for the last page it covers nothing.
    const size_t from = (r.page + 1) * PAGE;
    const Bytes after = flash_start(id, image.size());
    EXPECT_EQ(Bytes(after.begin() + long(from), after.end()),
              Bytes(before.begin() + long(from), before.end()))
        << "no page after the failed one";
    // Adds up the leave requests of both generations, so that one check serves every row.
    EXPECT_EQ(count_of("C2/09") + count_of("C2/0B"), 0u) << "no request to leave";
    EXPECT_EQ(vr::eeprom(id)[2] & 0x80, 0x80) << "the upgrade mark stays";
    vy_close_device();
    vr::advance_us(2000000);
    // After a restart's worth of virtual time the receiver is still a bootloader, so a new upload
    // can repair it.
    EXPECT_EQ(vr::persona(id), gen1 ? "usb-bl1" : "usb-bl2");
}

// One short write fails generation 1 at once. Generation 2 recovers from a single bad status and
// fails when they persist, after its resends run out.
INSTANTIATE_TEST_SUITE_P(
    Pages, ShortExchange,
    ::testing::Values(ShortRow{"gen1_short_write_first", 1, 0, false, -13},
                      ShortRow{"gen1_short_write_middle", 1, 2, false, -13},
                      ShortRow{"gen1_short_write_last", 1, 4, false, -13},
                      ShortRow{"gen2_empty_status_of_a_damaged_first", 2, 0, false, 0},
                      ShortRow{"gen2_empty_status_of_a_damaged_middle", 2, 2, false, 0},
                      ShortRow{"gen2_empty_status_of_a_damaged_last", 2, 4, false, 0},
                      ShortRow{"gen2_empty_statuses_from_first", 2, 0, true, -13},
                      ShortRow{"gen2_empty_statuses_from_middle", 2, 2, true, -13},
                      ShortRow{"gen2_empty_statuses_from_last", 2, 4, true, -13}),
    [](const ::testing::TestParamInfo<ShortRow> &i) { return std::string(i.param.name); });

// ---- The whole upgrade ----------------------------------------------------------

struct UpgradeRow {
    // The firmware the receiver runs before the upgrade; it must come back as the same kind.
    const char *persona;
    // The bootloader version it switches to, or null for the receiver's default.
    const char *boot;
    const char *bootloader_persona;
};

// The upload helpers are not used here: one library call switches to the bootloader, uploads the
// image and finds the receiver again.
class Upgrade : public BlUsb, public ::testing::WithParamInterface<UpgradeRow> {};

TEST_P(Upgrade, FirmwareThroughItsBootloaderBackAsTheImage)
{
    const UpgradeRow &r = GetParam();
    // Starts at 3.9 while the image says 3.11, so the version read at the end can only come from
    // the new image.
    const int id = open_usb(r.persona, "3.9", r.boot);
    Bytes image = raw_image(8, 3, 11);
    capture();
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(image.data(), image.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                        &percents, record_percent, 30),
              0);
    EXPECT_NE(out().find("[DEVICE]        EOK\n"), std::string::npos) << out();
    EXPECT_EQ(vr::persona(id), r.persona);
    EXPECT_EQ(vr::version(id).major, 3);
    EXPECT_EQ(vr::version(id).minor, 11);
    EXPECT_EQ(flash_start(id, image.size()), image);
    EXPECT_EQ(percents.back(), 100);
    // The library is already open on the restarted firmware; the test does not reopen it before
    // asking for state and version.
    EXPECT_EQ(vy_fw_state(), 2);
    EXPECT_EQ(vy_minor_version(), 11);
}

// The largest image the check before the switch lets through fills the flash.
TEST_F(BlUsb, ImageFillingTheLargestFlashIsUpgradedFromTheFirmware)
{
    const int id = open_usb("usb-fw", "3.11");
    // 112 pages, again the limit, here met by the check made while the firmware is still running.
    // The progress callback and its pointer may both be null.
    Bytes image = raw_image((FLASH - 2048) / PAGE, 3, 11);
    EXPECT_EQ(vy_upgrade_fw_ext_timeout(image.data(), image.size(), VYREL_USB_VID, VYREL_MFR_APP,
                                        nullptr, nullptr, 30),
              0);
    EXPECT_EQ(flash_start(id, image.size()), image);
}

INSTANTIATE_TEST_SUITE_P(Paths, Upgrade,
                         ::testing::Values(UpgradeRow{"usb-fw", nullptr, "usb-bl2"},
                                           UpgradeRow{"usb-kestle", "2.1.0", "usb-bl2"},
                                           UpgradeRow{"usb-fw", "1.4.0", "usb-bl1"}),
                         [](const ::testing::TestParamInfo<UpgradeRow> &i) {
                             std::string name = i.param.bootloader_persona;
                             // Cuts off the leading "usb-" and puts the index in front, as in
                             // 0_bl2, 1_bl2 and 2_bl1. Two rows share a bootloader, so without the
                             // index their names would clash.
                             return std::to_string(i.index) + "_" + name.substr(4);
                         });

} // namespace
