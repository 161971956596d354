// What tells one receiver from another across an upgrade's restart: its
// kind, version and SKU. A field left unknown (0, -1 or empty) matches any.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>

struct ReceiverIdentity {
    int state = 0;    // vy_fw_state: 2 firmware, 1 bootloader
    int product = -1; // vy_product_type
    QString version;  // "4.9.8"
    QString sku;

    bool matches(const ReceiverIdentity &other) const;
};

// The receiver the library has open, without its SKU. A bootloader is
// unknown: the firmware behind it is what comes back.
ReceiverIdentity openReceiverIdentity();
// The application an image carries, from its header; unknown without one.
ReceiverIdentity imageIdentity(const unsigned char *image, size_t size);
// Whether the open receiver is the one an upgrade restarted: as it was
// before, or running the image (none when no image was sent). Reads the
// SKU only where the rest is the image's.
bool isUpgradedReceiver(const ReceiverIdentity &before, const std::optional<ReceiverIdentity> &image);
