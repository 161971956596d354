// Configuration transfer of firmware 4.x on the virtual receiver: download,
// backups, the three upload variants, normalisation and ROM tables.
#include <wib/le.h>

#include "config_images.h"
#include "config_transfer.h"
#include "file_bytes.h"
#include "fw4_test.h"
#include "temp_dir.h"
#include "watched_calls.h"

namespace {

using fixtures::V2Key;

// Builds the four-byte little-endian answer that scripted replies use, such as the "cfg1_size"
// answers below.
Bytes le32(uint32_t v)
{
    Bytes b(4);
    wib::put_le32(b.data(), v);
    return b;
}

// n buttons with distinct hashes, triples and inter-key values.
Bytes image_of(int n)
{
    // The braces forbid narrowing, so each int expression is cast to its field's type. For i = 1
    // the hash is 0x1000 + 7919 = 0x2EEF. The image is a 28-byte header plus 16 bytes per button,
    // so image_of(1) has 44 bytes.
    std::vector<V2Key> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(V2Key{0x1000u + uint32_t(i) * 7919u, uint8_t(1 + i % 4), uint8_t(i), uint8_t(4 + i % 30),
                             uint32_t(40 + i % 3), 0, uint8_t(i % 2)});
    // The first setting, 0x15, has bits 0, 2 and 4 set. RomTablesSwitchOneBit depends on exactly
    // this value, found at offset 16 of the image.
    return fixtures::make_v2(keys, fixtures::V2Settings{0x15, 15, 3});
}

class ConfigTest : public Fw4Test {
protected:
    // Has to stay above backup_, whose initialiser uses it: members are built in the order of
    // declaration.
    TempDir dir_;
    std::string backup_ = dir_.file("backup.vcfg");

    // The receiver is opened first because id_ then names the one whose memory is loaded. The
    // image is put straight into the virtual memory, so no upload code takes part.
    void open_with(const Bytes &image, const char *version = "4.0.24")
    {
        open_fw(version);
        vr::load_config_memory(id_, image);
    }

    // Swaps the receiver for another one of `version`.
    void replace_receiver(const char *version)
    {
        // The handle is closed before its receiver goes away, and unplug needs the old id_, so
        // both steps come before open_fw. The file behind backup_ stays, which lets one backup be
        // loaded on several versions.
        vy_close_device();
        vr::unplug(id_);
        open_fw(version);
    }
};

TEST_F(ConfigTest, DownloadsInChunksOfThePayload)
{
    const Bytes img = image_of(1);
    open_with(img);
    uint8_t *got = nullptr;
    // With a report size of 32 one request fetches at most 15 bytes, so 44 bytes take three reads
    // of 15, 15 and 14. The return value is the image size.
    ASSERT_EQ(get_config(&got, 32, 1), 44);
    EXPECT_EQ(Bytes(got, got + 44), img);
    // The buffer comes from the C heap and belongs to the caller.
    free(got);
    std::vector<Bytes> reads = requests("cfg1_read");
    ASSERT_EQ(reads.size(), 3u);
    // Each pair is the offset and the length that a request carries as two little-endian words.
    const uint32_t expect[3][2] = {{0, 15}, {15, 15}, {30, 14}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wib::get_le32(&reads[i][0]), expect[i][0]);
        EXPECT_EQ(wib::get_le32(&reads[i][4]), expect[i][1]);
    }

    // Drops the three earlier reads, so that the next count covers the second download alone.
    vr::clear_trace();
    ASSERT_EQ(get_config(&got, 64, 0), 44);
    free(got);
    reads = requests("cfg1_read");
    ASSERT_EQ(reads.size(), 1u);
    // With a report size of 64 the whole image fits in one request. Its 52 bytes equal the two
    // words, 8 bytes, plus the 44 asked for.
    EXPECT_EQ(reads[0].size(), 52u);
    EXPECT_EQ(wib::get_le32(&reads[0][4]), 44u);
    // Sizes of 32 and 64 work, while 48 is refused with -1; no buffer is freed after this call.
    EXPECT_EQ(get_config(&got, 48, 0), -1);
}

