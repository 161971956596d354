// Semantic versions: "4.9.8", "1.2.3-beta.2+build.7".
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct semver_version_s {
    int major;
    int minor;
    int patch;
    char *metadata;   // text after the first "+", or null; owned
    char *prerelease; // text after the first "-", or null; owned
} semver_t;

enum operators {
    SYMBOL_GT = 0x3E,
    SYMBOL_LT = 0x3C,
    SYMBOL_EQ = 0x3D,
    SYMBOL_TF = 0x7E,
    SYMBOL_CF = 0x5E,
};

// 0, or -1 for an invalid text. Fields without a part keep their values:
// start from a zeroed record and always semver_free it.
int semver_parse(const char *str, semver_t *ver);
// Numbers only; 0 or -1.
int semver_parse_version(const char *str, semver_t *ver);

// Comparisons: 1 when x ranks above y, -1 below, 0 equal.
int semver_compare_version(semver_t x, semver_t y);
int semver_compare_metadata(semver_t x, semver_t y);
int semver_compare(semver_t x, semver_t y);

int semver_gt(semver_t x, semver_t y);
int semver_lt(semver_t x, semver_t y);
int semver_eq(semver_t x, semver_t y);
int semver_neq(semver_t x, semver_t y);
int semver_gte(semver_t x, semver_t y);
int semver_lte(semver_t x, semver_t y);

int semver_satisfies_caret(semver_t x, semver_t y);
int semver_satisfies_patch(semver_t x, semver_t y);
// Whether x satisfies op ("^", "~", "=", ">", ">=", "<", "<=") applied to y.
int semver_satisfies(semver_t x, semver_t y, const char *op);

void semver_free(semver_t *ver);
// Appends the text form to dest; zero numbers are left out with their dot.
void semver_render(semver_t *ver, char *dest);

// One up; a number at 2147483647 stays there.
void semver_bump(semver_t *ver);
void semver_bump_minor(semver_t *ver);
void semver_bump_patch(semver_t *ver);

// 1 for a text of at most 255 valid characters; 0 otherwise and for null.
int semver_is_valid(const char *s);
// Removes invalid characters in place; -1 (unchanged) for a text over 255
// or null.
int semver_clean(char *s);
int semver_numeric(semver_t *ver);

#ifdef __cplusplus
}
#endif
