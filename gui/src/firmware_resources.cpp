/*
 * Registers the firmware resource tree and checks by path that seven named images are in it; the
 * first missing image gives false, so registration has to come first.
 */
#include "firmware_resources.h"

#include <QFile>
#include <QtGlobal>

void initFirmwareResources() {
    Q_INIT_RESOURCE(firmware);
}

bool firmwareImagesBuiltIn() {
    static const char *const images[] = {
        "vyrel.bl.1.4.bin", "vyrel.bl.2.0.bin",  "stage2.ossel.release.bin", "ossel.release.bin",
        "frint.release.bin", "pemby.release.bin", "marl1.release.bin",
    };
    for (const char *name : images)
        if (!QFile::exists(QStringLiteral(":/firmware/") + QLatin1String(name)))
            return false;
    return true;
}
