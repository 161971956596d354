/*
 * Makes one driver call on the worker thread and turns its return code into one signal, after
 * which the thread ends. Another wait needs a new start().
 */
#include "vyrel_interrupt.h"

#include "logging.h"
#include "vyrel_driver.h"

vyrel_interrupt::vyrel_interrupt(QObject *parent) : QThread(parent) {}

void vyrel_interrupt::run() {
    const int rc = vy_set_interrupt(0);
    if (rc < 0)
        LOG_E("error\n");
    LOG_D("running interrupt thread\n");
    switch (rc) {
    case 0:
        LOG_D("recorded succesfully\n");
        emit record_success();
        break;
    case -6:
        LOG_E("key not found\n");
        emit erase_failed_nobutton();
        break;
    case -5:
        LOG_E("button already exists\n");
        emit record_failed_exists();
        break;
    case -4:
        LOG_E("no space on device\n");
        emit record_failed_no_space();
        break;
    // Takes every code not listed above: -1, for example, ends as transfer_failed.
    default:
        LOG_E("libusb error\n");
        emit transfer_failed();
        break;
    }
}
