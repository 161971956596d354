// Faults at the first, a middle and the last exchange of the operations
// that move a receiver's configuration, one table per family: a failed
// exchange gives a non-zero result and loses nothing, a stray report costs
// nothing, and no later command reads an earlier one's reply.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <tuple>

#include "config_images.h"
#include "driver_test.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

// The spot where a table's one fault strikes. skip_for turns it into a count of exchanges to let
// pass, so it has meaning only together with the operation's length.
enum class Where { First, Middle, Last };

const char *name_of(Where w)
{
    return w == Where::First ? "first" : w == Where::Middle ? "middle" : "last";
}

// Occasions a knob lets pass to fire at `w` of an operation of n exchanges.
int skip_for(Where w, int n)
{
    // With n = 7 the knob lets 0, 3 or 6 exchanges pass, so the 1st, 4th or 7th one is hit. The
    // three spots differ only from n = 3 on: n = 2 would give 0, 1 and 1. A count larger than the
    // real number of exchanges would leave the last fault unfired, which is why the tests measure
    // n first.
    return w == Where::First ? 0 : w == Where::Middle ? n / 2 : n - 1;
}

struct Injected {
    const char *name;
    vr::Fault fault;
    // Handed to vr::fault as is, and its meaning depends on the fault. For ReplyLength it is the
    // number of bytes the reply moves.
    int value;
    bool harmless; // the operation must succeed all the same
};

const std::vector<Where> kWheres = {Where::First, Where::Middle, Where::Last};

// GoogleTest wants parameter names that are unique and made of letters, digits and underscores, so
// the name fields in the tables must keep to that. A result looks like
// "backup_32_no_reply_middle".
template <class Op>
std::string case_name(const std::tuple<Op, Injected, Where> &p)
{
    return std::string(std::get<0>(p).name) + "_" + std::get<1>(p).name + "_" + name_of(std::get<2>(p));
}

// Full cross product of operations, faults and places. Five operations and six faults give 5 * 6 *
// 3 = 90 cases, so a new table row adds a whole block of tests.
template <class Op>
std::vector<std::tuple<Op, Injected, Where>> cases(const std::vector<Op> &ops,
                                                    const std::vector<Injected> &faults)
{
    std::vector<std::tuple<Op, Injected, Where>> out;
    for (const Op &op : ops)
        for (const Injected &f : faults)
            for (Where w : kWheres)
                out.emplace_back(op, f, w);
    return out;
}

// n buttons with distinct hashes and triples.
Bytes v2_image(int n)
{
    std::vector<fixtures::V2Key> keys;
    // Button i gets hash 0x5000 + i * 7919, so button 1 has 0x6EEF, and its second field cycles
    // through 1 to 4. Images of different n share their leading buttons and differ in how many
    // follow.
    for (int i = 0; i < n; i++)
        keys.push_back({0x5000u + uint32_t(i) * 7919u, uint8_t(1 + i % 4), uint8_t(i), uint8_t(4 + i), 40});
    return fixtures::make_v2(keys);
}

// first_key keeps two images apart even where their hashes agree: five buttons from 0x04 use keys
// 0x04 to 0x08, eight from 0x10 use 0x10 to 0x17. A memory holding part of each then equals
// neither.
Bytes v1_image(int n, uint8_t first_key)
{
    std::vector<fixtures::V1Key> keys;
    for (int i = 0; i < n; i++)
        keys.push_back({0x7000u + uint32_t(i) * 104729u, uint8_t(i), uint8_t(first_key + i)});
    // The 0x36 is the byte that the sensitivity case later looks for at EEPROM offset 2. Changing
    // it here means changing the values expected there.
    return fixtures::make_v1(keys, {0x36, 0xC0, 0x00});
}

// ---- Firmware 4.x (HID, named commands) -------------------------------------

enum class HidKind { Backup, Restore, Header };

struct HidOp {
    const char *name;
    HidKind kind;
    const char *version;
};

