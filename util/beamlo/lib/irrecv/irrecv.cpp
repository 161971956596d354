/*
 * Takes a list of durations, finds the first decoder that accepts it and prints the verdict.
 * arduino_decode puts the durations behind an empty gap slot, decode copies them into irparams,
 * where the decoders read them through raw, and dump_info prints what the accepting decoder left
 * in the results. The global irrecv holds just one frame, so decodes must run one at a time.
 */
#include "irrecv.h"

#include "logging.h"

#include <algorithm>
#include <climits>
#include <cstdio>

IRrecv irrecv;

bool MATCH(int measured, int desired)
{
    // A desired 600 accepts 450 to 751.
    return static_cast<int>(desired * 0.75) <= measured &&
           measured <= static_cast<int>(desired * 1.25 + 1);
}

bool MATCH_MARK(int measured, int desired)
{
    return MATCH(measured, desired + MARK_EXCESS);
}

bool MATCH_SPACE(int measured, int desired)
{
    return MATCH(measured, desired - MARK_EXCESS);
}

int IRrecv::raw(int index) const
{
    return index >= 0 && index < RAWBUF ? irparams.rawbuf[index] : 0;
}

int IRrecv::decode(decode_results *results)
{
    // Entries past the frame read as 0, never as a previous frame's; a frame
    // longer than the buffer is cut and flagged.
    const int rawlen = results->rawbuf ? std::clamp(results->rawlen, 0, RAWBUF) : 0;
    if (results->rawbuf && results->rawlen > RAWBUF)
        results->overflow = 1;
    irparams = irparams_t{};
    std::copy_n(results->rawbuf, rawlen, irparams.rawbuf);
    irparams.rawlen = static_cast<uint8_t>(rawlen);
    irparams.overflow = results->overflow;

    using Decoder = bool (IRrecv::*)(decode_results *);
    // The order matters: a NEC frame at nominal timing also fits the LG and JVC layouts, which
    // would read 28 and 16 bits of it, and decodeHash takes any frame of five durations or more,
    // so it stands last.
    static constexpr Decoder decoders[] = {
        &IRrecv::decodeNEC,      &IRrecv::decodeSony,    &IRrecv::decodeSanyo,
        &IRrecv::decodeMitsubishi, &IRrecv::decodeRC5,   &IRrecv::decodeRC6,
        &IRrecv::decodePanasonic, &IRrecv::decodeLG,     &IRrecv::decodeJVC,
        &IRrecv::decodeSAMSUNG,  &IRrecv::decodeWhynter, &IRrecv::decodeAiwaRCT501,
        &IRrecv::decodeDenon,    &IRrecv::decodeHash,
    };
    for (Decoder decoder : decoders) {
        if ((this->*decoder)(results))
            return 1;
    }
    resume();
    return 0;
}

const char *encoding(decode_results *results)
{
    switch (results->decode_type) {
    case NEC: return "NEC";
    case SONY: return "SONY";
    case RC5: return "RC5";
    case RC6: return "RC6";
    case DISH: return "DISH";
    case SHARP: return "SHARP";
    case JVC: return "JVC";
    case SANYO: return "SANYO";
    case SAMSUNG: return "SAMSUNG";
    case LG: return "LG";
    case WHYNTER: return "WHYNTER";
    case DENON: return "DENON";
    case MITSUBISHI: return "MITSUBISHI";
    case PANASONIC: return "PANASONIC";
    case AIWA_RC_T501: return "AIWA_RC_T501";
    // Frames that only decodeHash accepts carry UNKNOWN and end here.
    default: return "UNKNOWN";
    }
}

void dump_info(decode_results *results)
{
    // A cut frame may still have matched a decoder, but its verdict is withheld.
    if (results->overflow) {
        LOG_E("IR code too long. length: %d, overflow: %d\n", results->rawlen, results->overflow);
        return;
    }
    printf(":: %-8s :: %-13s - scancode: 0x%08X {%d}\n", "ARDUINO", encoding(results),
           results->value, results->bits);
}

void IRRECV_STDCALL arduino_decode(const uint16_t *buf, int len)
{
    // The record keeps the frame's real length; decode cuts and flags a
    // frame longer than the buffer holds.
    int rawbuf[RAWBUF] = {};
    decode_results results{};
    // The upper limit leaves room for the + 1 below; a null buf or a negative len gives an empty
    // frame, which no decoder accepts.
    const int durations = buf ? std::clamp(len, 0, INT_MAX - 1) : 0;
    // Of 150 durations 99 are copied while rawlen becomes 151, which decode flags as too long.
    std::copy_n(buf, std::min(durations, RAWBUF - 1), rawbuf + 1);
    results.rawbuf = rawbuf;
    results.rawlen = durations + 1;
    if (irrecv.decode(&results))
        dump_info(&results);
}
