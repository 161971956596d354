// What tells one receiver from another across an upgrade's restart: its
// kind, version and SKU. A kind, product or version left out (0, -1 or
// empty) matches any; an SKU that was not learned is unknown, and a
// receiver whose SKU is unknown matches none.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

struct ReceiverIdentity {
    int state = 0;    // vy_fw_state: 2 firmware, 1 bootloader; 0 unknown
    int product = -1; // vy_product_type
    QString version;  // "4.9.8"
    std::optional<QString> sku; // empty: it has none; none: not learned

    // Too little is known of it: it stands for no receiver in particular.
    bool unknown() const { return state == 0 || !sku; }
    // The major number of its version; 0 when the version is not known.
    int major() const { return version.section(QLatin1Char('.'), 0, 0).toInt(); }
    bool matches(const ReceiverIdentity &other) const;
};

QString versionText(int major, int minor, int patch);
// The receiver the library has open: kind, product and version, read
// through its handle; the SKU is not read.
ReceiverIdentity openReceiverIdentity();
// The SKU vy_get_sku just gave: empty when the receiver has none, none
// when its header could not be read.
std::optional<QString> skuText(const char *sku);
// The open receiver's SKU, as skuText.
std::optional<QString> openReceiverSku();
// The SKU text a window shows: `given`, else read from the open receiver;
// empty when it has none or it cannot be read.
QString skuShown(const std::optional<QString> &given);
// The application an image carries, from its header: a firmware of that
// version and SKU; unknown without a header.
ReceiverIdentity imageIdentity(const unsigned char *image, size_t size);
// Whether the open receiver is the one an upgrade restarted: as it was
// before (an unknown one matches nothing), or running the image (none
// when no image was sent). Asks `sku` for its SKU only where the rest matches.
bool isUpgradedReceiver(const ReceiverIdentity &before, const std::optional<ReceiverIdentity> &image,
                        const std::function<std::optional<QString>()> &sku);
