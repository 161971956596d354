/*
 * Creates a uniquely named folder for a test and removes it with its contents when the object is
 * destroyed.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vyrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "could not create a temporary folder";
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Taking an error code keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
