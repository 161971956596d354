/*
 * Tests reading a file into a buffer, writing a buffer to a file, and replacing a file as a whole.
 * The replace tests look at the path afterwards for contents, permissions and links, and count the
 * folder's entries to find temporary files left behind. Calls that leave no trace on disk, such as
 * umask and the folder sync, are counted or made to fail through the watched helpers. Reading
 * fails with -14, writing and replacing with -9. All tests work in a temporary folder, with the
 * log level set for the test and put back afterwards.
 */
#include "file.h"
#include "logging.h"
#include "temp_dir.h"
#include "watched_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log level outlasts the test, so the old one is kept for TearDown.
        saved_ = get_loglevel();
        set_loglevel(1);
    }
    void TearDown() override { set_loglevel(saved_); }

    TempDir dir_;

private:
    int saved_ = 0;
};

TEST_F(FileHelpers, RoundTrip)
{
    // Zero, 0xFF and both line end characters would show any text handling on the way.
    unsigned char data[] = {0, 1, 2, 0xFF, '\n', '\r'};
    const std::string path = dir_.file("data.bin");
    EXPECT_EQ(buf_to_file(path.c_str(), data, sizeof data, "wb"), ssize_t(sizeof data));
    unsigned char *read = nullptr;
    ASSERT_EQ(file_to_buf(path.c_str(), &read, "rb"), ssize_t(sizeof data));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(read), sizeof data),
              std::string(reinterpret_cast<char *>(data), sizeof data));
    // The buffer is allocated by file_to_buf and belongs to the caller.
    free(read);
}

TEST_F(FileHelpers, EmptyFileGivesZeroAndABuffer)
{
    const std::string path = dir_.file("empty");
    unsigned char none = 0;
    EXPECT_EQ(buf_to_file(path.c_str(), &none, 0, "wb"), 0);
    unsigned char *read = nullptr;
    EXPECT_EQ(file_to_buf(path.c_str(), &read, "rb"), 0);
    // An empty file still yields a buffer to free, so the return value and not the pointer tells
    // how much was read.
    EXPECT_NE(read, nullptr);
    free(read);
}

TEST_F(FileHelpers, ReadFailures)
{
    unsigned char *read = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_to_buf(nullptr, &read, "rb"), -14);
    const std::string missing = dir_.file("missing");
    EXPECT_EQ(file_to_buf(missing.c_str(), &read, "rb"), -14);
    // A folder exists but can't be read as a file, and it gives the same code as a missing one.
    EXPECT_EQ(file_to_buf(dir_.path().c_str(), &read, "rb"), -14);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("): invalid file\n"), std::string::npos);
    EXPECT_NE(err.find("): file " + missing + " not found\n\n"), std::string::npos);
    EXPECT_EQ(read, nullptr);
}

TEST_F(FileHelpers, ReadRefusesNullArguments)
{
    const std::string path = dir_.file("data.bin");
    unsigned char data[] = {1, 2};
    // The file has to exist, so that the failures below come from the null arguments alone.
    ASSERT_EQ(buf_to_file(path.c_str(), data, sizeof data, "wb"), 2);
    unsigned char *read = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_to_buf(path.c_str(), nullptr, "rb"), -14);
    EXPECT_EQ(file_to_buf(path.c_str(), &read, nullptr), -14);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("): invalid buffer\n"), std::string::npos) << err;
    EXPECT_NE(err.find("): invalid file operations\n"), std::string::npos) << err;
    EXPECT_EQ(read, nullptr);
}

// Replacing a file: what stands at the path afterwards, and what is left.
class Replace : public FileHelpers {
protected:
    const unsigned char data_[3] = {7, 8, 9};

