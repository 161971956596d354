// The C library's umask and fsync, passed through to the kernel and
// recorded, so tests see what the file helpers ask of the system.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace watched {

// Calls of umask since the start.
int umask_calls();

// The entries of each folder synced since the start, at the time of its sync.
const std::vector<std::set<std::string>> &folder_syncs();

} // namespace watched