// Receiver and file start with different images, seven buttons against eleven, so a transfer in
// either direction leaves a visible change and an untouched side can be told from a rewritten one.
class HidFaults : public DriverTest,
                  public ::testing::WithParamInterface<std::tuple<HidOp, Injected, Where>> {
protected:
    TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in declaration
    // order.
    const std::string path_ = dir_.file("backup.vcfg");
    const Bytes stored_ = v2_image(7);   // in the receiver
    const Bytes file_ = v2_image(11);    // in the file
    const std::string sku_ = "Vyrel 2.0 [frint]";
    int id_ = 0;

    void open_receiver(const char *version)
    {
        vr::Plug p;
        p.version = version;
        p.sku = sku_;
        id_ = vr::plug(p);
        ASSERT_EQ(open(), 2);
        // Loaded after the open, so the image under test is what the memory holds when the
        // operation starts, whatever the open did.
        vr::load_config_memory(id_, stored_);
        write_file(path_, file_);
    }

    int run(HidKind kind)
    {
        switch (kind) {
        case HidKind::Backup:
            return vy_save_config(path_.c_str());
        case HidKind::Restore:
            return vy_load_config(path_.c_str());
        case HidKind::Header: {
            const char *sku = vy_get_sku();
            // The SKU call returns a pointer and not a code, so it is mapped to the 0 or non-zero
            // of the other kinds. The null test comes first because comparing a null pointer with
            // a std::string is undefined.
            return sku && sku == sku_ ? 0 : -1;
        }
        }
        return -1;
    }

    // Named commands the operation exchanges, from a rehearsal on a second
    // receiver of the same version.
    int exchanges_of(const HidOp &op)
    {
        // Drops the exchanges of the open, so that the count covers the operation alone. Counting
        // them too would push the middle and last faults beyond its end.
        vr::clear_trace();
        EXPECT_EQ(run(op.kind), 0) << "rehearsal";
        const int n = int(exchanges(vr::Exchange::HidWrite).size());
        // The rehearsal was a real run: a restore has put file_ into the memory and a backup has
        // put stored_ into the file. Without setting both back, the two sides would already agree
        // and the checks after the fault would prove nothing.
        vr::load_config_memory(id_, stored_);
        write_file(path_, file_);
        return n;
    }
};

// Opens, rehearses to learn n, arms one fault and repeats the operation. A harmless fault must
// leave the full effect of a success. Any other must give an error, keep the old data and leave
// the link usable.
TEST_P(HidFaults, FailsWholeOrNotAtAll)
{
    const auto &[op, f, where] = GetParam();
    open_receiver(op.version);
    const int n = exchanges_of(op);
    // Fewer than three exchanges would make two of the three places coincide.
    ASSERT_GT(n, 2);
    // The third argument limits the fault to one firing, so the retry and the closing state
    // request below run undisturbed.
    vr::fault(f.fault, f.value, 1, skip_for(where, n));
    const int rc = run(op.kind);

    if (f.harmless) {
        EXPECT_EQ(rc, 0);
        if (op.kind == HidKind::Backup) {
            // The content is compared as well as the result, since a stray report taken for a
            // reply could end in a backup that reports success with wrong bytes.
            EXPECT_EQ(read_file(path_), stored_) << "the backup holds the receiver's image";
        }
        if (op.kind == HidKind::Restore) {
            EXPECT_EQ(vr::config_image(id_), file_) << "rewritten whole";
        }
    } else {
        EXPECT_NE(rc, 0);
        // Holds for both directions: a failed backup must not have touched its target, and a
        // restore merely reads the file.
        EXPECT_EQ(read_file(path_), file_) << "the older file is intact";
        if (op.kind == HidKind::Backup) {
            EXPECT_EQ(vr::config_image(id_), stored_) << "a backup changes nothing";
        }
        if (op.kind == HidKind::Restore) {
            // The memory straight after a failed restore is not compared, as the fault may have
            // struck midway through the rewrite. What is required is that the same call, with the
            // fault used up, brings it to the file's image.
            EXPECT_EQ(run(op.kind), 0) << "a retry goes through";
            EXPECT_EQ(vr::config_image(id_), file_) << "and rewrites the memory whole";
        }
    }
    EXPECT_EQ(entries_in(dir_.path()), 1u) << "no temporary file left";
    // Must come before vy_get_state, which sends a command itself and could consume a report that
    // was left over.
    EXPECT_EQ(vr::pending_reports(id_), 0u) << "no reply left for a later command";
    EXPECT_EQ(vy_get_state(), 0) << "the next command reads its own reply";
}

