#include "file.h"

#include "logging.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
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

} // namespace

ssize_t replace_file(const char *loc, const unsigned char *buf, size_t len)
{
    if (!loc || !*loc || (!buf && len)) {
        LOG_E("invalid file or buffer\n");
        return -9;
    }
    const std::string target = link_target(loc);
    if (target.empty()) {
        LOG_E("file %s could not be opened: %s\n", loc, strerror(errno));
        return -9;
    }
    // A short name beside the target: any name the folder takes leaves room.
    std::string tmp = folder_of(target) + "/.vytmp-XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        LOG_E("file %s could not be opened: %s\n", loc, strerror(errno));
        return -9;
    }
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const bool written = fchmod(fd, mode) == 0 && write_all(fd, buf, len) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(tmp.c_str(), target.c_str()) != 0) {
        LOG_E("file %s could not be saved: %s\n", loc, strerror(errno));
        unlink(tmp.c_str());
        return -9;
    }
    return ssize_t(len);
}
