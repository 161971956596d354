/*
 * Checks the release notes of the library: the two tables ver1 and ver2, the lists built from them
 * between a device's version and a target version, and the printed form of such a list. The list
 * tests flatten the result with versions() and compare it in table order. A second ver_hist_for
 * call hands back the same head as the first, so a list has to be read before the next one is
 * built. The fixture frees the entries after each test.
 */
#include "logging.h"
#include "version_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The list is circular and its head carries no entry, so the walk starts at next and stops on
// coming back to the head. An empty list gives an empty vector; a null list must be ruled out by
// the caller.
std::vector<std::string> versions(list_head *list)
{
    std::vector<std::string> out;
    for (list_head *n = list->next; n != list; n = n->next)
        out.emplace_back(ver_hist_entry(n)->v);
    return out;
}

semver_t ver(int major, int minor, int patch) { return semver_t{major, minor, patch, nullptr, nullptr}; }

class ReleaseNotes : public ::testing::Test {
protected:
    void TearDown() override { free_ver_hist(); }
};

TEST_F(ReleaseNotes, TablesVerbatimEnds)
{
    EXPECT_STREQ(ver1[0].v, "3.0.0");
    EXPECT_STREQ(ver1[10].s, " - adding firetv harmony codes\n - adding sheild harmony codes\n"
                             " - shield pro updates and support\n");
    EXPECT_STREQ(ver1[11].v, "3.12.0");
    EXPECT_STREQ(ver2[0].s, " - initial release\n");
    EXPECT_STREQ(ver2[27].v, "4.9.61");
    EXPECT_STREQ(ver2[29].s, " - Increase max edge count\n - MORVANE bug fixes for some IR protocols\n");
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    for (const auto &row : ver1)
        EXPECT_EQ(std::string(row.s).rfind(" - ", 0), 0u) << row.v;
    for (const auto &row : ver2)
        EXPECT_EQ(std::string(row.s).back(), '\n') << row.v;
}

struct Range {
    semver_t dev;
    const char *comp;
    ver_notes notes;
    std::vector<std::string> expected;
};

TEST_F(ReleaseNotes, Ranges)
{
    // The device's version is left out and the target is included: 4.9.2 to 4.9.8 starts at 4.9.6.
    // Parts compare as numbers, so 4.9.61 is newer than 4.9.8. A suffix on the target does not
    // drop its own release, and an equal or older target gives an empty list, not null.
    const Range cases[] = {
        {ver(4, 9, 2), "4.9.8", VER_NOTES_FW4, {"4.9.6", "4.9.7", "4.9.8"}},
        {ver(4, 9, 8), "4.9.61", VER_NOTES_FW4, {"4.9.61"}},
        {ver(4, 9, 8), "4.9.8", VER_NOTES_FW4, {}},
        {ver(4, 9, 8), "4.0.3", VER_NOTES_FW4, {}},
        {ver(4, 0, 0), "4.0.3", VER_NOTES_FW4, {"4.0.3"}},
        {ver(4, 4, 2), "4.6.3-beta+x", VER_NOTES_FW4, {"4.6.1", "4.6.2", "4.6.3"}},
        {ver(3, 3, 0), "3.12.0", VER_NOTES_FW3,
         {"3.4.0", "3.5.0", "3.6.0", "3.7.0", "3.8.0", "3.9.0", "3.11.0", "3.12.0"}},
        {ver(3, 12, 0), "4.9.8", VER_NOTES_FW3, {}},
        {ver(3, 11, 0), "3.11.0", VER_NOTES_FW3, {}},
    };
    for (const auto &c : cases) {
        list_head *list = ver_hist_for(c.comp, c.dev.major, c.dev.minor, c.dev.patch, c.notes);
        ASSERT_NE(list, nullptr) << c.comp;
        EXPECT_EQ(versions(list), c.expected) << c.dev.major << "." << c.dev.minor << "." << c.dev.patch
                                              << " to " << c.comp;
    }
}

TEST_F(ReleaseNotes, BuildersTakeParsedVersions)
{
    EXPECT_EQ(versions(vy_get_ver_hist_v1(ver(3, 9, 0), ver(3, 11, 0))), std::vector<std::string>{"3.11.0"});
    EXPECT_EQ(versions(vy_get_ver_hist_v2(ver(4, 8, 2), ver(4, 9, 0))), std::vector<std::string>{"4.9.0"});
}

TEST_F(ReleaseNotes, SecondBuildEmptiesTheFirst)
{
    // The fixture does not restore the log level, so the test keeps the old one itself.
    int saved = get_loglevel();
    set_loglevel(3);
    list_head *first = ver_hist_for("4.1.5", 4, 0, 24, VER_NOTES_FW4);
    ASSERT_EQ(versions(first).size(), 5u);
    testing::internal::CaptureStderr();
    list_head *second = ver_hist_for("4.9.8", 4, 9, 7, VER_NOTES_FW4);
    std::string log = testing::internal::GetCapturedStderr();
    set_loglevel(saved);
    // Both pointers are the one head, so first now shows the second build's entries.
    EXPECT_EQ(first, second);
    EXPECT_EQ(versions(second), std::vector<std::string>{"4.9.8"});
    EXPECT_NE(log.find("): list not empty, clearing\n"), std::string::npos) << log;
}

TEST_F(ReleaseNotes, UnparsableTargetGivesNoList)
{
    testing::internal::CaptureStderr();
    // Null means the target could not be parsed, unlike the empty list of a range without notes.
    EXPECT_EQ(ver_hist_for("4.9.8!", 4, 9, 2, VER_NOTES_FW4), nullptr);
    EXPECT_EQ(ver_hist_for(nullptr, 4, 9, 2, VER_NOTES_FW4), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("): semver parse failed\n"), std::string::npos) << log;
}

TEST_F(ReleaseNotes, PrintedDiff)
{
    testing::internal::CaptureStdout();
    // Table order: 4.9.61 comes before 4.9.8.
    EXPECT_EQ(print_ver_hist(ver_hist_for("4.9.61", 4, 9, 7, VER_NOTES_FW4)), 0);
    EXPECT_EQ(print_ver_hist(nullptr), -1);
    // An empty list succeeds and prints nothing, while null above is an error.
    EXPECT_EQ(print_ver_hist(ver_hist_for("4.9.7", 4, 9, 7, VER_NOTES_FW4)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "v4.9.61\n - - Updating IR Logging for direct IR Scrutinizer Import\n \n"
              "v4.9.8\n - - Increase max edge count\n - MORVANE bug fixes for some IR protocols\n \n");
}

} // namespace