// The two stray rows add a report and leave the real reply in place, so the operation has to skip
// it and succeed. The other rows lose or damage the reply itself, and the operation has to fail.
const std::vector<Injected> kHidFaults = {
    {"stray_ir_frame", vr::Fault::StrayReport, 7, true},
    {"stray_data_status", vr::Fault::StrayReport, 3, true},
    {"no_reply", vr::Fault::NoReply, 0, false},
    {"wrong_echo", vr::Fault::WrongName, 0, false},
    {"cut_reply", vr::Fault::ShortReport, 20, false},
    {"wrong_id", vr::Fault::WrongId, 0, false},
};

INSTANTIATE_TEST_SUITE_P(
    Transfers, HidFaults,
    ::testing::ValuesIn(cases<HidOp>({{"backup_32", HidKind::Backup, "4.0.24"},
                                      {"backup_64", HidKind::Backup, "4.9.8"},
                                      {"restore_pokes", HidKind::Restore, "4.2.0"},
                                      {"restore_15", HidKind::Restore, "4.3.0"},
                                      {"restore_47", HidKind::Restore, "4.9.8"}},
                                     kHidFaults)),
    [](const auto &info) { return case_name(info.param); });

// The 64 "h_peek" exchanges of the header: a stray report among them leaves
// every later word with its own reply.
INSTANTIATE_TEST_SUITE_P(
    Header, HidFaults,
    ::testing::ValuesIn(cases<HidOp>({{"sku", HidKind::Header, "4.9.8"}},
                                     {{"stray_ir_frame", vr::Fault::StrayReport, 7, true},
                                      {"stray_long_reply", vr::Fault::StrayReport, 5, true}})),
    [](const auto &info) { return case_name(info.param); });

// ---- Firmware 0.x-3.x (libusb, vendor requests) ------------------------------

enum class UsbKind { Backup, Restore, Setting };

struct UsbOp {
    const char *name;
    UsbKind kind;
    const char *version;
};

// The counterpart of HidFaults for control requests. The configuration lies in EEPROM here, and
// the table has no harmless fault, so the test has no success branch.
class UsbFaults : public DriverTest,
                  public ::testing::WithParamInterface<std::tuple<UsbOp, Injected, Where>> {
protected:
    TempDir dir_;
    const std::string path_ = dir_.file("backup.vcfg");
    const Bytes stored_ = v1_image(5, 0x04);
    const Bytes file_ = v1_image(8, 0x10);
    int id_ = 0;

    void open_receiver(const char *version)
    {
        id_ = plug("usb-fw", version);
        ASSERT_EQ(open(), 2);
        reset_state();
    }

    void reset_state()
    {
        // Clears the 1024 bytes before the image goes in. The rehearsed restore has written eight
        // buttons, and the tail of that longer image would otherwise remain behind the five stored
        // ones.
        vr::set_eeprom(id_, 0, Bytes(1024, 0));
        vr::set_eeprom(id_, 0, stored_);
        write_file(path_, file_);
    }

    static int run(UsbKind kind, const std::string &path)
    {
        switch (kind) {
        case UsbKind::Backup:
            return vy_save_config(path.c_str());
        case UsbKind::Restore:
            return vy_load_config(path.c_str());
        case UsbKind::Setting:
            return vy_set_sensitivity(2);
        }
        return -1;
    }

    // The order matters: the count is taken from the trace before reset_state puts memory and file
    // back for the run with the fault.
    int exchanges_of(const UsbOp &op)
    {
        vr::clear_trace();
        EXPECT_EQ(run(op.kind, path_), 0) << "rehearsal";
        const int n = int(exchanges(vr::Exchange::Control).size());
        reset_state();
        return n;
    }
};