    std::string contents(const std::string &path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    void put(const std::string &path, const std::string &text)
    {
        // The unnamed stream is closed at the end of the statement, so the text is in the file
        // when put returns.
        std::ofstream(path, std::ios::binary) << text;
    }

    // Folders inside count as one entry and are not searched. The two dot entries are left out, as
    // the term is 1 when the name differs from both.
    size_t entries()
    {
        size_t n = 0;
        if (DIR *d = opendir(dir_.path().c_str())) {
            while (const dirent *e = readdir(d))
                n += strcmp(e->d_name, ".") && strcmp(e->d_name, "..");
            closedir(d);
        }
        return n;
    }
};

TEST_F(Replace, KeepsThePermissionsOfTheFileItReplaces)
{
    for (mode_t mode : {0600, 0640, 0604}) {
        const std::string path = dir_.file("backup");
        put(path, "old");
        // chmod sets the exact mode, while the mode of a newly created file depends on the umask.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(replace_file(path.c_str(), data_, 3), 3);
        EXPECT_EQ(contents(path), "\x07\x08\x09");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        // The next mode has to start from a new file.
        unlink(path.c_str());
    }
    EXPECT_EQ(entries(), 0u);
}

TEST_F(Replace, ANewFileFollowsTheUmask)
{
    const mode_t old = umask(027);
    const std::string path = dir_.file("new");
    EXPECT_EQ(replace_file(path.c_str(), data_, 3), 3);
    // Put back before the ASSERT below, which would leave the test early and keep the changed
    // umask for later tests.
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Replace, LeavesTheProcessUmaskAlone)
{
    const int before = watched::umask_calls();
    const std::string path = dir_.file("backup");
    EXPECT_EQ(replace_file(path.c_str(), data_, 3), 3) << "a new file";
    EXPECT_EQ(replace_file(path.c_str(), data_, 3), 3) << "an existing file";
    // The umask can be read by this call only by setting it, which would for a moment affect files
    // made by other threads. So even a set and restore counts as a failure here.
    EXPECT_EQ(watched::umask_calls(), before);
}

TEST_F(Replace, SyncsTheFolderAfterTheRename)
{
    const std::string path = dir_.file("backup");
    put(path, "old");
    const size_t before = watched::folder_syncs().size();
    EXPECT_EQ(replace_file(path.c_str(), data_, 3), 3);
    // Also makes sure that back() below has an element to return.
    ASSERT_GT(watched::folder_syncs().size(), before);
    // Just the final name may be there at the last sync. A sync made before the rename would not
    // secure the new name.
    EXPECT_EQ(watched::folder_syncs().back(), std::set<std::string>{"backup"});
}

// A folder sync that the file system does not support leaves the file
// saved; any other failure of the sync is reported.
struct FolderSyncCase {
    int err;
    bool saved;
};

// Replace already derives from Test, so the parameter comes from WithParamInterface. TestWithParam
// would bring in a second Test base.
class FolderSyncFailure : public Replace, public ::testing::WithParamInterface<FolderSyncCase> {};

TEST_P(FolderSyncFailure, SavedOnlyWhereSyncIsNotSupported)
{
    const FolderSyncCase c = GetParam();
    const std::string path = dir_.file("backup");
    put(path, "old");
    const size_t before = watched::folder_syncs().size();
    testing::internal::CaptureStderr();
    {
        // The sync fails for both calls in this block, and the failure ends with it, before the
        // checks.
        watched::FolderSyncFails fails(c.err);
        EXPECT_EQ(replace_file(path.c_str(), data_, 3), c.saved ? 3 : -9);
        EXPECT_EQ(sync_folder_of(path.c_str()), c.saved ? 0 : -9);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // One sync for each of the two calls, so a failed one is not tried again.
    EXPECT_EQ(watched::folder_syncs().size(), before + 2);
    // The rename comes before the sync, so the new contents stand there even when -9 is returned.
    EXPECT_EQ(contents(path), "\x07\x08\x09");
    EXPECT_EQ(entries(), 1u);
    // An error is logged exactly when the file does not count as saved.
    EXPECT_EQ(err.find("[E]") == std::string::npos, c.saved) << err;
}

INSTANTIATE_TEST_SUITE_P(Errors, FolderSyncFailure,
                         ::testing::Values(FolderSyncCase{EINVAL, true}, FolderSyncCase{ENOTSUP, true},
                                           FolderSyncCase{EIO, false}));

// Runs as the user nobody when root, owning the folder and the file, so the
// owner is a user without root's rights.
void become_plain_owner(const std::string &folder, const std::string &file)
{
    if (geteuid() != 0)
        return;
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    // The order matters: ownership and groups can be changed only while still root, so setuid
    // comes last. Exit code 2 keeps a failed setup apart from a wrong result, which exits with 1.
    if (chown(folder.c_str(), nobody, nogroup) || chown(file.c_str(), nobody, nogroup) ||
        setgroups(0, nullptr) || setgid(nogroup) || setuid(nobody))
        _exit(2);
}

// As writing in place would: a plain user's file without its owner's write
// bit is refused and kept; root writes it.
TEST_F(Replace, AReadOnlyFileIsKeptForAPlainUser)
{
    const std::string path = dir_.file("backup");
    put(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The block runs in a child process, so giving up root does not affect the test itself. The
    // child reports through its exit code, and its error output must match the message.
    EXPECT_EXIT(
        {
            become_plain_owner(dir_.path(), path);
            _exit(replace_file(path.c_str(), data_, 3) == -9 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "file " + path + " could not be opened: Permission denied");
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(), 1u) << "no temporary file left";
}

TEST_F(Replace, RootWritesAReadOnlyFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "not root";
    const std::string path = dir_.file("backup");
    put(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(replace_file(path.c_str(), data_, 3), 3);
    EXPECT_EQ(contents(path), "\x07\x08\x09");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The replacement keeps the read-only mode too, although root could write regardless.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Replace, WritesThroughLinksToTheirTarget)
{
    ASSERT_EQ(mkdir(dir_.file("real").c_str(), 0700), 0);
    put(dir_.file("real/target"), "old");
    // A relative link is resolved from the folder it stands in, not from the working directory.
    ASSERT_EQ(symlink("real/target", dir_.file("relative").c_str()), 0);
    // Leads over the relative link to the target, so two links have to be followed.
    ASSERT_EQ(symlink(dir_.file("relative").c_str(), dir_.file("absolute").c_str()), 0);
    ASSERT_EQ(symlink("not-yet", dir_.file("dangling").c_str()), 0);
    for (const char *link : {"relative", "absolute", "dangling"}) {
        EXPECT_EQ(replace_file(dir_.file(link).c_str(), data_, 3), 3) << link;
        struct stat st;
        // lstat looks at the link itself, where stat would follow it.
        ASSERT_EQ(lstat(dir_.file(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " stays a link";
    }
    EXPECT_EQ(contents(dir_.file("real/target")), "\x07\x08\x09");
    EXPECT_EQ(contents(dir_.file("not-yet")), "\x07\x08\x09");
    // The five are real, the three links and not-yet. The target inside real is not counted.
    EXPECT_EQ(entries(), 5u) << "no temporary file left";
}

TEST_F(Replace, TakesTheLongestNameAFolderHolds)
{
    // 255 bytes is the usual limit for a name, so a temporary name made by adding to this one
    // would be too long.
    const std::string path = dir_.file(std::string(255, 'n'));
    EXPECT_EQ(replace_file(path.c_str(), data_, 3), 3);
    EXPECT_EQ(contents(path), "\x07\x08\x09");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Replace, AFailureLeavesWhatStoodThere)
{
    ASSERT_EQ(mkdir(dir_.file("folder").c_str(), 0700), 0);
    // A link to itself must end in an error and not in an endless search.
    ASSERT_EQ(symlink("loop", dir_.file("loop").c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(replace_file(dir_.file("folder").c_str(), data_, 3), -9);
    EXPECT_EQ(replace_file(dir_.file("loop").c_str(), data_, 3), -9);
    EXPECT_EQ(replace_file(dir_.file("no/folder").c_str(), data_, 3), -9);
    EXPECT_EQ(replace_file(nullptr, data_, 3), -9);
    EXPECT_EQ(replace_file("", data_, 3), -9);
    EXPECT_EQ(replace_file(dir_.file("x").c_str(), nullptr, 3), -9);
    testing::internal::GetCapturedStderr();
    struct stat st;
    ASSERT_EQ(stat(dir_.file("folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The two are the folder and the loop made above.
    EXPECT_EQ(entries(), 2u) << "no temporary file left";
}

TEST_F(FileHelpers, WriteFailuresInOrder)
{
    unsigned char data[] = {1};
    const std::string path = dir_.file("out");
    // Each case has one bad argument, so its message shows which check refused it.
    struct Case {
        const char *loc;
        unsigned char *buf;
        const char *ops;
        const char *message;
    } cases[] = {
        {nullptr, data, "wb", "): file (NULL) could not be opened\n"},
        {path.c_str(), nullptr, "wb", "): invalid buffer\n"},
        {path.c_str(), data, nullptr, "): invalid file operations\n"},
        {"/nonexistent-folder/x", data, "wb", "): file /nonexistent-folder/x could not be opened\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(buf_to_file(c.loc, c.buf, 1, c.ops), -9) << c.message;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(FileHelpers, FullDiskIsNotReportedAsSuccess)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    unsigned char data[64] = {};
    testing::internal::CaptureStderr();
    // /dev/full refuses every write. 64 bytes fit into the stream's buffer, so the error may first
    // appear when it is flushed or closed, and that result has to be checked too.
    EXPECT_EQ(buf_to_file("/dev/full", data, sizeof data, "wb"), -9);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("file could not be saved"), std::string::npos);
}

TEST_F(FileHelpers, NoDescriptorLeaksOnFailures)
{
    unsigned char *read = nullptr;
    // dup returns the lowest free descriptor. If the failed reads below left any open, the second
    // dup would give a higher number.
    const int before = dup(0);
    close(before);
    for (int i = 0; i < 50; ++i)
        file_to_buf(dir_.path().c_str(), &read, "rb");
    const int after = dup(0);
    close(after);
    EXPECT_EQ(before, after);
}

} // namespace
