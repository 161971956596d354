// Protocols whose spaces carry the bits after constant marks.
#include "decoder_layout.h"

namespace {

constexpr Window M = Window::Mark;
constexpr Window S = Window::Space;

// NEC and SAMSUNG short repeat frame: header mark, space, mark.
constexpr int REPEAT_SPACE = 2250;
constexpr int REPEAT_MARK = 560;

constexpr Layout NEC_LAYOUT = {
    NEC, 68, false, {{9000, M}, {4500, S}}, 3,
    constant(M, 560), bit(S, 1690, 560), 32, 0, 0, 0};

constexpr Layout SAMSUNG_LAYOUT = {
    SAMSUNG, 68, false, {{5000, M}, {5000, S}}, 3,
    constant(M, 560), bit(S, 1600, 560), 32, 0, 0, 0};

constexpr Layout LG_LAYOUT = {
    LG, 57, false, {{8000, M}, {4000, S}}, 3,
    constant(M, 600), bit(S, 1600, 550), 28, 0, 0, 600};

// A JVC repeat is the frame without its header: 16 bits and the stop mark.
constexpr int JVC_BIT_MARK = 600;
constexpr int JVC_REPEAT_RAWLEN = 34;
constexpr Layout JVC_LAYOUT = {
    JVC, 33, false, {{8000, M}, {4000, S}}, 3,
    constant(M, JVC_BIT_MARK), bit(S, 1600, 550), 16, 0, 0, JVC_BIT_MARK};

constexpr Layout WHYNTER_LAYOUT = {
    WHYNTER, 70, false, {{750, M}, {750, S}, {2850, M}, {2850, S}}, 5,
    constant(M, 750), bit(S, 2150, 750), 32, 0, 0, 750};

// The header's space is tested as a mark. 48 bits: address, then value.
constexpr Layout PANASONIC_LAYOUT = {
    PANASONIC, 0, false, {{3502, M}, {1750, M}}, 3,
    constant(M, 502), bit(S, 1244, 400), 48, 0, 0, 0};

// Marks shorter than 300 fail, whatever real remotes send.
constexpr Layout DENON_LAYOUT = {
    DENON, 32, true, {{300, M}, {750, S}}, 3,
    constant(M, 300), bit(S, 1800, 750), 14, 0, 0, 0};

// The bits start at index 29 and end at the first other space; the last
// four entries are never read.
constexpr Layout AIWA_LAYOUT = {
    AIWA_RC_T501, 88, false, {{8800, M}, {4500, S}}, 29,
    constant(M, 500), bit(S, 600, 1700, true), 0, 4, 42, 0};

} // namespace

bool IRrecv::decodeShortRepeat(decode_results *results, const Layout &layout)
{
    if (irparams.rawlen != 4 || !MATCH_MARK(raw(1), layout.header[0].duration) ||
        !MATCH_SPACE(raw(2), REPEAT_SPACE) || !MATCH_MARK(raw(3), REPEAT_MARK))
        return false;
    set_result(results, layout.type, REPEAT, 0);
    return true;
}

bool IRrecv::decodeNEC(decode_results *results)
{
    return decodeShortRepeat(results, NEC_LAYOUT) || decodeLayout(results, NEC_LAYOUT);
}

bool IRrecv::decodeSAMSUNG(decode_results *results)
{
    return decodeShortRepeat(results, SAMSUNG_LAYOUT) || decodeLayout(results, SAMSUNG_LAYOUT);
}

bool IRrecv::decodeLG(decode_results *results)
{
    return decodeLayout(results, LG_LAYOUT);
}

bool IRrecv::decodeJVC(decode_results *results)
{
    const int last = irparams.rawlen - 1;
    if (irparams.rawlen == JVC_REPEAT_RAWLEN && MATCH_MARK(raw(1), JVC_BIT_MARK) &&
        MATCH_MARK(raw(last), JVC_BIT_MARK)) {
        set_result(results, JVC, REPEAT, 0);
        return true;
    }
    return decodeLayout(results, JVC_LAYOUT);
}

bool IRrecv::decodeWhynter(decode_results *results)
{
    return decodeLayout(results, WHYNTER_LAYOUT);
}

bool IRrecv::decodePanasonic(decode_results *results)
{
    uint64_t data = 0;
    if (!decodeLayout(results, PANASONIC_LAYOUT, &data))
        return false;
    results->address = static_cast<uint32_t>(data >> 32);
    return true;
}

bool IRrecv::decodeDenon(decode_results *results)
{
    return decodeLayout(results, DENON_LAYOUT);
}

bool IRrecv::decodeAiwaRCT501(decode_results *results)
{
    return decodeLayout(results, AIWA_LAYOUT);
}
