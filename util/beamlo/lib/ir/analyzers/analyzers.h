// The analysers and the order in which they register; the order decides
// which one wins on equal errors.
#pragma once

#include "../analyzer.h"

#include <cstdint>

extern IR_PROTOCOL_ANALYZER tdc_analyzer;
extern IR_PROTOCOL_ANALYZER nokia_analyzer;
extern IR_PROTOCOL_ANALYZER vyrel_analyzer;
extern IR_PROTOCOL_ANALYZER denon_analyzer;
extern IR_PROTOCOL_ANALYZER sony_analyzer;
extern IR_PROTOCOL_ANALYZER sharp_analyzer;
extern IR_PROTOCOL_ANALYZER ortek_analyzer;
extern IR_PROTOCOL_ANALYZER xmp_analyzer;
extern IR_PROTOCOL_ANALYZER mce_analyzer;
extern IR_PROTOCOL_ANALYZER rc5_analyzer;
extern IR_PROTOCOL_ANALYZER nec_analyzer;

constexpr IR_PROTOCOL_ANALYZER *analyzer_registration_order[] = {
    &tdc_analyzer,   &nokia_analyzer, &vyrel_analyzer, &denon_analyzer,
    &sony_analyzer,  &sharp_analyzer, &ortek_analyzer, &xmp_analyzer,
    &mce_analyzer,   &rc5_analyzer,   &nec_analyzer,
};

// Adds how far duration lies from expected; the error stops at its maximum
// instead of wrapping, so a bad analyser cannot come back.
inline void add_error(IR_PROTOCOL_ANALYZER *a, uint16_t duration, uint16_t expected)
{
    const unsigned diff = duration > expected ? duration - expected : expected - duration;
    const unsigned sum = a->acc + diff;
    a->acc = static_cast<uint16_t>(sum > UINT16_MAX ? UINT16_MAX : sum);
}

// short_us below the boundary, else long_us.
inline uint16_t nearest(uint16_t duration, uint16_t boundary, uint16_t short_us, uint16_t long_us)
{
    return duration < boundary ? short_us : long_us;
}