TEST_P(UsbFaults, FailsWholeOrNotAtAll)
{
    const auto &[op, f, where] = GetParam();
    open_receiver(op.version);
    const int n = exchanges_of(op);
    ASSERT_GE(n, 3);
    // Taken after the reset and before the fault is armed, so it is the state that a failed
    // operation is measured against.
    const Bytes before = vr::eeprom(id_);
    vr::fault(f.fault, f.value, 1, skip_for(where, n));

    EXPECT_NE(run(op.kind, path_), 0);

    EXPECT_EQ(read_file(path_), file_) << "the older file is intact";
    EXPECT_EQ(entries_in(dir_.path()), 1u) << "no temporary file left";
    const Bytes after = vr::eeprom(id_);
    switch (op.kind) {
    case UsbKind::Backup:
        EXPECT_EQ(after, before) << "a backup changes nothing";
        break;
    case UsbKind::Restore:
    {
        EXPECT_EQ(run(op.kind, path_), 0) << "a retry goes through";
        const Bytes memory = vr::eeprom(id_);
        // The EEPROM is larger than the image, so just its first file_.size() bytes are compared.
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + long(file_.size())), file_)
            << "and rewrites the memory whole";
        break;
    }
    // A fault before the write leaves 0x36, one after it may leave 0x26, and the two differ in bit
    // 4 alone. Both are accepted because the call has already reported failure.
    case UsbKind::Setting: {
        // Either the old byte or the new one, the other bits kept.
        EXPECT_TRUE(after[2] == 0x36 || after[2] == 0x26) << std::hex << int(after[2]);
        Bytes rest = after;
        // Puts the old byte back into the copy, so that one comparison covers the rest of the
        // EEPROM.
        rest[2] = before[2];
        EXPECT_EQ(rest, before) << "no other byte changes";
        break;
    }
    }
}

// Four operations, three faults and three places give 36 cases.
INSTANTIATE_TEST_SUITE_P(
    Transfers, UsbFaults,
    ::testing::ValuesIn(cases<UsbOp>({{"backup", UsbKind::Backup, "3.11"},
                                      {"backup_1x", UsbKind::Backup, "1.2"},
                                      {"restore", UsbKind::Restore, "2.4"},
                                      {"sensitivity", UsbKind::Setting, "3.11"}},
                                     {{"empty_reply", vr::Fault::ReplyLength, 0, false},
                                      {"no_reply", vr::Fault::NoReply, 0, false},
                                      {"stall", vr::Fault::ControlFail, 0, false}})),
    [](const auto &info) { return case_name(info.param); });

// The version read at open: a reply without the bytes a reader needs is no
// version, and no table is guessed from it.
struct VersionFault {
    const char *name;
    int bytes;   // what the reply moves
    // Counted from 0, because it is passed to vr::fault as the number of requests to let pass: 3
    // hits the fourth.
    int request; // which of the open's four version requests
    bool table;  // the table still comes from a whole reply
};

class VersionReply : public DriverTest, public ::testing::WithParamInterface<VersionFault> {};

// The open itself must still report 2 with a damaged version reply. The difference shows
// afterwards, in whether the calls find an operation table.
TEST_P(VersionReply, WithoutItsBytesBuildsNoTable)
{
    const VersionFault &c = GetParam();
    plug("usb-fw", "3.11");
    vr::fault(vr::Fault::ReplyLength, c.bytes, 1, c.request);
    ASSERT_EQ(open(), 2);
    // The trace has not been cleared since the start, so four entries mean that the open made its
    // version requests and no other control exchange.
    const std::vector<vr::Exchange> controls = exchanges(vr::Exchange::Control);
    ASSERT_EQ(controls.size(), 4u) << "the version requests only";
    if (c.table) {
        EXPECT_STREQ(vy_get_sku(), "vyrel") << "the 3.9 table of a 3.11 receiver";
    } else {
        // Forgets the requests of the open, so that the empty trace below speaks for this one
        // call.
        vr::clear_trace();
        EXPECT_EQ(vy_get_noise_cancel(), -19) << "no table, nothing sent";
        EXPECT_TRUE(exchanges(vr::Exchange::Control).empty());
    }
}

