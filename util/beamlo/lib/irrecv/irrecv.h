// Receive decoders: per-protocol recognisers of the kind run on
// microcontroller IR receivers, fed with host timings in microseconds.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define IRRECV_STDCALL __stdcall
#else
#define IRRECV_STDCALL
#endif

// Entries of the raw buffer: a gap slot at 0, then at most 99 durations.
constexpr int RAWBUF = 100;

// Marks are measured longer than sent, spaces shorter.
constexpr int MARK_EXCESS = 100;

// Levels read by the bi-phase decoders.
constexpr int MARK = 0;
constexpr int SPACE = 1;

enum decode_type_t {
    UNKNOWN = -1,
    RC5 = 1,
    RC6 = 2,
    NEC = 3,
    SONY = 4,
    PANASONIC = 5,
    JVC = 6,
    SAMSUNG = 7,
    WHYNTER = 8,
    AIWA_RC_T501 = 9,
    LG = 10,
    SANYO = 11,
    MITSUBISHI = 12,
    DISH = 13,
    SHARP = 14,
    DENON = 15,
};

struct decode_results {
    int decode_type;  // a decode_type_t
    uint32_t address; // Panasonic only
    uint32_t value;
    int bits;
    int *rawbuf; // [0] gap slot, then durations: marks at odd indexes
    int rawlen;  // durations + 1; decode reads at most RAWBUF entries
    int overflow;
};

// Receive state: the frame under decoding.
struct irparams_t {
    int rawbuf[RAWBUF];
    uint8_t rawlen;
    int overflow;
};

bool MATCH(int measured, int desired);
bool MATCH_MARK(int measured, int desired);
bool MATCH_SPACE(int measured, int desired);

// 0 when newval is clearly shorter than oldval, 2 when clearly longer, else 1.
int compare(unsigned int oldval, unsigned int newval);

struct Layout;
struct BiphaseLayout;

class IRrecv {
public:
    // Receiver hardware control: nothing to do on the host.
    void enableIRIn() {}
    void blink13(int) {}
    void resume() {}
    int isIdle() { return 1; }

    // Tries every decoder in turn; 1 when one accepted the frame.
    int decode(decode_results *results);

    bool decodeNEC(decode_results *results);
    bool decodeSony(decode_results *results);
    bool decodeSanyo(decode_results *results);
    bool decodeMitsubishi(decode_results *results);
    bool decodeRC5(decode_results *results);
    bool decodeRC6(decode_results *results);
    bool decodePanasonic(decode_results *results);
    bool decodeLG(decode_results *results);
    bool decodeJVC(decode_results *results);
    bool decodeSAMSUNG(decode_results *results);
    bool decodeWhynter(decode_results *results);
    bool decodeAiwaRCT501(decode_results *results);
    bool decodeDenon(decode_results *results);
    bool decodeHash(decode_results *results);

    // Level at *offset, spanning 1 to 3 units of t1; -1 when it fits none.
    // *used counts the units already taken from that entry.
    int getRClevel(int *offset, int *used, int t1);

    // Forgets the last frame.
    void reset() { irparams = irparams_t{}; }

private:
    // Entry of the frame under decoding; 0 past its end.
    int raw(int index) const;
    // Reads the frame by a fixed scheme; *data receives every bit read.
    bool decodeLayout(decode_results *results, const Layout &layout, uint64_t *data = nullptr);
    // The short repeat frame of NEC and SAMSUNG: their header mark, 2250, 560.
    bool decodeShortRepeat(decode_results *results, const Layout &layout);
    // Reads levels and checks that they are the expected ones.
    bool expectRClevels(int *offset, int *used, int t1, const int *levels, int count);
    // One bi-phase bit: 1 for mark then space, 0 for space then mark, -1 else.
    // Each level spans `reads` units.
    int getRCbit(int *offset, int *used, int t1, int reads);
    // Reads a bi-phase frame by its layout.
    bool decodeBiphase(decode_results *results, const BiphaseLayout &layout);

    // Copy of the last frame, replaced by every decode.
    irparams_t irparams{};
};

extern IRrecv irrecv;

const char *encoding(decode_results *results);
void dump_info(decode_results *results);

// Decodes one frame of durations with the global decoder and prints its line.
void IRRECV_STDCALL arduino_decode(const uint16_t *buf, int len);
