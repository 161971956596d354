/*
 * Parses, compares, edits and writes versions held in a semver_t. semver_parse checks the
 * characters, cuts off metadata and pre-release as heap copies, and leaves the numbers to
 * semver_parse_version. semver_compare looks at the three numbers first and at the two texts only
 * when the numbers tie. Comparisons take a semver_t by value, so the copies share its text
 * pointers; semver_free belongs on the owning record, after the last use.
 */
#include "semver.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t MAX_SIZE = 255;
constexpr int MAX_SAFE_INT = INT_MAX;
// Limits one number part when parsing, and a whole pre-release or metadata text when comparing.
constexpr size_t MAX_PART = 50;

const char kValidChars[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-+";

bool is_valid_char(char c)
{
    // strchr also finds the terminator, so it is ruled out first.
    return c != '\0' && strchr(kValidChars, c) != nullptr;
}

bool all_digits(const std::string &s)
{
    // True for an empty string too, which semver_numeric meets when the three numbers are 0.
    return s.find_first_not_of("0123456789") == std::string::npos;
}

// Decimal value of a digit string, saturated.
int saturated_number(const std::string &digits)
{
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Leaving here keeps value at or below INT_MAX before each multiplication, so long long
        // cannot overflow however many digits follow.
        if (value > MAX_SAFE_INT)
            return MAX_SAFE_INT;
    }
    return int(value);
}

// The non-empty parts between dots.
std::vector<std::string> split_dots(const std::string &s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // With start at the size, one last round finds nothing; "1..2." gives "1" and "2".
    while (start <= s.size()) {
        size_t dot = s.find('.', start);
        if (dot == std::string::npos)
            dot = s.size();
        if (dot > start)
            parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

char *copy_text(const std::string &s)
{
    return strdup(s.c_str());
}

// A pre-release or metadata text split for comparison.
struct metadata_s {
    bool has_words = false;
    std::string meta;         // non-numeric parts joined with "."
    std::vector<int> version; // numeric parts in order
};

// Sorts the parts by kind, keeping the order within each: "beta.2.rc.10" gives meta "beta.rc" and
// version {2, 10}. A text over MAX_PART is refused.
bool split_metadata(const char *text, metadata_s *out)
{
    if (strlen(text) > MAX_PART)
        return false;
    for (const std::string &part : split_dots(text)) {
        if (all_digits(part)) {
            out->version.push_back(saturated_number(part));
        } else {
            if (out->has_words)
                out->meta += ".";
            out->meta += part;
            out->has_words = true;
        }
    }
    return true;
}

// Seen from the first text; the text with fewer or shorter parts ranks above.
int compare_texts(const char *first, const char *second)
{
    metadata_s a, b;
    if (!split_metadata(first, &a) || !split_metadata(second, &b))
        return -1;
    if (a.has_words && !b.has_words)
        return -1;
    if (!a.has_words && b.has_words)
        return 1;
    if (a.has_words && a.meta.size() != b.meta.size())
        return a.meta.size() < b.meta.size() ? 1 : -1;
    if (a.version.size() != b.version.size())
        return a.version.size() < b.version.size() ? 1 : -1;
    for (size_t i = 0; i < a.version.size(); ++i) {
        if (a.version[i] != b.version[i])
            return a.version[i] < b.version[i] ? 1 : -1;
    }
    return 0;
}

// A version without metadata ranks above one that has it; with both present the texts decide.
int compare_only_metadata(semver_t x, semver_t y)
{
    if (!x.metadata && !y.metadata)
        return 0;
    if (x.metadata && !y.metadata)
        return -1;
    if (!x.metadata && y.metadata)
        return 1;
    return compare_texts(x.metadata, y.metadata);
}

// Gives exactly 1, 0 or -1; semver_gt and semver_lt test for 1 and -1 themselves, not for a sign.
int compare_number(int a, int b)
{
    return a == b ? 0 : (a > b ? 1 : -1);
}

// Sum of the character codes of the valid characters of text.
int valid_char_sum(const char *text)
{
    int sum = 0;
    for (; text && *text; ++text) {
        if (is_valid_char(*text))
            sum += static_cast<unsigned char>(*text);
    }
    return sum;
}

} // namespace

int semver_parse(const char *str, semver_t *ver)
{
    if (!str || !semver_is_valid(str))
        return -1;
    std::string rest(str);
    // The first "+" is cut before the first "-" is sought, so a "-" inside the metadata stays
    // there: "1.2.3+a-b" has metadata "a-b" and no pre-release.
    const size_t plus = rest.find('+');
    if (plus != std::string::npos) {
        // Old pointers are overwritten, not freed: a record that is parsed into again needs
        // semver_free first.
        ver->metadata = copy_text(rest.substr(plus + 1));
        rest.resize(plus);
    } else {
        ver->metadata = nullptr;
    }
    const size_t minus = rest.find('-');
    if (minus != std::string::npos) {
        ver->prerelease = copy_text(rest.substr(minus + 1));
        rest.resize(minus);
    } else {
        ver->prerelease = nullptr;
    }
    // On -1 from here the copied texts are already in the record, so it still needs semver_free.
    return semver_parse_version(rest.c_str(), ver);
}

int semver_parse_version(const char *str, semver_t *ver)
{
    int *const fields[] = {&ver->major, &ver->minor, &ver->patch};
    const std::vector<std::string> parts = split_dots(str ? str : "");
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        if (parts[i].size() > MAX_PART || !all_digits(parts[i]))
            return -1;
        // Stored as it goes, so a bad later part leaves the earlier numbers changed.
        if (i < 3)
            *fields[i] = saturated_number(parts[i]);
    }
    return 0;
}

