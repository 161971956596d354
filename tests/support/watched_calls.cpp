/*
 * Defines umask and fsync itself, so that calls bound to these definitions are recorded and then
 * passed to the kernel by raw system call. For a folder, fsync first stores its current entries
 * and then, if an error has been set, fails with it without syncing.
 */
#include "watched_calls.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> umasks{0};
std::vector<std::set<std::string>> syncs;
std::atomic<int> folder_sync_error{0};

std::set<std::string> entries_of(int folder)
{
    std::set<std::string> names;
    // closedir also closes the descriptor it works on, so it gets a copy and the caller's stays
    // open.
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (DIR *d = copy >= 0 ? fdopendir(copy) : nullptr) {
        while (const dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umasks;
    return mode_t(syscall(SYS_umask, mask));
}

extern "C" int fsync(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        syncs.push_back(entries_of(fd));
        if (const int err = folder_sync_error) {
            // The entries are already stored, so a failed sync is listed too.
            errno = err;
            return -1;
        }
    }
    return int(syscall(SYS_fsync, fd));
}

namespace watched {

int umask_calls() { return umasks; }

const std::vector<std::set<std::string>> &folder_syncs() { return syncs; }

FolderSyncFails::FolderSyncFails(int err) { folder_sync_error = err; }

FolderSyncFails::~FolderSyncFails() { folder_sync_error = 0; }

} // namespace watched
