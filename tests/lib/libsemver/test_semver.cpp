/*
 * Exercises the version library from text to struct and back: parsing, comparing, matching with
 * operators, rendering, bumping, cleaning and the numeric form. Most tests are tables of cases,
 * whose texts go through a small owner type that parses on construction and frees on destruction.
 * The functions that take raw text are also tried at their length limits and with null.
 */
#include "semver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A parsed version that frees itself.
struct Version {
    // Declared before result because members are initialised in this order: the struct must be
    // zeroed before the parse writes to it. It also gives semver_free defined pointers after a
    // failed parse. Do not copy a Version, as both copies would free the same strings.
    semver_t v{};
    int result;
    explicit Version(const char *text) : result(semver_parse(text, &v)) {}
    ~Version() { semver_free(&v); }
};

struct ParseCase {
    const char *text;
    int result, major, minor, patch;
    const char *prerelease, *metadata;
};

class SemverParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SemverParse, Parses)
{
    const ParseCase &c = GetParam();
    Version ver(c.text);
    EXPECT_EQ(ver.result, c.result);
    EXPECT_EQ(ver.v.major, c.major);
    EXPECT_EQ(ver.v.minor, c.minor);
    EXPECT_EQ(ver.v.patch, c.patch);
    // This comparison tells a null pointer from an empty string: "1.2.3" has no prerelease, while
    // "1.2.3-" has an empty one.
    EXPECT_STREQ(ver.v.prerelease, c.prerelease);
    EXPECT_STREQ(ver.v.metadata, c.metadata);
}

// Empty parts are skipped, so "..4..9." reads as 4.9.0. Anything after the third number is
// ignored, yet a bad third separator part as in "1.2.3.x" fails with the numbers read so far kept.
// Numbers too large for an int stop at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Examples, SemverParse,
    ::testing::Values(ParseCase{"4.9.8", 0, 4, 9, 8, nullptr, nullptr},
                      ParseCase{"4.9", 0, 4, 9, 0, nullptr, nullptr},
                      ParseCase{"", 0, 0, 0, 0, nullptr, nullptr},
                      ParseCase{"...", 0, 0, 0, 0, nullptr, nullptr},
                      ParseCase{"..4..9.", 0, 4, 9, 0, nullptr, nullptr},
                      ParseCase{"v4.9.8", -1, 0, 0, 0, nullptr, nullptr},
                      ParseCase{"1.2.3.4.x", 0, 1, 2, 3, nullptr, nullptr},
                      ParseCase{"1.2.3.x", -1, 1, 2, 3, nullptr, nullptr},
                      ParseCase{"1.2.3-rc-1+b-2", 0, 1, 2, 3, "rc-1", "b-2"},
                      ParseCase{"1.2.3-", 0, 1, 2, 3, "", nullptr},
                      ParseCase{"1.99999999999", 0, 1, 2147483647, 0, nullptr, nullptr},
                      ParseCase{"1.2 3", -1, 0, 0, 0, nullptr, nullptr}));

TEST(Semver, LengthLimits)
{
    // 255 characters is the longest text accepted, so the two strings sit on either side of the
    // limit.
    const std::string valid255(255, '1');
    const std::string long256(256, '1');
    EXPECT_EQ(semver_is_valid(valid255.c_str()), 1);
    EXPECT_EQ(semver_is_valid(long256.c_str()), 0);
    semver_t v{};
    EXPECT_EQ(semver_parse(long256.c_str(), &v), -1);
    std::string text = long256;
    EXPECT_EQ(semver_clean(text.data()), -1);
    // A refused clean must leave the text as it was.
    EXPECT_EQ(text, long256);
    EXPECT_EQ(semver_parse_version(std::string(51, '1').c_str(), &v), -1);
    // The limit here is 50 characters, far lower than above. The value itself is much too large
    // for an int, but that is no failure.
    EXPECT_EQ(semver_parse_version(std::string(50, '1').c_str(), &v), 0);
}

TEST(Semver, ParseVersionLeavesItsInputAlone)
{
    // A const array, so the parser has to work without cutting up the caller's text.
    const char text[] = "1.2.3";
    semver_t v{};
    EXPECT_EQ(semver_parse_version(text, &v), 0);
    EXPECT_STREQ(text, "1.2.3");
}

struct CompareCase {
    const char *x, *y;
    int expected;
};

class SemverCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(SemverCompare, Ranks)
{
    const CompareCase &c = GetParam();
    Version x(c.x), y(c.y);
    EXPECT_EQ(semver_compare(x.v, y.v), c.expected) << c.x << " vs " << c.y;
}

