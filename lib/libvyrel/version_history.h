// Firmware release notes: the 3.x and 4.x version tables and the list of the
// versions newer than the receiver's and not newer than a target. The list
// belongs to the library; each build empties it first, and callers only read
// it until the next build.
#pragma once

#include "semver.h"

#include <cstddef>

struct list_head {
    list_head *next;
    list_head *prev;
};

struct ver_t {
    const char *v; // version text
    const char *s; // notes: lines beginning " - ", each with its line end
};

struct fw_ver_hist {
    const char *v; // points into the static tables
    const char *s;
    list_head node;
};

// The list node of an entry.
inline fw_ver_hist *ver_hist_entry(list_head *n)
{
    return reinterpret_cast<fw_ver_hist *>(reinterpret_cast<char *>(n) - offsetof(fw_ver_hist, node));
}

extern const ver_t ver1[12]; // firmware 3.x
extern const ver_t ver2[30]; // firmware 4.x

// Which table a receiver's notes come from.
enum ver_notes { VER_NOTES_FW3 = 1, VER_NOTES_FW4 = 2 };

extern "C" {
// Builds the list from ver1 / ver2: rows with dev < v <= comp (major, minor
// and patch only), none when dev equals comp. The list head, or null.
list_head *vy_get_ver_hist_v1(semver_t dev, semver_t comp);
list_head *vy_get_ver_hist_v2(semver_t dev, semver_t comp);
}

// Empties the list.
void free_ver_hist(void);

// The list between a receiver at major.minor.patch and the target text
// `comp`, from the chosen table. Null when `comp` does not parse.
list_head *ver_hist_for(const char *comp, int major, int minor, int patch, ver_notes notes);

// Prints a list on standard output, "v<version>", then the notes. 0, or -1
// for no list (nothing printed).
int print_ver_hist(list_head *list);