// One transfer range: the save and load variants and how the upload goes.
struct Range {
    const char *name;
    const char *version;
    // Plain function pointers, so that one test body can drive the dispatching functions as well
    // as those tied to a version.
    int (*save)(const char *);
    int (*load)(const char *);
    size_t chunk; // 0: byte pokes
    // One more than the 32 or 64 given to get_config, as a HID write begins with a report number
    // byte.
    size_t report; // report size of the download
};

// BackupOfLaterFirmwareLoadsOnEarlierOnes picks the first two entries by index, so new ranges
// belong at the end.
const Range kRanges[] = {
    {"bytes_4_0", "4.0.24", vy_ver4_save_config, vy_ver4_load_config, 0, 33},
    {"chunks15_4_3", "4.3.0", vy_ver4_save_config, vy_ver4p3_load_config, 15, 33},
    {"chunks47_4_5", "4.5.0", vy_ver_save_config, vy_ver_load_config, 47, 65},
};

class RangeTest : public ConfigTest, public ::testing::WithParamInterface<Range> {
protected:
    // The upload wrote every byte once, in order, in chunks as large as allowed.
    void expect_upload(const Range &r, size_t len)
    {
        // ASSERT macros return from this helper, not from the calling test, and they need it to
        // return void.
        if (!r.chunk) {
            const std::vector<Bytes> pokes = requests("cfg1_poke");
            ASSERT_EQ(pokes.size(), len);
            // Each poke starts with its address. Comparing it with the index rules out gaps,
            // repeats and a changed order.
            for (size_t i = 0; i < len; ++i)
                ASSERT_EQ(wib::get_le32(&pokes[i][0]), i);
            return;
        }
        size_t at = 0;
        for (const Bytes &w : requests("cfg1_write")) {
            ASSERT_EQ(wib::get_le32(&w[0]), at);
            // Byte 4 is the low byte of the length. All chunks are full except perhaps the last:
            // 44 bytes go as 15, 15 and 14, or as a single 44 when 47 are allowed.
            ASSERT_EQ(size_t(w[4]), std::min(r.chunk, len - at)) << "at " << at << " of " << len;
            at += w[4];
        }
        // Catches an upload that ends early or sends nothing, which the loop by itself would
        // accept.
        EXPECT_EQ(at, len);
    }
};

TEST_P(RangeTest, BackupFormatRestoreForEveryButtonCount)
{
    const Range &r = GetParam();
    open_fw(r.version);
    // Sizes run from 28 to 668 bytes. This covers both short last chunks and exact fits, such as
    // 60 bytes (n = 2) in four chunks of 15 and 188 bytes (n = 10) in four of 47.
    for (int n = 0; n <= 40; ++n) {
        SCOPED_TRACE("buttons " + std::to_string(n));
        const Bytes img = image_of(n);
        vr::load_config_memory(id_, img);
        // The receiver stays open for all counts, so the trace is emptied before the save to keep
        // the writes of the previous round out of the report size check.
        vr::clear_trace();
        ASSERT_EQ(r.save(backup_.c_str()), 0);
        EXPECT_EQ(read_file(backup_), img);
        for (const vr::Exchange &e : exchanges(vr::Exchange::HidWrite))
            ASSERT_EQ(e.out.size(), r.report);

        ASSERT_EQ(vy_format_config(), 0);
        // Formatting leaves just the header. Without this step the load could do nothing and the
        // image would still match.
        ASSERT_EQ(vr::config_image(id_).size(), 28u);
        // The requests of the format must not be counted as part of the upload.
        vr::clear_trace();
        ASSERT_EQ(r.load(backup_.c_str()), 0);
        EXPECT_EQ(vr::config_image(id_), img);
        EXPECT_TRUE(vr::config_crc_ok(id_));
        expect_upload(r, img.size());
        // The checksum is right after the load without a separate recalculation command.
        EXPECT_EQ(count_of("updatecrc"), 0u);
    }
}

