// The generation-3 bootloader's upload protocol, driven at the report level.
#include "firmware_images.h"
#include "vr_fixture.h"

#include <wib/le.h>

namespace {

// An application image of `pages` 64-byte pages with a checksum the
// bootloader accepts.
Bytes make_image(const std::string &name, uint16_t major, uint16_t minor, size_t pages,
                 int header_version = 2, bool encrypted = false)
{
    // The page count includes the 256-byte header area: 20 pages are 1280 bytes, of which 1024 are
    // code.
    fixtures::AppImage spec;
    spec.name = name;
    spec.major = major;
    spec.minor = minor;
    spec.size = pages * 64;
    spec.header_version = header_version;
    spec.encrypted = encrypted;
    return fixtures::make_app_image(spec);
}

// Builds an 8-byte payload of two little-endian words: u32s(0, 3) is 00 00 00 00 03 00 00 00. For
// "program" the second word is the page count.
Bytes u32s(uint32_t a, uint32_t b = 0)
{
    Bytes p = le32(a);
    const Bytes q = le32(b);
    p.insert(p.end(), q.begin(), q.end());
    return p;
}

// Keeps one plugged receiver and its open handle. TearDown closes h if it is not null, so a test
// that closes it early must clear it or open another.
class Bootloader : public VrTest {
protected:
    hid_device *h = nullptr;
    int id = 0;

