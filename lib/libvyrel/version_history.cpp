/*
 * Holds the release notes of firmware 3.x and 4.x and turns them into a linked list of the
 * versions between a receiver's and a target. A request parses the target text, picks a table,
 * tests its rows in turn and links a node for each one in range. Both tables share one static
 * list: a build first frees the nodes of the build before, so pointers into an earlier result are
 * dead from then on. Nodes borrow their texts from the tables. A null list means failure, while a
 * range without versions gives an empty list.
 */
#include "version_history.h"

#include "logging.h"

#include <cstdio>
#include <new>

// The bound is repeated in the header and sets the loop count of a build, so a new row needs both
// changed. With fewer rows than the bound, the rest would hold null texts.
const ver_t ver1[12] = {
    {"3.0.0", " - complete re-write of architecture\n"},
    {"3.1.0", " - command to enable/disable modifier sequencing\n"},
    {"3.2.0", " - fix for random disconnects\n - command to enable/disable modifier sequencing\n"},
    {"3.3.0", " - support for tesmar power toggle\n"},
    {"3.4.0", " - support for browser back\n"},
    {"3.5.0", " - more timing related fixes\n - tesmar related fixes\n"},
    {"3.6.0", " - fixes some timing related issues\n"},
    {"3.7.0", " - fixing built in XBMC profile\n - updating kodi mappings\n - modifier sequence fixing\n"},
    {"3.8.0", " - adding ability to do browser home\n - modifier sequence fixing\n"},
    {"3.9.0", " - adding ability to determine sku\n"},
    {"3.11.0", " - adding firetv harmony codes\n - adding sheild harmony codes\n"
               " - shield pro updates and support\n"},
    {"3.12.0", " - bug fix in report descriptor\n"},
};

const ver_t ver2[30] = {
    {"4.0.3", " - initial release\n"},
    {"4.0.7", " - fixes issue when host wakes from sleep\n"},
    {"4.0.9", " - fix stuck key syndrome\n"},
    {"4.0.10", " - NEC repeat support\n"},
    {"4.0.16", " - S2,S3 sleep states wakeup support\n - fixes for button already exists issue\n"
               " - minor algorithm improvments and bug fixes\n"},
    {"4.0.21", " - fixing wake up issue on windows\n"},
    {"4.0.24", " - fixing wmc issues\n"},
    {"4.1.0", " - new hashing algorithm with 10x perf\n - new logging output architecture\n"
              " - ability to log raw timing ir waveforms\n - minor algorithm improvments and bug fixes\n"
              " - ability to disable/enable built in rom tables\n"
              " - fixed issue which didn't detect re-pressing\n - adding new Shield and WMCE profiles\n"
              " - updates to built in kodi profile\n - many bug fixes and architecture improvements\n"},
    {"4.1.1", " - adding 'windows media center start' to rom\n"},
    {"4.1.2", " - can now overwrite built in rom tables\n"},
    {"4.1.4", " - sensitivity fixes\n"},
    {"4.1.5", " - more sensitivity issues\n"},
    {"4.2.1", " - ir transmitter support\n"},
    {"4.2.2", " - wake key support\n"},
    {"4.3.0", " - loading configuration optimizations\n"
              " - after record, signals blocked to prevent erroneous events\n"
              " - fixes for MCE protocol repeats\n - adding Sharp and Ortek MCE protocol support\n"},
    {"4.4.0", " - macro and long press support\n"},
    {"4.4.1", " - macro recording improvement\n"},
    {"4.4.2", " - bug fix, built in profiles work again\n"},
    {"4.6.1", " - bug fixes and improved architecture\n - support for future software partnerships\n"
              " - support for button binding to enable/disable vyrel\n"},
    {"4.6.2", " - firmware consumer table bug fix\n"},
    {"4.6.3", " - fix for recording macros\n"},
    {"4.7.0", " - updated rare crash that can occur during boot\n - fixes for IR transmitter\n"
              " - api improvements for IR transmitter\n - readout of fw version fixes\n"},
    {"4.8.2", " - morvane additions with wakeup\n"},
    {"4.9.0", " - morvane fix for false SOF\n - initial architecture changes for major update\n"
              " - api updates to support better err codes\n - shield gen2 updates and support\n"},
    {"4.9.1", " - bug fix in report descriptor\n"},
    {"4.9.2", " - firetv/shield/wmce bug fixes and harmony updates\n"},
    {"4.9.6", " - increase poll time to fix pi arm64 issues\n - adding serial number in report descriptor\n"
              " - support for firetv sku\n"},
    {"4.9.61", " - Updating IR Logging for direct IR Scrutinizer Import\n"},
    {"4.9.7", " - Updating IR Logging to log interkey delay in us\n"},
    {"4.9.8", " - Increase max edge count\n - MORVANE bug fixes for some IR protocols\n"},
};

