// A plain program on the real hidapi and libusb: lists the receivers it
// sees and asks the first HID one for its version.
#include <hidapi.h>
#include <libusb.h>

#include <cstdio>
#include <cstring>

// Failed steps are passed over and the exit code is 0 either way, so the printed lines are the
// only result.
int main()
{
    hid_init();
    hid_device_info *list = hid_enumerate(0, 0);
    for (hid_device_info *i = list; i; i = i->next)
        printf("hid %04x:%04x if=%d\n", i->vendor_id, i->product_id, i->interface_number);
    // The path belongs to the list, so the device is opened before the list is freed.
    hid_device *h = list ? hid_open_path(list->path) : nullptr;
    hid_free_enumeration(list);
    if (h) {
        // Report number 2 and 32 bytes, zero-filled so that the ten letters copied next end in a
        // zero.
        unsigned char report[33] = {2};
        memcpy(report + 1, "getversion", 10);
        hid_write(h, report, sizeof report);
        // The reply overwrites the request, and only a full one is printed.
        if (hid_read_timeout(h, report, sizeof report, 1000) == 33)
            printf("version %d.%d.%d\n", report[13], report[15], report[17]);
        hid_close(h);
    }
    hid_exit();

    if (libusb_init(nullptr) == 0) {
        libusb_device **devs = nullptr;
        const ssize_t n = libusb_get_device_list(nullptr, &devs);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor desc;
            if (libusb_get_device_descriptor(devs[i], &desc) == 0)
                printf("usb %04x:%04x\n", desc.idVendor, desc.idProduct);
        }
        // A negative count is an error that leaves no list to free. The 1 also drops the reference
        // held on each device.
        if (n >= 0)
            libusb_free_device_list(devs, 1);
        libusb_exit(nullptr);
    }
    return 0;
}
