/*
 * Builds identities from two sources, the open receiver's answers and an image's header, and
 * compares them field by field. isUpgradedReceiver joins the two: kind, product and version are
 * compared first, and the SKU is asked for only when a matching candidate has one. Fields left at
 * their defaults act as wildcards in that comparison.
 */
#include "receiver_identity.h"

#include <wib/app_info.h>

#include "vyrel_driver.h"

namespace {

template <typename T> bool same(const T &a, const T &b, const T &unknown) {
    return a == unknown || b == unknown || a == b;
}

} // namespace

// A negative part, as from a failed query, makes the whole text empty, which matches() takes as
// unknown.
QString versionText(int major, int minor, int patch) {
    if (major < 0 || minor < 0 || patch < 0)
        return QString();
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

bool ReceiverIdentity::matches(const ReceiverIdentity &other) const {
    // An SKU not learned yet on either side is left to the caller.
    return same(state, other.state, 0) && same(product, other.product, -1) &&
           same(version, other.version, QString()) && (!sku || !other.sku || *sku == *other.sku);
}

ReceiverIdentity openReceiverIdentity() {
    ReceiverIdentity id;
    const int state = vy_fw_state();
    if (state != 1 && state != 2)
        return id;
    id.state = state;
    id.product = vy_product_type();
    id.version = versionText(vy_major_version(), vy_minor_version(), vy_patch_version());
    return id;
}

std::optional<QString> skuText(const char *sku) {
    if (sku)
        return QString::fromUtf8(sku);
    // A null pointer alone is ambiguous, so the library is asked why before it counts as "no SKU".
    if (vy_sku_unreadable())
        return std::nullopt;
    return QString();
}

std::optional<QString> openReceiverSku() {
    return skuText(vy_get_sku());
}

QString skuShown(const std::optional<QString> &given) {
    return given ? *given : openReceiverSku().value_or(QString());
}

ReceiverIdentity imageIdentity(const unsigned char *image, size_t size) {
    ReceiverIdentity id;
    if (size < sizeof(app_info_v1_t))
        return id;
    const app_info_v1_t header = wib::read_app_info_v1(image);
    if (header.signature != wib::APP_INFO_SIGNATURE)
        return id;
    // One byte longer than the header field, leaving room for a terminator when the name fills it.
    char name[sizeof header.app_name + 1];
    wib::field_text(name, header.app_name);
    // The product stays -1, so an image matches a receiver of any product.
    id.state = 2;
    id.version = versionText(header.app_major_version, header.app_minor_version, header.app_patch_version);
    id.sku = QString::fromUtf8(name);
    return id;
}

bool isUpgradedReceiver(const ReceiverIdentity &before, const std::optional<ReceiverIdentity> &image,
                        const std::function<std::optional<QString>()> &sku) {
    ReceiverIdentity found = openReceiverIdentity();
    // Holds found by reference: the first round runs without its SKU, the last one with it.
    // Rejecting unknown candidates also makes reading candidate->sku below valid.
    const auto matched = [&found](const ReceiverIdentity *candidate) {
        return candidate && !candidate->unknown() && found.matches(*candidate);
    };
    const ReceiverIdentity *candidates[] = {&before, image ? &*image : nullptr};
    bool skuTells = false;
    for (const ReceiverIdentity *candidate : candidates) {
        if (!matched(candidate))
            continue;
        // A candidate without an SKU has nothing more to compare, so the receiver is not asked.
        if (candidate->sku->isEmpty())
            return true;
        skuTells = true;
    }
    if (!skuTells)
        return false;
    // Receivers of one version differ by their SKU, which a firmware answers.
    // One whose SKU cannot be read is none of them.
    found.sku = sku();
    return found.sku && (matched(candidates[0]) || matched(candidates[1]));
}