// Sentinel of a circular list: when empty it points at itself, so no link is null and adding or
// walking needs no null test.
static list_head head = {&head, &head};

// Links n just before h, which is the tail when h is the sentinel. The old tail is reached through
// h->prev, so that is overwritten last. In an empty list h->prev is h itself, and the same four
// steps make n both first and last.
static void list_add_tail(list_head *n, list_head *h)
{
    n->prev = h->prev;
    n->next = h;
    h->prev->next = n;
    h->prev = n;
}

static void release_nodes(void)
{
    // The next link lies inside the entry being deleted, so it is read before the delete.
    for (list_head *n = head.next; n != &head;) {
        list_head *next = n->next;
        delete ver_hist_entry(n);
        n = next;
    }
    // Without this the sentinel would still point at freed nodes, and the next build would free
    // them again.
    head.next = head.prev = &head;
}

void free_ver_hist(void)
{
    if (head.next == &head)
        return;
    LOG_I("list not empty, clearing\n");
    release_nodes();
}

// Whether a row at version `v` belongs in the list.
static bool keep_row(semver_t v, semver_t dev, semver_t comp)
{
    // With dev 4.6.1 and comp 4.7.0 this keeps 4.6.2, 4.6.3 and 4.7.0: 4.6.1 compares equal to
    // dev, not greater, and 4.8.2 compares greater than comp.
    return semver_compare_version(v, dev) == 1 && semver_compare_version(v, comp) != 1 &&
           semver_compare_version(comp, dev) != 0;
}

static list_head *build_ver_hist(const ver_t *table, size_t rows, semver_t dev, semver_t comp)
{
    free_ver_hist();
    // Each row is judged by itself, so the list has the order of the table and the test does not
    // rely on sorted rows.
    for (size_t i = 0; i < rows; i++) {
        semver_t v{};
        int parsed = semver_parse(table[i].v, &v);
        // Decided while v is still whole, since semver_free follows for kept, skipped and unparsed
        // rows alike.
        bool keep = parsed == 0 && keep_row(v, dev, comp);
        semver_free(&v);
        // One unreadable row, even outside the range, gives up the whole list, so a caller never
        // gets a partial one.
        if (parsed != 0) {
            LOG_E("semver parse failed\n");
            release_nodes();
            return nullptr;
        }
        if (!keep)
            continue;
        // Stores the table's pointers, not copies, which is why release_nodes frees only the
        // entries. The node's links stay null until list_add_tail sets them.
        auto *node = new (std::nothrow) fw_ver_hist{table[i].v, table[i].s, {}};
        if (!node) {
            LOG_E("can't allocate memory\n");
            release_nodes();
            return nullptr;
        }
        list_add_tail(&node->node, &head);
    }
    return &head;
}

list_head *vy_get_ver_hist_v1(semver_t dev, semver_t comp)
{
    return build_ver_hist(ver1, sizeof(ver1) / sizeof(ver1[0]), dev, comp);
}

list_head *vy_get_ver_hist_v2(semver_t dev, semver_t comp)
{
    return build_ver_hist(ver2, sizeof(ver2) / sizeof(ver2[0]), dev, comp);
}

list_head *ver_hist_for(const char *comp, int major, int minor, int patch, ver_notes notes)
{
    semver_t target{};
    // A null comp skips the parse, and target is zeroed beforehand so that semver_free can run in
    // either case. No build has begun here, so the list of an earlier call is still intact.
    if (!comp || semver_parse(comp, &target) != 0) {
        semver_free(&target);
        LOG_E("semver parse failed\n");
        return nullptr;
    }
    semver_t dev{major, minor, patch, nullptr, nullptr};
    list_head *list = notes == VER_NOTES_FW4 ? vy_get_ver_hist_v2(dev, target)
                                             : vy_get_ver_hist_v1(dev, target);
    // The entries point into the tables and not into target, so it can be freed before the list is
    // returned.
    semver_free(&target);
    return list;
}

int print_ver_hist(list_head *list)
{
    if (!list)
        return -1;
    // The walk stops on coming back to the sentinel it was given; an empty list prints nothing and
    // still returns 0.
    for (list_head *n = list->next; n != list; n = n->next) {
        const fw_ver_hist *e = ver_hist_entry(n);
        printf("v%s\n", e->v);
        printf(" -%s", e->s);
        printf(" \n");
    }
    return 0;
}