TEST_P(RangeTest, VersionOneBackupIsConverted)
{
    const Range &r = GetParam();
    open_fw(r.version);
    // The third value of each entry steers the conversion: 0x66 becomes type 2 and 0x68 type 4,
    // both with key 0, while the ordinary key 0x41 is kept under type 1. Hash and modifier pass
    // through unchanged.
    write_file(backup_, fixtures::make_v1({{0x12345678, 0x00, 0x41}, {0xAABBCCDD, 0xE9, 0x66},
                                           {0x01020304, 0x20, 0x68}}));
    ASSERT_EQ(r.load(backup_.c_str()), 0);
    const Bytes expected = fixtures::make_v2({{0x12345678, 1, 0x00, 0x41}, {0xAABBCCDD, 2, 0xE9, 0},
                                              {0x01020304, 4, 0x20, 0}});
    EXPECT_EQ(vr::config_image(id_), expected);
    EXPECT_TRUE(vr::config_crc_ok(id_));
}

TEST_P(RangeTest, RefusedWriteStopsTheUpload)
{
    const Range &r = GetParam();
    open_fw(r.version);
    write_file(backup_, image_of(5));
    // Set after opening, so that the failure hits the upload and not the reading of the version.
    vr::fault(vr::Fault::Disconnect, 1);
    capture();
    EXPECT_EQ(r.load(backup_.c_str()), -1);
    // Chunked and bytewise uploads report a refused write in different words, though both return
    // -1.
    if (r.chunk)
        EXPECT_LOG(log(), "[E]", "failure loading config\n");
    else
        EXPECT_LOG(log(), "[E]", "can't write to address\n");
}

INSTANTIATE_TEST_SUITE_P(Fw4, RangeTest, ::testing::ValuesIn(kRanges),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConfigTest, BackupOfLaterFirmwareLoadsOnEarlierOnes)
{
    // 19 buttons make 332 bytes, enough for several chunks at either size.
    const Bytes img = image_of(19);
    open_with(img, "4.5.0");
    ASSERT_EQ(vy_ver_save_config(backup_.c_str()), 0);
    // The same backup file serves both rounds; each one starts with a newly plugged receiver.
    for (const Range &r : {kRanges[0], kRanges[1]}) {
        replace_receiver(r.version);
        ASSERT_EQ(r.load(backup_.c_str()), 0);
        EXPECT_EQ(vr::config_image(id_), img) << r.name;
    }
}

TEST_F(ConfigTest, TableOf40SavesAndLoads)
{
    const Bytes img = image_of(3);
    open_with(img);
    // Goes through the general dispatching functions, so this also shows that the table chosen for
    // 4.0 is wired to a working pair.
    ASSERT_EQ(vy_save_config(backup_.c_str()), 0);
    ASSERT_EQ(vy_format_config(), 0);
    ASSERT_EQ(vy_load_config(backup_.c_str()), 0);
    EXPECT_EQ(vr::config_image(id_), img);
}

// Files refused before anything is sent.
struct BadFile {
    const char *name;
    Bytes bytes;
    // The value expected from vy_load_config; a missing or null path gives -6 instead.
    int result;
    const char *line;
};

class BadBackup : public ConfigTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadBackup, IsRefusedWithNothingSent)
{
    const BadFile &f = GetParam();
    open_fw();
    write_file(backup_, f.bytes);
    capture();
    EXPECT_EQ(vy_load_config(backup_.c_str()), f.result);
    EXPECT_EQ(count_of("cfg1_poke"), 0u);
    EXPECT_LOG(log(), "[E]", f.line);
}

