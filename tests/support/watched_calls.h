// The C library's umask and fsync, passed through to the kernel and
// recorded, so tests see what the file helpers ask of the system. A sync
// of a folder can be made to fail, as on file systems that cannot sync one.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace watched {

// Calls of umask since the start.
int umask_calls();

// The entries of each folder synced since the start, at the time of its sync.
const std::vector<std::set<std::string>> &folder_syncs();

// While it lives, every sync of a folder is recorded and then fails with
// the errno value err.
class FolderSyncFails {
public:
    explicit FolderSyncFails(int err);
    ~FolderSyncFails();
    FolderSyncFails(const FolderSyncFails &) = delete;
    FolderSyncFails &operator=(const FolderSyncFails &) = delete;
};

} // namespace watched
