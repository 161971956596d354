/*
 * Splits Pronto words into a once part and a repeat part in fixed steps: pronto_info, then
 * pronto_check, then pronto_part for each part. A step runs only while rc is PRONTO_OK, so the
 * first failure is the one returned, and both parts are filled only when the result is PRONTO_OK.
 */
#include "pronto_parts.h"

#include <logging.h>

namespace {

const char *pronto_fault(int rc)
{
    switch (rc) {
    case PRONTO_ERR_SIZE:
        return "invalid size";
    case PRONTO_ERR_FREQUENCY:
        return "invalid frequency";
    case PRONTO_ERR_EMPTY:
        return "no pairs";
    }
    return "duration too long";
}

} // namespace

int pronto_to_parts(const uint16_t *words, uint32_t count, const char *func, pronto_parts *parts)
{
    pronto_info_t &info = parts->info;
    int rc = pronto_info(words, count, &info);
    // Leaving before the logging lets a caller treat another type as no error, as decode does.
    if (rc == PRONTO_ERR_TYPE)
        return rc;
    if (rc == PRONTO_OK) {
        LOG_AS(4, "[D]", func, "sendPronto intros: %d\n", int(info.intro_len));
        LOG_AS(4, "[D]", func, "repeats= %d\n", int(info.repeat_len));
        LOG_AS(4, "[D]", func, "khz= %d\n", info.khz);
        rc = pronto_check(words, count, &info);
    }
    if (rc == PRONTO_OK)
        rc = pronto_part(words, &info, 0, parts->once, PRONTO_PART_MAX, &parts->once_n,
                         &parts->once_gap_ms);
    if (rc == PRONTO_OK)
        rc = pronto_part(words, &info, 1, parts->again, PRONTO_PART_MAX, &parts->again_n,
                         &parts->again_gap_ms);
    if (rc != PRONTO_OK)
        LOG_AS(1, "[E]", func, "Pronto Hex is invalid, %s\n", pronto_fault(rc));
    return rc;
}
