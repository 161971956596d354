// Entry points of the general decoder.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decodeir.h"
#include "logging.h"
#include "ir_signal.h"

namespace {
// Serves the two name queries below; decoding does not consult it. Its order is the numbering
// EnumerateProtocols() exposes, and a new name also needs the asserted count raised.
const char *const kProtocols[] = {
    "Acer",     "Airboard", "Akai",    "Amino",   "Anthem",     "CanalSat",      "Denon",    "Dishplayer",
    "Dgtec",    "Emerson",  "F12",     "Feelux",  "G.I.4DTV",   "G.I. Cable",    "Grundig",  "GXB",
    "IODATA",   "Jerrold",  "JVC",     "Kathrein", "Konka",     "Lumagen",       "NEC",      "NEC1",
    "NEC2",     "Old Panasonic", "OrtekMCE", "Panasonic", "Pioneer", "Proton",   "RC6",      "RC5",
    "RC5x",     "RCA",      "Replay",  "Russsound", "S16",      "S42",           "Sampo",    "Samsung",
    "ScAtl-6",  "Sejin",    "Sharp",   "Somfy",   "SONY",       "Sunfire",       "TDC",      "XMP",
    "Zenith5",  "Zenith6",  "Zenith7",
};
constexpr unsigned kProtocolCount = sizeof kProtocols / sizeof kProtocols[0];
static_assert(kProtocolCount == 51, "protocol table");
}  // namespace

// *device is read on entry, so the caller must set it. A declined signal returns before Signal is
// built, leaving the results as the caller initialised them.
void _DecodeIR(uint32_t *context, int *bursts, int freq, int singleBurstCount, int repeatBurstCount,
               char *protocol, int *device, int *subDevice, int *obc, int *hex, char *misc, char *error) {
    if (!Signal::accepts(bursts, singleBurstCount, repeatBurstCount, *device))
        return;
    Signal signal(context, bursts, freq, singleBurstCount, repeatBurstCount, protocol, device, subDevice, obc, hex,
                  misc, error);
    signal.decode2();
}

void DecodeIR(const uint16_t *durations, unsigned count) {
    std::vector<int> bursts(durations, durations + count);
    // A capture that ends on a mark lacks its closing space, and this value supplies it: 67
    // durations become 68, or 34 pairs. With 68 durations the count is still 34 and the extra
    // value is not part of any pair.
    bursts.push_back(50);
    uint32_t context[2] = {0, 0};
    char protocol[kTextSize] = {}, misc[kTextSize] = {}, error[kTextSize] = {};
    // -1 is the neutral entry value: anything lower would ask for extra pairs or declare a context
    // size, and the context here has just two words.
    int device = -1, subDevice = -1, obc = -1;
    int hex[4] = {-1, -1, -1, -1};
    _DecodeIR(context, bursts.data(), 38380, static_cast<int>((count + 1) / 2), 0, protocol, &device, &subDevice,
              &obc, hex, misc, error);
    if (protocol[0]) {
        _log(5,
             "[V] %s(%d): %-9s Device: 0x%02X   SubDevice: 0x%02X   OBC: 0x%08X%08X%08X%08X   MISC: %s ERROR: %s\n",
             "DecodeIR", 5907, protocol, static_cast<unsigned>(device), static_cast<unsigned>(subDevice),
             static_cast<unsigned>(hex[3]), static_cast<unsigned>(hex[2]), static_cast<unsigned>(hex[1]),
             static_cast<unsigned>(hex[0]), misc, error);
        std::printf(":: %-8s :: %-13s - scancode: 0x%04X  D:0x%04X  S:0x%04X\n", "DECODEIR", protocol,
                    static_cast<unsigned>(hex[0]), static_cast<unsigned>(device), static_cast<unsigned>(subDevice));
    } else {
        std::printf(":: %-8s :: %-13s -\n", "DECODEIR", "UNKNOWN");
    }
}

void EnumerateProtocols(unsigned index, char *name) {
    // name needs room for at least 14 bytes, the longest entry being "Old Panasonic" with its
    // terminator.
    if (index < kProtocolCount)
        std::strcpy(name, kProtocols[index]);
    else
        name[0] = 0;
}

int ProtocolSupportLevel(const char *name) {
    for (unsigned k = kProtocolCount; k-- > 0;) {
        // The table entry's length limits the comparison, so trailing text is accepted: "rc5x-20"
        // matches RC5x, while "NE" does not match NEC.
        size_t length = std::strlen(kProtocols[k]);
        if (strncasecmp(name, kProtocols[k], length) == 0)
            return 1;
    }
    return 0;
}

// Five bytes include the terminating zero.
void Version(char *text) { std::memcpy(text, "2.45", 5); }
