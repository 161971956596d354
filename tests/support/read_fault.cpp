// Preloaded into a program (LD_PRELOAD): read(2) on one file fails with EIO
// once READ_FAULT_AFTER bytes of it were read; with READ_FAULT_ONCE=1 only
// that read fails and the reads after it pass. READ_FAULT_PATH names the
// file, or "-" for standard input (under any descriptor). Other reads pass
// through.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using read_fn = ssize_t (*)(int, void *, size_t);

size_t delivered = 0;
bool failed = false;

// What fd is open on: a path, or "pipe:[inode]" and the like.
bool open_on(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n < 0)
        return false;
    path[n] = '\0';
    return true;
}

// Standard input is also met under another descriptor (/dev/stdin).
bool is_target(int fd, const char *target)
{
    char path[PATH_MAX], input[PATH_MAX];
    if (!open_on(fd, path, sizeof path))
        return false;
    if (strcmp(target, "-") == 0)
        return open_on(STDIN_FILENO, input, sizeof input) && strcmp(path, input) == 0;
    return strcmp(path, target) == 0;
}

} // namespace

extern "C" ssize_t read(int fd, void *buf, size_t size)
{
    static const read_fn next = reinterpret_cast<read_fn>(dlsym(RTLD_NEXT, "read"));
    const char *target = getenv("READ_FAULT_PATH");
    const char *after = getenv("READ_FAULT_AFTER");
    if (!target || !after || !is_target(fd, target))
        return next(fd, buf, size);
    const size_t limit = strtoul(after, nullptr, 10);
    const char *once = getenv("READ_FAULT_ONCE");
    if (failed && once && strcmp(once, "1") == 0)
        return next(fd, buf, size);
    if (delivered >= limit) {
        failed = true;
        errno = EIO;
        return -1;
    }
    const ssize_t n = next(fd, buf, size < limit - delivered ? size : limit - delivered);
    if (n > 0)
        delivered += size_t(n);
    return n;
}