// Version 1 files that cannot be converted have a message of their own. The others fail
// validation: "count_lies" holds two records, 60 bytes, but claims three, which would need 76.
INSTANTIATE_TEST_SUITE_P(Fw4, BadBackup,
    ::testing::Values(
        BadFile{"empty_v1", fixtures::make_v1({}), -1, "could not convert config file\n"},
        BadFile{"partial_v1", fixtures::v1_size_word(Bytes(13, 0), 13), -1, "could not convert config file\n"},
        BadFile{"bad_crc", fixtures::v2_bad_crc(image_of(2)), -1, "invalid configuration file\n"},
        BadFile{"count_lies", fixtures::v2_claiming(image_of(2), 3), -1, "invalid configuration file\n"},
        BadFile{"short", Bytes{0xEF, 0xBE}, -1, "invalid configuration file\n"},
        BadFile{"empty", Bytes{}, -1, "invalid configuration file\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConfigTest, MissingBackupFile)
{
    open_fw();
    EXPECT_EQ(vy_load_config(dir_.file("none.vcfg").c_str()), -6);
    EXPECT_EQ(vy_load_config(nullptr), -6);
}

// A receiver that reports a size it cannot have, or an image that is not whole.
struct BadDownload {
    const char *name;
    // Without a value the receiver answers with its own size.
    std::optional<uint32_t> size; // scripted "cfg1_size"
    Bytes memory;
    int disconnect_after; // -1: stays
};

class BadDownloadTest : public ConfigTest, public ::testing::WithParamInterface<BadDownload> {};

TEST_P(BadDownloadTest, NeverReplacesTheBackup)
{
    const BadDownload &c = GetParam();
    // An empty memory stands for image_of(4), which is 28 + 4 * 16 = 92 bytes.
    open_with(c.memory.empty() ? image_of(4) : c.memory);
    // Three bytes no download could produce, so any replacement of the old backup shows.
    write_file(backup_, {1, 2, 3});
    if (c.size)
        vr::script("cfg1_size", le32(*c.size));
    if (c.disconnect_after >= 0)
        vr::fault(vr::Fault::Disconnect, c.disconnect_after);
    EXPECT_EQ(vy_save_config(backup_.c_str()), -1);
    EXPECT_EQ(read_file(backup_), (Bytes{1, 2, 3}));
    // One entry means that no temporary file is left beside the old backup.
    EXPECT_EQ(entries_in(dir_.path()), 1u);
    // Sizes outside 28 to 65536 are turned down before the first read. The two record mismatches,
    // 124 and 60 bytes against 92, lie within the range, so nothing is claimed about their reads.
    if (c.size && (*c.size < 28 || *c.size > 65536)) {
        EXPECT_EQ(count_of("cfg1_read"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Fw4, BadDownloadTest,
    ::testing::Values(BadDownload{"size_0", 0u, {}, -1},
                      BadDownload{"size_27", 27u, {}, -1},
                      BadDownload{"size_64k_plus_1", 65537u, {}, -1},
                      BadDownload{"size_4g", 0xFFFFFFFFu, {}, -1},
                      BadDownload{"size_beyond_records", 28u + 16 * 6, {}, -1},
                      BadDownload{"size_short_of_records", 28u + 16 * 2, {}, -1},
                      BadDownload{"crc_wrong", std::nullopt, fixtures::v2_bad_crc(image_of(4)), -1},
                      BadDownload{"cut_midway", std::nullopt, {}, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConfigTest, BackupPaths)
{
    open_with(image_of(1));
    capture();
    EXPECT_EQ(vy_save_config(nullptr), -6);
    EXPECT_LOG(log(), "[E]", "File (NULL) is invalid\n");
    // Pads the name to a full path of 301 characters: a folder path of 20 gives 20 + 1 + 280. The
    // check below guards this arithmetic.
    const std::string long_path = dir_.path() + "/" + std::string(301 - dir_.path().size() - 1, 'a');
    ASSERT_EQ(long_path.size(), 301u);
    EXPECT_EQ(vy_save_config(long_path.c_str()), -6);
    EXPECT_EQ(vy_save_config(dir_.file("no/such/folder.vcfg").c_str()), -6);
    // None of the refused paths may leave a file behind, not even a partial one.
    EXPECT_EQ(entries_in(dir_.path()), 0u);
}

// A backup on a file system that cannot sync a folder is saved; any other
// failure of the folder sync fails the backup.
struct FolderSync {
    // The errno value with which the folder sync fails.
    int err;
    int result;
};

class BackupFolderSyncTest : public ConfigTest, public ::testing::WithParamInterface<FolderSync> {};

TEST_P(BackupFolderSyncTest, SavedUnlessTheSyncReallyFailed)
{
    const Bytes img = image_of(2);
    for (const char *version : {"4.0.24", "4.5.0"}) {
        SCOPED_TRACE(version);
        open_with(img, version);
        write_file(backup_, {1, 2, 3});
        // In force until the end of the loop body, and created after the old backup is written so
        // that it affects just the save.
        watched::FolderSyncFails fails(GetParam().err);
        EXPECT_EQ(vy_save_config(backup_.c_str()), GetParam().result);
        // Holds even when the result is -6: the folder is synced after the rename, so the new
        // backup is already in place by then.
        EXPECT_EQ(read_file(backup_), img) << "written and renamed whole";
        EXPECT_EQ(entries_in(dir_.path()), 1u);
        // Each version needs a receiver of its own, so this one is removed before the next round
        // opens another.
        vy_close_device();
        vr::unplug(id_);
    }
}

INSTANTIATE_TEST_SUITE_P(Fw4, BackupFolderSyncTest,
                         ::testing::Values(FolderSync{EINVAL, 0}, FolderSync{ENOTSUP, 0}, FolderSync{EIO, -6}));

// Normalisation: te values of the records, and what each should become.
struct Normalize {
    const char *name;
    std::vector<uint32_t> te;
    std::optional<uint32_t> winner; // nullopt: the image stays as it was
};

class NormalizeTest : public ConfigTest, public ::testing::WithParamInterface<Normalize> {};

TEST_P(NormalizeTest, GivesEveryButtonTheMostCommonValue)
{
    const Normalize &c = GetParam();
    std::vector<V2Key> keys;
    // Hashes and keys differ from record to record, leaving te as the value that can repeat.
    for (size_t i = 0; i < c.te.size(); ++i)
        keys.push_back(V2Key{uint32_t(0x100 + i), 1, 0, uint8_t(4 + i), c.te[i]});
    const Bytes img = fixtures::make_v2(keys);
    open_with(img, "4.1.5");
    EXPECT_EQ(_vy_normalize_config(), 0);
    const Bytes after = vr::config_image(id_);
    EXPECT_TRUE(vr::config_crc_ok(id_));
    // With no winner nothing may be sent: neither a poke nor a checksum update.
    if (!c.winner) {
        EXPECT_EQ(after, img);
        EXPECT_EQ(count_of("cfg1_poke"), 0u);
        EXPECT_EQ(count_of("updatecrc"), 0u);
        return;
    }
    ASSERT_EQ(after.size(), img.size());
    // te lies 4 bytes into a 16-byte record behind the 28-byte header, so record 2 has it at 28 +
    // 32 + 4 = 64.
    for (size_t i = 0; i < c.te.size(); ++i)
        EXPECT_EQ(wib::get_le32(&after[28 + 16 * i + 4]), *c.winner) << i;
    // The whole image is written back, not just the changed fields: four records cost 92 pokes,
    // followed by one checksum update.
    EXPECT_EQ(count_of("cfg1_poke"), img.size());
    EXPECT_EQ(count_of("updatecrc"), 1u);
}

// 130 does not count as a vote, as "only_unset" shows, yet in "majority" that record is also set
// to 40. On a tie the value met first wins.
INSTANTIATE_TEST_SUITE_P(Fw4, NormalizeTest,
    ::testing::Values(Normalize{"majority", {40, 40, 55, 130}, 40u},
                      Normalize{"tie_goes_to_first", {40, 55}, 40u},
                      Normalize{"later_majority", {55, 40, 40}, 40u},
                      Normalize{"only_unset", {130, 130}, std::nullopt},
                      Normalize{"no_records", {}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConfigTest, NormalizeReadsNoRecordBeyondTheImage)
{
    // The header claims 50 records; the receiver's size covers two.
    Bytes img = fixtures::make_v2({{0x1, 1, 0, 4, 70}, {0x2, 1, 0, 5, 70}});
    // Offset 8 of the header holds the record count.
    wib::put_le32(&img[8], 50);
    open_with(img, "4.1.5");
    // Fixes the reported size at 60 bytes whatever the header claims. Trusting the count would
    // mean 28 + 50 * 16 = 828 bytes and reads past the buffer.
    vr::script("cfg1_size", le32(28 + 32));
    EXPECT_EQ(_vy_normalize_config(), 0);
    EXPECT_EQ(count_of("cfg1_poke"), img.size());
}

TEST_F(ConfigTest, NormalizeStopsAtARefusedWrite)
{
    open_with(fixtures::make_v2({{0x1, 1, 0, 4, 70}}), "4.1.5");
    // The very first poke is answered with status 255. The upload has to stop there, and the
    // checksum must not be updated over a half-written image.
    vr::script("cfg1_poke", {}, 255);
    EXPECT_EQ(_vy_normalize_config(), -1);
    EXPECT_EQ(count_of("cfg1_poke"), 1u);
    EXPECT_EQ(count_of("updatecrc"), 0u);
}

TEST_F(ConfigTest, RomTablesSwitchOneBit)
{
    open_with(image_of(2));
    EXPECT_EQ(vy_get_rom_table(2), 1);
    EXPECT_EQ(vy_get_rom_table(1), 0);
    EXPECT_EQ(vy_enable_rom_table(2, 0), 0);
    // 0x15 without bit 2 is 0x11. Switching on table 1 then adds bit 1 and gives 0x13; the
    // argument 3 shows that a non-zero value other than 1 also means on.
    EXPECT_EQ(vr::config_image(id_)[16], 0x11);
    EXPECT_TRUE(vr::config_crc_ok(id_));
    EXPECT_EQ(vy_get_rom_table(2), 0);
    EXPECT_EQ(vy_enable_rom_table(1, 3), 0);
    EXPECT_EQ(vr::config_image(id_)[16], 0x13);
    // Each switch rewrites the 12 header bytes from offset 16 to 27, so two switches make 24
    // pokes.
    EXPECT_EQ(count_of("cfg1_poke"), 24u);
    const std::vector<Bytes> pokes = requests("cfg1_poke");
    EXPECT_EQ(wib::get_le32(&pokes.front()[0]), 16u);
    EXPECT_EQ(wib::get_le32(&pokes.back()[0]), 27u);
}

TEST_F(ConfigTest, RomTableFiveIsRefused)
{
    open_with(image_of(2));
    capture();
    EXPECT_EQ(vy_enable_rom_table(5, 1), -8);
    EXPECT_EQ(vy_get_rom_table(5), -8);
    EXPECT_LOG(log(), "[E]", "invalid or unsupported table: 5\n");
    EXPECT_EQ(count_of("cfg1_poke"), 0u);
}

TEST_F(ConfigTest, RomTableFailures)
{
    open_with(image_of(2));
    // The pokes succeed here and the checksum update fails, which must still fail the whole call.
    vr::script("updatecrc", {}, 255);
    EXPECT_EQ(vy_enable_rom_table(0, 0), -1);
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_get_rom_table(0), -1);
    // Set again because the read above has met the earlier fault.
    vr::fault(vr::Fault::Status, 255);
    EXPECT_EQ(vy_enable_rom_table(0, 0), -1);
}

TEST_F(ConfigTest, DisplayPrintsTheStoredButtons)
{
    open_with(image_of(2));
    capture();
    EXPECT_EQ(vy_display_config(), 0);
    // The layout of the output is left open; it just must not be empty.
    EXPECT_NE(out(), "");
    vr::fault(vr::Fault::NoReply);
    EXPECT_EQ(vy_display_config(), -1);
}

} // namespace
