#include "file.h"

#include "logging.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

ssize_t file_to_buf(const char *loc, unsigned char **buf, const char *ops)
{
    if (!loc) {
        LOG_E("invalid file\n");
        return -14;
    }
    if (!buf) {
        LOG_E("invalid buffer\n");
        return -14;
    }
    if (!ops) {
        LOG_E("invalid file operations\n");
        return -14;
    }
    FILE *f = fopen(loc, ops);
    if (!f) {
        LOG_E("file %s not found\n\n", loc);
        return -14;
    }
    // A folder opens for reading but has no size.
    struct stat st;
    long size = -1;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        LOG_E("error reading file\n");
        fclose(f);
        return -14;
    }
    *buf = static_cast<unsigned char *>(malloc(size_t(size) + 1));
    if (!*buf) {
        LOG_E("could not allocate memory\n");
        fclose(f);
        return -12;
    }
    const size_t got = fread(*buf, 1, size_t(size), f);
    fclose(f);
    if (got != size_t(size)) {
        LOG_E("error reading file\n");
        free(*buf);
        *buf = nullptr;
        return -14;
    }
    return ssize_t(size);
}

ssize_t buf_to_file(const char *loc, unsigned char *buf, size_t len, const char *ops)
{
    if (!loc) {
        LOG_E("file (NULL) could not be opened\n");
        return -9;
    }
    if (!buf) {
        LOG_E("invalid buffer\n");
        return -9;
    }
    if (!ops) {
        LOG_E("invalid file operations\n");
        return -9;
    }
    FILE *f = fopen(loc, ops);
    if (!f) {
        LOG_E("file %s could not be opened\n", loc);
        return -9;
    }
    const bool written = fwrite(buf, 1, len, f) == len;
    // The data reach the disk only at close: a full disk shows there.
    const bool closed = fclose(f) == 0;
    if (!written || !closed) {
        LOG_E("file could not be saved\n");
        return -9;
    }
    return ssize_t(len);
}

namespace {

enum { MAX_LINKS = 40 };

// The file a path names: symbolic links followed, also to a target that
// does not exist yet. Empty after too many links.
std::string link_target(const char *loc)
{
    std::string path = loc;
    for (int i = 0; i < MAX_LINKS; i++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = readlink(path.c_str(), &link[0], link.size());
        if (n < 0)
            return path;
        link.resize(size_t(n));
        const size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return std::string();
}

std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

bool write_all(int fd, const unsigned char *buf, size_t len)
{
    while (len) {
        const ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buf += n;
        len -= size_t(n);
    }
    return true;
}

// A new file under a short unused name in the folder. The kernel gives it
// 0666 less the umask, as any file the user writes in place.
int create_temporary(const std::string &folder, std::string &name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    enum { ATTEMPTS = 100, RANDOM_CHARS = 6 };
    for (int i = 0; i < ATTEMPTS; i++) {
        unsigned char noise[RANDOM_CHARS];
        if (getrandom(noise, sizeof noise, 0) != ssize_t(sizeof noise))
            return -1;
        name = folder + "/.vytmp-";
        for (unsigned char c : noise)
            name += letters[c % (sizeof letters - 1)];
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The folder's entries reach the disk: a power loss cannot bring back
// the file that a rename replaced. A file system that cannot sync a
// folder (EINVAL, ENOTSUP) has nothing more to do.
bool sync_folder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    return close(fd) == 0 && synced;
}

ssize_t folder_not_synced(const char *loc)
{
    LOG_E("file %s was written but its folder could not be synced: %s\n", loc ? loc : "(NULL)",
          strerror(errno));
    return -9;
}

// Whether the file at path may be written in place by this user; a file
// that does not exist yet may.
bool writable_in_place(const std::string &path, const struct stat *existing)
{
    return !existing || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes the temporary file whole and renames it over the target.
bool write_and_rename(int fd, const std::string &tmp, const std::string &target, const struct stat *existing,
                      const unsigned char *buf, size_t len)
{
    const bool kept_mode = !existing || fchmod(fd, existing->st_mode & 07777) == 0;
    const bool written = kept_mode && write_all(fd, buf, len) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    return written && closed && rename(tmp.c_str(), target.c_str()) == 0;
}

} // namespace

ssize_t replace_file(const char *loc, const unsigned char *buf, size_t len)
{
    if (!loc || !*loc || (!buf && len)) {
        LOG_E("invalid file or buffer\n");
        return -9;
    }
    const std::string target = link_target(loc);
    struct stat st;
    const struct stat *existing = !target.empty() && stat(target.c_str(), &st) == 0 ? &st : nullptr;
    if (target.empty() || !writable_in_place(target, existing)) {
        LOG_E("file %s could not be opened: %s\n", loc, strerror(errno));
        return -9;
    }
    const std::string folder = folder_of(target);
    std::string tmp;
    const int fd = create_temporary(folder, tmp);
    if (fd < 0) {
        LOG_E("file %s could not be opened: %s\n", loc, strerror(errno));
        return -9;
    }
    if (!write_and_rename(fd, tmp, target, existing, buf, len)) {
        LOG_E("file %s could not be saved: %s\n", loc, strerror(errno));
        unlink(tmp.c_str());
        return -9;
    }
    return sync_folder(folder) ? ssize_t(len) : folder_not_synced(loc);
}

int sync_folder_of(const char *loc)
{
    const std::string target = loc && *loc ? link_target(loc) : std::string();
    return !target.empty() && sync_folder(folder_of(target)) ? 0 : int(folder_not_synced(loc));
}
