// Linked with --wrap into a test over the virtual receiver: hidapi names
// receivers as Linux's hidraw does, /dev/hidrawN with the lowest N free, so a
// receiver plugged after one was pulled takes the pulled one's name; and a
// write to a receiver that is gone fails with ENODEV, as it does there.
#include <hidapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>
#include <string>

extern "C" {
hid_device_info *__real_hid_enumerate(unsigned short vendor_id, unsigned short product_id);
hid_device *__real_hid_open_path(const char *path);
hid_device_info *__real_hid_get_device_info(hid_device *dev);
int __real_hid_write(hid_device *dev, const unsigned char *data, size_t length);
}

namespace {

const std::string kPrefix = "/dev/hidraw";

std::map<std::string, int> numbers; // the bus's own path to N

// Frees the numbers of interfaces gone, numbers new ones.
void sync_numbers()
{
    std::set<std::string> present;
    hid_device_info *devs = __real_hid_enumerate(0, 0);
    for (const hid_device_info *d = devs; d; d = d->next)
        present.insert(d->path);
    hid_free_enumeration(devs);
    for (auto it = numbers.begin(); it != numbers.end();)
        it = present.count(it->first) ? std::next(it) : numbers.erase(it);
    for (const std::string &path : present) {
        if (numbers.count(path))
            continue;
        std::set<int> taken;
        for (const auto &entry : numbers)
            taken.insert(entry.second);
        int n = 0;
        while (taken.count(n))
            n++;
        numbers[path] = n;
    }
}

void rename(hid_device_info *info)
{
    if (!info->path || strncmp(info->path, kPrefix.c_str(), kPrefix.size()) == 0)
        return;
    const auto it = numbers.find(info->path);
    if (it == numbers.end())
        return;
    free(info->path);
    info->path = strdup((kPrefix + std::to_string(it->second)).c_str());
}

} // namespace

extern "C" {

hid_device_info *__wrap_hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    sync_numbers();
    hid_device_info *devs = __real_hid_enumerate(vendor_id, product_id);
    for (hid_device_info *d = devs; d; d = d->next)
        rename(d);
    return devs;
}

hid_device *__wrap_hid_open_path(const char *path)
{
    sync_numbers();
    for (const auto &entry : numbers)
        if (path && kPrefix + std::to_string(entry.second) == path)
            return __real_hid_open_path(entry.first.c_str());
    return __real_hid_open_path(path);
}

hid_device_info *__wrap_hid_get_device_info(hid_device *dev)
{
    hid_device_info *info = __real_hid_get_device_info(dev);
    if (info) {
        sync_numbers();
        rename(info);
    }
    return info;
}

int __wrap_hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    const int rc = __real_hid_write(dev, data, length);
    if (rc < 0) {
        const wchar_t *error = hid_error(dev);
        errno = error && wcscmp(error, L"device disconnected") == 0 ? ENODEV : EIO;
    }
    return rc;
}

} // extern "C"
