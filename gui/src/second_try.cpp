#include "second_try.h"

#include "logging.h"
#include "vyrel_driver.h"

int askTwice(int (*request)()) {
    const int first = request();
    // With no receiver open there is nobody to ask.
    if (first >= 0 || vy_fw_state() == 0)
        return first;
    LOG_E("no answer (%d), asking once more\n", first);
    return request();
}