// A short reply to request 0 still leaves a table, while one to request 2 or 3 leaves none. One
// byte is tried as well as zero, since a reply that is not empty can still be too short.
INSTANTIATE_TEST_SUITE_P(
    Open, VersionReply,
    ::testing::Values(VersionFault{"empty_first", 0, 0, true}, VersionFault{"one_byte_first", 1, 0, true},
                      VersionFault{"empty_middle", 0, 2, false},
                      VersionFault{"empty_last", 0, 3, false},
                      VersionFault{"one_byte_last", 1, 3, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Backup files of both generations -----------------------------------------

enum class Target { Private, Link, LongName };

// The persona decides which memory and image format open_with_image uses, and the version selects
// the firmware behind it.
struct Generation {
    const char *name;
    const char *persona;
    const char *version;
};

class BackupFile : public DriverTest,
                   public ::testing::WithParamInterface<std::tuple<Generation, Target>> {
protected:
    TempDir dir_;

    // Opens the receiver with an image stored; the image a backup holds.
    Bytes open_with_image(const Generation &g)
    {
        const int id = plug(g.persona, g.version);
        // An EXPECT and not an ASSERT, because fatal assertions can be used only in functions that
        // return void.
        EXPECT_EQ(open(), 2);
        const bool libusb = std::string(g.persona) == "usb-fw";
        const Bytes image = libusb ? v1_image(3, 0x04) : v2_image(3);
        if (libusb)
            vr::set_eeprom(id, 0, image);
        else
            vr::load_config_memory(id, image);
        return image;
    }

    static mode_t mode_of(const std::string &path)
    {
        struct stat st;
        // The mask keeps the permission, set-id and sticky bits and drops the file type. stat
        // follows links, so a link's path would give its target's mode. A failure gives 0, which
        // cannot pass for the expected 0600.
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    static bool is_link(const std::string &path)
    {
        struct stat st;
        // lstat looks at the link itself. With stat the answer would be about the target and could
        // not be true.
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
};

std::string backup_case_name(const std::tuple<Generation, Target> &p)
{
    const Target t = std::get<1>(p);
    return std::string(std::get<0>(p).name) + "_" +
           (t == Target::Private ? "private" : t == Target::Link ? "link" : "long_name");
}

TEST_P(BackupFile, ReplacesWhatThePathNamesAndKeepsItsMode)
{
    const auto &[gen, target] = GetParam();
    const Bytes image = open_with_image(gen);
    const Bytes old = {1, 2, 3};
    std::string path, file;
    // Names expected in the directory afterwards. The link case has two, the link and its target,
    // and anything above that is a leftover.
    size_t entries = 1;
    switch (target) {
    case Target::Private:
        path = file = dir_.file("private.vcfg");
        break;
    case Target::Link:
        file = dir_.file("real.vcfg");
        path = dir_.file("link.vcfg");
        // A relative target is resolved from the link's own directory, so it reaches real.vcfg
        // inside the temporary directory. The link dangles until write_file creates that file
        // below.
        ASSERT_EQ(symlink("real.vcfg", path.c_str()), 0);
        entries = 2;
        break;
    case Target::LongName:
        // Common Linux file systems limit a name to 255 bytes. With 250 taken, a temporary name
        // formed by adding more than five characters would not fit.
        path = file = dir_.file(std::string(250, 'b'));
        break;
    }
    write_file(file, old);
    // Set explicitly so that the starting mode does not depend on the umask. A replacement file
    // created with default permissions would show up in the mode check.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);

    ASSERT_EQ(vy_save_config(path.c_str()), 0);

    // Read through the real file and not through path, so a save that replaced the link and left
    // its target old would be caught.
    EXPECT_EQ(read_file(file), image);
    EXPECT_EQ(mode_of(file), 0600u) << "a private file stays private";
    EXPECT_EQ(is_link(path), target == Target::Link) << "a link stays a link";
    EXPECT_EQ(entries_in(dir_.path()), entries) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(
    Generations, BackupFile,
    ::testing::Combine(::testing::Values(Generation{"fw3", "usb-fw", "3.11"},
                                         Generation{"fw1", "usb-fw", "1.2"},
                                         Generation{"fw4_32", "hid-fw", "4.0.24"},
                                         Generation{"fw4_64", "hid-fw", "4.9.8"}),
                       ::testing::Values(Target::Private, Target::Link, Target::LongName)),
    [](const auto &info) { return backup_case_name(info.param); });

} // namespace