int semver_compare_version(semver_t x, semver_t y)
{
    if (int c = compare_number(x.major, y.major))
        return c;
    if (int c = compare_number(x.minor, y.minor))
        return c;
    return compare_number(x.patch, y.patch);
}

int semver_compare_metadata(semver_t x, semver_t y)
{
    const bool both_metadata = x.metadata && y.metadata;
    if (x.prerelease || y.prerelease) {
        int result;
        if (x.prerelease && !y.prerelease)
            result = -1;
        else if (!x.prerelease && y.prerelease)
            result = 1;
        else
            result = compare_texts(x.prerelease, y.prerelease);
        if (result != 0)
            return both_metadata ? compare_texts(x.metadata, y.metadata) : result;
    }
    return compare_only_metadata(x, y);
}

int semver_compare(semver_t x, semver_t y)
{
    const int c = semver_compare_version(x, y);
    return c != 0 ? c : semver_compare_metadata(x, y);
}

int semver_gt(semver_t x, semver_t y) { return semver_compare(x, y) == 1; }
int semver_lt(semver_t x, semver_t y) { return semver_compare(x, y) == -1; }
int semver_eq(semver_t x, semver_t y) { return semver_compare(x, y) == 0; }
int semver_neq(semver_t x, semver_t y) { return semver_compare(x, y) != 0; }
int semver_gte(semver_t x, semver_t y) { return semver_compare(x, y) >= 0; }
int semver_lte(semver_t x, semver_t y) { return semver_compare(x, y) <= 0; }

int semver_satisfies_caret(semver_t x, semver_t y)
{
    return x.major == y.major && (x.major != 0 || x.minor >= y.minor);
}

int semver_satisfies_patch(semver_t x, semver_t y)
{
    return x.major == y.major && x.minor == y.minor;
}

int semver_satisfies(semver_t x, semver_t y, const char *op)
{
    if (!op)
        return 0;
    // The second character matters only after ">" and "<". An empty op falls to the default, 0.
    switch (op[0]) {
    case SYMBOL_CF:
        return semver_satisfies_caret(x, y);
    case SYMBOL_TF:
        return semver_satisfies_patch(x, y);
    case SYMBOL_EQ:
        return semver_eq(x, y);
    case SYMBOL_GT:
        return op[1] == SYMBOL_EQ ? semver_gte(x, y) : semver_gt(x, y);
    case SYMBOL_LT:
        return op[1] == SYMBOL_EQ ? semver_lte(x, y) : semver_lt(x, y);
    default:
        return 0;
    }
}

void semver_free(semver_t *ver)
{
    free(ver->metadata);
    free(ver->prerelease);
    // Cleared so that a second call frees null, which does nothing.
    ver->metadata = nullptr;
    ver->prerelease = nullptr;
}

void semver_render(semver_t *ver, char *dest)
{
    std::string out;
    if (ver->major)
        out += std::to_string(ver->major);
    if (ver->minor)
        out += "." + std::to_string(ver->minor);
    if (ver->patch)
        out += "." + std::to_string(ver->patch);
    if (ver->prerelease)
        out += std::string("-") + ver->prerelease;
    if (ver->metadata)
        out += std::string("+") + ver->metadata;
    // dest must already hold a terminated text and have room for the result after it.
    strcat(dest, out.c_str());
}

namespace {

// One up, saturated as parsing saturates.
void bump(int &number)
{
    // Going past INT_MAX would be undefined for a signed int.
    if (number < MAX_SAFE_INT)
        number++;
}

} // namespace

void semver_bump(semver_t *ver) { bump(ver->major); }
void semver_bump_minor(semver_t *ver) { bump(ver->minor); }
void semver_bump_patch(semver_t *ver) { bump(ver->patch); }

int semver_is_valid(const char *s)
{
    if (!s || strlen(s) > MAX_SIZE)
        return 0;
    // Only characters are looked at, not structure: an empty text and ".." both pass.
    for (; *s; ++s) {
        if (!is_valid_char(*s))
            return 0;
    }
    return 1;
}

int semver_clean(char *s)
{
    if (!s || strlen(s) > MAX_SIZE)
        return -1;
    // out never runs ahead of in, so the text can be packed in its own buffer: "1 .2" becomes
    // "1.2".
    char *out = s;
    for (const char *in = s; *in; ++in) {
        if (is_valid_char(*in))
            *out++ = *in;
    }
    *out = '\0';
    return 0;
}

// Joins the non-zero numbers as digits and adds the character codes of both texts: 1.2.3 with
// pre-release "a" gives 123 + 97 = 220.
int semver_numeric(semver_t *ver)
{
    std::string digits;
    for (int n : {ver->major, ver->minor, ver->patch}) {
        if (n)
            digits += std::to_string(n);
    }
    // A negative number puts a "-" among the digits and ends here.
    if (!all_digits(digits))
        return -1;
    long long total = saturated_number(digits);
    total += valid_char_sum(ver->prerelease);
    total += valid_char_sum(ver->metadata);
    return total > MAX_SAFE_INT ? MAX_SAFE_INT : int(total);
}
