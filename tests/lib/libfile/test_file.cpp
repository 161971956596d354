#include "file.h"
#include "logging.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    unsigned char data[] = {0, 1, 2, 0xFF, '\n', '\r'};
    const std::string path = dir_.file("data.bin");
    EXPECT_EQ(buf_to_file(path.c_str(), data, sizeof data, "wb"), ssize_t(sizeof data));
    unsigned char *read = nullptr;
    ASSERT_EQ(file_to_buf(path.c_str(), &read, "rb"), ssize_t(sizeof data));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(read), sizeof data),
              std::string(reinterpret_cast<char *>(data), sizeof data));
    free(read);
}

TEST_F(FileHelpers, EmptyFileGivesZeroAndABuffer)
{
    const std::string path = dir_.file("empty");
    unsigned char none = 0;
    EXPECT_EQ(buf_to_file(path.c_str(), &none, 0, "wb"), 0);
    unsigned char *read = nullptr;
    EXPECT_EQ(file_to_buf(path.c_str(), &read, "rb"), 0);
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
    EXPECT_EQ(file_to_buf(dir_.path().c_str(), &read, "rb"), -14);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("): invalid file\n"), std::string::npos);
    EXPECT_NE(err.find("): file " + missing + " not found\n\n"), std::string::npos);
    EXPECT_EQ(read, nullptr);
}

TEST_F(FileHelpers, WriteFailuresInOrder)
{
    unsigned char data[] = {1};
    const std::string path = dir_.file("out");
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
    EXPECT_EQ(buf_to_file("/dev/full", data, sizeof data, "wb"), -9);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("file could not be saved"), std::string::npos);
}

TEST_F(FileHelpers, NoDescriptorLeaksOnFailures)
{
    unsigned char *read = nullptr;
    const int before = dup(0);
    close(before);
    for (int i = 0; i < 50; ++i)
        file_to_buf(dir_.path().c_str(), &read, "rb");
    const int after = dup(0);
    close(after);
    EXPECT_EQ(before, after);
}

} // namespace