// Parts rank as numbers, not as text: 4.9.8 comes before 4.10.0 although the character 9 sorts
// after 1.
INSTANTIATE_TEST_SUITE_P(
    Examples, SemverCompare,
    ::testing::Values(CompareCase{"1.2.3", "1.2.3-beta", 1},
                      CompareCase{"1.2.3+a", "1.2.3", -1},
                      CompareCase{"1.2.3-x+b1", "1.2.3+b1", 0},
                      CompareCase{"1.2.3-rc", "1.2.3-beta", 1},
                      CompareCase{"1.2.3-beta", "1.2.3-alpha", 1},
                      CompareCase{"1.2.3-beta", "1.2.3-beta.1", 1},
                      CompareCase{"1.2.3-rc.1", "1.2.3-rc.2", 1},
                      CompareCase{"1.2.3-rc.1", "1.2.3-rc.1", 0},
                      CompareCase{"4.9.8", "4.10.0", -1},
                      CompareCase{"5.0.0", "4.99.99", 1},
                      CompareCase{"1.2.3-1.99999999999", "1.2.3-1.2", -1}));

TEST(Semver, Satisfies)
{
    struct Case {
        const char *x, *y, *op;
        int expected;
    } cases[] = {
        {"0.3.0", "0.2.9", "^", 1}, {"1.0.0", "1.9.9", "^", 1}, {"2.0.0", "1.0.0", "^", 0},
        {"1.2.9", "1.2.0", "~", 1}, {"1.3.0", "1.2.0", "~", 0}, {"1.2.3", "1.2.3", "=", 1},
        {"1.2.4", "1.2.3", ">", 1}, {"1.2.3", "1.2.3", ">", 0}, {"1.2.3", "1.2.3", ">=", 1},
        {"1.2.2", "1.2.3", "<", 1}, {"1.2.3", "1.2.3", "<=", 1}, {"1.2.3", "1.2.3", "!", 0},
    };
    for (const Case &c : cases) {
        Version x(c.x), y(c.y);
        EXPECT_EQ(semver_satisfies(x.v, y.v, c.op), c.expected) << c.x << c.op << c.y;
    }
}

TEST(Semver, RenderDropsZeroParts)
{
    // A dot goes with the part after it: without its zero minor 1.0.5 becomes "1.5", and without
    // its zero major 0.2.0 becomes ".2".
    struct Case {
        const char *text, *rendered;
    } cases[] = {{"1.0.5", "1.5"}, {"0.0.0", ""}, {"1.2.3-rc.1+b7", "1.2.3-rc.1+b7"}, {"0.2.0", ".2"}};
    for (const Case &c : cases) {
        Version v(c.text);
        char dest[64] = "";
        semver_render(&v.v, dest);
        EXPECT_STREQ(dest, c.rendered) << c.text;
    }
}

TEST(Semver, BumpStopsAtTheLargestNumber)
{
    // All three parts start at the largest int, where one more would be signed overflow, so each
    // bump must leave its part alone.
    Version v("2147483647.2147483647.2147483647");
    ASSERT_EQ(v.v.major, 2147483647);
    semver_bump(&v.v);
    semver_bump_minor(&v.v);
    semver_bump_patch(&v.v);
    EXPECT_EQ(v.v.major, 2147483647);
    EXPECT_EQ(v.v.minor, 2147483647);
    EXPECT_EQ(v.v.patch, 2147483647);
}

TEST(Semver, BumpCleanNumeric)
{
    Version v("1.2.3");
    // A bump changes its own part only, so the three calls go from 1.2.3 to 2.2.3, 2.3.3 and
    // 2.3.4.
    semver_bump(&v.v);
    EXPECT_EQ(v.v.major, 2);
    EXPECT_EQ(v.v.minor, 2);
    semver_bump_minor(&v.v);
    semver_bump_patch(&v.v);
    EXPECT_EQ(v.v.minor, 3);
    EXPECT_EQ(v.v.patch, 4);

    // A writable array, since the cleaning is done in place; it drops the spaces and brackets.
    char text[] = "1.2.3 (beta)";
    EXPECT_EQ(semver_clean(text), 0);
    EXPECT_STREQ(text, "1.2.3beta");
    EXPECT_EQ(semver_clean(nullptr), -1);
    EXPECT_EQ(semver_is_valid(nullptr), 0);

    // Digits of the parts are joined with zero parts left out, so 1.0.3 gives 13. Each suffix
    // character adds its code: with 'a' as 97, "1.2.3-a" gives 123 + 97 = 220.
    struct Case {
        const char *text;
        int numeric;
    } cases[] = {{"1.2.3", 123}, {"1.0.3", 13}, {"10.2.3", 1023}, {"0.0.0", 0}, {"1.2.3-a", 123 + 'a'},
                 {"1.2.3-a+b", 123 + 'a' + 'b'}};
    for (const Case &c : cases) {
        Version n(c.text);
        EXPECT_EQ(semver_numeric(&n.v), c.numeric) << c.text;
    }
}

} // namespace