    // A failed assertion in here ends only this helper, not the test that called it.
    void plug_bootloader(const char *version)
    {
        vr::Plug p;
        p.persona = "hid-bl";
        p.version = version;
        id = vr::plug(p);
        h = open_hid(0x0005);
        ASSERT_NE(h, nullptr);
    }
    // Returns the status byte of the reply; 0xEE marks a reply of the wrong size and differs from
    // each status these tests expect.
    uint8_t status(const char *name, const Bytes &payload = {})
    {
        const Bytes reply = exchange(h, name, payload);
        return reply.size() == 33 ? reply[12] : 0xEE;
    }
    // What the host's upload sends: erase, program, pages. Returns the
    // status of "program", or of the first refused page.
    uint8_t upload(const Bytes &img, uint32_t erase_pages)
    {
        // One command erases a sector of 4 pages, so 640 pages take 160 commands.
        for (uint32_t page = 0; page < erase_pages; page += 4)
            if (uint8_t s = status("erasesec", le32(page)))
                return s;
        if (uint8_t s = status("program", u32s(0, uint32_t(img.size() / 64))))
            return s;
        for (size_t at = 0; at < img.size(); at += 64) {
            // Report number 4 followed by 64 image bytes. Each round copies a full page, so the
            // image size must be a multiple of 64.
            Bytes page(65, 0);
            page[0] = 4;
            std::copy_n(img.begin() + long(at), 64, page.begin() + 1);
            Bytes ack(2);
            hid_write(h, page.data(), page.size());
            if (hid_read_timeout(h, ack.data(), 2, 10000) != 2 || ack[1] != 0)
                return ack[1];
        }
        return 0;
    }
    // Reads no reply and leaves h null, so a test that goes on must open the device again. Virtual
    // time then moves 1.5 seconds on, before the callers look at what runs.
    void enter_app()
    {
        const Bytes req = command_report("enterapp");
        hid_write(h, req.data(), req.size());
        hid_close(h);
        h = nullptr;
        vr::advance_us(1500000);
    }
    void TearDown() override
    {
        if (h)
            hid_close(h);
        expect_no_leaks();
        VrTest::TearDown();
    }
};

TEST_F(Bootloader, FlashInfoReportsThePluggedGeometry)
{
    vr::Plug p;
    p.persona = "hid-bl";
    p.flash_kb = 128;
    p.bootloader_kb = 8;
    p.page_size = 0;
    id = vr::plug(p);
    h = open_hid(0x0005);
    const Bytes reply = exchange(h, "flash_info");
    // Three little-endian words from byte 13: the 8 KB bootloader, the 128 KB flash and the page
    // size of 0, as plugged.
    EXPECT_EQ(Bytes(reply.begin() + 13, reply.begin() + 25),
              (Bytes{8, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(status("program", u32s(0, 1)), 255); // page size 0
}

TEST_F(Bootloader, UploadInstallsTheApplication)
{
    plug_bootloader("3.3.0");
    const Bytes img = make_image("Vyrel 2.0 [pemby]", 4, 10, 40);
    EXPECT_EQ(status("uncrypt"), 0);
    EXPECT_EQ(upload(img, 640), 0);
    // The 40 pages are 0xA00 bytes, so they end at 0x4A00: the word just below is the last of the
    // image, and the one at that address was erased but not written.
    EXPECT_EQ(vr::flash_word(id, 0x4000 + 40 * 64 - 4), wib::get_le32(&img[img.size() - 4]));
    EXPECT_EQ(vr::flash_word(id, 0x4000 + 40 * 64), 0xFFFFFFFFu); // erased
    EXPECT_EQ(status("checkapp"), 0);
    enter_app();
    EXPECT_EQ(vr::persona(id), "hid-fw");
    EXPECT_EQ(vr::version(id).minor, 10);
    h = open_hid(0x0006);
    ASSERT_NE(h, nullptr);
}

TEST_F(Bootloader, CheckappRefusesAnUnfinishedOrUnsignedApplication)
{
    plug_bootloader("3.3.0");
    EXPECT_EQ(status("program", u32s(0, 3)), 0);
    EXPECT_EQ(status("checkapp"), 255); // three pages still expected
    // This one sector has room for the two pages sent next, so upload is told to erase none.
    EXPECT_EQ(status("erasesec", le32(0)), 0);
    EXPECT_EQ(upload(Bytes(128, 0x22), 0), 0);
    EXPECT_EQ(status("checkapp"), 255); // no signature
    // With no valid application in flash, the receiver stays in its bootloader.
    enter_app();
    EXPECT_EQ(vr::persona(id), "hid-bl");
}

TEST_F(Bootloader, PagesNeedAnArmedProgram)
{
    plug_bootloader("3.0.0");
    Bytes page(65, 0);
    page[0] = 4;
    Bytes ack(2);
    hid_write(h, page.data(), page.size());
    ASSERT_EQ(hid_read_timeout(h, ack.data(), 2, 10000), 2);
    // The page is acknowledged with an error, as no "program" came before it.
    EXPECT_EQ(ack[1], 1);
    // The 768 pages are numbered 0 to 767, so a count of 769 and an erase at page 768 both go one
    // step too far.
    EXPECT_EQ(status("program", u32s(0, 769)), 255); // beyond the flash
    EXPECT_EQ(status("erasesec", le32(768)), 255);
}

TEST_F(Bootloader, FirstStageBecomesTheSecondStage)
{
    plug_bootloader("3.1.0");
    // Needs no "uncrypt" even on 3.1: this version 1 header has the build time where version 2
    // tells plain from encrypted.
    EXPECT_EQ(upload(make_image("Stage2 1.0 [null]", 3, 2, 172, 1), 640), 0);
    EXPECT_EQ(status("checkapp"), 0);
    enter_app();
    EXPECT_EQ(vr::persona(id), "hid-bl");
    EXPECT_EQ(vr::version(id).minor, 2);
    h = open_hid(0x0005);
    EXPECT_EQ(exchange(h, "peek", le32(0x6C00))[13], 0xFF); // no application yet
    EXPECT_EQ(status("uncrypt"), 0);
    // The application now starts at 0x6C00, which is 176 pages past 0x4000, so 640 - 176 = 464
    // pages remain to erase.
    EXPECT_EQ(upload(make_image("Vyrel 2.0 [ossel]", 4, 9, 64), 464), 0);
    // 0xFE is the first byte of the image signature, so the upload began at this address.
    EXPECT_EQ(exchange(h, "peek", le32(0x6C00))[13], 0xFE);
    EXPECT_EQ(status("checkapp"), 0);
    enter_app();
    EXPECT_EQ(vr::persona(id), "hid-fw");
}

// "checkapp" verifies the checksum of what was written and, from 3.1 on,
// that a plain image was announced with "uncrypt".
struct CheckRow {
    const char *version;
    bool encrypted;
    bool uncrypt;
    bool corrupt; // one code byte changed after the checksum was made
    uint8_t status;
};

class BootloaderCheck : public Bootloader, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(BootloaderCheck, CheckappVerifiesTheWrittenApplication)
{
    const CheckRow &row = GetParam();
    plug_bootloader(row.version);
    Bytes img = make_image("Vyrel 2.0 [frint]", 4, 9, 20, 2, row.encrypted);
    // Byte 600 lies past the header area and so under the checksum; flipping one bit there leaves
    // the header intact but makes the checksum wrong.
    if (row.corrupt)
        img[600] ^= 1;
    if (row.uncrypt) {
        EXPECT_EQ(status("uncrypt"), 0);
    }
    EXPECT_EQ(upload(img, 640), 0);
    EXPECT_EQ(status("checkapp"), row.status);
}

// On 3.3.0 a plain image needs "uncrypt" and an encrypted one does not. 3.0.0 accepts a plain
// image without it, yet still refuses the corrupt one.
INSTANTIATE_TEST_SUITE_P(
    Images, BootloaderCheck,
    ::testing::Values(CheckRow{"3.3.0", false, true, false, 0},
                      CheckRow{"3.3.0", false, false, false, 255},
                      CheckRow{"3.3.0", true, false, false, 0},
                      CheckRow{"3.3.0", false, true, true, 255},
                      CheckRow{"3.1.0", false, false, false, 255},
                      CheckRow{"3.0.0", false, false, false, 0},
                      CheckRow{"3.0.0", false, false, true, 255}));

// No upload comes first: a freshly plugged bootloader already holds a valid application, whatever
// its version.
TEST_F(Bootloader, PluggedApplicationPassesCheckapp)
{
    for (const char *version : {"3.0.0", "3.1.0", "3.2.0", "3.3.0"}) {
        plug_bootloader(version);
        EXPECT_EQ(status("checkapp"), 0) << version;
        hid_close(h);
        // Cleared so that TearDown does not close the last handle a second time.
        h = nullptr;
        vr::unplug(id);
    }
}

struct LogRow {
    const char *version;
    std::string text;
    uint8_t status;
    std::string first, second; // the texts of two "get_log"
};

class BootloaderLog : public Bootloader, public ::testing::WithParamInterface<LogRow> {};

TEST_P(BootloaderLog, GetLogDrainsTheText)
{
    const LogRow &row = GetParam();
    plug_bootloader(row.version);
    vr::append_log(id, row.text);
    // One reply carries at most 20 characters and removes them from the log: of the 22 in
    // "0123456789abcdefghijKL", the second read gets "KL". A drained log gives an empty text.
    for (const std::string &want : {row.first, row.second}) {
        const Bytes reply = exchange(h, "get_log");
        ASSERT_EQ(reply.size(), 33u);
        EXPECT_EQ(reply[12], row.status);
        // A full text fills bytes 13 to 32, the end of the reply, with no zero after it, so the
        // length is capped at 20.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&reply[13]),
                              strnlen(reinterpret_cast<const char *>(&reply[13]), 20)),
                  want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, BootloaderLog,
    ::testing::Values(LogRow{"3.3.0", "hello", 0, "hello", ""},
                      LogRow{"3.1.0", "0123456789abcdefghijKL", 0, "0123456789abcdefghij", "KL"},
                      LogRow{"3.0.0", "hello", 254, "", ""}),
    VR_ROW_NAME(version));

// 254 is also what 3.0.0 answers to "get_log". The first receiver is closed and unplugged so that
// the next open finds the 3.2.0 one.
TEST_F(Bootloader, UncryptFromThirdPointOne)
{
    plug_bootloader("3.0.0");
    EXPECT_EQ(status("uncrypt"), 254);
    hid_close(h);
    vr::unplug(id);
    plug_bootloader("3.2.0");
    EXPECT_EQ(status("uncrypt"), 0);
}

} // namespace
